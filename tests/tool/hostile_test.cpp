// pntg against inputs and outputs meant to break it: sizes that are huge,
// zero or beyond the header's numbers, decompression bombs, endless inputs,
// FIFOs, folders and devices, outputs that are links, devices or the input
// under another name, names at the file system's limit, full devices,
// signals in the middle of a write and memory limits. Whatever happens, the
// tool ends with a message and status 1 (or does the work), never aborts,
// never loses a file it was not asked to replace and leaves no temporary
// file behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::kSanitized;
using pntg::test::ScratchDir;
using pntg::test::shellQuote;

// Runs a bash script in the scratch folder, with PNTG naming the tool.
void runScript(const ScratchDir& dir, const std::string& script) {
  const std::string whole =
      "cd " + shellQuote(dir.path().string()) + " || exit 1\nPNTG=" + shellQuote(PNTG_TOOL_PATH) + "\n" + script;
  std::system(("bash -c " + shellQuote(whole) + " </dev/null >/dev/null 2>&1").c_str());
}

std::string fileText(const ScratchDir& dir, const std::string& name) {
  return pntg::test::readFileText(dir.file(name));
}

// A command run in the background for at most 20 seconds, so that a writer
// or reader of a FIFO that the tool never opens does not hold the test up.
std::string background(const std::string& command) { return "timeout 20 sh -c " + shellQuote(command) + " &"; }

// What a case leaves: the tool's status and messages, and whether the
// case's own check of the folder afterwards held.
struct Ran {
  int exit = -1;
  std::string err;
  bool checked = false;
};

// Runs `setup`, then pntg with `arguments` (in at most `memoryMB` of
// address space unless sanitized), waits for what setup left running, then
// runs `check`.
Ran runCase(const ScratchDir& dir, const std::string& setup, const std::string& arguments, const std::string& check,
            int memoryMB = 300) {
  const std::string limit = kSanitized ? "" : "ulimit -v " + std::to_string(memoryMB * 1024) + "; ";
  runScript(dir, setup + "\n(" + limit + "exec timeout 60 \"$PNTG\" " + arguments +
                     ") >.out 2>.err; echo $? >.rc; wait\n(" + check + ") && touch .checked");
  Ran ran;
  ran.exit = std::atoi(fileText(dir, ".rc").c_str());
  ran.err = fileText(dir, ".err");
  ran.checked = std::filesystem::exists(dir.file(".checked"));
  std::filesystem::remove(dir.file(".checked"));
  return ran;
}

// A small grey image and a MacPaint file made from it, as the cases' inputs.
constexpr char kInputs[] =
    "printf 'P5 4 2 255\\n\\000\\100\\200\\377\\377\\200\\100\\000' > in.pgm && \"$PNTG\" encode in.pgm in.mac && "
    "cp in.mac keep.mac";
// A grey image of 3000 x 300, whose outputs run past the size limit below.
constexpr char kBigInput[] = "\"$PNTG\" resize --size 3000x300 in.pgm big.pgm; ";
// Files of a few kilobytes at most, and writes past that failing rather
// than stopping the tool.
constexpr char kSizeLimit[] = "trap '' XFSZ; ulimit -f 20";
// No temporary output is left in the folder or its subfolders.
constexpr char kNoTemporaries[] = "! find . -name '.*.tmp' | grep -q .";

// A PNG made by Python's zlib: a header of width, height, bit depth and
// colour type, and `pixelBytes` bytes of zero rows as its data.
std::string pngScript(const std::string& file, uint32_t width, uint32_t height, int depth, int type,
                      size_t pixelBytes) {
  return "python3 -c \"import struct,zlib\n"
         "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
         "h=struct.pack('>IIBBBBB'," +
         std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(depth) + "," +
         std::to_string(type) + ",0,0,0)\n" + "open('" + file +
         "','wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',h)+chunk(b'IDAT',zlib.compress(bytes(" +
         std::to_string(pixelBytes) + ")))+chunk(b'IEND',b''))\"";
}

struct Case {
  const char* name;
  std::string setup;      // after the inputs are made
  std::string arguments;  // of pntg
  int exit;
  const char* message;  // part of standard error; "" for none
  std::string check;    // must hold afterwards (besides no temporaries)
};

TEST(Hostile, InputsAndOutputs) {
  const std::string name255 = std::string(251, 'n') + ".mac";
  const Case cases[] = {
      // Sizes.
      {"zero width", "printf 'P5 0 10 255\\n' > z.pgm", "encode z.pgm z.mac", 1, "no pixels", "! test -e z.mac"},
      {"width past 32 bits", "printf 'P4 4294967296 1\\n' > w.pbm", "encode w.pbm w.mac", 1, "damaged netpbm header",
       "true"},
      {"too large", "printf 'P6 99999 99999 255\\n' > t.ppm", "encode t.ppm t.mac", 1, "too large (99999 x 99999)",
       "true"},
      // 512 MB claimed by 16 bytes: refused as cut short, before any of it is allocated.
      {"raw header claims more than the file", "printf 'P4 2147483647 2\\n' > c.pbm", "encode c.pbm c.mac", 1,
       "truncated PBM data", "true"},
      {"plain header claims more than the file", "printf 'P2 20000 20000 255\\n1 2 3' > c.pgm", "encode c.pgm c.mac", 1,
       "truncated or damaged PGM data", "true"},
      {"PNG header claims more than its data", pngScript("bomb.png", 8192, 8192, 16, 6, 2000), "encode bomb.png b.mac",
       1, "damaged PNG: the file is too short", "true"},
      {"PNG through a pipe claims more than its data",
       pngScript("bomb.png", 8192, 8192, 16, 6, 2000) + "; mkfifo pipe; " + background("cat bomb.png > pipe"),
       "encode - b.mac <pipe", 1, "damaged PNG: the file is too short", "true"},
      // A progressive JPEG of 16 x 16 whose frame header says 12000 x 12000:
      // refused before the coefficients of that size are allocated.
      {"progressive JPEG header claims more than its data",
       "python3 -c \"import sys; sys.stdout.buffer.write(b'P6 16 16 255\\n'+bytes(range(256))*3)\" > s.ppm && "
       "cjpeg -progressive s.ppm > s.jpg && python3 -c \"d=bytearray(open('s.jpg','rb').read()); "
       "i=d.index(b'\\xff\\xc2'); d[i+5:i+9]=bytes([0x2e,0xe0,0x2e,0xe0]); open('p.jpg','wb').write(d)\"",
       "encode p.jpg p.mac", 1, "damaged JPEG: the file is too short", "! test -e p.mac"},
      {"PNG too large is not damaged", pngScript("huge.png", 100000, 100000, 8, 2, 2000), "encode huge.png h.mac", 1,
       "the image is too large (100000 x 100000)", "true"},
      {"comment right after maxval", "printf 'P5 2 2 255#c\\n\\000\\200\\377\\020' > m.pgm", "encode m.pgm m.mac", 0,
       "", "test -s m.mac"},
      // Endless and special inputs.
      {"endless device", "", "encode /dev/zero z.mac", 1, "not an image of a format the tool reads", "! test -e z.mac"},
      {"1.9 GB file whose header says 10 x 10", "printf 'P5 10 10 255\\n' > g.pgm && truncate -s 1900M g.pgm",
       "encode g.pgm g.mac", 0, "", "test -s g.mac"},
      {"FIFO with an endless writer",
       "mkfifo f.pgm; " + background("{ printf 'P5 10 10 255\\n'; cat /dev/zero; } > f.pgm"), "encode f.pgm f.mac", 0,
       "", "test -s f.mac"},
      {"FIFO with a PNG writer",
       pngScript("p.png", 64, 64, 8, 2, 64 * 193) + "; mkfifo q.png; " + background("cat p.png > q.png"),
       "encode q.png q.mac", 0, "", "test -s q.mac"},
      {"folder as input", "mkdir d.pgm", "encode d.pgm d.mac", 2, "a folder needs -o DIR", "true"},
      // Outputs.
      {"folder as output", "mkdir out", "encode in.pgm out", 1, "it is a folder", "test -d out"},
      {"/dev/null as output", "", "encode in.pgm /dev/null", 0, "", "test -c /dev/null"},
      {"full device as output", "", "encode in.pgm /dev/full", 1, "No space left on device", "test -c /dev/full"},
      {"link to a full device", "ln -s /dev/full full.mac", "encode in.pgm full.mac", 1, "No space left on device",
       "test -L full.mac"},
      {"PBM written whole to a full device", "", "decode in.mac --format pbm - > /dev/full", 1,
       "No space left on device", "test -c /dev/full"},
      // The file size limit reached inside the image, the signal ignored: rows
      // written as they are made stop with the system's reason, and neither
      // a part image nor a temporary is left; a file there before is kept.
      {"size limit inside a dithered PNG", kBigInput + std::string(kSizeLimit),
       "dither --colors 16 --png-level 0 big.pgm out.png", 1, "write failed: File too large", "! test -e out.png"},
      {"size limit inside a dithered PPM over a file", kBigInput + std::string("cp keep.mac out.ppm; ") + kSizeLimit,
       "dither --force --colors 16 big.pgm out.ppm", 1, "write failed: File too large", "cmp out.ppm keep.mac"},
      {"size limit inside a resized image", kBigInput + std::string(kSizeLimit), "resize --scale 2 big.pgm out.pgm", 1,
       "write failed: File too large", "! test -e out.pgm"},
      {"size limit inside a PBM written whole", kSizeLimit, "decode in.mac out.pbm", 1, "write failed: File too large",
       "! test -e out.pbm"},
      {"FIFO as output", "mkfifo o.mac; " + background("cat o.mac > got.mac"), "encode in.pgm o.mac", 0, "",
       "test -p o.mac && \"$PNTG\" info got.mac"},
      {"link as output", "ln -s real.mac link.mac", "encode in.pgm link.mac", 0, "",
       "test -L link.mac && \"$PNTG\" info real.mac"},
      {"link into a subfolder", "mkdir sub && ln -s sub/t.mac link.mac", "encode in.pgm link.mac", 0, "",
       "test -L link.mac && \"$PNTG\" info sub/t.mac"},
      {"link loop", "ln -s a.mac b.mac && ln -s b.mac a.mac", "encode in.pgm a.mac", 1,
       "too many levels of symbolic links", "test -L a.mac"},
      {"mode kept", "touch m.mac && chmod 640 m.mac", "encode in.pgm m.mac", 0, "",
       "test \"$(stat -c %a m.mac)\" = 640"},
      {"name of 255 bytes", "", "encode in.pgm " + name255, 0, "", "\"$PNTG\" info " + name255},
      // The input under another name.
      {"decode to ./IN", "cp in.mac mac.png", "decode mac.png ./mac.png", 1, "would overwrite the input",
       "cmp mac.png keep.mac"},
      {"decode -o into the input's folder", "cp in.mac mac.png", "decode -o . mac.png", 1, "would overwrite the input",
       "cmp mac.png keep.mac"},
      {"decode to a hard link of the input", "cp in.mac mac.png && ln mac.png alias.png", "decode mac.png alias.png", 1,
       "would overwrite the input", "cmp alias.png keep.mac"},
      {"encode to a link to the input", "ln -s in.pgm alias.mac", "encode in.pgm alias.mac", 1,
       "would overwrite the input", "test -L alias.mac && test \"$(head -c 2 in.pgm)\" = P5"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string setup = std::string(kInputs) + "\n" + c.setup;
    const Ran ran = runCase(dir, setup, c.arguments, c.check + " && " + kNoTemporaries);
    EXPECT_EQ(ran.exit, c.exit) << c.name << ": " << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << c.name << ": " << ran.err;
    EXPECT_TRUE(ran.checked) << c.name << ": the folder is not as it should be afterwards";
  }
}

// Every reader against a header that claims far more than its data holds
// (the claimed-size seeds of the fuzz targets, made by
// fuzz/make_claimed_size_seeds.py): each file is refused as damaged or
// truncated within the memory limit, before its image is made, by every
// command that reads images; never taken as a picture nor failed for
// want of memory.
TEST(Hostile, ClaimedSizeAgainstRealData) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (const auto& folder : fs::directory_iterator(fs::path(PNTG_SOURCE_DIR) / "fuzz" / "corpus")) {
    if (folder.path().filename().string().rfind("read_", 0) != 0) continue;
    for (const auto& file : fs::directory_iterator(folder.path())) {
      const std::string name = file.path().filename().string();
      if (name.rfind("claimed-size", 0) == 0 || name == "corrupt-data") inputs.push_back(file.path());
    }
  }
  ASSERT_GE(inputs.size(), 8u) << "a claimed-size seed for every reader";
  for (const fs::path& input : inputs) {
    for (const char* command : {"encode IN out.mac", "show IN", "dither IN out.png"}) {
      std::string arguments = command;
      arguments.replace(arguments.find("IN"), 2, shellQuote(input.string()));
      ScratchDir dir;
      const Ran ran = runCase(dir, "", arguments, "! test -e out.mac && ! test -e out.png");
      const std::string what = input.parent_path().filename().string() + "/" + input.filename().string() + ", " +
                               command + ": status " + std::to_string(ran.exit) + ": " + ran.err;
      EXPECT_EQ(ran.exit, 1) << what;
      EXPECT_TRUE(ran.err.find("damaged") != std::string::npos || ran.err.find("truncated") != std::string::npos)
          << what;
      EXPECT_EQ(ran.err.find("ERR_NOMEM"), std::string::npos) << what;
      EXPECT_TRUE(ran.checked) << what;
    }
  }
}

// A 6000 x 4000 photograph-sized PNG of bands of colour.
constexpr char kLargePng[] =
    "python3 -c \"import struct,zlib\n"
    "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
    "w,h=6000,4000\n"
    "base=bytes(i*7&255 for i in range(w*3+256))\n"
    "rows=b''.join(b'\\0'+base[y%256:y%256+w*3] for y in range(h))\n"
    "h=struct.pack('>IIBBBBB',w,h,8,2,0,0,0)\n"
    "open('large.png','wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',h)+chunk(b'IDAT',zlib.compress(rows,1))"
    "+chunk(b'IEND',b''))\"";

// Each catchable signal that stops a run that replaces a file removes the
// temporary file being written, leaves the old file as it was and ends the
// tool with the signal's status.
TEST(Hostile, SignalsRemoveTemporaries) {
  ScratchDir dir;
  runScript(dir, kLargePng);
  for (const char* signal : {"INT", "TERM", "HUP", "XFSZ"}) {
    // Waits for the temporary output of a long dither to appear, then
    // stops the run (which would otherwise ignore SIGINT in the background).
    runScript(dir,
              "echo old > o.png; (exec env --default-signal=INT \"$PNTG\" dither --colors 256 --method jarvis "
              "large.png o.png) & pid=$!; for i in $(seq 3000); do ls -a | grep -q '^\\.o\\.png\\..*\\.tmp$' && "
              "break; sleep 0.01; done; kill -s " +
                  std::string(signal) + " $pid; wait $pid; echo $? > .rc; (test \"$(cat o.png)\" = old && " +
                  kNoTemporaries + ") && touch .checked");
    EXPECT_GT(std::atoi(fileText(dir, ".rc").c_str()), 128) << signal << ": the run was not stopped by the signal";
    EXPECT_TRUE(std::filesystem::exists(dir.file(".checked"))) << signal << ": a temporary or partial output is left";
    std::filesystem::remove(dir.file(".checked"));
    std::filesystem::remove(dir.file("o.png"));
  }
}

// A new file is written without a name until it is whole: a run killed
// while writing it, even by SIGKILL, which no handler sees, leaves nothing.
TEST(Hostile, AKilledRunLeavesNoNewFile) {
  ScratchDir dir;
  runScript(dir, kLargePng);
  // Waits until the run holds its unnamed output open (an O_TMPFILE shows
  // as "#inode (deleted)" in its folder).
  runScript(dir,
            "(exec \"$PNTG\" dither --colors 256 --method jarvis large.png o.png) & pid=$!; "
            "for i in $(seq 3000); do ls -l /proc/$pid/fd 2>/dev/null | grep -q '/#[0-9]* (deleted)' && "
            "echo seen > .seen && break; sleep 0.01; done; kill -s KILL $pid; wait $pid; echo $? > .rc; "
            "(! test -e o.png && " +
                std::string(kNoTemporaries) +
                " && test \"$(ls -A | sort | tr '\\n' ' ')\" = '.rc .seen large.png ') && "
                "touch .checked");
  EXPECT_TRUE(std::filesystem::exists(dir.file(".seen"))) << "the unnamed output was never seen open";
  EXPECT_EQ(std::atoi(fileText(dir, ".rc").c_str()), 128 + 9) << "the run was not killed while writing";
  EXPECT_TRUE(std::filesystem::exists(dir.file(".checked"))) << "a file is left: " << fileText(dir, ".rc");
}

// A name that something takes while the unnamed output is written is
// replaced when the output is whole, as a file written over is.
TEST(Hostile, ANameTakenWhileWritingIsReplaced) {
  ScratchDir dir;
  runScript(dir, kLargePng);
  runScript(dir,
            "(exec \"$PNTG\" dither --colors 256 --method jarvis large.png o.png) & pid=$!; "
            "for i in $(seq 3000); do ls -l /proc/$pid/fd 2>/dev/null | grep -q '/#[0-9]* (deleted)' && "
            "echo taken > o.png && break; sleep 0.01; done; wait $pid; echo $? > .rc; "
            "(test \"$(head -c 4 o.png | tail -c 3)\" = PNG && " +
                std::string(kNoTemporaries) + ") && touch .checked");
  EXPECT_EQ(fileText(dir, ".rc"), "0\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file(".checked")))
      << "o.png is not the dithered image, or a temporary is left";
}

// Under every limit of address space, encode and dither of a large image
// either work or end with the one message for memory, never an abort.
TEST(Hostile, MemoryLimits) {
  if (kSanitized) GTEST_SKIP() << "address-space limits do not apply under the sanitizer";
  ScratchDir dir;
  runScript(dir, kLargePng);
  ASSERT_TRUE(std::filesystem::exists(dir.file("large.png")));
  for (int memoryMB : {16, 32, 48, 64, 96, 128, 192, 256}) {
    for (const char* command : {"encode large.png o.mac", "dither large.png o.png", "encode -o out -j 4 large.png"}) {
      const Ran ran = runCase(dir, "rm -rf o.mac o.png out", command, kNoTemporaries, memoryMB);
      const bool clean =
          ran.exit == 0 ||
          (ran.exit == 1 && ran.err.find("cannot hold the image in memory (ERR_NOMEM)") != std::string::npos);
      EXPECT_TRUE(clean) << command << " in " << memoryMB << " MB: status " << ran.exit << ": " << ran.err;
      EXPECT_TRUE(ran.checked) << command << " in " << memoryMB << " MB";
    }
  }
}

}  // namespace
