#include "formats/jpeg_eighth.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/jpeg_entropy.h"

namespace pntg::tool {
namespace {

using jpeg::AcTable;
using jpeg::BitWindow;
using jpeg::DcTable;
using jpeg::HuffmanListing;
using jpeg::ScanBytes;
using jpeg::SkipTable;

// libjpeg's limit on the blocks of an MCU.
constexpr int kMostBlocksInMcu = 10;

// Where the coefficients the 2 x 2 transform reads (rows and columns 0, 1,
// 3, 5 and 7) are kept: a 5 x 5 block, and a 26th place for the others.
struct TwoByTwoSlots {
  uint8_t slotOf[64];            // by place in natural order
  uint8_t slotOfPlace[64 + 16];  // by place in zigzag order, past the end as libjpeg has it
  constexpr TwoByTwoSlots() : slotOf(), slotOfPlace() {
    constexpr int kRowSlot[8] = {0, 1, -1, 2, -1, 3, -1, 4};
    for (int i = 0; i < 64; ++i) {
      const int row = kRowSlot[i / 8], column = kRowSlot[i % 8];
      slotOf[i] = uint8_t(row < 0 || column < 0 ? 25 : row * 5 + column);
    }
    for (int k = 0; k < 64 + 16; ++k) slotOfPlace[k] = slotOf[jpeg::kNaturalOrder[k]];
  }
};
const TwoByTwoSlots kTwoByTwo;

// One component of the frame, as decoded at an eighth.
struct Component {
  int scaled = 1;                 // samples a block gives each way: 1, or 2 where libjpeg scales instead of upsampling
  int hExpand = 1, vExpand = 1;   // how many pixels each sample makes each way
  uint32_t width = 0;             // samples in a row of the plane
  std::vector<uint8_t> plane;     // every block's samples, those of the last MCU's padding too
  std::array<int16_t, 64> quant;  // the quantisation table as libjpeg multiplies by it (16 bits, natural order)
  std::array<int16_t, 25> twoByTwoQuant;  // of it, the 25 entries the 2 x 2 transform reads (TwoByTwoSlots)
};

// A component's blocks in the MCU: its tables and where each block's
// samples go in its plane, from where the MCU's start there.
struct McuPart {
  int component = 0;
  int inScan = 0;  // the component's place in the scan, for its DC prediction
  const DcTable* dc = nullptr;
  const SkipTable* skip = nullptr;  // one sample a block: the AC coefficients are skipped
  const AcTable* ac = nullptr;      // 2 x 2 samples a block: the AC coefficients are decoded
  int blockCount = 0;
  uint32_t offsets[kMostBlocksInMcu] = {};
};

struct Plan {
  int componentCount = 0;
  bool ycc = false;  // YCbCr, converted to RGB; else grey or RGB as they are
  Component components[3];
  int partCount = 0;
  McuPart parts[MAX_COMPS_IN_SCAN];
  uint32_t mcusPerRow = 0, mcuRows = 0;
  uint32_t mcuStep[3] = {};     // samples from one MCU to the next in each component's plane, across
  uint32_t mcuRowStep[3] = {};  // and down
  uint32_t restartInterval = 0;
  int32_t width = 0, height = 0;
  int32_t rowsPerMcuRow = 1;  // rows of the image an MCU row makes
  // The decoding tables, by the number of libjpeg's table they are built
  // from, each built the first time a component of the scan needs it.
  std::unique_ptr<DcTable> dcTables[NUM_HUFF_TBLS];
  std::unique_ptr<SkipTable> skipTables[NUM_HUFF_TBLS];
  std::unique_ptr<AcTable> acTables[NUM_HUFF_TBLS];
};

HuffmanListing listingOf(const JHUFF_TBL& table) { return {table.bits + 1, table.huffval}; }

// The table in `slot`, built from libjpeg's `from` unless it is there
// already; null when the table is refused.
template <typename Table, typename... Kind>
const Table* tableIn(std::unique_ptr<Table>* slot, const JHUFF_TBL& from, Kind... kind) {
  if (!*slot) {
    auto table = std::make_unique<Table>();
    if (!table->build(listingOf(from), kind...)) return nullptr;
    *slot = std::move(table);
  }
  return slot->get();
}

// Sets out the decode from libjpeg's header; false for a file left to
// libjpeg.
bool plan(const jpeg_decompress_struct& info, Plan* p) {
  const int n = info.num_components;
  if (info.progressive_mode || info.arith_code || info.data_precision != 8 || info.min_DCT_scaled_size != 1 ||
      info.comps_in_scan != n || info.Ss != 0 || info.Se != 63 || info.Ah != 0 || info.Al != 0 ||
      info.CCIR601_sampling || !info.do_fancy_upsampling || info.quantize_colors)
    return false;
  if (n == 1) {
    if (info.jpeg_color_space != JCS_GRAYSCALE || info.out_color_space != JCS_GRAYSCALE) return false;
  } else if (n == 3) {
    if ((info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB) || info.out_color_space != JCS_RGB)
      return false;
    p->ycc = info.jpeg_color_space == JCS_YCbCr;
  } else {
    return false;
  }
  p->componentCount = n;
  p->width = int32_t(info.output_width);
  p->height = int32_t(info.output_height);
  p->restartInterval = info.restart_interval;
  const bool interleaved = n > 1;
  p->rowsPerMcuRow = interleaved ? info.max_v_samp_factor : 1;
  if (interleaved) {
    p->mcusPerRow =
        (info.image_width + uint32_t(info.max_h_samp_factor) * 8 - 1) / (uint32_t(info.max_h_samp_factor) * 8);
    p->mcuRows =
        (info.image_height + uint32_t(info.max_v_samp_factor) * 8 - 1) / (uint32_t(info.max_v_samp_factor) * 8);
  } else {
    p->mcusPerRow = info.comp_info[0].width_in_blocks;
    p->mcuRows = info.comp_info[0].height_in_blocks;
  }
  for (int c = 0; c < n; ++c) {
    const jpeg_component_info& from = info.comp_info[c];
    Component& to = p->components[c];
    to.scaled = from.DCT_scaled_size;
    if (to.scaled != 1 && to.scaled != 2) return false;
    const int hIn = from.h_samp_factor * to.scaled, vIn = from.v_samp_factor * to.scaled;
    if (info.max_h_samp_factor % hIn || info.max_v_samp_factor % vIn) return false;
    to.hExpand = info.max_h_samp_factor / hIn;
    to.vExpand = info.max_v_samp_factor / vIn;
    const int quantNumber = from.quant_tbl_no;
    if (quantNumber < 0 || quantNumber >= NUM_QUANT_TBLS || !info.quant_tbl_ptrs[quantNumber]) return false;
    for (int i = 0; i < 64; ++i) to.quant[size_t(i)] = int16_t(info.quant_tbl_ptrs[quantNumber]->quantval[i]);
    for (int i = 0; i < 64; ++i)
      if (kTwoByTwo.slotOf[i] < 25) to.twoByTwoQuant[kTwoByTwo.slotOf[i]] = to.quant[size_t(i)];
    const uint32_t blocksAcross = interleaved ? p->mcusPerRow * uint32_t(from.h_samp_factor) : p->mcusPerRow;
    const uint32_t blocksDown = interleaved ? p->mcuRows * uint32_t(from.v_samp_factor) : p->mcuRows;
    to.width = blocksAcross * uint32_t(to.scaled);
    // The rows of output this component covers, every one of which is read.
    if (uint64_t{blocksDown} * uint32_t(to.scaled) * uint32_t(to.vExpand) < uint64_t(p->height) ||
        uint64_t{to.width} * uint32_t(to.hExpand) < uint64_t(p->width))
      return false;
    to.plane.resize(size_t(to.width) * blocksDown * uint32_t(to.scaled));
    p->mcuStep[c] = uint32_t(interleaved ? from.h_samp_factor : 1) * uint32_t(to.scaled);
    p->mcuRowStep[c] = to.width * uint32_t(interleaved ? from.v_samp_factor : 1) * uint32_t(to.scaled);
  }
  // The blocks of an MCU, in the scan's order of components.
  int blocks = 0;
  for (int s = 0; s < info.comps_in_scan; ++s) {
    const jpeg_component_info* from = info.cur_comp_info[s];
    const int c = int(from - info.comp_info);
    if (c < 0 || c >= n) return false;
    const int dcNumber = from->dc_tbl_no, acNumber = from->ac_tbl_no;
    if (dcNumber < 0 || dcNumber >= NUM_HUFF_TBLS || acNumber < 0 || acNumber >= NUM_HUFF_TBLS ||
        !info.dc_huff_tbl_ptrs[dcNumber] || !info.ac_huff_tbl_ptrs[acNumber])
      return false;
    const Component& component = p->components[c];
    const JHUFF_TBL& dcFrom = *info.dc_huff_tbl_ptrs[dcNumber];
    const JHUFF_TBL& acFrom = *info.ac_huff_tbl_ptrs[acNumber];
    const DcTable* dc = tableIn(&p->dcTables[dcNumber], dcFrom, true);
    const SkipTable* skip = component.scaled == 1 ? tableIn(&p->skipTables[acNumber], acFrom) : nullptr;
    const AcTable* ac = component.scaled == 2 ? tableIn(&p->acTables[acNumber], acFrom, false) : nullptr;
    if (!dc || (component.scaled == 1 && !skip) || (component.scaled == 2 && !ac)) return false;
    McuPart& part = p->parts[p->partCount++];
    part.component = c;
    part.inScan = s;
    part.dc = dc;
    part.skip = skip;
    part.ac = ac;
    const int across = interleaved ? from->h_samp_factor : 1, down = interleaved ? from->v_samp_factor : 1;
    blocks += across * down;
    if (blocks > kMostBlocksInMcu) return false;
    for (int y = 0; y < down; ++y)
      for (int x = 0; x < across; ++x)
        part.offsets[part.blockCount++] = (uint32_t(y) * component.width + uint32_t(x)) * uint32_t(component.scaled);
  }
  return true;
}

// libjpeg's range limit after an inverse transform: x + 128 clamped to a
// sample for x from -512 to 511, and, past that, x taken modulo 1024.
uint8_t rangeLimit(int32_t x) {
  const int32_t wrapped = int32_t(uint32_t(x) << 22) >> 22;
  return uint8_t(std::clamp(wrapped + 128, 0, 255));
}

// libjpeg's 1 x 1 inverse transform: an eighth of the DC value, rounded.
uint8_t eighthSample(int16_t dc, int16_t quant) { return rangeLimit((int32_t(dc) * quant + 4) >> 3); }

// The largest dequantised coefficient of a block the 2 x 2 transform
// takes: its C and SIMD forms agree up to it (and a photograph's coefficients
// stay within about 1200).
constexpr int32_t kMostTwoByTwoValue = 2048;

// libjpeg's 2 x 2 inverse transform (the even part is the DC value; the
// odd rows and columns 1, 3, 5 and 7 add in), from the 25 coefficients it
// reads, kept in a 5 x 5 block of their own (TwoByTwoSlots), to out[0..1]
// and out[stride..stride + 1]. It has a C form and a SIMD form, which round
// and clamp alike but for values no encoder makes: false for a block with
// those (a dequantised coefficient past 2048, a sample past 511 before the
// clamp), so that the file goes to libjpeg.
bool twoByTwo(const int16_t* block, const int16_t* quant, uint8_t* out, uint32_t stride) {
  constexpr int32_t kC1 = 29692, kC3 = -10426, kC5 = 6967, kC7 = -5906;  // 13-bit fixed point
  // Worked out whole, without a branch on each value (which would be
  // mispredicted a block in two).
  int32_t d[25];
  uint32_t outside = 0;
  for (int i = 0; i < 25; ++i) {
    d[i] = int32_t(block[i]) * quant[i];
    outside |= uint32_t(d[i] + kMostTwoByTwoValue) > uint32_t(2 * kMostTwoByTwoValue);
  }
  // Within them, no sum below passes 32 bits.
  if (outside) return false;
  int32_t work[2][5];
  for (int column = 0; column < 5; ++column) {
    const int32_t even = d[column] * (1 << 15);
    const int32_t odd = d[20 + column] * kC7 + d[15 + column] * kC5 + d[10 + column] * kC3 + d[5 + column] * kC1;
    work[0][column] = (even + odd + (1 << 12)) >> 13;
    work[1][column] = (even - odd + (1 << 12)) >> 13;
  }
  int32_t samples[2][2];
  for (int row = 0; row < 2; ++row) {
    const int32_t* w = work[row];
    const int32_t even = w[0] * (1 << 15);
    const int32_t odd = w[4] * kC7 + w[3] * kC5 + w[2] * kC3 + w[1] * kC1;
    samples[row][0] = (even + odd + (1 << 19)) >> 20;
    samples[row][1] = (even - odd + (1 << 19)) >> 20;
    outside |= (uint32_t(samples[row][0] + 512) > 1023u) | (uint32_t(samples[row][1] + 512) > 1023u);
  }
  if (outside) return false;
  for (int row = 0; row < 2; ++row) {
    out[row * stride] = rangeLimit(samples[row][0]);
    out[row * stride + 1] = rangeLimit(samples[row][1]);
  }
  return true;
}

// The blocks of a part of the MCU whose AC coefficients are skipped, each
// to its one sample from `at`, with the component's DC prediction. Each
// part is decoded by a function of its own, so that the window stays in
// registers while the MCU loop around it keeps its own values.
[[gnu::noinline]] bool decodeSkippedPart(ScanBytes& in, BitWindow& window, const McuPart& part, int16_t quant,
                                         uint8_t* at, uint32_t* prediction) {
  BitWindow w = window;
  uint32_t predicted = *prediction;
  for (int b = 0; b < part.blockCount; ++b) {
    int32_t difference = 0;
    if (!jpeg::decodeDc(in, w, *part.dc, &difference) || !jpeg::skipAc(in, w, *part.skip)) return false;
    predicted += uint32_t(difference);
    at[part.offsets[b]] = eighthSample(int16_t(predicted), quant);
  }
  *prediction = predicted;
  window = w;
  return true;
}

// One block of a part whose AC coefficients the 2 x 2 transform reads: its
// DC difference and those coefficients, in `coefficients` (TwoByTwoSlots,
// all zero before), and how many were coded.
[[gnu::noinline]] bool decodeTwoByTwoBlock(ScanBytes& in, BitWindow& window, const McuPart& part, int32_t* difference,
                                           int16_t* coefficients, int* coded) {
  BitWindow w = window;
  if (!jpeg::decodeDc(in, w, *part.dc, difference) ||
      !jpeg::decodeAc(in, w, *part.ac, kTwoByTwo.slotOfPlace, coefficients, coded))
    return false;
  window = w;
  return true;
}

// libjpeg's YCbCr to RGB conversion: its tables in 16-bit fixed point.
struct YccTables {
  int32_t crRed[256], cbBlue[256], crGreen[256], cbGreen[256];
  YccTables() {
    constexpr int kScale = 16;
    constexpr int32_t kHalf = int32_t{1} << (kScale - 1);
    auto fix = [](double v) { return int32_t(v * (1 << kScale) + 0.5); };
    for (int i = 0; i < 256; ++i) {
      const int32_t x = i - 128;
      crRed[i] = (fix(1.40200) * x + kHalf) >> kScale;
      cbBlue[i] = (fix(1.77200) * x + kHalf) >> kScale;
      crGreen[i] = -fix(0.71414) * x;
      cbGreen[i] = -fix(0.34414) * x + kHalf;
    }
  }
};

uint8_t clampSample(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// One row of a component's samples, each repeated hExpand times.
const uint8_t* expandedRow(const Component& component, int32_t y, int32_t width, uint8_t* scratch) {
  const uint8_t* from = component.plane.data() + size_t(y / component.vExpand) * component.width;
  if (component.hExpand == 1) return from;
  for (int32_t x = 0; x < width; ++x) scratch[x] = from[x / component.hExpand];
  return scratch;
}

// The image, its rows made from the planes as the MCU rows that cover
// them are decoded, and handed on to the listener every
// kRowsPerAnnouncement (begin is called with the first of them).
class RowWriter {
 public:
  RowWriter(const Plan& p, Image* image, const RowListener* listener)
      : p_(p), image_(image), listener_(listener), scratch_(size_t(p.width) * 3) {
    *image = blankImage(p.width, p.height, p.componentCount == 1 ? PixelLayout::Gray8 : PixelLayout::Rgb24);
  }
  // The rows before `rows` are decoded.
  void decodedTo(int32_t rows) {
    for (; written_ < rows; ++written_) write(written_);
    if (listener_ && written_ - announced_ >= kRowsPerAnnouncement) announce();
  }
  // Every row is decoded.
  void finish() {
    decodedTo(p_.height);
    if (listener_ && announced_ < p_.height) announce();
  }
  int32_t announced() const { return announced_; }

 private:
  void announce() {
    if (announced_ == 0) listener_->begin(*image_);
    announced_ = written_;
    listener_->rowsRead(announced_);
  }
  void write(int32_t y) {
    static const YccTables ycc;
    uint8_t* out = image_->pixels.data() + size_t(y) * image_->stride;
    uint8_t* scratch = scratch_.data();
    const int32_t width = p_.width;
    if (p_.componentCount == 1) {
      std::memcpy(out, expandedRow(p_.components[0], y, width, scratch), size_t(width));
      return;
    }
    const uint8_t* c0 = expandedRow(p_.components[0], y, width, scratch);
    const uint8_t* c1 = expandedRow(p_.components[1], y, width, scratch + width);
    const uint8_t* c2 = expandedRow(p_.components[2], y, width, scratch + 2 * size_t(width));
    if (p_.ycc) {
      for (int32_t x = 0; x < width; ++x, out += 3) {
        const int32_t luma = c0[x], cb = c1[x], cr = c2[x];
        out[0] = clampSample(luma + ycc.crRed[cr]);
        out[1] = clampSample(luma + ((ycc.cbGreen[cb] + ycc.crGreen[cr]) >> 16));
        out[2] = clampSample(luma + ycc.cbBlue[cb]);
      }
    } else {
      for (int32_t x = 0; x < width; ++x, out += 3) {
        out[0] = c0[x];
        out[1] = c1[x];
        out[2] = c2[x];
      }
    }
  }

  const Plan& p_;
  Image* image_;
  const RowListener* listener_;
  std::vector<uint8_t> scratch_;
  int32_t written_ = 0, announced_ = 0;
};

// Decodes every MCU of the scan into the components' planes, and the
// image's rows as they are covered; false for data left to libjpeg.
bool decodeScan(Plan& p, Bytes scan, RowWriter* rows) {
  const uint8_t* const end = scan.data() + scan.size();
  ScanBytes in;
  BitWindow w = in.start(scan.data(), end);
  uint32_t predictions[4] = {};
  uint32_t untilRestart = p.restartInterval;
  int nextRestart = 0;
  uint8_t* planes[3] = {};
  for (int c = 0; c < p.componentCount; ++c) planes[c] = p.components[c].plane.data();
  for (uint32_t row = 0; row < p.mcuRows; ++row) {
    for (uint32_t column = 0; column < p.mcusPerRow; ++column) {
      if (p.restartInterval) {
        if (untilRestart == 0) {
          uint8_t marker = 0;
          const uint8_t* after = nullptr;
          if (!in.finishSegment(w, &marker, &after) || marker != JPEG_RST0 + nextRestart) return false;
          w = in.start(after, end);
          std::fill(std::begin(predictions), std::end(predictions), 0u);
          nextRestart = (nextRestart + 1) & 7;
          untilRestart = p.restartInterval;
        }
        --untilRestart;
      }
      for (int i = 0; i < p.partCount; ++i) {
        const McuPart& part = p.parts[i];
        const Component& component = p.components[part.component];
        uint8_t* at = planes[part.component] + row * p.mcuRowStep[part.component] + column * p.mcuStep[part.component];
        uint32_t& prediction = predictions[part.inScan];
        if (part.skip) {
          if (!decodeSkippedPart(in, w, part, component.quant[0], at, &prediction)) return false;
          continue;
        }
        for (int b = 0; b < part.blockCount; ++b) {
          uint8_t* out = at + part.offsets[b];
          int16_t coefficients[26] = {};
          int32_t difference = 0;
          int coded = 0;
          if (!decodeTwoByTwoBlock(in, w, part, &difference, coefficients, &coded)) return false;
          prediction += uint32_t(difference);
          coefficients[0] = int16_t(prediction);
          if (coded == 0 && std::abs(int32_t(coefficients[0]) * component.quant[0]) <= kMostTwoByTwoValue) {
            // The DC value alone gives the same four samples, its eighth.
            out[0] = out[1] = out[component.width] = out[component.width + 1] =
                eighthSample(coefficients[0], component.quant[0]);
          } else if (!twoByTwo(coefficients, component.twoByTwoQuant.data(), out, component.width)) {
            return false;
          }
        }
      }
      if (in.overran(w)) return false;
    }
    rows->decodedTo(std::min(p.height, int32_t(row + 1) * p.rowsPerMcuRow));
  }
  // The scan must end the file: libjpeg reads on to the end marker, and
  // what it would find in between is left to it.
  uint8_t marker = 0;
  const uint8_t* after = nullptr;
  return in.finishSegment(w, &marker, &after) && marker == JPEG_EOI;
}

}  // namespace

bool decodeJpegEighth(const jpeg_decompress_struct& info, Bytes scan, Image* image, const RowListener* listener,
                      int32_t* announced) {
  *announced = 0;
  Plan p;
  if (!plan(info, &p)) return false;
  RowWriter rows(p, image, listener);
  if (!decodeScan(p, scan, &rows)) {
    *announced = rows.announced();
    return false;
  }
  rows.finish();
  return true;
}

}  // namespace pntg::tool
