/* PackBits decoding, as MacPaint packs its rows. One decoder serves the
 * filter module, which unpacks each row on its own, and hosts that recover
 * damaged files, which read the packed data as one stream across rows.
 *
 * A packet is a control byte c, then
 *   c = 0..127    a literal packet: the next c + 1 bytes are copied;
 *   c = 128..255  a repeat packet: the next byte is written 257 - c times
 *                 (255 gives 2, 129 gives 128, and 128 gives 129). */
#ifndef PNTG_PACKBITS_H
#define PNTG_PACKBITS_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

/* Bytes an output buffer must hold beyond the bytes asked for: packets are
 * stored in 16-byte steps, so the last store of a packet may reach up to 15
 * bytes past the end. */
#define PACKBITS_OUTPUT_SLACK 16u

typedef enum PackBitsStatus {
  PACKBITS_COMPLETE = 0,  /* the output was filled */
  PACKBITS_OVERSHOOT = 1, /* a packet would have run past the end of the row */
  PACKBITS_TRUNCATED = 2  /* the input ended inside the output or inside a packet */
} PackBitsStatus;

typedef struct PackBitsResult {
  int32_t status;     /* a PackBitsStatus */
  uint32_t consumed;  /* input bytes used by the packets written */
  uint32_t filled;    /* output bytes written by whole packets */
  uint32_t crossings; /* packets that ran from one row into the next (streams) */
} PackBitsResult;

/* Unpacks one row of `rowBytes` bytes from `input`, of which exactly
 * `available` bytes may be read, into `output` (rowBytes +
 * PACKBITS_OUTPUT_SLACK bytes). The row's packets must add up to exactly
 * rowBytes: a packet that would pass the row end is refused (OVERSHOOT)
 * before anything of it is written. On success `consumed` is where the next
 * row starts. */
PackBitsResult packbitsDecodeRow(const uint8_t* input, uint32_t available, uint8_t* output, uint32_t rowBytes);

/* Unpacks `outputBytes` bytes from `input` as one stream, for data whose
 * packets run across rows: a packet may end in a later row than it starts in
 * (counted in `crossings`, rows being `rowBytes` long), and the packet that
 * reaches the end of the output is cut there (and counted too: it runs past
 * the last row). With no crossings and the output filled, every row was
 * packed on its own. Never reads input beyond
 * `available`; when it ends first the result is TRUNCATED and `filled` says
 * how far the whole packets went. `output` holds outputBytes +
 * PACKBITS_OUTPUT_SLACK bytes. */
PackBitsResult packbitsDecodeStream(const uint8_t* input, uint32_t available, uint8_t* output, uint32_t outputBytes,
                                    uint32_t rowBytes);

PNTG_EXTERN_C_END

#endif
