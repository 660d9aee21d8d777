#!/usr/bin/env bash
# Configures, builds and runs every test, installing the Debian packages it needs first (see
# scripts/packages.sh). BUILD_DIR and LEXORA_SANITIZE=ON may be set. Ends by naming the optional
# parts the build left out, if any (LEXORA_ALL_PARTS=1 makes that a failure).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
lexora_install_packages "${lexora_setup_parts[@]}"
build="${BUILD_DIR:-build}"
sanitize="${LEXORA_SANITIZE:-OFF}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXORA_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
if [ -s "$build/skipped-parts.txt" ]; then
  echo "Not built and not tested:"
  sed 's/^/  /' "$build/skipped-parts.txt"
  # CI builds every part.
  [ "${LEXORA_ALL_PARTS:-0}" = 1 ] && exit 1
else
  echo "Every optional part was built and tested."
fi
