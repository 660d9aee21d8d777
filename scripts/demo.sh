#!/usr/bin/env bash
# Builds Lexora and runs the shipped example application through `lexora demo`, installing the
# Debian packages the build needs first (see scripts/packages.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
lexora_install_packages "${lexora_setup_parts[@]}"
build="${BUILD_DIR:-build}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target lexora notes_example
"$build/bin/lexora" demo "$@"
