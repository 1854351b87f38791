# The frame of the peer comparisons (bench/peers.sh and the scripts beside
# it), sourced by each: the tools to time, the work folder, and the helpers
# that time a command (measure), note a peer that cannot run (skip), print a
# section's table (report) and check outputs (same_files), with the floor's
# helpers, and the pictures the benchmarks are made of (picture, macbinary).
#
# Environment: PNTG (the pntg to time, default build/release/pntg), FLOOR
# (pntg-floor, default build/release/bench/pntg-floor), RUNS (timed runs per
# tool, the median counts; default 5), PYTHON (a Python 3, default the
# system's).
me=${0##*/}
root=$(cd "$(dirname "$0")/.." && pwd)
pntg=${PNTG:-$root/build/release/pntg}
floor=${FLOOR:-$root/build/release/bench/pntg-floor}
runs=${RUNS:-5}
python=${PYTHON:-$(command -v /usr/bin/python3 || command -v python3 || echo python3)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ----------------------------------------------------------------- inputs --

# macbinary FILE: the 128-byte MacBinary header of a MacPaint file of that
# name (type PNTG, creator MPNT), so that every peer finds the image where
# it looks for it (ImageMagick always skips 640 bytes).
macbinary() {
  local name=${1##*/}
  name=${name:0:63}
  printf "\\x00\\x$(printf %02x ${#name})%s" "$name"
  head -c $((63 - ${#name})) /dev/zero
  printf 'PNTGMPNT'
  head -c 55 /dev/zero
}

# picture N: a 576 x 720 (or smaller) PBM on stdout, made deterministically
# from N: text, noise, dithered ramps, craters and a test page in turn,
# from line art to nearly incompressible data.
ratios=(1/8 1/4 3/8 1/2 5/8 3/4 7/8)
picture() {
  local n=$1
  case $((n % 5)) in
    0) printf 'MacPaint picture %d\nof the peer benchmark\n' "$n" | pbmtext -builtin fixed | pamenlarge 3 ;;
    1) pbmnoise -randomseed "$n" -ratio "${ratios[n % 7]}" 576 720 ;;
    2) pgmramp -diag 576 720 | pamditherbw -floyd -randomseed "$n" | pamtopnm ;;
    3) pgmcrater -randomseed "$n" -width 576 -height 720 | pamditherbw -threshold | pamtopnm ;;
    4) pbmpage $((1 + n % 3)) | pamscale -xyfit 576 720 | pamditherbw -threshold | pamtopnm ;;
  esac 2>/dev/null
}

# ---------------------------------------------------------------- helpers --

have() { command -v "$1" >/dev/null 2>&1; }

# Threads of a batch: one a processor this script may use, at most 8, as
# pntg chooses by default; the floor runs with the same count.
processors=$(nproc)
jobs=$((processors < 8 ? processors : 8))

# The results of the current section: labels and median times, pntg first.
labels=()
seconds=()

# measure LABEL PREPARE COMMAND...: runs PREPARE (which empties the output
# folder) and then COMMAND, RUNS times (or MEASURE_RUNS times when that is
# set), and records the median time of COMMAND. The clock is bash's own
# (EPOCHREALTIME), so timing starts no process. A failing command ends the
# script.
measure() {
  local label=$1 prepare=$2
  shift 2
  local run start end times=()
  for ((run = 0; run < ${MEASURE_RUNS:-$runs}; run++)); do
    "$prepare"
    start=$EPOCHREALTIME
    if ! "$@" >"$work/measure.log" 2>&1; then
      echo "$me: $label failed:" >&2
      tail -5 "$work/measure.log" >&2
      exit 1
    fi
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  labels+=("$label")
  seconds+=("$(printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')")
}

# skip LABEL WHY: notes a peer that cannot be timed here.
skip() { printf '  %-52s %s\n' "$1" "skipped: $2"; }

# ratio A B: A / B to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# report TITLE: prints the section's table with each entry's time as a
# multiple of pntg's (the first entry), then pntg's time as a multiple of
# the floor's (the first entry whose label starts with "floor") and how many
# times as fast pntg is as the fastest peer (every entry whose label starts
# with neither "pntg" nor "floor"), then clears the results.
report() {
  local title=$1 i base=${seconds[0]} fastest="" fastestLabel="" floor=""
  printf '\n%s (%d processors, median of %d runs)\n' "$title" "$processors" "${MEASURE_RUNS:-$runs}"
  printf '  %-52s %10s %10s\n' "tool" "seconds" "x pntg"
  for i in "${!labels[@]}"; do
    printf '  %-52s %10s %10s\n' "${labels[$i]}" "${seconds[$i]}" "$(ratio "${seconds[$i]}" "$base")"
    [[ ${labels[$i]} == pntg* ]] && continue
    if [[ ${labels[$i]} == floor* ]]; then
      [[ -n $floor ]] || floor=${seconds[$i]}
      continue
    fi
    if [[ -z $fastest ]] || awk -v t="${seconds[$i]}" -v f="$fastest" 'BEGIN { exit !(t < f) }'; then
      fastest=${seconds[$i]}
      fastestLabel=${labels[$i]}
    fi
  done
  [[ -z $floor ]] || printf '  pntg takes %s times the floor\n' "$(ratio "$base" "$floor")"
  if [[ -n $fastest ]]; then
    printf '  pntg is %s times as fast as the fastest peer (%s)\n' "$(ratio "$fastest" "$base")" "$fastestLabel"
  fi
  labels=()
  seconds=()
}

# same_files DIR REFERENCE_DIR WHAT: every file of REFERENCE_DIR has an
# identical twin in DIR.
same_files() {
  local dir=$1 reference=$2 what=$3 f
  for f in "$reference"/*; do
    if ! cmp -s "$f" "$dir/${f##*/}"; then
      echo "$me: $what gives other output for ${f##*/}" >&2
      exit 1
    fi
  done
}

# sizes_of DIR EXTENSION INPUT...: the size of DIR/NAME.EXTENSION for each
# input (NAME: the input's name without its extension), one a line, for the
# floor program.
sizes_of() {
  local dir=$1 extension=$2 f n
  shift 2
  for f in "$@"; do
    n=${f##*/}
    stat -c %s "$dir/${n%.*}$extension"
  done
}

# floor_batch OUT EXTENSION SIZES INPUTS...: the floor of a batch, with the
# thread count pntg uses by default.
floor_batch() {
  local out=$1 extension=$2 sizes=$3
  shift 3
  "$floor" batch -j "$jobs" -o "$out" -e "$extension" -s "$sizes" "$@"
}

# peak_kib COMMAND...: the peak resident memory of COMMAND in KiB (untimed).
peak_kib() {
  "$python" -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}
