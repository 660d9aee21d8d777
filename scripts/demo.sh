#!/usr/bin/env bash
# Builds Lexora and runs the shipped example application through `lexora demo` (--window: in a
# window of its own), installing the Debian packages the build needs first (scripts/packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
lexora_install_packages "${lexora_setup_parts[@]}"
build="${BUILD_DIR:-build}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(lexora notes_example)
# The window backend, unless the build left it out (GTK 3 missing); --window then says so.
grep -q '^gtk:' "$build/skipped-parts.txt" 2>/dev/null || targets+=(LexoraGtk)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
"$build/bin/lexora" demo "$@"
