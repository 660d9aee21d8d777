# The Debian packages each part of Lexora needs, and installing the missing ones. Sourced by
# scripts/demo.sh, scripts/test.sh and .ci/run, so that the list lives here alone.
#
# A part's packages are in lexora_packages_<part>. A part named in lexora_optional_parts is
# left out of the build when its packages are missing; the others are needed to build at all.

lexora_packages_build=(build-essential cmake ninja-build pkg-config)
# The tool's tests read its JSON with nlohmann/json.
lexora_packages_tests=(libgtest-dev libgmock-dev nlohmann-json3-dev)
# Form previews and overflow checks (lexora render, lexora check --forms).
lexora_packages_render=(libpango1.0-dev libcairo2-dev fonts-dejavu-core)
# lexora export / import: PO files through gettext's library, XLIFF files through libxml2. The
# tests check the files with gettext's tools, xmllint, translate-toolkit and Qt's lconvert.
lexora_packages_po=(libgettextpo-dev gettext translate-toolkit qttools5-dev-tools)
lexora_packages_xliff=(libxml2-dev libxml2-utils)
# The GTK 3 window backend (the example in a window, lexora demo --window); the SVG loader draws
# the theme's symbolic icons, such as a combo box's arrow.
# DejaVu Sans, the look's font, has the glyphs of the example's Arabic and Hebrew too.
lexora_packages_gtk=(libgtk-3-dev librsvg2-common fonts-dejavu-core)
# The window tests: an X server of their own, synthesized pointer clicks and screenshots.
lexora_packages_window_tests=(xvfb xauth xdotool imagemagick python3)
lexora_packages_bench=(libbenchmark-dev python3)
lexora_packages_fuzz=(clang libclang-rt-14-dev)

lexora_optional_parts=(render po xliff gtk window_tests)

# The parts a build of the product with its tests needs: what the README's commands install.
lexora_setup_parts=(build tests "${lexora_optional_parts[@]}")

# lexora_missing_packages PART...: prints the packages of the parts that are not installed.
lexora_missing_packages() {
  local part package
  local -a list
  for part in "$@"; do
    eval "list=(\"\${lexora_packages_${part}[@]}\")"
    for package in "${list[@]}"; do
      dpkg -s "$package" >/dev/null 2>&1 || echo "$package"
    done
  done
}

# lexora_install_packages PART...: makes sure the packages of the parts are installed. As root
# it installs the missing ones with apt-get. Otherwise it stops the script with the apt-get line
# that installs them, unless LEXORA_NO_INSTALL=1 is set and only optional parts lack packages:
# those parts are then left out of the build. On a system without dpkg it checks nothing.
lexora_install_packages() {
  command -v dpkg >/dev/null 2>&1 || return 0
  local -a missing=() needed=()
  local part
  mapfile -t missing < <(lexora_missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && [ "${LEXORA_NO_INSTALL:-0}" != 1 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
    return 0
  fi
  for part in "$@"; do
    [[ " ${lexora_optional_parts[*]} " == *" $part "* ]] && continue
    mapfile -t -O "${#needed[@]}" needed < <(lexora_missing_packages "$part")
  done
  if [ "${LEXORA_NO_INSTALL:-0}" = 1 ] && [ ${#needed[@]} -eq 0 ]; then
    echo "$(basename "$0"): building without the optional parts whose packages are missing" \
      "(${missing[*]})" >&2
    return 0
  fi
  {
    echo "$(basename "$0"): missing Debian packages. Install them as root with"
    echo "  apt-get install -y --no-install-recommends ${missing[*]}"
    echo "or run this command as root to have them installed; LEXORA_NO_INSTALL=1 builds"
    echo "without the optional parts instead."
  } >&2
  exit 1
}
