/* The MacBinary header, the 128 bytes that carry a Macintosh file's name,
 * type, creator and dates on systems without them. Numbers are big-endian.
 *
 *     0 version (0)         1 name length       2..64 name
 *    65 file type          69 creator          73 Finder flags
 *    83 data fork length   87 resource fork length
 *    91 creation date      95 modification date (seconds since 1904-01-01)
 *   102 "mBIN" in MacBinary III
 *   122 version that wrote it (129: II, 130: III)
 *   123 version needed to read it
 *   124 CRC-16/XMODEM of bytes 0..123 (II and III)
 *
 * MacBinary I has neither version bytes nor a CRC: bytes 99..127 are zero.
 * The type and creator of a MacPaint document are in pntg/macpaint.h. */
#ifndef PNTG_MACBINARY_H
#define PNTG_MACBINARY_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

enum {
  MACBINARY_HEADER_BYTES = 128,
  MACBINARY_NAME_LENGTH_OFFSET = 1,
  MACBINARY_NAME_OFFSET = 2,
  MACBINARY_NAME_MAX = 63,
  MACBINARY_FILE_TYPE_OFFSET = 65,
  MACBINARY_CREATOR_OFFSET = 69,
  MACBINARY_DATA_LENGTH_OFFSET = 83,
  MACBINARY_RESOURCE_LENGTH_OFFSET = 87,
  MACBINARY_CREATED_OFFSET = 91,
  MACBINARY_MODIFIED_OFFSET = 95,
  MACBINARY_SIGNATURE_OFFSET = 102, /* "mBIN" */
  MACBINARY_WRITER_VERSION_OFFSET = 122,
  MACBINARY_READER_VERSION_OFFSET = 123,
  MACBINARY_CRC_OFFSET = 124, /* the CRC covers the bytes before it */
  MACBINARY_II = 129,         /* version bytes of MacBinary II */
  MACBINARY_III = 130,
  /* Seconds from 1904-01-01, the Macintosh's epoch, to 1970-01-01. */
  MACBINARY_EPOCH_TO_1970 = 2082844800
};

/* The fields of a header. */
typedef struct MacBinaryHeader {
  uint8_t nameLength;            /* 0..63 */
  char name[MACBINARY_NAME_MAX]; /* nameLength bytes, not terminated */
  char type[4], creator[4];
  uint32_t dataLength, resourceLength;
  uint32_t created, modified; /* seconds since 1904-01-01; 0: unset */
  /* 1, 2 or 3. Read: told by the version bytes, the signature and the CRC;
   * written: 2 sets the version bytes of II and the CRC, 1 leaves them 0. */
  int32_t version;
  int32_t crcRight; /* read, version 2 and 3: the CRC matches the bytes */
} MacBinaryHeader;

/* CRC-16/XMODEM of `size` bytes: the CRC of MacBinary II and III. */
uint16_t macbinaryCrc(const uint8_t* bytes, uint32_t size);
/* The same CRC carried on over `size` more bytes from `crc`, the CRC of the
 * bytes before them (0 for none): for data that comes in pieces, such as
 * BinHex, whose CRCs are this one. */
uint16_t macbinaryCrcContinue(uint16_t crc, const uint8_t* bytes, uint32_t size);

/* Whether the first `size` bytes of a file hold a MacBinary header's file
 * type and it is `type`. */
int32_t macbinaryHasType(const uint8_t* file, uint32_t size, const char type[4]);

/* The fields of the header in `header` (MACBINARY_HEADER_BYTES bytes). */
void macbinaryRead(const uint8_t* header, MacBinaryHeader* fields);

/* Writes `fields` as a header into `header` (MACBINARY_HEADER_BYTES
 * bytes); every byte they do not set is zero. */
void macbinaryWrite(const MacBinaryHeader* fields, uint8_t* header);

PNTG_EXTERN_C_END

#endif
