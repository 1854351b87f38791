// The BinHex reader on files made by macutils' binhex from the sample
// files, and on damaged and hostile files built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/container_entries.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::readContainer;
using pntg::tool::fourCharCode;
using Bytes = std::vector<uint8_t>;

const char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

uint16_t crc16(const Bytes& bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= uint16_t(byte << 8);
    for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

void put(Bytes* b, uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) b->push_back(uint8_t(value >> shift));
}

// A BinHex file of a data fork with the stated lengths (which may lie) and
// correct CRCs, without runs (0x90 written as 0x90 0x00).
Bytes binhex(const std::string& name, const Bytes& data, uint32_t statedData, uint32_t statedResource) {
  Bytes stream{uint8_t(name.size())};
  stream.insert(stream.end(), name.begin(), name.end());
  stream.push_back(0);
  put(&stream, fourCharCode("PNTG"), 4);
  put(&stream, fourCharCode("MPNT"), 4);
  put(&stream, 0, 2);
  put(&stream, statedData, 4);
  put(&stream, statedResource, 4);
  put(&stream, crc16(stream), 2);
  stream.insert(stream.end(), data.begin(), data.end());
  put(&stream, crc16(data), 2);
  Bytes escaped;
  for (uint8_t byte : stream) {
    escaped.push_back(byte);
    if (byte == 0x90) escaped.push_back(0);
  }
  while (escaped.size() % 3) escaped.push_back(0);
  std::string text = "(This file must be converted with BinHex 4.0)\n:";
  for (size_t i = 0; i < escaped.size(); i += 3) {
    const uint32_t v = uint32_t(escaped[i]) << 16 | uint32_t(escaped[i + 1]) << 8 | escaped[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[v >> shift & 63];
    if (i % 48 == 45) text += '\n';
  }
  text += ":\n";
  return Bytes(text.begin(), text.end());
}

class BinHex : public testing::Test {
 protected:
  void SetUp() override {
    if (!pntg::test::commandExists("binhex")) GTEST_SKIP() << "macutils' binhex is not installed";
    samples = pntg::test::macpaintSamples();
    if (samples.empty()) GTEST_SKIP() << "no sample files";
  }
  // macutils' binhex of a sample as a data fork of type PNTG, named as the
  // sample is (binhex names a file by the path it is given).
  Bytes made(const std::filesystem::path& sample, const std::string& options = "") {
    const std::string name = sample.filename().string();
    std::filesystem::copy_file(sample, dir.path() / name, std::filesystem::copy_options::overwrite_existing);
    const auto run =
        pntg::test::runCommand(dir, "binhex -d -t PNTG -c MPNT " + options + " " + pntg::test::shellQuote(name));
    EXPECT_EQ(run.exit, 0) << run.err;
    return Bytes(run.out.begin(), run.out.end());
  }
  pntg::test::ScratchDir dir;
  std::vector<std::filesystem::path> samples;
};

TEST_F(BinHex, EverySampleAsMacutilsWritesIt) {
  for (const auto& sample : samples) {
    for (const char* options : {"", "-R"}) {  // with and without runs
      const auto c = readContainer(made(sample, options));
      ASSERT_NE(c.reader, nullptr) << sample;
      EXPECT_STREQ(c.reader->name, "BinHex");
      ASSERT_TRUE(c.ok) << sample << ": " << c.error;
      ASSERT_EQ(c.entries.size(), 1u) << sample;
      EXPECT_EQ(c.entries[0].name, sample.filename().string());
      EXPECT_EQ(c.entries[0].type, fourCharCode("PNTG"));
      EXPECT_EQ(c.entries[0].creator, fourCharCode("MPNT"));
      EXPECT_EQ(c.data[0], pntg::test::readFile(sample)) << sample << " " << options;
    }
  }
}

TEST_F(BinHex, AfterTheHeaderOfAMail) {
  const Bytes hqx = made(samples[0]);
  const std::string mail = "From: someone\r\nSubject: a picture\r\n\r\nHere it is:\r\n\r\n";
  Bytes posted(mail.begin(), mail.end());
  posted.insert(posted.end(), hqx.begin(), hqx.end());
  const auto c = readContainer(posted);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.data.at(0), pntg::test::readFile(samples[0]));
}

TEST_F(BinHex, ABadCrcIsNamedAndRefusedUnlessSalvaged) {
  Bytes hqx = made(samples[0], "-R");
  // A character well inside the data fork, changed to another of the
  // alphabet: two bytes of the fork change, its length does not.
  const size_t text = std::string(hqx.begin(), hqx.end()).find("\n:") + 2;
  uint8_t& c = hqx[text + 300] == '\n' ? hqx[text + 301] : hqx[text + 300];
  c = c == '!' ? '"' : '!';
  auto refused = readContainer(hqx);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("the CRC of the data fork is 0x"), std::string::npos) << refused.error;
  EXPECT_NE(refused.error.find("--salvage"), std::string::npos) << refused.error;

  auto salvaged = readContainer(hqx, {}, true);
  ASSERT_TRUE(salvaged.ok) << salvaged.error;
  ASSERT_EQ(salvaged.entries.size(), 1u);
  EXPECT_NE(salvaged.entries[0].damage.find("the CRC of the data fork"), std::string::npos);
  EXPECT_EQ(salvaged.data[0].size(), pntg::test::readFile(samples[0]).size());
}

TEST(BinHexHostile, RefusedWithAMessage) {
  const Bytes small(1000, 0x55);
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"a fork the text cannot hold", binhex("P", small, 0xfffffff0, 0), "more than its text can hold"},
      {"a resource fork the text cannot hold", binhex("P", small, 1000, 0x7fffffff), "more than its text can hold"},
      {"the text ends in the data fork", binhex("P", small, 2000, 0), "the text ends in the data fork"},
      {"no resource fork's CRC", binhex("P", small, 1000, 0), "the text ends before the CRC of the resource fork"},
  };
  for (const Case& c : cases) {
    const auto read = readContainer(c.file);
    ASSERT_NE(read.reader, nullptr) << c.what;
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_NE(read.error.find(c.message), std::string::npos) << c.what << ": have " << read.error;
  }
  // Past the limit for one file: refused before the bytes are allocated.
  const auto limited = readContainer(binhex("P", small, 1000, 0), {.entryBytes = 999});
  EXPECT_FALSE(limited.ok);
  EXPECT_NE(limited.error.find("more than the"), std::string::npos) << limited.error;
}

}  // namespace
