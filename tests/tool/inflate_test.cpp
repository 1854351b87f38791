// The tool's deflate decoder against zlib, call for call
// (fuzz/inflate_against_zlib.h): streams zlib makes at every level and
// strategy, of data of several kinds, given in pieces of many sizes and
// read in pieces of many sizes; streams written bit by bit to break each
// rule of the format; and sound streams cut short and with bits flipped.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fuzz/inflate_against_zlib.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pntg::fuzz::InflateEnd;

// Raw deflate of `data`, with a flush of the given kind every `flushEvery`
// bytes (0: none), which puts empty stored or fixed blocks in the stream.
Bytes deflateRaw(const Bytes& data, int level, int strategy, int windowBits = 15, int memLevel = 8,
                 size_t flushEvery = 0, int flush = Z_SYNC_FLUSH) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -windowBits, memLevel, strategy), Z_OK);
  Bytes out(deflateBound(&z, uLong(data.size())) + 64 + (flushEvery ? data.size() / flushEvery * 16 : 0));
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  size_t at = 0;
  do {
    const size_t piece = flushEvery ? std::min(flushEvery, data.size() - at) : data.size();
    z.next_in = const_cast<uint8_t*>(data.data() + at);
    z.avail_in = uInt(piece);
    at += piece;
    EXPECT_NE(deflate(&z, at == data.size() ? Z_FINISH : flush), Z_STREAM_ERROR);
  } while (at < data.size());
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Data of the kinds that exercise a decoder: noise (literals, stored
// blocks), text (short matches), PNG-like rows (distances of a row and a
// pixel), long runs (258-byte matches at distance 1) and a block repeated
// 32 KB later (the longest distance).
Bytes noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& v : b) v = uint8_t(rng());
  return b;
}
Bytes text(size_t n) {
  static const char kWords[] = "the page of dots is packed row by row into runs of bytes and ";
  Bytes b;
  for (size_t i = 0; b.size() < n; ++i) b.push_back(uint8_t(kWords[(i * 7 + i / 61) % (sizeof kWords - 1)]));
  return b;
}
Bytes rows(size_t n) {
  Bytes b(n);
  uint32_t state = 1;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    b[i] = uint8_t(i % 601 * 3 + i / 601 * 5 + (state >> 29));
  }
  return b;
}
Bytes runs(size_t n) {
  Bytes b;
  for (size_t i = 0; b.size() < n; ++i) b.insert(b.end(), 300 + i * 37 % 900, uint8_t(i * 91));
  b.resize(n);
  return b;
}
Bytes farRepeat() {
  Bytes b = noise(32768, 7);
  const Bytes copy = b;
  b.insert(b.end(), copy.begin(), copy.end());
  b.insert(b.end(), copy.begin(), copy.begin() + 5000);
  return b;
}

void expectAsZlib(const Bytes& stream, size_t inPiece, size_t outPiece, const std::string& what,
                  InflateEnd wanted = InflateEnd::kEnd) {
  const pntg::fuzz::InflateComparison c =
      pntg::fuzz::inflateBesideZlib(stream.data(), stream.size(), inPiece, outPiece);
  EXPECT_EQ(c.difference, "") << what << ", input in " << inPiece << "-byte pieces, output in " << outPiece;
  EXPECT_EQ(c.end, wanted) << what << ": not the ending the case is made for";
}

// Every level and strategy of zlib, with small windows and memory levels
// and flushes between, in a few piece sizes each; the output asked for in
// one piece larger than the decoder's own area, too.
TEST(Inflate, DecodesWhatZlibMakes) {
  const struct {
    const char* name;
    Bytes data;
  } inputs[] = {{"noise", noise(70000, 1)}, {"text", text(90000)},       {"rows", rows(120000)},
                {"runs", runs(80000)},      {"far repeat", farRepeat()}, {"empty", {}}};
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (const auto& input : inputs)
    for (int level = 0; level <= 9; ++level)
      for (int strategy : strategies) {
        if (level == 0 && strategy != Z_DEFAULT_STRATEGY) continue;
        const Bytes stream = deflateRaw(input.data, level, strategy);
        const std::string what =
            std::string(input.name) + " at level " + std::to_string(level) + ", strategy " + std::to_string(strategy);
        for (auto [in, out] :
             {std::pair<size_t, size_t>{stream.size() + 1, 4u << 20}, {65536, 252014}, {8192, 18001}, {997, 4096}})
          expectAsZlib(stream, in, out, what);
        // Pieces of a few bytes, on the start of the data.
        const Bytes start(input.data.begin(), input.data.begin() + long(std::min<size_t>(input.data.size(), 6000)));
        const Bytes startStream = deflateRaw(start, level, strategy);
        for (auto [in, out] : {std::pair<size_t, size_t>{1, 300}, {13, 1}, {2, 7}})
          expectAsZlib(startStream, in, out, what + ", its first 6000 bytes");
      }
  for (const auto& input : inputs) {
    for (int windowBits : {9, 12})
      expectAsZlib(deflateRaw(input.data, 6, Z_DEFAULT_STRATEGY, windowBits, 1), 4096, 777,
                   std::string(input.name) + ", window 2^" + std::to_string(windowBits));
    for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK})
      expectAsZlib(deflateRaw(input.data, 6, Z_DEFAULT_STRATEGY, 15, 8, 5000, flush), 1000, 3333,
                   std::string(input.name) + ", flush " + std::to_string(flush) + " every 5000 bytes");
  }
}

// A small stream of each kind at every input piece size and a spread of
// output piece sizes, so that every seam falls inside every kind of code,
// header and stored block.
TEST(Inflate, EverySeam) {
  const Bytes data = [] {
    Bytes d = text(600);
    const Bytes n = noise(200, 3), r = runs(500);
    d.insert(d.end(), n.begin(), n.end());
    d.insert(d.end(), r.begin(), r.end());
    return d;
  }();
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
    const Bytes stream = deflateRaw(data, 9, strategy, 15, 8, 500, Z_FULL_FLUSH);
    for (size_t in = 1; in <= stream.size(); ++in)
      for (size_t out : {1, 2, 3, 17, 258, 259, 1000, 5000})
        expectAsZlib(stream, in, out, "strategy " + std::to_string(strategy));
  }
}

// ------------------------------------------------- streams made by hand --

// Writes a deflate stream bit by bit: fields low bit first, prefix codes
// first bit first.
class BitWriter {
 public:
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit(value >> i & 1);
  }
  void code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) bit(code >> i & 1);
  }
  void blockHeader(bool last, int type) {
    bits(last, 1);
    bits(uint32_t(type), 2);
  }
  // The fixed code's literal/length symbols and distance codes.
  void fixedSymbol(uint32_t s) {
    if (s < 144) code(0x30 + s, 8);
    else if (s < 256) code(0x190 + s - 144, 9);
    else if (s < 280) code(s - 256, 7);
    else code(0xC0 + s - 280, 8);
  }
  void fixedDistance(uint32_t d) { code(d, 5); }
  // A dynamic block's header with these code lengths: each length sent
  // with a code-length code giving the symbols 0-15 four bits each.
  void dynamicHeader(const std::vector<uint8_t>& litlen, const std::vector<uint8_t>& distances) {
    bits(uint32_t(litlen.size() - 257), 5);
    bits(uint32_t(distances.size() - 1), 5);
    bits(19 - 4, 4);
    static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int s : kOrder) bits(s < 16 ? 4 : 0, 3);
    for (uint8_t l : litlen) code(l, 4);
    for (uint8_t l : distances) code(l, 4);
  }
  Bytes done() {
    Bytes out = bytes_;
    if (used_) out.push_back(current_);
    return out;
  }

 private:
  void bit(uint32_t b) {
    current_ = uint8_t(current_ | b << used_);
    if (++used_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  Bytes bytes_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// Code lengths of `count` symbols, all 0 but those set.
std::vector<uint8_t> lengthsWith(size_t count, std::initializer_list<std::pair<size_t, uint8_t>> set) {
  std::vector<uint8_t> l(count, 0);
  for (auto [symbol, length] : set) l[symbol] = length;
  return l;
}

// One case of each rule, and the edges just inside them.
TEST(Inflate, StreamsMadeByHand) {
  struct Case {
    const char* name;
    Bytes stream;
    InflateEnd end;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* name, InflateEnd end, auto write) {
    BitWriter w;
    write(w);
    cases.push_back({name, w.done(), end});
  };
  // Fixed blocks.
  add("a literal, then a match of 258 at distance 1", InflateEnd::kEnd, [](BitWriter& w) {
    w.blockHeader(true, 1);
    w.fixedSymbol('x');
    w.fixedSymbol(285);
    w.fixedDistance(0);
    w.fixedSymbol(256);
  });
  add("a match of 258 by 284 and its extra bits", InflateEnd::kEnd, [](BitWriter& w) {
    w.blockHeader(true, 1);
    w.fixedSymbol('x');
    w.fixedSymbol(284);
    w.bits(31, 5);
    w.fixedDistance(0);
    w.fixedSymbol(256);
  });
  add("a distance as far back as the output", InflateEnd::kEnd, [](BitWriter& w) {
    w.blockHeader(true, 1);
    for (char c : std::string("abcde")) w.fixedSymbol(uint8_t(c));
    w.fixedSymbol(257);
    w.fixedDistance(4);  // 5-6
    w.bits(0, 1);
    w.fixedSymbol(256);
  });
  add("a distance past the start", InflateEnd::kDamaged, [](BitWriter& w) {
    w.blockHeader(true, 1);
    for (char c : std::string("abcd")) w.fixedSymbol(uint8_t(c));
    w.fixedSymbol(257);
    w.fixedDistance(4);
    w.bits(0, 1);
    w.fixedSymbol(256);
  });
  add("literal/length symbol 286", InflateEnd::kDamaged, [](BitWriter& w) {
    w.blockHeader(true, 1);
    w.fixedSymbol(286);
  });
  add("literal/length symbol 287", InflateEnd::kDamaged, [](BitWriter& w) {
    w.blockHeader(true, 1);
    w.fixedSymbol(287);
  });
  add("distance code 30", InflateEnd::kDamaged, [](BitWriter& w) {
    w.blockHeader(true, 1);
    w.fixedSymbol('a');
    w.fixedSymbol(257);
    w.fixedDistance(30);
  });
  add("block type 3", InflateEnd::kDamaged, [](BitWriter& w) { w.blockHeader(true, 3); });
  add("no last block", InflateEnd::kStarved, [](BitWriter& w) {
    w.blockHeader(false, 1);
    w.fixedSymbol(256);
  });
  // Stored blocks.
  add("stored blocks, one empty", InflateEnd::kEnd, [](BitWriter& w) {
    w.blockHeader(false, 0);
    w.bits(0, 5);
    w.bits(0, 16);
    w.bits(0xFFFF, 16);
    w.blockHeader(true, 0);
    w.bits(0, 5);
    w.bits(3, 16);
    w.bits(0xFFFC, 16);
    w.bits('x' | 'y' << 8 | 'z' << 16, 24);
  });
  add("a stored length without its complement", InflateEnd::kDamaged, [](BitWriter& w) {
    w.blockHeader(true, 0);
    w.bits(0, 5);
    w.bits(3, 16);
    w.bits(0xFFFD, 16);
  });
  // Dynamic blocks: 'a' and 'b' and the end of block by 1, 2 and 2 bits.
  const auto abEnd = lengthsWith(257, {{'a', 1}, {'b', 2}, {256, 2}});
  add("a dynamic block with one distance code of one bit", InflateEnd::kEnd, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    auto l = lengthsWith(258, {{'a', 1}, {256, 2}, {257, 2}});
    w.dynamicHeader(l, {1});
    w.code(0, 1);  // a
    w.code(3, 2);  // 257: length 3
    w.code(0, 1);  // distance code 0
    w.code(2, 2);  // end
  });
  add("the missing distance code of one bit", InflateEnd::kDamaged, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    auto l = lengthsWith(258, {{'a', 1}, {256, 2}, {257, 2}});
    w.dynamicHeader(l, {1});
    w.code(0, 1);
    w.code(3, 2);
    w.code(1, 1);
  });
  add("no distance codes, literals only", InflateEnd::kEnd, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    w.dynamicHeader(abEnd, {0});
    w.code(0, 1);
    w.code(2, 2);
    w.code(3, 2);
  });
  add("only an end of block, of one bit", InflateEnd::kEnd, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    w.dynamicHeader(lengthsWith(257, {{256, 1}}), {0});
    w.code(0, 1);
  });
  add("the missing literal/length code of one bit", InflateEnd::kDamaged, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    w.dynamicHeader(lengthsWith(257, {{256, 1}}), {0});
    w.code(1, 1);
  });
  add("no end of block", InflateEnd::kDamaged, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    w.dynamicHeader(lengthsWith(257, {{'a', 1}, {'b', 1}}), {0});
  });
  add("an over-subscribed code", InflateEnd::kDamaged, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    w.dynamicHeader(lengthsWith(257, {{'a', 1}, {'b', 1}, {256, 1}}), {0});
  });
  add("an incomplete code of two symbols", InflateEnd::kDamaged, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    w.dynamicHeader(lengthsWith(257, {{'a', 2}, {256, 2}}), {0});
  });
  add("a single code of two bits", InflateEnd::kDamaged, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    w.dynamicHeader(lengthsWith(257, {{256, 2}}), {0});
  });
  add("287 literal/length codes", InflateEnd::kDamaged, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    w.dynamicHeader(lengthsWith(287, {{256, 1}}), {0});
  });
  add("31 distance codes", InflateEnd::kDamaged, [&](BitWriter& w) {
    w.blockHeader(true, 2);
    w.dynamicHeader(abEnd, std::vector<uint8_t>(31, 0));
  });
  add("a code-length code of nothing", InflateEnd::kDamaged, [](BitWriter& w) {
    w.blockHeader(true, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(0, 4);
    w.bits(0, 12);
    for (int i = 0; i < 258; ++i) w.bits(0, 1);
  });
  add("an incomplete code-length code", InflateEnd::kDamaged, [](BitWriter& w) {
    w.blockHeader(true, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(0, 4);
    w.bits(1, 3);  // symbol 16 alone, one bit
    w.bits(0, 9);
  });
  // Code-length repeats, with a code-length code of 2, 16, 17 and 18 by
  // two bits each.
  const auto repeats = [](BitWriter& w, uint32_t distanceCodes, auto body) {
    w.blockHeader(true, 2);
    w.bits(0, 5);
    w.bits(distanceCodes - 1, 5);
    w.bits(16 - 4, 4);  // up to symbol 2 in the order
    for (int i = 0; i < 16; ++i) w.bits(i < 3 || i == 15 ? 2 : 0, 3);
    body(w);  // codes: 2 '00', 16 '01', 17 '10', 18 '11'
  };
  add("a repeat with nothing before it", InflateEnd::kDamaged, [&](BitWriter& w) {
    repeats(w, 1, [](BitWriter& b) {
      b.code(1, 2);
      b.bits(0, 2);
    });
  });
  add("a repeat past the last length", InflateEnd::kDamaged, [&](BitWriter& w) {
    repeats(w, 1, [](BitWriter& b) {
      b.code(3, 2);
      b.bits(127, 7);  // 138 zeros
      b.code(3, 2);
      b.bits(127, 7);  // 276 of 258
    });
  });
  add("repeats over the end of the literal/length lengths", InflateEnd::kEnd, [&](BitWriter& w) {
    repeats(w, 4, [](BitWriter& b) {
      b.code(3, 2);
      b.bits(127, 7);  // 0-137 zero
      b.code(3, 2);
      b.bits(104, 7);  // 138-252 zero
      b.code(0, 2);    // 253: two bits
      b.code(1, 2);
      b.bits(3, 2);  // 254-256 and distance codes 0-2 too
      b.code(0, 2);  // distance code 3
      b.code(3, 2);  // the end of block
    });
  });
  for (const Case& c : cases) {
    expectAsZlib(c.stream, c.stream.size() + 1, 1000, c.name, c.end);
    for (size_t in = 1; in <= 3; ++in)
      for (size_t out : {1, 2, 300}) expectAsZlib(c.stream, in, out, c.name, c.end);
  }
}

// Sound streams cut at every length and with every bit flipped in turn:
// wherever zlib stops or refuses, the decoder stops or refuses there too.
TEST(Inflate, DamagedStreams) {
  const Bytes data = [] {
    Bytes d = rows(3000);
    const Bytes t = text(2000);
    d.insert(d.end(), t.begin(), t.end());
    return d;
  }();
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
    const Bytes sound = deflateRaw(data, 6, strategy, 15, 8, 2500, Z_FULL_FLUSH);
    for (size_t cut = 0; cut < sound.size(); ++cut) {
      const Bytes shorter(sound.begin(), sound.begin() + long(cut));
      const pntg::fuzz::InflateComparison c = pntg::fuzz::inflateBesideZlib(shorter.data(), cut, 64, 700);
      EXPECT_EQ(c.difference, "") << "cut at " << cut;
    }
    for (size_t bit = 0; bit < sound.size() * 8; ++bit) {
      Bytes flipped = sound;
      flipped[bit / 8] ^= uint8_t(1u << bit % 8);
      const pntg::fuzz::InflateComparison c = pntg::fuzz::inflateBesideZlib(flipped.data(), flipped.size(), 97, 1024);
      EXPECT_EQ(c.difference, "") << "bit " << bit << " flipped";
    }
  }
}

}  // namespace
