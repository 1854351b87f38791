// The names of the dithering methods: the library's nine and the tool's own.
#include "imaging/dither_method.h"

#include "imaging/atkinson.h"

namespace pntg::tool {
namespace {

// A plain function rather than a stored object, so the constexpr table can hold its address. Each
// call makes a fresh ditherer, whose carried errors are not shared with another image.
template <class Ditherer>
std::unique_ptr<ToolDitherer> make() {
  return std::make_unique<Ditherer>();
}

// Entries with one value leave the tool pointer null, which selects the library's method. The
// atkinson entry sets it, so its DITHER_NONE is not the method used.
constexpr NamedMethod<DitherMethod> kMethods[] = {
    {"none", {DITHER_NONE}, "nearest colour, no dithering"},
    {"floyd", {DITHER_FLOYD}, "Floyd-Steinberg error diffusion"},
    {"stucki", {DITHER_STUCKI}, "Stucki error diffusion"},
    {"burkes", {DITHER_BURKES}, "Burkes error diffusion"},
    {"sierra", {DITHER_SIERRA}, "Sierra error diffusion"},
    {"stevenson", {DITHER_STEVENSON}, "Stevenson-Arce error diffusion"},
    {"jarvis", {DITHER_JARVIS}, "Jarvis, Judice and Ninke error diffusion"},
    {"ordered", {DITHER_ORDERED}, "8 x 8 ordered (dispersed-dot) matrix"},
    {"clustered", {DITHER_CLUSTERED}, "8 x 8 clustered-dot matrix"},
    {"atkinson", {DITHER_NONE, make<AtkinsonDitherer>}, "Atkinson error diffusion, the Mac look"},
};

constexpr MethodTable<DitherMethod> kTable(kMethods);

}  // namespace

const MethodTable<DitherMethod>& ditherMethods() { return kTable; }

}  // namespace pntg::tool
