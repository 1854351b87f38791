// statusName and statusText: every code declared in status.h has its own
// name and description, read from the header itself so that a code added
// there without a table entry fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pntg/status.h"

namespace {

// The `NAME = value,` entries of the status enum in include/pntg/status.h.
std::vector<std::pair<std::string, int32_t>> declaredStatuses() {
  std::ifstream header(PNTG_SOURCE_DIR "/include/pntg/status.h");
  std::vector<std::pair<std::string, int32_t>> found;
  for (std::string line; std::getline(header, line);) {
    std::istringstream words(line);
    std::string name, equals;
    int32_t value = 0;
    if (!(words >> name >> equals >> value) || equals != "=") continue;
    if (name == "SUCCESS" || name.rfind("ERR_", 0) == 0) found.emplace_back(name, value);
  }
  return found;
}

TEST(Status, EveryDeclaredCodeHasItsNameAndText) {
  const auto declared = declaredStatuses();
  ASSERT_GE(declared.size(), 14u) << "status.h was not read or its enum not recognised";
  const std::string fallback = statusText(12345);
  std::set<std::string> texts;
  for (const auto& [name, code] : declared) {
    const char* have = statusName(code);
    EXPECT_TRUE(have && name == have) << code << ": have " << (have ? have : "null") << " want " << name;
    EXPECT_NE(statusText(code), fallback) << name << " has no text of its own";
    EXPECT_TRUE(texts.insert(statusText(code)).second) << name << " shares its text: " << statusText(code);
  }
}

TEST(Status, ValuesOutsideTheTable) {
  // 0 is the loader's "a row runs past its end"; other values are a host
  // callback's own and are passed on.
  EXPECT_EQ(statusName(0), nullptr);
  EXPECT_STRNE(statusText(0), statusText(12345));
  for (int32_t hostValue : {2, 5, -3, -1000}) {
    EXPECT_EQ(statusName(hostValue), nullptr) << hostValue;
    EXPECT_STREQ(statusText(hostValue), "stopped by the host") << hostValue;
  }
}

}  // namespace
