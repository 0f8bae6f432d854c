#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-16, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs them.
#
#   scripts/fuzz.sh                   every target for 60 s each
#   scripts/fuzz.sh TARGET [SECONDS]  one target (fuzz_csv_text or csv_text)
#   scripts/fuzz.sh --ci [SECONDS]    every target over its corpus, then all
#                                     of them side by side for SECONDS (20)
#
# Each input must return within 2 s and stay under the memory limit; new
# inputs go to build-fuzz/work/, never into tests/fuzz/corpus/. A failure
# leaves its input in build-fuzz/work/ and makes the script fail.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ZAREM_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
CORPUS="$ROOT/tests/fuzz/corpus"
WORK="$BUILD/work"
TARGETS=(fuzz_xlsx_bytes fuzz_xlsx_parts fuzz_csv_text fuzz_pasted_text fuzz_bom_rows
         fuzz_typed_numbers fuzz_ui_prefs fuzz_cloud_session fuzz_json_columns fuzz_image
         fuzz_merge_source fuzz_vietqr fuzz_restore_source fuzz_cloud_replies fuzz_realtime_frames
         fuzz_cloud_pull_rows fuzz_pull_merge)
# Each input returns within 2 s; the process stays under 256 MiB, and no
# single allocation reaches it.
LIMITS=(-timeout=2 -rss_limit_mb=256 -malloc_limit_mb=256)
# Decoding and scaling a picture of the largest accepted size takes a fraction
# of a second in a normal build and several times that under the sanitizers;
# so does a restore (the backup's checks, its schema step, the copies).
# The pull and merge target copies and compares the whole file after each step.
limits_of() {
  if [ "$1" = fuzz_image ] || [ "$1" = fuzz_restore_source ] || [ "$1" = fuzz_pull_merge ]; then echo -timeout=10 -rss_limit_mb=256 -malloc_limit_mb=256; else echo "${LIMITS[@]}"; fi
}

mode=all seconds=60 only=""
case "${1:-}" in
  --ci) mode=ci; seconds="${2:-20}" ;;
  "") ;;
  *) mode=one; only="fuzz_${1#fuzz_}"; seconds="${2:-60}" ;;
esac

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang-16 CXX=clang++-16 cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
  -DZAREM_BUILD_TESTS=OFF -DZAREM_BUILD_BENCH=OFF -DZAREM_BUILD_FUZZERS=ON "${launcher[@]}" >/dev/null
if [ "$mode" = one ]; then
  cmake --build "$BUILD" --target "$only" -j "${ZAREM_FUZZ_JOBS:-4}"
else
  cmake --build "$BUILD" --target fuzzers -j "${ZAREM_FUZZ_JOBS:-4}"
fi

# A small quarantine keeps the process's memory close to what the input costs.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1:quarantine_size_mb=32}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
for s in /usr/lib/llvm-16/bin/llvm-symbolizer "$(command -v llvm-symbolizer || true)"; do
  if [ -n "$s" ] && [ -x "$s" ]; then export ASAN_SYMBOLIZER_PATH="$s"; break; fi
done
mkdir -p "$WORK/tmp"
export TMPDIR="$WORK/tmp"  # the targets' scratch folders

corpus_of() { echo "$CORPUS/${1#fuzz_}"; }

# Every stored input once: a regression of a fixed case fails here.
regress() {
  local t="$1" dir
  dir="$(corpus_of "$t")"
  mapfile -t files < <(find "$dir" -type f | sort)
  # shellcheck disable=SC2046
  "$BUILD/tests/fuzz/$t" $(limits_of "$t") -artifact_prefix="$WORK/$t-" "${files[@]}" >"$WORK/$t.regress.log" 2>&1 || {
    echo "$t: an input of the corpus fails (see $WORK/$t.regress.log)"; tail -30 "$WORK/$t.regress.log"; return 1; }
  echo "$t: ${#files[@]} corpus inputs pass"
}

# Fuzzing for a fixed time, new inputs kept apart from the stored corpus.
run_for() {
  local t="$1" s="$2"
  mkdir -p "$WORK/$t.new"
  # shellcheck disable=SC2046
  if "$BUILD/tests/fuzz/$t" $(limits_of "$t") -max_total_time="$s" -print_final_stats=1 \
      -artifact_prefix="$WORK/$t-" "$WORK/$t.new" "$(corpus_of "$t")" >"$WORK/$t.log" 2>&1; then
    local runs rate
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$WORK/$t.log" | grep -o '[0-9]*$' || echo "?")
    rate=$(grep -o 'exec/s: [0-9]*' "$WORK/$t.log" | tail -1 | grep -o '[0-9]*$' || echo "?")
    echo "$t: $runs inputs in ${s} s (${rate}/s), no failure"
  else
    echo "$t: FAILED (see $WORK/$t.log)"; grep -A30 -m1 "ERROR\|contract broken\|runtime error" "$WORK/$t.log" || tail -30 "$WORK/$t.log"
    return 1
  fi
}

status=0
case "$mode" in
  one)
    regress "$only" || status=1
    run_for "$only" "$seconds" || status=1 ;;
  all)
    for t in "${TARGETS[@]}"; do regress "$t" || status=1; run_for "$t" "$seconds" || status=1; done ;;
  ci)
    for t in "${TARGETS[@]}"; do regress "$t" || status=1; done
    # Side by side: the budget is spent once for all targets, not per target.
    pids=()
    for t in "${TARGETS[@]}"; do run_for "$t" "$seconds" >"$WORK/$t.summary" 2>&1 & pids+=($!); done
    for i in "${!pids[@]}"; do
      wait "${pids[$i]}" || status=1
      cat "$WORK/${TARGETS[$i]}.summary"
    done ;;
esac
exit "$status"
