#!/usr/bin/env bash
# The one list of the Debian 12 packages Orvelin needs. Installs the missing
# ones (as root), or says which are missing (otherwise).
#
#   scripts/packages.sh build      to build the program
#   scripts/packages.sh headless   to build it and run it without a display (scripts/run.sh)
#   scripts/packages.sh [all]      to build it and run every test suite (the default)
#
# The other scripts call it before they start, unless ORVELIN_PACKAGES_CHECKED
# is set (.ci/run checks once for all of them).
set -euo pipefail

build_packages=(cmake ninja-build ccache lld g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
                libbrotli-dev libenchant-2-dev python3 dpkg-dev file)
# A private X display with a window manager and a session bus.
headless_packages=(xvfb openbox xdotool x11-utils imagemagick libx11-dev dbus-daemon at-spi2-core)
# The test suites: unit tests and benchmarks, the end-to-end sessions' display
# servers and tools, the package checks, the sanitizers and fuzzers.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xsettingsd dbus-x11 desktop-file-utils
               weston mutter sway grim kwin-wayland lintian appstream python3-gi gir1.2-glib-2.0
               hunspell-en-us clang libclang-rt-14-dev iproute2 openssl ca-certificates)

case "${1:-all}" in
  build) wanted=("${build_packages[@]}") ;;
  headless) wanted=("${build_packages[@]}" "${headless_packages[@]}") ;;
  test|all) wanted=("${build_packages[@]}" "${headless_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [build|headless|all]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "Not a Debian system: make sure these are installed: ${wanted[*]}"
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
