#!/usr/bin/env bash
# Times the library's smoothing resizes against Pillow and vips on the same
# 6000 x 4000 pixels (24-bit colour and 8-bit grey), one thread each, every
# one on the same processor (the first of CORES, as bench/peers_frame.sh
# says):
#   resample to 1500 x 1000 and 1621 x 1081   against box averages
#   resample to 12000 x 8000                   against bilinear
#   spline to 12000 x 8000                     against bicubic
# pntg is timed in process (pntg-bench, the bitmap already in memory, the
# new storage made and the old released as a caller's bmpResize does);
# Pillow inside Python around Image.resize alone, decoding excluded; vips
# in process too, vips_resize called through ctypes (Debian has no pyvips)
# on the picture in vips' own format, mapped and read once before the timed
# runs, its output made in memory. Each line prints
# every time in milliseconds (the median of RUNS) and each peer's as a
# multiple of pntg's: above 1 pntg is faster, and the goal is 1.5 against
# the fastest peer of the same kind of work. The pixels are the ones
# pntg-bench draws (smooth shapes with grain), made here by the same
# formula; pntg-bench checks its own results.
#
# usage: bench/resize_peers.sh
# Environment: BENCH (pntg-bench, default build/release/bench/pntg-bench,
# built with -DPNTG_BENCH=ON), PYTHON (a Python 3 with Pillow and numpy,
# default /usr/bin/python3), RUNS (default 5), CORES.
set -euo pipefail

# shellcheck source=bench/peers_frame.sh
source "$(dirname "$0")/peers_frame.sh"
bench=${BENCH:-$root/build/release/bench/pntg-bench}

[[ -x $bench ]] || { echo "resize_peers: no $bench (configure with -DPNTG_BENCH=ON and build)" >&2; exit 1; }
have_pillow=1
"$python" -c 'import PIL, numpy' 2>/dev/null || { have_pillow=0; echo "resize_peers: no Pillow with numpy in $python; Pillow skipped" >&2; }
have_vips=1
"$python" -c 'import ctypes.util, sys; sys.exit(not ctypes.util.find_library("vips"))' ||
  { have_vips=0; echo "resize_peers: no libvips (Debian's libvips42); vips skipped" >&2; }
((have_pillow)) || { have_vips=0; echo "resize_peers: vips needs the pixels Pillow draws; vips skipped" >&2; }
pin "$oneCore"

cases=("24 resample 1500 1000 BOX linear" "24 resample 1621 1081 BOX linear" "24 resample 12000 8000 BILINEAR linear"
       "24 spline 12000 8000 BICUBIC cubic" "8 resample 1500 1000 BOX linear" "8 resample 1621 1081 BOX linear"
       "8 resample 12000 8000 BILINEAR linear" "8 spline 12000 8000 BICUBIC cubic")

echo "pntg in process: pntg-bench SmoothResize, median of $runs" >&2
"$bench" --benchmark_filter=SmoothResize --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | grep '_median"' > "$work/pntg.csv"
pntg_ms() {  # bits method width height
  local m=1
  [[ $2 == resample ]] && m=0
  grep "BM_SmoothResize/$1/$m/$3/$4/" "$work/pntg.csv" | cut -d, -f3
}

if ((have_pillow)); then
  echo "Pillow: drawing the pixels and timing Image.resize" >&2
  "$python" - "$work" "$runs" "${cases[@]}" > "$work/pillow.txt" <<'PY'
import statistics, sys, time
import numpy as np
from PIL import Image
work, runs, cases = sys.argv[1], int(sys.argv[2]), [c.split() for c in sys.argv[3:]]
y, x = np.mgrid[0:4000, 0:6000].astype(np.uint64)
def channel(c):
    smooth = 128 + 90 * np.sin(x / (250.0 + 40 * c)) * np.cos(y / 410.0)
    grain = ((x * 2654435761) & 0xFFFFFFFF) ^ ((y * 40503 + c * 977) & 0xFFFFFFFF)
    return np.floor(smooth + (grain % 25).astype(np.float64) - 12 + 0.5).astype(np.uint8)
# pntg-bench's 24-bit rows are blue, green, red: channel 0 is blue.
rgb = Image.fromarray(np.stack([channel(2), channel(1), channel(0)], -1), 'RGB')
grey = Image.fromarray(channel(0), 'L')
rgb.save(work + '/photo.ppm'); grey.save(work + '/photo.pgm')
for bits, method, w, h, peer, _ in cases:
    image = rgb if bits == '24' else grey
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        image.resize((int(w), int(h)), getattr(Image, peer))
        times.append(time.perf_counter() - start)
    print(bits, method, w, h, '%.1f' % (1000 * statistics.median(times)))
PY
fi

if ((have_vips)); then
  echo "vips: timing vips_resize in process" >&2
  "$python" - "$work" "$runs" "${cases[@]}" > "$work/vips.txt" <<'PY'
import ctypes, ctypes.util, statistics, sys, time
work, runs, cases = sys.argv[1], int(sys.argv[2]), [c.split() for c in sys.argv[3:]]
vips = ctypes.CDLL(ctypes.util.find_library('vips'))
gobject = ctypes.CDLL(ctypes.util.find_library('gobject-2.0'))
if vips.vips_init(b'resize_peers') != 0:
    sys.exit('resize_peers: libvips does not start')
vips.vips_concurrency_set(1)
vips.vips_image_new_from_file.restype = ctypes.c_void_p
vips.vips_image_write_to_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
vips.vips_image_new_memory.restype = ctypes.c_void_p
vips.vips_image_write.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
vips.vips_kernel_get_type.restype = ctypes.c_size_t
vips.vips_enum_from_nick.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p]
gobject.g_object_unref.argtypes = [ctypes.c_void_p]

def image(name):
    # The picture in vips' own format, which it maps rather than parses,
    # marked as read from top to bottom as vips' own tools mark what they
    # load (without the mark, vips shrinks by whole factors ten times as
    # slowly).
    ppm = vips.vips_image_new_from_file(('%s/%s' % (work, name)).encode(), b'access', ctypes.c_int(1), None)
    native = ('%s/%s.v' % (work, name)).encode()
    if not ppm or vips.vips_image_write_to_file(ppm, native, None) != 0:
        sys.exit('resize_peers: vips cannot read ' + name)
    gobject.g_object_unref(ppm)
    return vips.vips_image_new_from_file(native, None)

def resize(source, w, h, kernel):
    # The resize with its output made in memory, as Pillow's is.
    out = ctypes.c_void_p()
    if vips.vips_resize(ctypes.c_void_p(source), ctypes.byref(out), ctypes.c_double(w / 6000), b'vscale',
                        ctypes.c_double(h / 4000), b'kernel', ctypes.c_int(kernel), None) != 0:
        sys.exit('resize_peers: vips_resize failed')
    memory = vips.vips_image_new_memory()
    if vips.vips_image_write(out, memory) != 0:
        sys.exit('resize_peers: vips_resize failed')
    gobject.g_object_unref(memory)
    gobject.g_object_unref(out)

images = {'24': image('photo.ppm'), '8': image('photo.pgm')}
for bits, method, w, h, _, kernel in cases:
    nick = vips.vips_enum_from_nick(b'resize_peers', vips.vips_kernel_get_type(), kernel.encode())
    resize(images[bits], int(w), int(h), nick)  # maps the input's pages in: not timed
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        resize(images[bits], int(w), int(h), nick)
        times.append(time.perf_counter() - start)
    print(bits, method, w, h, '%.1f' % (1000 * statistics.median(times)))
PY
fi

printf '%-6s %-8s %-11s %9s %9s %7s %9s %7s\n' kind method size pntg Pillow xpntg vips xpntg
for c in "${cases[@]}"; do
  read -r bits method w h _ _ <<< "$c"
  p=$(pntg_ms "$bits" "$method" "$w" "$h")
  pil=- pilx=- v=- vx=-
  if ((have_pillow)); then
    pil=$(awk -v b="$bits" -v m="$method" -v w="$w" -v h="$h" '$1==b && $2==m && $3==w && $4==h {print $5}' "$work/pillow.txt")
    pilx=$(awk -v a="$pil" -v b="$p" 'BEGIN {printf "%.2f", a / b}')
  fi
  if ((have_vips)); then
    v=$(awk -v b="$bits" -v m="$method" -v w="$w" -v h="$h" '$1==b && $2==m && $3==w && $4==h {print $5}' "$work/vips.txt")
    vx=$(awk -v a="$v" -v b="$p" 'BEGIN {printf "%.2f", a / b}')
  fi
  printf '%-6s %-8s %-11s %9.1f %9s %7s %9s %7s\n' "$([[ $bits == 24 ]] && echo colour || echo grey)" "$method" \
    "${w}x$h" "$p" "$pil" "$pilx" "$v" "$vx"
done
echo "on processor $oneCore of $(getconf _NPROCESSORS_ONLN), load: $(cut -d' ' -f1-3 /proc/loadavg)"
