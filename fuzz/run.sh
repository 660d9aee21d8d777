#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (ASan + UBSan) in build-fuzz and runs each for
# SECONDS (default 60), starting from its corpus in fuzz/corpus/. New inputs go to a scratch
# folder, so the corpora in the repository stay small. Fails when a harness finds a crash, a
# timeout or runs out of memory.
#
# FUZZ_SEED=S with FUZZ_RUNS=R makes a run repeatable: R inputs from seed S in one process
# (SECONDS stays the ceiling), as CI runs it. Without FUZZ_RUNS a run explores afresh, in
# libFuzzer's fork mode: the inputs run in child processes that are renewed, so what a library
# keeps of every input it reads (libgettextpo keeps a few bytes of each PO file) never adds up
# to the memory limit, however long the hunt. A child lasts as many seconds as its number in
# the run (at most 300); a hunt longer than 10 minutes is run in rounds of 10 minutes over the
# same corpus, so that no child lasts more than about 35 seconds.
# FUZZ_JOBS=N runs N processes per harness. FUZZ_RSS_MB sets each process's memory limit
# (default 4096). FUZZ_HARNESSES="ExchangeFuzzer ..." runs only those harnesses.
set -euo pipefail
usage="usage: bash fuzz/run.sh [SECONDS]   (FUZZ_SEED, FUZZ_RUNS, FUZZ_JOBS, FUZZ_RSS_MB,
       FUZZ_HARNESSES and FUZZ_BUILD_DIR as described at the top of fuzz/run.sh)"
case "${1:-}" in
  -h | --help)
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    echo "$usage"
    exit 0
    ;;
esac
seconds="${1:-60}"
# A word that is no number of seconds would run no input and report every harness as passed.
if [ "$#" -gt 1 ] || ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz/run.sh: SECONDS must be a whole number above 0, not '$*'" >&2
  echo "$usage" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
root="$(pwd)"
jobs="${FUZZ_JOBS:-1}"
seed="${FUZZ_SEED:-}"
runs="${FUZZ_RUNS:-}"
rss="${FUZZ_RSS_MB:-4096}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLEXORA_BUILD_FUZZERS=ON -DLEXORA_BUILD_TESTS=OFF >/dev/null
all="IniFileFuzzer CommaTextFuzzer StoredFormFuzzer ExchangeFuzzer KeyRemovalFuzzer PluralFormsFuzzer"
read -r -a harnesses <<<"${FUZZ_HARNESSES:-$all}"
cmake --build "$build" -j "$(nproc)" --target "${harnesses[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# libgettextpo keeps a few bytes of each PO file it reads; no other leak is forgiven.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}"
status=0
passed=0
failed=0
for harness in "${harnesses[@]}"; do
  name="$(echo "${harness%Fuzzer}" | tr '[:upper:]' '[:lower:]')"
  seeds="$root/fuzz/corpus/$name"
  scratch="$build/corpus/$name"
  artifacts="$build/artifacts/$name/"
  mkdir -p "$scratch" "$artifacts"
  echo "== $harness for ${seconds}s"
  options=(-max_len=65536 -timeout=20 -rss_limit_mb="$rss" -artifact_prefix="$artifacts"
           -print_final_stats=1)
  if [ -n "$seed" ]; then options+=(-seed="$seed"); fi
  if [ -n "$runs" ]; then
    options+=(-runs="$runs")
    if [ "$jobs" -gt 1 ]; then options+=(-jobs="$jobs" -workers="$jobs"); fi
  else
    # Fork mode ignores timeouts and running out of memory unless told otherwise.
    options+=(-fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
    # After each input that finds new coverage and frees less than it took, libFuzzer scans the
    # whole heap for a leak. libgettextpo keeps bytes of every PO file, and a child that starts
    # afresh finds new coverage often, so the scans would take most of its time (some 80 inputs
    # a second in place of 10,000): the exchange harness's children look for leaks as they end.
    if [ "$harness" = ExchangeFuzzer ]; then options+=(-detect_leaks=0); fi
  fi
  rc=0
  # Parallel jobs of a repeatable run write their logs fuzz-N.log into the current folder: the
  # harness's own.
  jobLogs="$build/logs/$name"
  rm -rf "$jobLogs" && mkdir -p "$jobLogs"
  : >"$build/$harness.log"
  left="$seconds"
  while [ "$left" -gt 0 ] && [ "$rc" -eq 0 ]; do
    round="$left"
    if [ -z "$runs" ] && [ "$round" -gt 600 ]; then round=600; fi
    (cd "$jobLogs" && "$build/bin/$harness" -max_total_time="$round" "${options[@]}" \
      "$scratch" "$seeds") >>"$build/$harness.log" 2>&1 || rc=$?
    left=$((left - round))
  done
  logs=("$build/$harness.log")
  if [ -n "$runs" ] && [ "$jobs" -gt 1 ]; then logs=("$jobLogs"/*); fi
  grep -hE "stat::number_of_executed_units|ERROR|SUMMARY" "${logs[@]}" || true
  # Fork mode's last progress line: inputs run, coverage, and the children's time and count.
  if [ -z "$runs" ]; then grep -h "oom/timeout/crash:" "${logs[@]}" | tail -n 1 || true; fi
  if [ "$rc" -ne 0 ] || ls "$artifacts" | grep -q .; then
    echo "$harness found a problem (exit $rc); see $build/$harness.log and $artifacts"
    status=1
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit "$status"
