// The items the folder walker hands to commands: the output path an input
// keeps, and the name by which bytes held in memory are opened.
#include <gtest/gtest.h>

#include "io/input_item.h"
#include "support/samples.h"

namespace {

using pntg::tool::InputItem;
using pntg::tool::ItemSource;
using pntg::tool::keptComponents;

TEST(InputItem, OutputsKeepTheFoldersOfPathsThatGoDown) {
  const struct {
    const char* path;
    std::vector<std::string> kept;
  } cases[] = {
      {"x.mac", {"x.mac"}},
      {"a/b/Untitled", {"a", "b", "Untitled"}},
      {"./a//x", {"a", "x"}},
      {"/home/me/x.mac", {"x.mac"}},  // absolute: the name alone
      {"../other/x", {"x"}},          // through "..": the name alone
      {"a/../x", {"x"}},
      {"art/", {"art"}},
      {".", {}},
      {"-", {"stdin"}},
      {"", {}},
      {"//x.mac", {"x.mac"}},
      {"a/b/../c/d", {"d"}},
      {"../a/b", {"b"}},
      {"./", {}},
      {"a/./b/.", {"a", "b"}},
      {"..", {}},
      {"/", {}},
      {"a/..", {"a"}},
      {".hidden/x", {".hidden", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keptComponents(c.path), c.kept) << c.path;
}

// An entry of a container has its bytes in memory: readers that open a path
// read them through a memory file for as long as the source lives.
TEST(InputItem, BytesInMemoryOpenByName) {
  InputItem entry;
  entry.display = "disk.dsk:Folder:Picture";
  entry.bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{'P', '4', '\n', '8', ' ', '1', '\n', 0xF0});
  std::string path;
  {
    ItemSource source(entry);
    ASSERT_FALSE(source.path().empty()) << source.error();
    path = source.path();
    EXPECT_EQ(pntg::test::readFile(path), *entry.bytes);
  }
  EXPECT_TRUE(pntg::test::readFileText(path).empty()) << "the memory file goes with its source";

  InputItem file = pntg::tool::namedInput("a/b.mac");
  EXPECT_EQ(ItemSource(file).path(), "a/b.mac");
}

}  // namespace
