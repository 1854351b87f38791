// fltLoad through the built module's exported interface, with the host's
// I/O redirected to in-memory files.
#include <gtest/gtest.h>

#include <vector>

#include "pntg/bitmap_desc.h"
#include "pntg/os_palette.h"
#include "pntg/palette.h"
#include "support/macpaint_builder.h"
#include "support/memory_io.h"
#include "support/module.h"

namespace {

using pntg::test::MacPaintForm;

// One delivered row as the callback saw it.
struct Delivery {
  // Checked bit by bit in the first test: 3 is set on every row, 4 is added on row 0 (7) and 8 on
  // row 719 (11).
  uint32_t flags;
  // index runs from 0 to 719; count is expected to be 1, since one call hands over one row.
  int32_t index, count;
  // A copy of the 72 bytes, so that later comparisons don't depend on the loader's own row buffer
  // once the callback has returned.
  std::vector<uint8_t> bytes;
};

// A host: its bitmap, what its callback received, and when it says stop.
struct Host {
  BitmapDesc bitmap{};
  std::vector<Delivery> rows;
  // Row indices start at 0, so the default of -1 matches no row and the host accepts the whole
  // image.
  int32_t stopAtRow = -1;  // the callback returns stopResult there
  int32_t stopResult = 0;
  // Once set it stays set, so one check after the load covers all the calls.
  bool wrongArguments = false;

  // Static because the module takes a plain function pointer; the Host comes back through
  // userData.
  static int32_t PNTG_CDECL onRow(void* userData, BitmapDesc* bitmap, const uint8_t* row, uint32_t flags, int32_t index,
                                  int32_t count, void* arg) {
    auto* host = static_cast<Host*>(userData);
    // params() hands these two pointers to the loader, which has to pass both on unchanged.
    if (bitmap != &host->bitmap || arg != &host->rows) host->wrongArguments = true;
    // A row is 576 pixels at 1 bit, or 72 bytes, whatever depth the host's bitmap has. It is
    // recorded before the stop is answered, so the row that stops the load counts as delivered.
    host->rows.push_back({flags, index, count, std::vector<uint8_t>(row, row + 72)});
    return index == host->stopAtRow ? host->stopResult : SUCCESS;
  }

  // A zeroed descriptor has depth 0, which fltLoad refuses with ERR_BAD_BPP, so a usable depth has
  // to be set before any load.
  Host() { bitmap.bitsPerPixel = 1; }
  // The loader leaves its palette in the bitmap for the host to delete. The handle is still 0 when
  // the load was refused before the palette was made.
  ~Host() {
    if (bitmap.hPalette) osDeleteObject(bitmap.hPalette);
  }

  // A parameter block for this host's bitmap and callback.
  LoadParams params(HostSettings* settings, const char* name = "in.mac") {
    // The block points into this Host and at the caller's settings, so both must stay where they
    // are until the load has returned.
    LoadParams p = loadParamsFor(name, &bitmap, onRow, this, settings);
    // A different address from userData and bitmap, so that onRow can tell if the loader mixes its
    // arguments up.
    p.rowCallbackArg = &rows;
    return p;
  }

  // Opens the default name "in.mac", so the test must have put its file under that name first. The
  // status comes back unchecked, for the caller to compare.
  int32_t load(pntg::test::MemoryFiles& files) {
    HostSettings settings = files.settings();
    LoadParams p = params(&settings);
    return pntg::test::filterModule().load(&p);
  }

  // The delivered rows as one image.
  std::vector<uint8_t> image() const {
    std::vector<uint8_t> all;
    // Appended in order of delivery, not placed by index: a row that is missing, repeated or out
    // of order makes the result differ from the expected 51840 bytes.
    for (const Delivery& d : rows) all.insert(all.end(), d.bytes.begin(), d.bytes.end());
    return all;
  }
};

// Runs one load on a fresh set of files and checks for a leaked handle itself, so callers only
// compare status and rows.
int32_t loadBytes(Host& host, std::vector<uint8_t> file) {
  pntg::test::MemoryFiles files;
  files.put("in.mac", std::move(file));
  int32_t status = host.load(files);
  EXPECT_EQ(files.openCount(), 0) << "the file is closed on every path";
  return status;
}

// Cuts a file short at n bytes; n must not be larger than the file.
std::vector<uint8_t> firstBytes(const std::vector<uint8_t>& file, size_t n) {
  return std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
}

// A file whose row `row` is replaced by the given packets (the others are
// white, packed as one repeat packet each).
std::vector<uint8_t> fileWithRow(int row, const std::vector<uint8_t>& packets) {
  // The MacBinary form puts 640 bytes before the rows: 128 of MacBinary header and 512 of MacPaint
  // header. A row number outside 0 to 719, such as -1, replaces nothing and gives 640 + 720 x 2 =
  // 2080 bytes.
  std::vector<uint8_t> file = pntg::test::macpaintHeader(MacPaintForm::MacBinary);
  for (int r = 0; r < pntg::test::kMacPaintHeight; ++r) {
    if (r == row) {
      file.insert(file.end(), packets.begin(), packets.end());
    } else {
      // A control byte above 127 repeats the next byte 257 - control times: 257 - 72 = 185 stands
      // for 72 copies, which is one full row.
      file.push_back(257 - 72);
      file.push_back(0);
    }
  }
  return file;
}

TEST(FltLoad, DeliversEveryRowAndPreparesTheBitmap) {
  std::vector<uint8_t> image = pntg::test::lineArtImage();
  Host host;
  ASSERT_EQ(loadBytes(host, pntg::test::macpaintFile(image)), SUCCESS);
  ASSERT_EQ(host.rows.size(), 720u);
  EXPECT_FALSE(host.wrongArguments);
  for (int32_t i = 0; i < 720; ++i) {
    const Delivery& d = host.rows[static_cast<size_t>(i)];
    // 7 is 3 + 4 for the first row and 11 is 3 + 8 for the last; the rows between carry 3 alone.
    uint32_t flags = i == 0 ? 7 : i == 719 ? 11 : 3;
    ASSERT_EQ(d.index, i);
    ASSERT_EQ(d.flags, flags) << "row " << i;
    ASSERT_EQ(d.count, 1);
  }
  EXPECT_EQ(host.image(), image);

  const BitmapDesc& b = host.bitmap;
  EXPECT_EQ(b.width, 576);
  EXPECT_EQ(b.height, 720);
  EXPECT_EQ(b.bitsPerPixel, 1);
  EXPECT_EQ(b.bytesPerLine, 72);
  EXPECT_EQ(b.orientation, 0);
  EXPECT_EQ(b.pixelOrder, 0);
  EXPECT_EQ(b.colors, 2);
  EXPECT_EQ(b.flags, 0u);  // no storage: storing rows is the host's business
  // Entry 0 must be white and entry 1 black, because a set bit in a delivered row is a black
  // pixel.
  ColorEntry palette[2];
  ASSERT_EQ(palGetEntries(b.hPalette, 0, 2, palette), 2);
  EXPECT_EQ(palColorCount(b.hPalette), 2);
  const ColorEntry white{255, 255, 255, 0}, black{0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&palette[0], &white, 4), 0);
  EXPECT_EQ(std::memcmp(&palette[1], &black, 4), 0);
}

TEST(FltLoad, HeaderForms) {
  std::vector<uint8_t> image = pntg::test::noiseImage();
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t status;
  };
  std::vector<uint8_t> otherCreator = pntg::test::macpaintFile(image);
  // The type fills bytes 65 to 68 of the MacBinary header and the creator the four bytes after it.
  std::memcpy(&otherCreator[69], "????", 4);
  otherCreator[0] = 9;  // nothing but the type is looked at
  std::vector<uint8_t> version3 = pntg::test::macpaintFile(image, MacPaintForm::Version2);
  // The bare form starts with a four-byte big-endian version number, so byte 3 is its low byte and
  // this makes the version 3.
  version3[3] = 3;
  std::vector<uint8_t> notMacBinary = pntg::test::macpaintFile(image);
  // Changes one letter of the type to lower case: "pNTG" must not pass for "PNTG".
  notMacBinary[65] = 'p';
  const Case cases[] = {
      {"MacBinary", pntg::test::macpaintFile(image), SUCCESS},
      {"MacBinary of another creator", otherCreator, SUCCESS},
      {"bare version 2", pntg::test::macpaintFile(image, MacPaintForm::Version2), SUCCESS},
      {"bare version 0", pntg::test::macpaintFile(image, MacPaintForm::Version0), SUCCESS},
      // The probe refuses this one; the loader reads it.
      {"bare version 0 with patterns",
       pntg::test::macpaintFile(image, MacPaintForm::Version0, pntg::test::packRow, 0x55), SUCCESS},
      {"bare version 3", version3, ERR_FILE_FORMAT},
      {"no PNTG type, no version", notMacBinary, ERR_FILE_FORMAT},
  };
  // The status alone would not show that the rows were read from the right offset. Comparing the
  // noise image does, since a start 128 bytes off would decode to something else.
  for (const Case& c : cases) {
    Host host;
    EXPECT_EQ(loadBytes(host, c.file), c.status) << c.name;
    if (c.status == SUCCESS) {
      EXPECT_EQ(host.image(), image) << c.name;
    } else {
      EXPECT_TRUE(host.rows.empty()) << c.name;
      EXPECT_NE(host.bitmap.hPalette, 0u) << c.name << ": the bitmap is prepared before the read";
    }
  }
}

TEST(FltLoad, DepthsAndColourOrders) {
  std::vector<uint8_t> file = pntg::test::macpaintFile(pntg::test::lineArtImage());
  // None of these is among the accepted depths 1, 4, 8, 16, 24 and 32; 0 and -1 cover an unset and
  // a negative field.
  for (int32_t depth : {0, 2, 3, 7, 12, 48, 64, -1}) {
    pntg::test::MemoryFiles files;
    files.put("in.mac", file);
    Host host;
    host.bitmap.bitsPerPixel = depth;
    // A load that got as far as preparing the bitmap would turn this 2 into 1, as the table below
    // shows, so finding 2 afterwards proves the refusal came first.
    host.bitmap.pixelOrder = 2;
    EXPECT_EQ(host.load(files), ERR_BAD_BPP) << depth;
    EXPECT_EQ(files.opens, 0u) << depth << ": refused before the file is opened";
    EXPECT_EQ(host.bitmap.pixelOrder, 2) << depth << ": nothing changed";
  }
  struct Order {
    int32_t onEntry, after;
  };
  for (int32_t depth : {1, 4, 8, 16, 24, 32}) {
    // 0 stays 0 and any other value, negative ones included, ends up as 1.
    for (Order o : {Order{0, 0}, Order{1, 1}, Order{2, 1}, Order{-1, 1}, Order{7, 1}}) {
      Host host;
      host.bitmap.bitsPerPixel = depth;
      host.bitmap.pixelOrder = o.onEntry;
      EXPECT_EQ(loadBytes(host, file), SUCCESS) << depth;
      EXPECT_EQ(host.rows.size(), 720u);
      EXPECT_EQ(host.bitmap.pixelOrder, o.after) << "depth " << depth << " order " << o.onEntry;
      EXPECT_EQ(host.bitmap.bitsPerPixel, 1) << "an unallocated bitmap is set up at 1 bit";
    }
  }
}

TEST(FltLoad, AllocatedHostBitmapKeepsItsShape) {
  std::vector<uint8_t> image = pntg::test::lineArtImage();
  Host host;
  // A size and depth unlike the file's 576 x 720 at 1 bit, so that overwriting any of them would
  // show.
  ASSERT_EQ(bmpInit(&host.bitmap, 640, 480, 8), SUCCESS);
  host.bitmap.flags = BMP_ALLOCATED | BMP_MEMORY | BMP_HOST_20;
  const ColorEntry grays[2] = {{0, 0, 0, 0}, {9, 9, 9, 0}};
  // Kept in a variable of its own because the load replaces the handle in the bitmap, and this
  // palette must still be checked and deleted afterwards.
  OsHandle hostPalette = palCreate(grays, 2);
  host.bitmap.hPalette = hostPalette;
  // Deliberately not 2, so the check after the load can tell that the loader wrote the field.
  host.bitmap.colors = 256;

  ASSERT_EQ(loadBytes(host, pntg::test::macpaintFile(image)), SUCCESS);
  EXPECT_EQ(host.bitmap.width, 640);
  EXPECT_EQ(host.bitmap.height, 480);
  EXPECT_EQ(host.bitmap.bitsPerPixel, 8);
  EXPECT_EQ(host.bitmap.flags, static_cast<uint32_t>(BMP_ALLOCATED | BMP_MEMORY | BMP_HOST_20));
  EXPECT_EQ(host.bitmap.orientation, 0);
  EXPECT_EQ(host.bitmap.pixelOrder, 0);
  EXPECT_EQ(host.bitmap.colors, 2);
  EXPECT_NE(host.bitmap.hPalette, hostPalette);
  EXPECT_EQ(palColorCount(host.bitmap.hPalette), 2);
  EXPECT_EQ(palColorCount(hostPalette), 2) << "the host's palette is replaced, not deleted";
  EXPECT_EQ(host.image(), image) << "rows still come at 1 bit a pixel";
  // Host's destructor deletes only the handle now in the bitmap, which is the loader's palette;
  // the original one has to be deleted here.
  osDeleteObject(hostPalette);
}

TEST(FltLoad, CallbackResultsStopTheLoad) {
  std::vector<uint8_t> file = pntg::test::macpaintFile(pntg::test::lineArtImage());
  struct Case {
    int32_t row, result;
  };
  // Any result but SUCCESS ends the load and becomes its status, be it zero, positive or negative.
  // Row 719 shows that the answer to the last row counts too, although nothing is left to deliver.
  for (Case c : {Case{5, 0}, Case{0, 2}, Case{719, -7}, Case{300, ERR_NOMEM}}) {
    Host host;
    host.stopAtRow = c.row;
    host.stopResult = c.result;
    EXPECT_EQ(loadBytes(host, file), c.result);
    // The stopping row is recorded as well: a stop at row 5 leaves rows 0 to 5, which makes 6.
    EXPECT_EQ(host.rows.size(), static_cast<size_t>(c.row + 1)) << "no calls after the stop";
  }
}

TEST(FltLoad, RowPackings) {
  std::vector<uint8_t> row(72, 0xA5);
  // Packed as 72 one-byte literals, 144 bytes in all, against 2 bytes for the repeat packet below;
  // both must unpack to the same row.
  std::vector<uint8_t> literals = pntg::test::packRowAsLiterals(row.data());
  Host byLiterals, byRepeat;
  ASSERT_EQ(loadBytes(byLiterals, fileWithRow(3, literals)), SUCCESS);
  ASSERT_EQ(loadBytes(byRepeat, fileWithRow(3, {257 - 72, 0xA5})), SUCCESS);
  EXPECT_EQ(byLiterals.image(), byRepeat.image());
  EXPECT_EQ(byLiterals.rows[3].bytes, row);

  // One 72-byte literal, and a repeat of 128 or 129 (control 128), which
  // can never fit a row.
  std::vector<uint8_t> oneLiteral = {71};
  // A control byte n below 128 is followed by n + 1 literal bytes, so 71 announces 72. The values
  // 0 to 71 make each position distinct, and the last byte must be 71.
  for (int i = 0; i < 72; ++i) oneLiteral.push_back(static_cast<uint8_t>(i));
  Host literalHost;
  ASSERT_EQ(loadBytes(literalHost, fileWithRow(0, oneLiteral)), SUCCESS);
  EXPECT_EQ(literalHost.rows[0].bytes[71], 71);

  struct Overshoot {
    const char* name;
    std::vector<uint8_t> packets;
  };
  std::vector<uint8_t> repeatAt70 = {69};  // 70 literal bytes, then a repeat of 3
  // Control byte plus 70 data bytes, so the next packet starts at index 71 of the packets and at
  // column 70 of the row.
  repeatAt70.resize(71, 0x11);
  repeatAt70.push_back(257 - 3);
  repeatAt70.push_back(0xFF);
  std::vector<uint8_t> literalAt70 = {69};  // 70 literal bytes, then 3 more
  literalAt70.resize(71, 0x11);
  // Control 2 brings three literal bytes; 70 + 3 = 73 goes one past the end of the row.
  literalAt70.insert(literalAt70.end(), {2, 1, 2, 3});
  // Controls 128 and 129 stand for 257 - 128 = 129 and 257 - 129 = 128 copies. In the last case
  // the first 127 is a control asking for 128 literals and the other 128 bytes are its data, so
  // the packet is complete and only too long.
  const Overshoot cases[] = {
      {"control 128 at the row start", {128, 0}},
      {"control 129", {129, 0}},
      {"repeat of 3 at 70", repeatAt70},
      {"literal of 3 at 70", literalAt70},
      {"literal of 128", std::vector<uint8_t>(129, 127)},
  };
  for (const Overshoot& c : cases) {
    Host host;
    // A packet that overshoots its row gives 0, not ERR_FILE_READ, which is kept for files that
    // end too soon.
    EXPECT_EQ(loadBytes(host, fileWithRow(4, c.packets)), 0) << c.name;
    EXPECT_EQ(host.rows.size(), 4u) << c.name << ": the rows before are delivered";
  }
}

TEST(FltLoad, ShortAndTruncatedFiles) {
  std::vector<uint8_t> full = pntg::test::macpaintFile(pntg::test::lineArtImage());
  // Each row takes exactly 144 bytes here, so the place of a cut can be worked out: 640 + 144 x 10
  // + 1 = 2081 bytes keep ten whole rows and one control byte.
  std::vector<uint8_t> literals =
      pntg::test::macpaintFile(pntg::test::lineArtImage(), MacPaintForm::MacBinary, pntg::test::packRowAsLiterals);
  // Two bytes a row: 640 + 2 x 11 + 1 = 663 bytes keep eleven whole rows and the control byte of
  // the twelfth.
  std::vector<uint8_t> white = fileWithRow(-1, {});  // every row one 2-byte repeat packet
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t status;
    size_t rows;
  };
  const Case cases[] = {
      {"639 bytes", firstBytes(full, 639), ERR_FILE_READ, 0},
      {"640 bytes: header only", firstBytes(full, 640), ERR_FILE_READ, 0},
      // Row 10 ends after its first control byte, before the literal's data.
      {"inside a literal", firstBytes(literals, 640 + 144 * 10 + 1), ERR_FILE_READ, 10},
      // Row 11 keeps its control byte and loses its value byte.
      {"inside a repeat", firstBytes(white, 640 + 2 * 11 + 1), ERR_FILE_READ, 11},
      {"one byte short", firstBytes(full, full.size() - 1), ERR_FILE_READ, 719},
      {"bare, 600 bytes", std::vector<uint8_t>(600, 0), ERR_FILE_READ, 0},
  };
  for (const Case& c : cases) {
    Host host;
    EXPECT_EQ(loadBytes(host, c.file), c.status) << c.name;
    // Rows that were complete before the cut must have been delivered, and the broken one must
    // not.
    EXPECT_EQ(host.rows.size(), c.rows) << c.name;
  }
}

TEST(FltLoad, ReadsEveryFileItsSaverCanWrite) {
  // Every row as 72 one-byte literals: 640 + 720 x 144 = 104320 bytes, the
  // largest well-formed file; with reads of at most 1000 bytes a time.
  std::vector<uint8_t> image = pntg::test::noiseImage(7);
  std::vector<uint8_t> file = pntg::test::macpaintFile(image, MacPaintForm::MacBinary, pntg::test::packRowAsLiterals);
  ASSERT_EQ(file.size(), 104320u);
  file.insert(file.end(), 5000, 0xEE);  // trailing bytes are never needed
  // The cap of 1000 makes the host return less than a large request asks for, so the loader has to
  // go on reading, at least 105 times for 104320 bytes, and not take a short read for the end of
  // the file.
  for (uint32_t cap : {0u, 1000u, 1u << 20}) {
    pntg::test::MemoryFiles files;
    files.put("in.mac", file);
    files.readCap = cap;
    Host host;
    EXPECT_EQ(host.load(files), SUCCESS) << "cap " << cap;
    EXPECT_EQ(host.image(), image) << "cap " << cap;
    // The file holds 109320 bytes, so the 5000 at the end must stay unread.
    EXPECT_EQ(files.bytesRead, 104320u) << "reads stop when the buffer is full";
    EXPECT_EQ(files.openCount(), 0);
  }
}

// I/O functions that fail in chosen ways.
struct FailingIo {
  // Does not count itself as an open, so the test also expects no close after it.
  static int32_t PNTG_CDECL openFails(const char*, uint32_t, uint32_t, void*) { return -1; }
  static int32_t PNTG_CDECL openOk(const char*, uint32_t, uint32_t, void* self) {
    ++static_cast<FailingIo*>(self)->opens;
    // Any handle that is not a failure will do, as the functions here ignore it.
    return 3;
  }
  static int32_t PNTG_CDECL readFails(int32_t, void*, uint32_t, void* self) {
    ++static_cast<FailingIo*>(self)->reads;
    return -1;
  }
  // A host that claims more bytes than were asked for.
  static int32_t PNTG_CDECL readTooMuch(int32_t, void*, uint32_t count, void*) {
    // Writes nothing into the buffer: the loader has to reject the call by its result alone, since
    // believing it would mean using bytes past the end of what it asked for.
    return static_cast<int32_t>(count + 1);
  }
  static int32_t PNTG_CDECL close(int32_t, void* self) {
    ++static_cast<FailingIo*>(self)->closes;
    return 0;
  }
  int opens = 0, reads = 0, closes = 0;
};

TEST(FltLoad, OpenAndReadFailures) {
  struct Case {
    const char* name;
    IoOpenFn open;
    IoReadFn read;
    int32_t status;
    // The palette is made after the open has succeeded and before the first read, so only a failed
    // open leaves the handle at 0.
    bool palettePrepared;
  };
  const Case cases[] = {
      {"open fails", FailingIo::openFails, FailingIo::readFails, ERR_FILE_OPEN, false},
      {"read fails", FailingIo::openOk, FailingIo::readFails, ERR_FILE_READ, true},
      {"read claims too much", FailingIo::openOk, FailingIo::readTooMuch, ERR_FILE_READ, true},
  };
  for (const Case& c : cases) {
    FailingIo io;
    HostSettings settings{};
    settings.openFn = c.open;
    settings.readFn = c.read;
    settings.closeFn = FailingIo::close;
    settings.ioUserData = &io;
    Host host;
    LoadParams params = host.params(&settings);
    EXPECT_EQ(pntg::test::filterModule().load(&params), c.status) << c.name;
    // Zero of each when the open fails, one of each when a read fails after it.
    EXPECT_EQ(io.closes, io.opens) << c.name;
    EXPECT_EQ(host.bitmap.hPalette != 0, c.palettePrepared) << c.name;
  }
}

TEST(FltLoad, MissingArguments) {
  pntg::test::MemoryFiles files;
  files.put("in.mac", pntg::test::macpaintFile(pntg::test::lineArtImage()));
  HostSettings settings = files.settings();
  Host host;
  LoadParams good = host.params(&settings);

  EXPECT_EQ(pntg::test::filterModule().load(nullptr), ERR_INV_PARAM);
  // Three copies of a working block with one pointer removed from each, so the missing pointer is
  // the only possible cause of the refusal.
  LoadParams noName = good, noBitmap = good, noCallback = good;
  noName.fileName = nullptr;
  noBitmap.bitmap = nullptr;
  noCallback.rowCallback = nullptr;
  for (LoadParams* p : {&noName, &noBitmap, &noCallback}) {
    EXPECT_EQ(pntg::test::filterModule().load(p), ERR_INV_PARAM);
  }
  // None of the four refused calls got as far as opening the file.
  EXPECT_EQ(files.opens, 0u);

  // Null settings keep what the thread's context holds: here the in-memory
  // files imported by the call before.
  ASSERT_EQ(pntg::test::filterModule().load(&good), SUCCESS);
  // A host of its own, so its 720 rows cannot be left over from the first load.
  Host second;
  LoadParams inherited = second.params(nullptr);
  EXPECT_EQ(pntg::test::filterModule().load(&inherited), SUCCESS);
  // One open for each of the two loads that succeeded; the second one reached these files without
  // being given settings.
  EXPECT_EQ(files.opens, 2u);
  EXPECT_EQ(second.rows.size(), 720u);
}

}  // namespace
