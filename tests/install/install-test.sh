#!/usr/bin/env bash
# Installs a built tree into a scratch prefix, moves the prefix elsewhere, and uses it as a user
# would: builds an application with find_package and with pkg-config, and runs `lexora demo`.
# Also configures a project that includes the sources with add_subdirectory.
# Usage: install-test.sh BUILD_DIR [EXTRA_CXX_FLAGS]
set -euo pipefail
build="$1"
flags="${2:-}"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/lexora-install-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$scratch/installed" >/dev/null
# The window tests' hooks stay in the build tree: no installed file holds the widget dump.
hooks='LEXORA_GTK_DUMP|gtk_module_init|lexora_widget_dump'
if found="$(grep -rlaE "$hooks" "$scratch/installed")"; then
  fail "installed files hold the window tests' widget dump: $found"
fi
for library in "$scratch"/installed/lib/*.so*; do
  ! nm -D --defined-only "$library" | grep -qE "$hooks" || fail "$library exports the widget dump"
done
mv "$scratch/installed" "$scratch/moved"
prefix="$scratch/moved"
lang="$prefix/share/lexora/examples/notes/lang/"
expected="Willkommen bei Lexora Notizen!"

# find_package(Lexora)
cmake -S "$here/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
got="$("$scratch/consumer/consumer" "$lang" german.lng)"
[ "$got" = "$expected" ] || fail "find_package consumer printed '$got'"

# pkg-config, built with the README's command line (its `sh` block that calls pkg-config) and
# run without LD_LIBRARY_PATH: the prefix is on no search path of the loader.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cflags="$(pkg-config --cflags lexora)"
include="${cflags#-I}"
include="${include%% *}"
[ "$(realpath -m "$include")" = "$prefix/include/lexora" ] || fail "pkg-config --cflags says '$cflags'"
readme_build="$(awk '
  /^```sh$/ { inBlock = 1; block = ""; next }
  inBlock && /^```$/ { inBlock = 0; if (block ~ /pkg-config --cflags/) { printf "%s", block; exit } }
  inBlock { block = block $0 "\n" }
' "$here/../../README.md")"
[ -n "$readme_build" ] || fail "the README shows no pkg-config command line"
mkdir "$scratch/pkg-consumer"
cp "$here/consumer/main.cpp" "$scratch/pkg-consumer/app.cpp"
# The sanitizer build's libraries need the program built with the same flags.
(cd "$scratch/pkg-consumer" && CONSUMER_FLAGS="$flags" bash -euo pipefail -c "
  c++() { command c++ \$CONSUMER_FLAGS \"\$@\"; }
  ${readme_build//PREFIX/$prefix}") || fail "the README's pkg-config line does not build"
got="$(env -u LD_LIBRARY_PATH "$scratch/pkg-consumer/app" "$lang" german.lng)" ||
  fail "the program built with the README's pkg-config line exits with $?"
[ "$got" = "$expected" ] || fail "pkg-config consumer printed '$got'"

# Versioned sonames: each library is named for its major version, the unversioned and the
# versioned names are links to the file, and a program records the major version.
major="$(pkg-config --modversion lexora)"
major="${major%%.*}"
soname() { readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }
libraries=(LexoraPlatform LexoraPackageR LexoraPackageD)
[ -e "$build/lib/libLexoraGtk.so" ] && libraries+=(LexoraGtk)
for library in "${libraries[@]}"; do
  file="$prefix/lib/lib$library.so"
  [ -L "$file" ] && [ -L "$file.$major" ] || fail "lib$library.so and .so.$major are not links"
  [ "$(soname "$file")" = "lib$library.so.$major" ] ||
    fail "lib$library.so has the soname '$(soname "$file")'"
  case "$(readlink -f "$file")" in
    "$(realpath "$prefix/lib")/lib$library.so.$major".*.*) ;;
    *) fail "lib$library.so leads to $(readlink -f "$file")" ;;
  esac
done
readelf -d "$scratch/pkg-consumer/app" | grep -q "(NEEDED).*\[libLexoraPackageR.so.$major\]" ||
  fail "the program does not record libLexoraPackageR.so.$major"

# A runtime installation has no development links: the window backend is still found, by its
# versioned name (the toolkit then refuses to start without a display, which tells it was found).
if [ -e "$build/lib/libLexoraGtk.so" ]; then
  rm "$prefix/lib/libLexoraGtk.so"
  window="$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/notes_example" 2>&1)" && true
  case "$window" in
    *"the Gtk window backend cannot start"*) ;;
    *) fail "the installed example does not find libLexoraGtk.so.$major: $window" ;;
  esac
fi

# The installed tool runs the installed example.
demo="$(cd / && "$prefix/bin/lexora" demo)" || fail "lexora demo failed: $demo"
case "$demo" in
  *"Restored 4 forms of the example in $prefix/share/lexora/examples/notes/"*) ;;
  *) fail "lexora demo did not use the installed example: $demo" ;;
esac
case "$demo" in *"$expected"*) ;; *) fail "lexora demo did not switch languages: $demo" ;; esac
# A project that includes the sources builds none of Lexora's tests.
cmake -S "$here/subproject" -B "$scratch/subproject" -G Ninja \
  -DLEXORA_SOURCE_DIR="$here/../.." >/dev/null
grep -q "consumer" "$scratch/subproject/build.ninja" || fail "the subproject has no consumer"
! grep -q "platform_tests" "$scratch/subproject/build.ninja" || fail "the subproject builds tests"
echo "install test: passed"
