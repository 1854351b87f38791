// The container shape: the walk's budget, the joining of inner paths, and
// the AppleSingle reader on files built here byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/apple_single.h"
#include "archive/container.h"
#include "support/container_entries.h"

namespace {

using namespace pntg::tool;
using Bytes = std::vector<uint8_t>;

void put32(Bytes* b, uint32_t v) {
  // Most significant byte first, the byte order of these headers: 0x00051600 becomes 00 05 16 00.
  // The shift must be signed for the loop to end, at -8.
  for (int shift = 24; shift >= 0; shift -= 8) b->push_back(uint8_t(v >> shift));
}

// An AppleSingle (or AppleDouble) file of version 2 with the given entries.
Bytes appleSingle(uint32_t magic, const std::vector<std::pair<uint32_t, Bytes>>& entries) {
  Bytes file;
  put32(&file, magic);
  put32(&file, 0x00020000);
  // Sixteen zero bytes of filler follow the magic and version, bringing the header to 24 bytes
  // before the entry count.
  file.resize(24);
  // The count is a 16-bit number whose high byte is fixed at 0, so this helper can describe at
  // most 255 entries.
  file.push_back(0);
  file.push_back(uint8_t(entries.size()));
  // Contents start after the 26 header bytes and a 12-byte descriptor per entry, and follow each
  // other without gaps. With four entries of 7, 32, 16 and 4 bytes the offsets are 74, 81, 113 and
  // 129.
  uint32_t offset = uint32_t(26 + 12 * entries.size());
  for (const auto& [id, bytes] : entries) {
    put32(&file, id);
    put32(&file, offset);
    put32(&file, uint32_t(bytes.size()));
    offset += uint32_t(bytes.size());
  }
  // Must keep the order of the descriptor loop, as the offsets were added up in that order.
  for (const auto& entry : entries) file.insert(file.end(), entry.second.begin(), entry.second.end());
  return file;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ContainerShape, EntryPathsJoinWithTheMacSeparator) {
  EXPECT_EQ(joinEntryPath({"Folder", "Picture"}), "Folder:Picture");
  EXPECT_EQ(joinEntryPath({"a:b", "c"}), "a/b:c") << "a ':' inside a name is shown as '/'";
  EXPECT_EQ(joinEntryPath({}), "");
}

// The steps depend on each other, because one budget runs through them all. The refused 101 must
// not be charged, or the 100 after it would pass the total of 150. Likewise 100 + 51 is refused
// and leaves room for 50, which lands exactly on the limit and is still allowed.
TEST(ContainerShape, BudgetRefusesPastEitherLimit) {
  ContainerBudget budget({.entryBytes = 100, .totalBytes = 150, .entries = 2});
  std::string error;
  EXPECT_FALSE(budget.take(101, "the data fork of X", &error));
  EXPECT_NE(error.find("the data fork of X"), std::string::npos) << error;
  EXPECT_TRUE(budget.take(100, "a", &error));
  EXPECT_FALSE(budget.take(51, "b", &error));
  EXPECT_NE(error.find("zip bomb"), std::string::npos) << error;
  EXPECT_TRUE(budget.take(50, "c", &error));
  EXPECT_TRUE(budget.countEntry(&error));
  EXPECT_TRUE(budget.countEntry(&error));
  EXPECT_FALSE(budget.countEntry(&error));
}

TEST(AppleSingle, GivesTheDataForkNameTypeAndDates) {
  Bytes info = text("PNTGMPNT");
  // Finder info is 32 bytes: the type and creator written above fill the first 8, and the rest are
  // zeros.
  info.resize(32);
  Bytes dates;
  put32(&dates, 0);           // created: the start of 2000
  put32(&dates, 86400);       // modified: a day later
  put32(&dates, 0x80000000);  // backed up: never
  put32(&dates, 0);
  // The data fork comes last although its id is 1, so the reader has to find entries by id and not
  // by position.
  const Bytes file = appleSingle(0x00051600, {{3, text("Picture")}, {9, info}, {8, dates}, {1, text("DATA")}});
  const auto c = pntg::test::readContainer(file);
  ASSERT_TRUE(c.ok) << c.error;
  // An ASSERT, since going on with an empty list would index past its end.
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].name, "Picture");
  EXPECT_EQ(c.entries[0].type, fourCharCode("PNTG"));
  EXPECT_EQ(c.entries[0].creator, fourCharCode("MPNT"));
  // Version 2 dates count from 2000 and container entries from 1904. Between the two lie 96 years
  // with 24 leap days, 35064 days of 86400 seconds, which makes 3029529600.
  EXPECT_EQ(c.entries[0].created, 3029529600u);
  EXPECT_EQ(c.entries[0].modified, 3029529600u + 86400);
  EXPECT_EQ(c.data[0], text("DATA"));
}

TEST(AppleSingle, Version1KeepsMacDatesInItsFileInfo) {
  Bytes info;
  put32(&info, 2000000000);  // created, seconds since 1904
  put32(&info, 2000000060);  // modified
  put32(&info, 0);
  put32(&info, 0);
  Bytes file = appleSingle(0x00051600, {{7, info}, {1, text("DATA")}});
  // The helper writes version 2 as 00 02 00 00 in bytes 4 to 7, so changing byte 5 is enough.
  // These dates already count from 1904 and must come back without the shift of the previous test.
  file[5] = 1;  // version 0x00010000
  const auto c = pntg::test::readContainer(file);
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].created, 2000000000u);
  EXPECT_EQ(c.entries[0].modified, 2000000060u);
  EXPECT_EQ(c.data[0], text("DATA"));
}

TEST(AppleSingle, DamagedOrAloneAppleDouble) {
  Bytes outside = appleSingle(0x00051600, {{1, text("DATA")}});
  // Past the 26-byte header, the descriptor's id and offset take 8 bytes, and the last byte of its
  // length is 3 further on. The length goes from 4 to 200 while the contents start at 38 in a file
  // of 42 bytes.
  outside[26 + 8 + 3] = 200;  // the data fork's length runs past the end
  auto c = pntg::test::readContainer(outside);
  EXPECT_FALSE(c.ok);
  EXPECT_NE(c.error.find("outside"), std::string::npos) << c.error;

  // The Finder info here is just 8 bytes, not the full 32, and the type must still be read from
  // it.
  const Bytes header = appleSingle(0x00051607, {{3, text("Picture")}, {9, text("PNTGMPNT")}});
  c = pntg::test::readContainer(header);
  EXPECT_TRUE(c.ok) << c.error;
  EXPECT_TRUE(c.entries.empty()) << "an AppleDouble header has no data fork to give";
  ContainerEntry joined;
  // The same bytes that list no entry still give a name and type, to be joined to a data fork held
  // elsewhere.
  ASSERT_TRUE(readAppleDoubleInfo(header, &joined));
  EXPECT_EQ(joined.name, "Picture");
  EXPECT_EQ(joined.type, fourCharCode("PNTG"));
}

}  // namespace
