#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz preset for SECONDS seconds (default
# 60) from a scratch copy of its seed corpus; a crash fails the run and leaves
# the input in build/fuzz/crashes/. The first finding of AddressSanitizer or
# UndefinedBehaviorSanitizer, and any leak, stops a target and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
mkdir -p build/fuzz/crashes
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  cp -r "fuzz/crashers/$name/." "$work/" 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s" >&2
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$target" -max_total_time="$seconds" -print_final_stats=0 \
    -artifact_prefix=build/fuzz/crashes/"$name"- "$work" 2>build/fuzz/"$name".log \
    || { tail -40 build/fuzz/"$name".log >&2; rm -rf "$work"; exit 1; }
  rm -rf "$work"
done
