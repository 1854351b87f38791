// The module exports exactly its four entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

// Runs nm over the built module's dynamic symbol table and gathers the third column of each line
// in a set, so order does not matter but one extra or missing name fails.
TEST(Exports, ExactlyTheFourEntryPoints) {
  std::string command = std::string("nm -D --defined-only ") + PNTG_MODULE_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    char address[64], type[8], name[400];
    if (sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"DllMain", "fltInfo", "fltLoad", "fltSave"}));
}
