#!/usr/bin/env bash
# The README's program of "Using Lexora in an application": builds its C++ block against the
# build tree, runs it in the example's folder and compares what it prints with the block of
# output that follows it. Arguments: SOURCE_DIR BUILD_DIR [COMPILER_FLAGS].
set -euo pipefail
source_dir="$1"
build_dir="$2"
flags="${3:-}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "readme program: $*" >&2
  exit 1
}

# The first ```cpp block of the section and the plain ``` block right after it.
awk -v program="$scratch/program.cpp" -v expected="$scratch/expected.txt" '
  /^## / { inSection = ($0 == "## Using Lexora in an application") }
  !inSection { next }
  state == 0 && /^```cpp$/ { state = 1; next }
  state == 1 && /^```$/ { state = 2; next }
  state == 1 { print > program; next }
  state == 2 && /^```$/ { state = 3; next }
  state == 3 && /^```$/ { state = 4; next }
  state == 3 { print > expected }
' "$source_dir/README.md"
[ -s "$scratch/program.cpp" ] || fail "no C++ block in the README's section"
[ -s "$scratch/expected.txt" ] || fail "no output block after the program"

# shellcheck disable=SC2086
c++ -std=c++20 $flags "$scratch/program.cpp" -I"$source_dir/runtime" -I"$source_dir/platform" \
  -L"$build_dir/lib" -lLexoraPackageR -lLexoraPlatform -Wl,-rpath,"$build_dir/lib" \
  -o "$scratch/program" || fail "the program does not build"
(cd "$source_dir/examples/notes" && "$scratch/program") > "$scratch/got.txt" ||
  fail "the program failed"
diff -u "$scratch/expected.txt" "$scratch/got.txt" || fail "the program prints otherwise"
