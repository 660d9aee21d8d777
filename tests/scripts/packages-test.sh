#!/usr/bin/env bash
# What scripts/packages.sh does on a machine that lacks packages, run against stand-ins for
# dpkg, id and apt-get: as root it installs exactly the missing packages; otherwise it stops
# with the apt-get line that would, unless only optional parts lack packages and
# LEXORA_NO_INSTALL=1 is set.
set -uo pipefail
packages="$(cd "$(dirname "$0")/../../scripts" && pwd)/packages.sh"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/lexora-packages-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
cat >"$scratch/bin/dpkg" <<'STUB'
#!/bin/sh
# Installed: every package but those named in $MISSING.
for p in $MISSING; do [ "$2" = "$p" ] && exit 1; done
exit 0
STUB
cat >"$scratch/bin/id" <<'STUB'
#!/bin/sh
echo "$USER_ID"
STUB
cat >"$scratch/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$APT_LOG"
STUB
chmod +x "$scratch/bin/"*
failures=0

# check NAME USER_ID MISSING NO_INSTALL PARTS EXPECTED_STATUS EXPECTED_APT_LOG EXPECTED_STDERR_PART
check() {
  local name="$1" uid="$2" missing="$3" noinstall="$4" parts="$5"
  local want_status="$6" want_log="$7" want_err="$8"
  : >"$scratch/apt.log"
  local err status
  err="$(PATH="$scratch/bin:$PATH" USER_ID="$uid" MISSING="$missing" LEXORA_NO_INSTALL="$noinstall" \
    APT_LOG="$scratch/apt.log" bash -c "source '$packages'; lexora_install_packages $parts" 2>&1 >/dev/null)"
  status=$?
  local log
  log="$(cat "$scratch/apt.log")"
  if [ "$status" != "$want_status" ] || [ "$log" != "$want_log" ] ||
     [[ "$err" != *"$want_err"* ]]; then
    echo "FAILED: $name: status $status (want $want_status)"
    echo "  apt-get calls: '$log' (want '$want_log')"
    echo "  stderr: $err (want a part '$want_err')"
    failures=$((failures + 1))
  fi
}

line="apt-get install -y --no-install-recommends"
check "nothing missing" 1000 "" 0 "build tests render" 0 "" ""
check "root installs the missing ones" 0 "cmake libcairo2-dev" 0 "build tests render" 0 \
  "apt-get update -q
apt-get install -y -q --no-install-recommends cmake libcairo2-dev" ""
check "root, only the parts asked for" 0 "clang libcairo2-dev" 0 "build fuzz" 0 \
  "apt-get update -q
apt-get install -y -q --no-install-recommends clang" ""
check "a user is told the line" 1000 "libgtest-dev libpango1.0-dev" 0 "build tests render" 1 "" \
  "$line libgtest-dev libpango1.0-dev"
check "a user is told even for optional parts" 1000 "libpango1.0-dev" 0 "build tests render" 1 \
  "" "$line libpango1.0-dev"
check "a user may leave optional parts out" 1000 "libpango1.0-dev" 1 "build tests render" 0 "" \
  "without the optional parts"
check "but not the needed ones" 1000 "libgtest-dev libpango1.0-dev" 1 "build tests render" 1 "" \
  "$line libgtest-dev libpango1.0-dev"
check "root with LEXORA_NO_INSTALL installs nothing" 0 "libpango1.0-dev" 1 "build render" 0 "" \
  "without the optional parts"
[ "$failures" -eq 0 ] && echo "packages test: passed"
exit $((failures > 0))
