// fltSave through the exported interface of the built module, with a host's
// save callbacks and in-memory files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pntg/bitmap_desc.h"
#include "pntg/filter_api.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"
#include "support/macpaint_builder.h"
#include "support/memory_io.h"
#include "support/module.h"

namespace {

// Runs whole saves and checks the bytes that reach the in-memory file. A SaveCall ties a bitmap
// descriptor, a Host, the three callbacks and the I/O settings into one SaveParams, and a test
// adjusts the host, settings or parameters before it calls run(). During the save, prepare hands
// the Host on as the state, fetch supplies one 72-byte row per call, and finish is counted. Tests
// of the contents then unpack the file with unpackRows, or compare its header, and match it
// against rows the test computed itself.
constexpr int kRowBytes = 72;
using Row = std::vector<uint8_t>;

// A host: its callbacks find it through the save slot.
struct Host {
  // Produces row `index` of the module's bitmap at 1 bit per pixel.
  std::function<void(BitmapDesc*, int32_t, uint8_t*)> row = [](BitmapDesc*, int32_t, uint8_t* out) {
    std::memset(out, 0, kRowBytes);
  };
  int32_t prepareResult = 1;
  // Rows are numbered from 0, so -1 matches none and fetch never fails by default.
  int32_t failRow = -1, failValue = 0;
  bool leaveRowBufferNull = false, leaveConversionNull = false;
  uint8_t polarity = 1;  // byte 10 of the conversion record

  int prepares = 0, finishes = 0;
  std::vector<int32_t> fetched;
  int32_t preparedWidth = 0, preparedHeight = 0, fetchedWidth = 0, fetchedHeight = 0;
  uint8_t rowBuffer[kRowBytes] = {};
  uint8_t conversion[16] = {};
};

// Finds the Host through the save slot and passes it on in *state, which is where fetch looks for
// it. The outputs are filled whatever prepareResult says, so a test of a refusing prepare differs
// from a good one in the return value alone.
int32_t PNTG_CDECL prepare(BitmapDesc* bitmap, void** state, int32_t, void** saveSlot, uint8_t** rowBuffer, int32_t,
                           int32_t, int32_t, void** conversion) {
  Host* host = static_cast<Host*>(*saveSlot);
  ++host->prepares;
  host->preparedWidth = bitmap->width;
  host->preparedHeight = bitmap->height;
  *state = host;
  if (!host->leaveRowBufferNull) *rowBuffer = host->rowBuffer;
  // Polarity 1 leaves the fetched bytes as they are; with 0 the file is expected to hold their
  // complement.
  host->conversion[SAVE_CONVERSION_POLARITY] = host->polarity;
  if (!host->leaveConversionNull) *conversion = host->conversion;
  return host->prepareResult;
}

int32_t PNTG_CDECL fetch(BitmapDesc* bitmap, void* state, uint8_t* rowBuffer, int32_t row, int32_t, void*, int32_t,
                         int32_t, void*) {
  Host* host = static_cast<Host*>(state);
  // Recorded before the failure check, so a failing row counts as fetched: failing on row 10
  // leaves 11 entries, 0 to 10.
  host->fetched.push_back(row);
  host->fetchedWidth = bitmap->width;
  host->fetchedHeight = bitmap->height;
  if (row == host->failRow) return host->failValue;
  host->row(bitmap, row, rowBuffer);
  return 1;
}

int32_t PNTG_CDECL finish(BitmapDesc*, void**, void** saveSlot, uint8_t**, void**) {
  ++static_cast<Host*>(*saveSlot)->finishes;
  return 1;
}

// Everything one save needs. The parameters are built from the addresses of host and settings, so
// changes to either after construction still take effect, and a copied SaveCall would go on using
// the members of the original. The members are initialised in the order they are declared:
// settings needs files, and params needs the rest.
struct SaveCall {
  pntg::test::MemoryFiles files;
  HostSettings settings = files.settings();
  Host host;
  SaveParams params;

  explicit SaveCall(BitmapDesc* bitmap, int32_t asIs = 1, const char* name = "out.mac")
      : params(saveParamsFor(name, bitmap, asIs, &host, prepare, fetch, finish, &settings)) {}
  int32_t run() { return pntg::test::filterModule().save(&params); }
  const std::vector<uint8_t>& file() {
    // A missing file and an empty one both come back as no bytes. A test that must tell them apart
    // asks files.get for null, as CallbackResultsAndTheFinishCall does.
    const std::vector<uint8_t>* f = files.get(params.fileName);
    static const std::vector<uint8_t> none;
    return f ? *f : none;
  }
};

// A descriptor of the file's size; with asIs the module only copies the
// record, so the rows come from the host's fetch callback alone.
BitmapDesc frame(int32_t width = 576, int32_t height = 720, int32_t orientation = 0) {
  BitmapDesc d;
  // No bmpAlloc follows: the descriptor gives only dimensions and row order, so a row callback
  // used with it must make its own bytes.
  bmpInit(&d, width, height, 1);
  d.orientation = orientation;
  return d;
}

// The packed rows of a file we wrote, unpacked: the test's own model of
// PackBits, independent of the module's loader.
std::vector<Row> unpackRows(const std::vector<uint8_t>& file, std::vector<Row>* packed = nullptr) {
  std::vector<Row> rows;
  // The image data starts after the 128-byte MacBinary header and the 512-byte MacPaint header.
  size_t at = 640;
  while (at < file.size()) {
    Row row;
    size_t begin = at;
    while (row.size() < kRowBytes && at < file.size()) {
      uint8_t c = file[at++];
      // From 128 up, a control byte repeats the next byte 257 - c times: 0xB9 is 185, so 72
      // copies, a whole row. Below 128, c + 1 literal bytes follow: 0x47 is 71, so 72 bytes.
      if (c >= 128) {
        row.insert(row.end(), 257 - c, file[at++]);
      } else {
        row.insert(row.end(), file.begin() + long(at), file.begin() + long(at + c + 1));
        at += c + 1;
      }
    }
    // Each row must end exactly where a packet ends. A packet reaching into the next row would
    // make this one longer than 72, and data that stops early would make it shorter.
    EXPECT_EQ(row.size(), size_t(kRowBytes)) << "a packet crosses the end of row " << rows.size();
    if (packed) packed->push_back(Row(file.begin() + long(begin), file.begin() + long(at)));
    rows.push_back(row);
  }
  return rows;
}

TEST(Saver, PacksRowsAsTheFormatExamplesShow) {
  struct Case {
    const char* what;
    Row row;
    bool invert;
    Row want;
  };
  Row distinct(kRowBytes), step(kRowBytes, 0xFF), worst;
  // The values run from 1 to 214 in steps of 3, so they fit a byte without wrapping and no two are
  // equal.
  for (int i = 0; i < kRowBytes; ++i) distinct[i] = static_cast<uint8_t>(i * 3 + 1);
  step[0] = step[1] = step[2] = 0;
  Row worstPacked;
  // Each group of three bytes packs to four: 00 11 for the lone byte and FF 22 for the pair. 24
  // groups fill the 72 bytes and pack to 96, so the packed row is longer than its source.
  for (int i = 0; i < 24; ++i) {
    worst.insert(worst.end(), {0x11, 0x22, 0x22});
    worstPacked.insert(worstPacked.end(), {0x00, 0x11, 0xFF, 0x22});
  }
  Row distinctPacked = {0x47}, inverted = {0x47};
  for (uint8_t b : distinct) {
    distinctPacked.push_back(b);
    inverted.push_back(static_cast<uint8_t>(~b));
  }
  const Case cases[] = {
      {"all white", Row(kRowBytes, 0), false, {0xB9, 0x00}},
      {"all white inverted", Row(kRowBytes, 0), true, {0xB9, 0xFF}},
      {"72 distinct bytes", distinct, false, distinctPacked},
      {"72 distinct bytes inverted", distinct, true, inverted},
      {"00 00 00 then 69 x FF", step, false, {0xFE, 0x00, 0xBC, 0xFF}},
      {"a literal byte and a run of two, 24 times", worst, false, worstPacked},
  };
  for (const Case& c : cases) {
    BitmapDesc bitmap = frame();
    SaveCall call(&bitmap);
    call.host.polarity = c.invert ? 0 : 1;
    call.host.row = [&](BitmapDesc*, int32_t, uint8_t* out) { std::memcpy(out, c.row.data(), kRowBytes); };
    ASSERT_EQ(call.run(), SUCCESS) << c.what;
    std::vector<Row> packed;
    std::vector<Row> rows = unpackRows(call.file(), &packed);
    ASSERT_EQ(rows.size(), 720u) << c.what;
    EXPECT_EQ(packed[0], c.want) << c.what;
    // Every fetched row is the same, so comparing the first one and the total length is enough to
    // notice a row of another size. All white gives 640 + 720 * 2 = 2080 bytes.
    EXPECT_EQ(call.file().size(), 640 + 720 * c.want.size()) << c.what;
  }
}

// The packing rule: a pair of equal neighbours starts a repeat packet and
// flushes the pending literal bytes. The plain packer of the test support
// follows it; a complemented row packs to the same control bytes.
Row modelPack(const Row& b, bool invert) {
  Row row = b;
  if (invert)
    for (uint8_t& v : row) v = static_cast<uint8_t>(~v);
  return pntg::test::packRow(row.data());
}

// Rows that make every packet boundary happen somewhere: random rows of few
// or many values, a single run from every start to every end over bytes
// with no equal neighbours, and runs and lone bytes crowded into the last
// 16 bytes, where the packer stops reading ahead.
std::vector<Row> packerRows() {
  std::vector<Row> rows;
  // A fixed seed gives the same rows on every run, so a row number in a failure message can be
  // looked up again.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    // The low bits of such a generator repeat after short periods, and the remainders taken below
    // depend on them, so the lowest eight are dropped.
    return seed >> 8;
  };
  Row distinct(kRowBytes);
  for (int i = 0; i < kRowBytes; ++i) distinct[size_t(i)] = static_cast<uint8_t>(i * 3 + 1);
  for (int y = 0; y < 720; ++y) {
    // Few values, keeping the byte before with a chance that grows with y:
    // runs of every length among lone bytes.
    Row row(kRowBytes);
    for (int i = 0; i < kRowBytes; ++i) {
      // Between 2 and 8 different values, depending on y % 7. Cut to a byte, the multiples of 0x55
      // from 0 to 7 stay distinct, so different draws never merge into one run.
      uint8_t v = static_cast<uint8_t>((next() % uint32_t(2 + y % 7)) * 0x55);
      // The chance of repeating the byte before is y in 720: none at y = 0, and all but one draw
      // in 720 at y = 719, where runs grow to most of a row.
      row[size_t(i)] = (i > 0 && next() % 720 < uint32_t(y)) ? row[size_t(i - 1)] : v;
    }
    rows.push_back(row);
    // Any byte value: long literals, pairs by chance.
    for (uint8_t& v : row) v = static_cast<uint8_t>(next());
    rows.push_back(row);
    // The last 16 bytes of two values, the rest distinct.
    row = distinct;
    for (int i = kRowBytes - 16; i < kRowBytes; ++i) row[size_t(i)] = static_cast<uint8_t>(next() % 2);
    rows.push_back(row);
  }
  for (int first = 0; first < kRowBytes; ++first)
    for (int last = first + 1; last < kRowBytes; ++last) {
      Row row = distinct;
      // 0xAA is 170, which is not among the values i * 3 + 1, so the bytes beside the run never
      // extend it. The run is exactly last - first + 1 bytes, from 2 up to the full 72; the two
      // loops give 2556 rows.
      for (int i = first; i <= last; ++i) row[size_t(i)] = 0xAA;
      rows.push_back(row);
    }
  rows.push_back(Row(kRowBytes, 0x5A));
  return rows;
}

TEST(Saver, PacksEveryRowAsTheRuleSays) {
  // 3 * 720 random rows, 2556 single runs and one constant row make 4717. The loop below copies
  // earlier rows until there are 5040, which is 7 pages.
  std::vector<Row> rows = packerRows();
  // The file holds 720 rows: a save a page of them, the last page filled up.
  while (rows.size() % 720) rows.push_back(rows[rows.size() % 720]);
  for (bool invert : {false, true}) {
    for (size_t page = 0; page < rows.size(); page += 720) {
      BitmapDesc bitmap = frame();
      SaveCall call(&bitmap);
      call.host.polarity = invert ? 0 : 1;
      call.host.row = [&](BitmapDesc*, int32_t row, uint8_t* out) {
        // frame() has orientation 0, so the requested row number is also the row's place in the
        // file, and page + row names the same source row here and in the comparison.
        std::memcpy(out, rows[page + size_t(row)].data(), kRowBytes);
      };
      ASSERT_EQ(call.run(), SUCCESS);
      std::vector<Row> packed;
      unpackRows(call.file(), &packed);
      ASSERT_EQ(packed.size(), 720u);
      for (size_t y = 0; y < 720; ++y)
        ASSERT_EQ(packed[y], modelPack(rows[page + y], invert)) << "row " << page + y << (invert ? " inverted" : "");
    }
  }
}

TEST(Saver, WritesTheHeaderWithTheBaseName) {
  struct Case {
    const char* path;
    std::string name;
  };
  // The name field holds 63 bytes, from 2 to 64, after the length in byte 1, so a name of 70
  // characters is cut.
  std::string longName(70, 'n');
  const Case cases[] = {
      {"cat.mac", "cat.mac"},
      {"/home/me/art/cat.mac", "cat.mac"},
      {"C:\\art\\cat.mac", "cat.mac"},
      {"Disk:Art:cat.mac", "cat.mac"},
      {"art\\", ""},
      {longName.c_str(), longName.substr(0, 63)},
  };
  for (const Case& c : cases) {
    BitmapDesc bitmap = frame();
    SaveCall call(&bitmap, 1, c.path);
    ASSERT_EQ(call.run(), SUCCESS) << c.path;
    // The file is stored under the full path it was saved to; only the name in the header is cut
    // down to the part after the last separator.
    const std::vector<uint8_t>& f = call.file();
    ASSERT_GE(f.size(), 640u) << c.path;
    EXPECT_EQ(f[0], 0) << c.path;
    EXPECT_EQ(f[1], c.name.size()) << c.path;
    EXPECT_EQ(std::string(f.begin() + 2, f.begin() + 2 + long(c.name.size())), c.name) << c.path;
    // The unused part of the name field must be zero: bytes 9 to 64 for the seven letters of
    // cat.mac, and nothing at all for a name of 63.
    std::vector<uint8_t> rest(f.begin() + 2 + long(c.name.size()), f.begin() + 65);
    EXPECT_EQ(rest, std::vector<uint8_t>(rest.size(), 0)) << c.path;
    EXPECT_EQ(std::string(f.begin() + 65, f.begin() + 73), "PNTGMPNT") << c.path;
    // Data fork length, dates and the MacPaint header (version 0) are zero.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 73, f.begin() + 640), std::vector<uint8_t>(567, 0)) << c.path;
  }
}

TEST(Saver, FetchesTheTopRowFirstInEitherRowOrder) {
  for (int32_t orientation : {0, 2}) {
    BitmapDesc bitmap = frame(576, 720, orientation);
    SaveCall call(&bitmap);
    call.host.row = [](BitmapDesc*, int32_t row, uint8_t* out) {
      std::memset(out, 0, kRowBytes);
      // A row number up to 719 needs two bytes, low one first: 719 is 0x2CF, stored as CF 02. The
      // file then shows which source row landed where, apart from the order of the calls.
      out[0] = static_cast<uint8_t>(row);
      out[1] = static_cast<uint8_t>(row >> 8);
    };
    ASSERT_EQ(call.run(), SUCCESS);
    ASSERT_EQ(call.host.fetched.size(), 720u);
    std::vector<Row> rows = unpackRows(call.file());
    for (int32_t i = 0; i < 720; ++i) {
      // With orientation 2 the top of the picture is row 719, so fetching goes down from 719 to 0
      // and the file still starts with the top row.
      int32_t want = orientation == 2 ? 719 - i : i;
      ASSERT_EQ(call.host.fetched[size_t(i)], want) << "orientation " << orientation;
      ASSERT_EQ(rows[size_t(i)][0] | rows[size_t(i)][1] << 8, want) << "orientation " << orientation;
    }
  }
}

TEST(Saver, CallbackResultsAndTheFinishCall) {
  struct Case {
    const char* what;
    int32_t prepareResult;
    int32_t failRow, failValue;
    bool nullRowBuffer, nullConversion;
    int32_t want;
    int fetches;
    bool fileCreated;
  };
  // Any positive result from prepare lets the save go on, while zero or a negative one ends it and
  // becomes its result. Fetch is stricter: 2 stops the save just as -7 does. Finish is due once in
  // every case, even when prepare itself refused.
  const Case cases[] = {
      {"prepare returns 5: the save goes on", 5, -1, 0, false, false, SUCCESS, 720, true},
      {"prepare returns 0", 0, -1, 0, false, false, 0, 0, false},
      {"prepare returns -3", -3, -1, 0, false, false, -3, 0, false},
      {"prepare leaves the row buffer null", 1, -1, 0, true, false, ERR_INV_PARAM, 0, false},
      {"prepare leaves the conversion record null", 1, -1, 0, false, true, ERR_INV_PARAM, 0, false},
      {"fetch fails with -7 on row 10", 1, 10, -7, false, false, -7, 11, true},
      {"fetch returns 2 on row 0", 1, 0, 2, false, false, 2, 1, true},
  };
  for (const Case& c : cases) {
    BitmapDesc bitmap = frame();
    SaveCall call(&bitmap);
    call.host.prepareResult = c.prepareResult;
    call.host.failRow = c.failRow;
    call.host.failValue = c.failValue;
    call.host.leaveRowBufferNull = c.nullRowBuffer;
    call.host.leaveConversionNull = c.nullConversion;
    EXPECT_EQ(call.run(), c.want) << c.what;
    EXPECT_EQ(call.host.prepares, 1) << c.what;
    EXPECT_EQ(call.host.finishes, 1) << c.what;
    EXPECT_EQ(call.host.fetched.size(), size_t(c.fetches)) << c.what;
    EXPECT_EQ(call.files.get("out.mac") != nullptr, c.fileCreated) << c.what;
    // When fetch fails on row 10, ten good rows have already been taken, yet the file is empty: it
    // is created before the fetching ends, but nothing is written until the rows are in.
    if (c.fileCreated && c.want != SUCCESS) {
      EXPECT_EQ(call.file().size(), 0u) << c.what << ": nothing written";
    }
    EXPECT_EQ(call.files.openCount(), 0) << c.what;
  }
}

TEST(Saver, RefusesBadCallsBeforeAnyCallback) {
  // Declared outside the loop because a case captures it by reference and points the parameters at
  // it.
  BitmapDesc small = frame(300, 200);
  struct Case {
    const char* what;
    std::function<void(SaveParams&)> change;
    int32_t want;
  };
  const Case cases[] = {
      {"8 bits per pixel", [](SaveParams& p) { p.saveBitsPerPixel = 8; }, ERR_BAD_BPP},
      {"as is, but 300 x 200", [&](SaveParams& p) { p.bitmap = &small; }, ERR_BAD_SIZE},
      {"no file name", [](SaveParams& p) { p.fileName = nullptr; }, ERR_INV_PARAM},
      {"no bitmap", [](SaveParams& p) { p.bitmap = nullptr; }, ERR_INV_PARAM},
      {"no prepare callback", [](SaveParams& p) { p.prepareCallback = nullptr; }, ERR_INV_PARAM},
      {"no fetch callback", [](SaveParams& p) { p.fetchCallback = nullptr; }, ERR_INV_PARAM},
      {"no finish callback", [](SaveParams& p) { p.finishCallback = nullptr; }, ERR_INV_PARAM},
  };
  for (const Case& c : cases) {
    BitmapDesc bitmap = frame();
    SaveCall call(&bitmap);
    // Changes one thing in a call that would otherwise succeed, so the expected error can only
    // come from that change.
    c.change(call.params);
    EXPECT_EQ(call.run(), c.want) << c.what;
    // Unlike a prepare that refuses, a call turned down this early does not get a finish either.
    EXPECT_EQ(call.host.prepares + call.host.finishes, 0) << c.what;
    EXPECT_EQ(call.files.opens, 0u) << c.what;
  }
  EXPECT_EQ(pntg::test::filterModule().save(nullptr), ERR_INV_PARAM);
}

// I/O functions that fail in chosen ways.
int32_t PNTG_CDECL refuseOpen(const char*, uint32_t, uint32_t, void*) { return -1; }
// One byte less than asked for, without an error code: the saver has to compare the count, not
// just look for a negative result.
int32_t PNTG_CDECL shortWrite(int32_t, const void*, uint32_t count, void*) { return int32_t(count) - 1; }
int32_t PNTG_CDECL failWrite(int32_t, const void*, uint32_t, void*) { return -1; }

TEST(Saver, FileFailures) {
  struct Case {
    const char* what;
    IoOpenFn open;
    IoWriteFn write;
    int32_t want;
  };
  const Case cases[] = {
      {"the file cannot be created", refuseOpen, nullptr, ERR_FILE_CREATE},
      {"a short write", nullptr, shortWrite, ERR_FILE_WRITE},
      {"a failed write", nullptr, failWrite, ERR_FILE_WRITE},
  };
  for (const Case& c : cases) {
    BitmapDesc bitmap = frame();
    SaveCall call(&bitmap);
    // A null entry in the case keeps the in-memory function, so only one operation fails at a
    // time.
    if (c.open) call.settings.openFn = c.open;
    if (c.write) call.settings.writeFn = c.write;
    EXPECT_EQ(call.run(), c.want) << c.what;
    EXPECT_EQ(call.host.finishes, 1) << c.what;
  }
}

// Pixel (x, y) of a test pattern.
bool patternBit(int32_t x, int32_t y) { return ((x / 3) ^ (y / 2) ^ (x * y / 7)) & 1; }

TEST(Saver, StretchesA300By200BitmapByNearestNeighbour) {
  BitmapDesc bitmap;
  ASSERT_EQ(bmpInit(&bitmap, 300, 200, 1), SUCCESS);
  bitmap.orientation = 0;
  ASSERT_EQ(bmpAlloc(&bitmap, ALLOC_AUTO), SUCCESS);
  for (int32_t y = 0; y < 200; ++y) {
    std::vector<uint8_t> row(size_t(bitmap.bytesPerLine), 0);
    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
    for (int32_t x = 0; x < 300; ++x)
      if (patternBit(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    ASSERT_EQ(bmpPutRow(&bitmap, row.data(), y, bitmap.bytesPerLine), bitmap.bytesPerLine);
  }
  // With asIs 0 the module has to bring its copy to 576 x 720 itself, so this bitmap needs real
  // pixels, unlike frame().
  SaveCall call(&bitmap, 0);
  call.host.row = [](BitmapDesc* record, int32_t row, uint8_t* out) {
    // The pixels come from the record the module passes in, not from the test's bitmap, so the
    // rows show the module's stretching. The lock is held only around the read, and its earlier
    // state is given back to bmpUnlock.
    uint32_t earlier = bmpLock(record);
    ASSERT_EQ(bmpGetRow(record, out, row, kRowBytes), kRowBytes);
    bmpUnlock(record, earlier);
  };
  ASSERT_EQ(call.run(), SUCCESS);
  EXPECT_EQ(call.host.preparedWidth, 300);  // prepare sees the copy before it is brought to size
  EXPECT_EQ(call.host.preparedHeight, 200);
  EXPECT_EQ(call.host.fetchedWidth, 576);
  EXPECT_EQ(call.host.fetchedHeight, 720);
  std::vector<Row> rows = unpackRows(call.file());
  ASSERT_EQ(rows.size(), 720u);
  for (int32_t y = 0; y < 720; ++y)
    for (int32_t x = 0; x < 576; ++x) {
      bool have = rows[size_t(y)][size_t(x / 8)] & (0x80 >> (x % 8));
      // The source pixel is the scaled coordinate rounded down: x = 1 takes column 0, x = 2 takes
      // column 1 (600 / 576), and the last pixel, 575, 719, takes column 299 of row 199.
      ASSERT_EQ(have, patternBit(x * 300 / 576, y * 200 / 720)) << "pixel " << x << ", " << y;
    }
  // The host's bitmap is untouched by the module's copy.
  EXPECT_EQ(bitmap.width, 300);
  bmpFree(&bitmap);
}

}  // namespace
