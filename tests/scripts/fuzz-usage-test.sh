#!/usr/bin/env bash
# fuzz/run.sh as a user calls it by mistake: --help describes it, and a word that is no number
# of seconds is refused before anything is built (it used to build every harness, run no input
# and report each as passed). A stand-in cmake on PATH records whether a build was started.
set -uo pipefail
script="$1/fuzz/run.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
printf '#!/bin/sh\necho called >>"%s/cmake-calls"\nexit 0\n' "$scratch" >"$scratch/bin/cmake"
chmod +x "$scratch/bin/cmake"
export PATH="$scratch/bin:$PATH" FUZZ_BUILD_DIR="$scratch/build"
failures=0
expect() {  # EXPECTED-STATUS WORDS-IN-OUTPUT ARGS...
  local want="$1" words="$2"
  shift 2
  local out rc
  out="$(bash "$script" "$@" 2>&1)"
  rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "fuzz/run.sh $*: exit $rc, expected $want; printed:"
    echo "$out"
    failures=$((failures + 1))
  elif ! grep -q -- "$words" <<<"$out"; then
    echo "fuzz/run.sh $*: printed no '$words':"
    echo "$out"
    failures=$((failures + 1))
  fi
}
expect 0 "usage: bash fuzz/run.sh" --help
expect 0 "FUZZ_SEED=S" -h
expect 2 "SECONDS must be a whole number" 10m
expect 2 "SECONDS must be a whole number" --seconds=60
expect 2 "SECONDS must be a whole number" 0
expect 2 "SECONDS must be a whole number" 60 extra
if [ -e "$scratch/cmake-calls" ]; then
  echo "fuzz/run.sh started a build ($(wc -l <"$scratch/cmake-calls") cmake calls) for a call it refuses"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "fuzz/run.sh: usage and refusals as expected"
exit $((failures > 0))
