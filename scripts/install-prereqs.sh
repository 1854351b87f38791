#!/usr/bin/env bash
# Installs what building, testing and benchmarking pntg needs on Debian 12:
# the i386 architecture with a multilib compiler and i386 GoogleTest, Google
# Benchmark and the image libraries the tool reads with (libpng,
# libjpeg-turbo, giflib, libtiff, libwebp) and libarchive; LLVM's linker,
# which lays the tool's start-up code out together; clang with its runtime
# for libFuzzer; netpbm, ImageMagick, GraphicsMagick, Pillow,
# libjpeg-turbo's, libtiff's and libwebp's tools, macutils and unar as
# independent peers for the cross-checks and benchmarks; hfsutils, which
# makes the HFS volumes of the disk image tests and benchmark; script
# (bsdutils) for the terminal tests; headless Chromium for
# the gallery test; numpy for the scripts that draw the README's pictures
# (docs/*/make.sh); Emscripten (with its node and LLVM) for the WebAssembly
# build of the page. Does nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config g++-multilib lld
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 libpng-dev:i386 zlib1g-dev:i386
  libjpeg62-turbo-dev:i386 libgif-dev:i386 libtiff-dev:i386 libwebp-dev:i386
  libarchive-dev:i386 nettle-dev:i386 liblz4-dev:i386 libbz2-dev:i386  # zip and tar; the archives it links with
  clang libclang-rt-14-dev clang-format  # clang-format: the format check of test.sh
  netpbm imagemagick graphicsmagick python3-pil libjpeg-turbo-progs webp libtiff-tools macutils bsdutils
  hfsutils                 # makes the HFS volumes the disk image tests read
  chromium-headless-shell  # opens the HTML gallery of pntg sheet in a test
  python3-numpy            # draws the README's pictures (docs/*/make.sh)
  emscripten nodejs        # the page's WebAssembly module (the wasm preset) and its tests
  unar zip bzip2 xz-utils  # make and cross-check the archives the container tests read
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "pntg: installing prerequisites: ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
