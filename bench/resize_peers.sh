#!/usr/bin/env bash
# Times the library's smoothing resizes against Pillow and vips on the same
# 6000 x 4000 pixels (24-bit colour and 8-bit grey), one thread each:
#   resample to 1500 x 1000 and 1621 x 1081   against box averages
#   resample to 12000 x 8000                   against bilinear
#   spline to 12000 x 8000                     against bicubic
# pntg is timed in process (pntg-bench, the bitmap already in memory, the
# new storage made and the old released as a caller's bmpResize does);
# Pillow inside Python around Image.resize alone, decoding excluded; vips as
# a whole process on a PPM (vips resize, one thread, its native .v output),
# with its start-up (the same command on a 1 x 1 image) reported beside it.
# Each line prints every time in milliseconds (the median of RUNS) and each
# peer's as a multiple of pntg's: above 1 pntg is faster, and the goal is
# 1.5 against the fastest peer of the same kind of work. The pixels are the
# ones pntg-bench draws (smooth shapes with grain), made here by the same
# formula; pntg-bench checks its own results.
#
# usage: bench/resize_peers.sh
# Environment: BENCH (pntg-bench, default build/release/bench/pntg-bench,
# built with -DPNTG_BENCH=ON), PYTHON (a Python 3 with Pillow and numpy,
# default /usr/bin/python3), RUNS (default 5).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=${BENCH:-$root/build/release/bench/pntg-bench}
python=${PYTHON:-/usr/bin/python3}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[[ -x $bench ]] || { echo "resize_peers: no $bench (configure with -DPNTG_BENCH=ON and build)" >&2; exit 1; }
have_pillow=1
"$python" -c 'import PIL, numpy' 2>/dev/null || { have_pillow=0; echo "resize_peers: no Pillow with numpy in $python; Pillow skipped" >&2; }
have_vips=1
command -v vips >/dev/null || { have_vips=0; echo "resize_peers: no vips; vips skipped" >&2; }

cases=("24 resample 1500 1000 BOX linear" "24 resample 1621 1081 BOX linear" "24 resample 12000 8000 BILINEAR linear"
       "24 spline 12000 8000 BICUBIC cubic" "8 resample 1500 1000 BOX linear" "8 resample 1621 1081 BOX linear"
       "8 resample 12000 8000 BILINEAR linear" "8 spline 12000 8000 BICUBIC cubic")

echo "pntg in process: pntg-bench SmoothResize, median of $runs" >&2
"$bench" --benchmark_filter=SmoothResize --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | grep '_median"' > "$work/pntg.csv"
pntg_ms() {  # bits method width height
  local m=$([[ $2 == resample ]] && echo 0 || echo 1)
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
else
  "$python" -c 'print()' >/dev/null 2>&1 || true
fi

# ms COMMAND...: the median wall time of RUNS runs, in milliseconds.
ms() {
  local times=()
  for ((i = 0; i < runs; ++i)); do
    local start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    times+=($(( ($(date +%s%N) - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

if ((have_vips)); then
  [[ -f $work/photo.ppm ]] || { echo "resize_peers: vips needs the pixels Pillow draws" >&2; have_vips=0; }
fi
if ((have_vips)); then
  printf 'P6\n1 1\n255\n\0\0\0' > "$work/one.ppm"
  vips_start=$(VIPS_CONCURRENCY=1 ms vips resize "$work/one.ppm" "$work/one.v" 1)
fi

printf '%-6s %-8s %-11s %9s %9s %7s %9s %7s\n' kind method size pntg Pillow xpntg vips xpntg
for c in "${cases[@]}"; do
  read -r bits method w h peer kernel <<< "$c"
  p=$(pntg_ms "$bits" "$method" "$w" "$h")
  pil=- pilx=- v=- vx=-
  if ((have_pillow)); then
    pil=$(awk -v b="$bits" -v m="$method" -v w="$w" -v h="$h" '$1==b && $2==m && $3==w && $4==h {print $5}' "$work/pillow.txt")
    pilx=$(awk -v a="$pil" -v b="$p" 'BEGIN {printf "%.2f", a / b}')
  fi
  if ((have_vips)); then
    input=$work/photo.$([[ $bits == 24 ]] && echo ppm || echo pgm)
    hs=$(awk -v a="$w" 'BEGIN {printf "%.6f", a / 6000}')
    vs=$(awk -v a="$h" 'BEGIN {printf "%.6f", a / 4000}')
    v=$(VIPS_CONCURRENCY=1 ms vips resize "$input" "$work/out.v" "$hs" --vscale "$vs" --kernel "$kernel")
    vx=$(awk -v a="$v" -v s="$vips_start" -v b="$p" 'BEGIN {printf "%.2f", (a - s) / b}')
  fi
  printf '%-6s %-8s %-11s %9.1f %9s %7s %9s %7s\n' "$([[ $bits == 24 ]] && echo colour || echo grey)" "$method" \
    "${w}x$h" "$p" "$pil" "$pilx" "$v" "$vx"
done
if ((have_vips)); then
  echo "vips: whole process, start-up ${vips_start} ms (a 1 x 1 resize), taken off before its ratio"
fi
echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
