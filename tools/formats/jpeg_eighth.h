// A JPEG decoded at an eighth of its size without libjpeg's entropy
// decoder, whose Huffman decoding of every coefficient is most of the time
// of a scaled decode: at that scale a block of most components is one
// pixel, its DC value, so every AC coefficient of it is skipped rather
// than decoded (jpeg_entropy.h). The pixels are libjpeg's at scale_denom 8,
// to the bit: each such block through its 1 x 1 inverse transform, the
// components libjpeg scales by 2 x 2 instead of upsampling them (the
// chroma of 4:2:0) through its 2 x 2 one, then its plain upsampling (it
// uses no fancy upsampling at this scale) and its colour conversion.
//
// It takes what libjpeg reads of the header and sets up for the scale
// (the frame, the tables, the scan, the restart interval, the colour
// space), and decodes baseline and extended sequential Huffman files of
// 8 bits in one scan, grey or three components, at any sampling that gives
// 1 or 2 samples a block. Anything else, and any data it does not follow
// to the end (a bad code, a scan cut short, a restart marker out of turn,
// more than a marker of the end after the scan), it leaves to libjpeg,
// which then decodes the file as it would have, or reports it damaged.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "formats/image_readers.h"

namespace pntg::tool {

// Decodes the scan whose data starts at `scan` (the rest of the file, from
// where libjpeg's source stands after jpeg_read_header), with libjpeg's
// header and output dimensions at 1/8 in `info`. True with the image, its
// rows announced to the listener, when given, as they are made. False when
// the file is left to libjpeg, with the rows already announced in
// *announced: when more than 0, the image is there (begin was called), and
// those rows are final, as libjpeg makes them too; the caller fills and
// announces the others.
bool decodeJpegEighth(const jpeg_decompress_struct& info, Bytes scan, Image* image, const RowListener* listener,
                      int32_t* announced);

}  // namespace pntg::tool
