// libpng reports errors by calling a function that must not return: it
// jumps back to the setjmp of the call that went wrong, keeping the message
// for the caller. Shared by the PNG reader and writer.
#pragma once

#include <png.h>

#include <csetjmp>
#include <string>

namespace pntg::tool {

struct PngErrors {
  std::jmp_buf jump;
  std::string message;
};

// The error and warning functions for png_create_*_struct, with a PngErrors
// as the error pointer. Warnings are not reported.
inline void PNGCBAPI pngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  errors->message = message;
  std::longjmp(errors->jump, 1);
}
inline void PNGCBAPI pngWarning(png_structp, png_const_charp) {}

}  // namespace pntg::tool
