#!/usr/bin/env bash
# Installs the Debian 12 packages Orvelin needs (as root), or says which are
# missing (otherwise). Usage: scripts/packages.sh [build|test|all]
set -euo pipefail

build_packages=(cmake g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
                libbrotli-dev libenchant-2-dev python3 dpkg-dev file)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb openbox xdotool x11-utils
               xsettingsd imagemagick dbus-x11 dbus-daemon at-spi2-core libx11-dev desktop-file-utils
               weston mutter sway grim lintian appstream python3-gi gir1.2-glib-2.0 hunspell-en-us
               clang libclang-rt-14-dev)

case "${1:-all}" in
  build) wanted=("${build_packages[@]}") ;;
  test|all) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [build|test|all]" >&2; exit 2 ;;
esac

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
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
