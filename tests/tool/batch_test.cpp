// The parts of a batch beneath its commands: the names planBatch gives the
// outputs, the threads runOrderedJobs runs jobs on, and the reading of an
// input whole into memory (io/whole_input.h) with the refusals it keeps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "batch/batch.h"
#include "batch/ordered_jobs.h"
#include "io/input_bytes.h"
#include "io/whole_input.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::tool::BatchFile;
using pntg::tool::InputItem;

// The target of each name as std::filesystem would make it, which planBatch
// makes without path objects.
TEST(Batch, TargetsAreNamedAsPathsNameThem) {
  pntg::test::ScratchDir dir;
  const std::vector<std::vector<std::string>> relatives = {
      {"x.mac"},         {"x"},           {".hidden"},    {".a"},      {"a.b.c"},      {"file."},
      {"..x"},           {"._x.mac"},     {"a", "b.mac"}, {"a", ".c"}, {"a.d", "e.f"}, {"n", "o", "p.q.r"},
      {"x.mac.extra.."}, {"caf\xc3\xa9"}, {"a b.c d"},
  };
  for (const std::string& folder : {dir.file("out"), dir.file("out") + "/", dir.file("out") + "//sub/."}) {
    for (const std::string& extension : {std::string(".pbm"), std::string("png"), std::string()}) {
      std::vector<InputItem> inputs;
      for (const auto& relative : relatives) {
        InputItem item;
        item.display = item.path = "in";
        item.relative = relative;
        inputs.push_back(item);
      }
      std::vector<BatchFile> files;
      ASSERT_TRUE(pntg::tool::planBatch(folder, inputs, extension, &files));
      ASSERT_EQ(files.size(), relatives.size());
      for (size_t i = 0; i < relatives.size(); ++i) {
        fs::path want(folder);
        for (size_t k = 0; k + 1 < relatives[i].size(); ++k) want /= relatives[i][k];
        want /= fs::path(relatives[i].back()).replace_extension(extension);
        EXPECT_EQ(files[i].target, want.string()) << relatives[i].back() << " with '" << extension << "'";
        // The output folder is there, its subfolders not yet; no target is
        // but "..x" without an extension, which is "." of the folder.
        EXPECT_EQ(files[i].folderIsThere, relatives[i].size() == 1) << files[i].target;
        EXPECT_EQ(files[i].targetIsNew, relatives[i].size() == 1 && want.filename() != ".") << files[i].target;
      }
    }
  }
}

// Every job runs once, results come in order, and the threads are lent
// again to later calls and to calls made from inside a job.
TEST(Batch, OrderedJobsOnKeptThreads) {
  for (int round = 0; round < 20; ++round) {
    const size_t count = 50;
    std::vector<int> ran(count, 0);
    std::vector<size_t> order;
    std::mutex threadsMutex;
    std::set<std::thread::id> threads;
    std::atomic<int> inner{0};
    pntg::tool::runOrderedJobs(
        count, 4,
        [&](size_t i) {
          ++ran[i];
          {
            std::lock_guard<std::mutex> lock(threadsMutex);
            threads.insert(std::this_thread::get_id());
          }
          if (i % 10 == 0) {
            pntg::tool::runOrderedJobs(
                8, 3, [&](size_t) { ++inner; }, [](size_t) { return false; }, [](size_t) {});
          }
        },
        [](size_t i) { return i == 25; }, [&](size_t i) { order.push_back(i); });
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(ran[i], 1) << i;
      ASSERT_EQ(order.size(), count);
      EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(inner.load(), 5 * 8);
    EXPECT_LE(threads.size(), 4u);
  }
}

class WholeInput : public testing::Test {
 protected:
  pntg::test::ScratchDir dir;
  static constexpr size_t kLimit = 1000;
};

TEST_F(WholeInput, ReadsASmallRegularFile) {
  const std::vector<uint8_t> bytes = {'P', '4', '\n', '8', ' ', '1', '\n', 0xF0};
  pntg::test::writeFile(dir.file("in.pbm"), bytes);
  const pntg::tool::WholeInput in = pntg::tool::readWholeInput(dir.file("in.pbm"), dir.file("missing"), kLimit);
  EXPECT_EQ(in.problem, "");
  EXPECT_EQ(std::vector<uint8_t>(in.bytes.begin(), in.bytes.end()), bytes);
  // Read from memory as from the file.
  pntg::tool::InputBytes memory(in.bytes);
  EXPECT_EQ(memory.bytesLeft(), bytes.size());
  EXPECT_EQ(memory.peek(), 'P');
  uint8_t start[3];
  EXPECT_EQ(memory.read(start, 3), 3u);
  EXPECT_EQ(memory.get(), '8');
  std::vector<uint8_t> rest;
  EXPECT_FALSE(memory.readAppending(5, &rest)) << "4 bytes are left";
  EXPECT_TRUE(memory.readAppending(4, &rest));
  EXPECT_EQ(memory.get(), -1);
  EXPECT_FALSE(memory.failed());
}

// Anything but a regular file of 1 to `limit` bytes is left to its readers,
// which report it in their own words: nothing is read of a FIFO.
TEST_F(WholeInput, LeavesOtherFilesToTheirReaders) {
  pntg::test::writeFile(dir.file("empty"), {});
  pntg::test::writeFile(dir.file("large"), std::vector<uint8_t>(kLimit + 1, 'x'));
  fs::create_directory(dir.file("folder"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const char* name : {"empty", "large", "folder", "fifo", "missing", "-"}) {
    const std::string path = name[0] == '-' ? "-" : dir.file(name);
    const pntg::tool::WholeInput in = pntg::tool::readWholeInput(path, "", kLimit);
    EXPECT_EQ(in.problem, "") << name;
    EXPECT_TRUE(in.bytes.empty()) << name;
  }
  pntg::test::writeFile(dir.file("exact"), std::vector<uint8_t>(kLimit, 'x'));
  EXPECT_EQ(pntg::tool::readWholeInput(dir.file("exact"), "", kLimit).bytes.size(), kLimit);
}

// A target that is the input by another name is refused as inputProblem
// refuses it; an empty target (one found missing) is not looked at.
TEST_F(WholeInput, RefusesTheInputAsItsOwnOutput) {
  pntg::test::writeFile(dir.file("in.mac"), {1, 2, 3});
  ASSERT_EQ(::link(dir.file("in.mac").c_str(), dir.file("alias.png").c_str()), 0);
  pntg::tool::WholeInput in = pntg::tool::readWholeInput(dir.file("in.mac"), dir.file("alias.png"), kLimit);
  EXPECT_EQ(in.problem, "the output " + dir.file("alias.png") + " would overwrite the input");
  EXPECT_TRUE(in.bytes.empty());
  in = pntg::tool::readWholeInput(dir.file("in.mac"), "", kLimit);
  EXPECT_EQ(in.problem, "");
  EXPECT_EQ(in.bytes.size(), 3u);
}

// An entry of a container is converted from the bytes it holds; an empty
// one is refused as an empty file is.
TEST(Batch, EntriesAreTheirBytes) {
  BatchFile file;
  file.item.display = "a.zip:x";
  file.item.bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{7, 8});
  pntg::tool::WholeInput in = pntg::tool::batchInput(file, 1);
  EXPECT_EQ(in.problem, "");
  EXPECT_EQ(in.bytes.size(), 2u) << "an entry's bytes, whatever the limit";
  file.item.bytes = std::make_shared<std::vector<uint8_t>>();
  in = pntg::tool::batchInput(file, 1);
  EXPECT_EQ(in.problem.rfind("empty file", 0), 0u) << in.problem;
}

// Named files stay open from the walk to their conversion while the
// process may open enough: past that they are opened again.
TEST(Batch, ManyNamedFilesUnderALowLimitOfOpenFiles) {
  pntg::test::ScratchDir dir;
  std::string names;
  for (int i = 0; i < 150; ++i) {
    const std::string name = std::to_string(i) + ".pbm";
    pntg::test::writeFile(dir.file(name), {'P', '4', '\n', '8', ' ', '1', '\n', uint8_t(i)});
    names += ' ';
    names += name;
  }
  const pntg::test::ToolRun run = pntg::test::runCommand(
      dir, "ulimit -n 64 && " + pntg::test::shellQuote(PNTG_TOOL_PATH) + " encode --dither none -o out" + names);
  ASSERT_EQ(run.exit, 0) << run.err;
  size_t written = 0;
  for (const auto& entry : fs::directory_iterator(dir.file("out"))) written += entry.path().extension() == ".mac";
  EXPECT_EQ(written, 150u);
}

// An output is named by its descriptor where the system allows it, else
// through /proc/self/fd: a refusal of the first (injected by strace) has the
// file named the other way, and every later one too.
TEST(Batch, OutputsAreNamedEitherWay) {
  if (!pntg::test::commandExists("strace")) GTEST_SKIP() << "strace is not installed";
  pntg::test::ScratchDir dir;
  for (const char* name : {"a.pbm", "b.pbm", "c.pbm"})
    pntg::test::writeFile(dir.file(name), {'P', '4', '\n', '8', ' ', '1', '\n', 0xF0});
  const pntg::test::ToolRun run = pntg::test::runCommand(
      // LeakSanitizer, of a sanitized build, cannot work under strace.
      dir,
      "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "
      "strace -f -o links.txt -e trace=linkat -e inject=linkat:error=ENOENT:when=1 " +
          pntg::test::shellQuote(PNTG_TOOL_PATH) + " encode -j 1 --dither none -o out a.pbm b.pbm c.pbm");
  ASSERT_EQ(run.exit, 0) << run.err;
  for (const char* name : {"a.mac", "b.mac", "c.mac"}) EXPECT_TRUE(fs::is_regular_file(dir.file("out/") + name));
  const std::string links = pntg::test::readFileText(dir.file("links.txt"));
  EXPECT_NE(links.find("AT_EMPTY_PATH) = -1 ENOENT"), std::string::npos) << links;
  size_t byProc = 0;
  for (size_t at = 0; (at = links.find("\"/proc/self/fd/", at)) != std::string::npos; ++at) ++byProc;
  EXPECT_EQ(byProc, 3u) << links;
}

}  // namespace
