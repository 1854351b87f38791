// The libjpeg warnings that the JPEG reader takes as errors: the data is
// corrupt or ends early, and libjpeg would go on and fill the blocks it
// could not decode with grey, so a cut or damaged file would pass as a
// picture. Other warnings (an unknown JFIF revision or Adobe transform,
// bytes between markers) leave the pixels as they are and pass.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace pntg::tool {

inline bool warnsOfDamage(int messageCode) {
  switch (messageCode) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: return true;
    default: return false;
  }
}

}  // namespace pntg::tool
