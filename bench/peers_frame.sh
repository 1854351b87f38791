# The frame of the peer comparisons (bench/peers.sh and the scripts beside
# it), sourced by each: the tools to time, the work folder, the processors
# every contender runs on, and the helpers that time a command (measure), a
# peer's loop over files in lanes and on one processor (peer_files, peer_once),
# note a peer that cannot run (skip), print a section's table (report) and
# check outputs (same_files), with the floor's helpers, and the pictures the
# benchmarks are made of (picture, macbinary).
#
# Every contender runs on the same processors: pntg's batches start a job a
# processor, and a peer's loop over files runs in as many lanes at once, each
# lane a loop of its own over its share of the files. Beside that, pntg with
# one job and each peer as one lane run on one processor. Peers are called by
# the path of their program itself, never through a script standing in front
# of it.
#
# Environment: PNTG (the pntg to time, default build/release/pntg), FLOOR
# (pntg-floor, default build/release/bench/pntg-floor), RUNS (timed runs per
# tool, the median counts; default 5), PYTHON (a Python 3, default the
# system's), CORES (the processors to run on, as taskset takes them: 2-7 or
# 0,2,4; default the first eight this script may use; the one-processor rows
# run on the first of them).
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

# bin[NAME]: the program that have found for NAME.
declare -A bin=()

# have NAME [OTHER...]: finds the first of the names that is a program on
# PATH, an executable file itself and not a script standing in front of one
# (ImageMagick's convert may be wrapped so), follows links to it and keeps
# its path in bin[NAME]. False when there is none.
have() {
  local name candidate file
  [[ -n ${bin[$1]:-} ]] && return 0
  for name in "$@"; do
    while read -r candidate; do
      file=$(readlink -f "$candidate") || continue
      if [[ -x $file && $(LC_ALL=C head -c 4 "$file") == $'\x7fELF' ]]; then
        bin[$1]=$file
        return 0
      fi
    done < <(type -ap "$name")
  done
  return 1
}

# have_all NAME...: have finds every one of the names.
have_all() {
  local name
  for name; do have "$name" || return 1; done
}

# expand_cpus LIST: the processors of a list as taskset takes it (0-3,6),
# one a line.
expand_cpus() {
  local part parts
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}

# The processors: CORES, or the first eight this script may use. pntg's
# batches start one job a processor, at most 8, as the peers' loops start
# lanes; the floor runs with the same count.
if [[ -n ${CORES:-} ]]; then
  mapfile -t processorList < <(expand_cpus "$CORES")
else
  mapfile -t processorList < <(expand_cpus "$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)" | head -8)
fi
processors=${#processorList[@]}
jobs=$((processors < 8 ? processors : 8))
cores=$(IFS=,; echo "${processorList[*]}")
oneCore=${processorList[0]}
if ! have taskset; then
  echo "$me: taskset (util-linux) is missing: every contender runs on all processors, and the one-processor rows on them too" >&2
fi

# pin LIST: this shell, and so what it starts from now on, runs on the
# processors of LIST.
pin() {
  [[ -n ${bin[taskset]:-} ]] || return 0
  "${bin[taskset]}" -pc "$1" $$ >/dev/null
}

# The results of the current section: labels and median times, pntg first.
labels=()
seconds=()

# time_once COMMAND...: runs COMMAND and prints how long it took in seconds.
# The clock is bash's own (EPOCHREALTIME), so timing starts no process. A
# failing command is reported and time_once fails.
time_once() {
  local start end
  start=$EPOCHREALTIME
  if ! "$@" >"$work/measure.log" 2>&1; then
    echo "$me: $* failed:" >&2
    tail -5 "$work/measure.log" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

# measure LABEL PREPARE COMMAND...: runs PREPARE (which empties the output
# folder) and then COMMAND, RUNS times (or MEASURE_RUNS times when that is
# set), on the processors of the comparison (or on MEASURE_CORES when that
# is set), and records the median time of COMMAND.
measure() {
  local label=$1 prepare=$2
  shift 2
  local run time times=()
  pin "${MEASURE_CORES:-$cores}"
  for ((run = 0; run < ${MEASURE_RUNS:-$runs}; run++)); do
    "$prepare"
    time=$(time_once "$@") || exit 1
    times+=("$time")
  done
  pin "$cores"
  labels+=("$label")
  seconds+=("$(printf '%s\n' "${times[@]}" | median)")
}

# lanes LOOP FILE...: runs LOOP (a function that runs a peer over the files
# it is given) as $jobs lanes at once, file i in lane i mod $jobs, each lane
# a process of its own that runs LOOP over its share, and waits for them all.
# A lane starts no shell a file: it is the loop that runs one lane alone.
lanes() {
  local loop=$1 lane i pid status=0 pids=() share
  shift
  local all=("$@")
  for ((lane = 0; lane < jobs; lane++)); do
    share=()
    for ((i = lane; i < ${#all[@]}; i += jobs)); do share+=("${all[i]}"); done
    ((${#share[@]})) || continue
    "$loop" "${share[@]}" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return "$status"
}

# The label of the rows on one processor starts with this.
oneCoreLabel="one core: "

# peer_files LABEL CHECK LOOP FILE...: times a peer's LOOP over the files
# (as lanes describes) as $jobs lanes on the processors pntg runs on, and as
# one lane on one processor; CHECK LABEL runs after each, untimed.
peer_files() {
  local label=$1 check=$2
  shift 2
  measure "$label, $jobs lanes" clear_out lanes "$@"
  "$check" "$label"
  MEASURE_CORES=$oneCore measure "$oneCoreLabel$label" clear_out "$@"
  "$check" "$label on one core"
}

# peer_once LABEL CHECK COMMAND...: times a peer that does its work in one
# process (or one pipeline) on the processors pntg runs on, then on one;
# CHECK LABEL runs after each, untimed.
peer_once() {
  local label=$1 check=$2
  shift 2
  measure "$label" clear_out "$@"
  "$check" "$label"
  MEASURE_CORES=$oneCore measure "$oneCoreLabel$label" clear_out "$@"
  "$check" "$label on one core"
}

# skip LABEL WHY: notes a peer that cannot be timed here.
skip() { printf '  %-52s %s\n' "$1" "skipped: $2"; }

# ratio A B: A / B to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# report TITLE: prints the section's table, each entry's time beside its
# multiple of pntg's on the same processors, then for the processors of the
# comparison and for one processor (the entries whose label starts with
# "one core: ") pntg's time as a multiple of the floor's (the first entry
# whose label, past that, starts with "floor") and how many times as fast
# pntg (the first entry starting with "pntg") is as the fastest peer (every
# other entry); then clears the results.
report() {
  local title=$1 i group label
  local -A base=() floor=() fastest=() fastestLabel=()
  for i in "${!labels[@]}"; do
    group=all label=${labels[i]}
    [[ $label == "$oneCoreLabel"* ]] && group=one label=${label#"$oneCoreLabel"}
    case $label in
      pntg*) [[ -n ${base[$group]:-} ]] || base[$group]=${seconds[i]} ;;
      floor*) [[ -n ${floor[$group]:-} ]] || floor[$group]=${seconds[i]} ;;
      *)
        if [[ -z ${fastest[$group]:-} ]] || awk -v t="${seconds[i]}" -v f="${fastest[$group]}" 'BEGIN { exit !(t < f) }'; then
          fastest[$group]=${seconds[i]}
          fastestLabel[$group]=$label
        fi
        ;;
    esac
  done
  printf '\n%s (median of %d runs; load %s)\n' "$title" "${MEASURE_RUNS:-$runs}" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '  %-66s %10s %10s\n' "tool" "seconds" "x pntg"
  for i in "${!labels[@]}"; do
    group=all
    [[ ${labels[i]} == "$oneCoreLabel"* ]] && group=one
    printf '  %-66s %10s %10s\n' "${labels[i]}" "${seconds[i]}" \
      "$([[ -n ${base[$group]:-} ]] && ratio "${seconds[i]}" "${base[$group]}" || echo -)"
  done
  for group in all one; do
    [[ -n ${base[$group]:-} ]] || continue
    if [[ $group == all ]]; then label="on $processors processors ($cores)"; else label="on one processor ($oneCore)"; fi
    [[ -z ${floor[$group]:-} ]] || printf '  %s: pntg takes %s times the floor\n' "$label" "$(ratio "${base[$group]}" "${floor[$group]}")"
    if [[ -n ${fastest[$group]:-} ]]; then
      printf '  %s: pntg is %s times as fast as the fastest peer (%s)\n' "$label" \
        "$(ratio "${fastest[$group]}" "${base[$group]}")" "${fastestLabel[$group]}"
    fi
  done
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
