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

# pkg-config
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cflags="$(pkg-config --cflags lexora)"
libs="$(pkg-config --libs lexora)"
include="${cflags#-I}"
include="${include%% *}"
[ "$(realpath -m "$include")" = "$prefix/include/lexora" ] || fail "pkg-config --cflags says '$cflags'"
# shellcheck disable=SC2086
c++ $flags $cflags "$here/consumer/main.cpp" $libs -Wl,-rpath,"$prefix/lib" \
  -o "$scratch/pkg-consumer"
got="$("$scratch/pkg-consumer" "$lang" german.lng)"
[ "$got" = "$expected" ] || fail "pkg-config consumer printed '$got'"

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
