#!/usr/bin/env bash
# Checks the Debian package the way a user gets it (CI runs this after the tests):
#   1. takes the .deb that a build's tests made (ctest's e2e_package_build puts it
#      in <build>/tests/e2e/package/deb), or makes it with cpack in that build
#      (cpack builds whatever is out of date first); a build directory that does
#      not exist yet is configured and built first, without tests,
#   2. checks it with Debian's lintian (no errors, no warnings) and its AppStream
#      metadata with appstreamcli (valid, and the launcher it names is in the package),
#   3. installs it with dpkg -i, and its dependencies with apt-get -f install,
#   4. starts /usr/bin/orvelin once under a private Xvfb with openbox, on a page
#      served from loopback on the build's port (in a network of its own, so that
#      it never meets another test run): its window must appear, the page must be
#      told the bundle type "deb", and closing the window must end it with status 0,
#   5. removes the package again, also when a step failed.
# Must run as root. It refuses to run while a package named orvelin is installed,
# so that it never removes a package it did not install itself.
#
# Usage: scripts/check_package.sh [build dir]        (default: build/test)
# A build it configures itself loads http://127.0.0.1:$ORVELIN_PACKAGE_PORT/ (default 47803).
set -euo pipefail
cd "$(dirname "$0")/.."

package=orvelin
build=${1:-build/test}

say() { printf '== %s\n' "$*"; }
fail() { printf 'check_package: %s\n' "$*" >&2; exit 1; }
# The package's state in dpkg's database: empty or "not-installed" when it is not there.
state() { dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true; }
installed() { [ "$(state)" = installed ]; }

[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
if [ -n "$(state)" ] && [ "$(state)" != not-installed ]; then
    fail "a package named $package is installed already; remove it first (dpkg -r $package)"
fi

[[ -n ${ORVELIN_PACKAGES_CHECKED:-} ]] || scripts/packages.sh all

if [ ! -f "$build/CMakeCache.txt" ]; then
    port=${ORVELIN_PACKAGE_PORT:-47803}  # the tests use 47801 and 47802, the demo 47800
    say "Building the program in $build for http://127.0.0.1:$port/"
    scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=Release -DORVELIN_APP_URL="http://127.0.0.1:$port/" \
          -DORVELIN_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)"
fi
url=$(sed -n 's/^ORVELIN_APP_URL:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/$ ]] \
    || fail "$build loads $url; the check serves its page on http://127.0.0.1:<port>/"
port=${BASH_REMATCH[1]}

debs=("$build"/tests/e2e/package/deb/*.deb)
if [ ! -f "${debs[0]}" ]; then
    say "Making the package in $build"
    rm -rf "$build/package-check"
    (cd "$build" && cpack -G DEB -B package-check >/dev/null)
    debs=("$build"/package-check/*.deb)
fi
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
say "Checking $deb ($(du -h "$deb" | cut -f1)); it depends on: $(dpkg-deb -f "$deb" Depends)"

say "Checking it with lintian"
# Informational tags are listed; an error or a warning fails the check.
# (lintian warns on standard error that it runs as root.)
lintian --fail-on error,warning --display-info "$deb" 2> >(grep -v 'root privileges' >&2) \
    || fail "lintian found errors or warnings in $deb"

say "Checking its AppStream metadata with appstreamcli"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
metainfo=("$unpacked"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -f "${metainfo[0]}" ] \
    || fail "expected one metainfo file in /usr/share/metainfo, found: ${metainfo[*]}"
appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli rejects ${metainfo[0]#"$unpacked"}"
# The whole tree: the launcher named in the metadata must be there too.
appstreamcli validate-tree --no-net "$unpacked" || fail "appstreamcli rejects the package's files"
rm -rf "$unpacked"
trap - EXIT

remove() {
    if [ -n "$(state)" ] && [ "$(state)" != not-installed ]; then
        say "Removing $package"
        dpkg -r "$package" >/dev/null
    fi
}
trap remove EXIT

say "Installing $deb"
if ! dpkg -i "$deb"; then
    say "Installing its dependencies"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get -f install -y -qq --no-install-recommends
fi
installed || fail "$package is not installed after dpkg -i and apt-get -f install"
[ -x /usr/bin/orvelin ] || fail "/usr/bin/orvelin is missing after installation"

say "Starting /usr/bin/orvelin under Xvfb, for http://127.0.0.1:$port/"
python3 tests/e2e/tools/own_network.py \
    python3 tests/e2e/package/run_installed.py /usr/bin/orvelin --port "$port" --expect-bundle-type deb

remove
trap - EXIT
installed && fail "$package is still installed after dpkg -r"
[ ! -e /usr/bin/orvelin ] || fail "/usr/bin/orvelin is still there after dpkg -r"
say "The package builds, installs, runs and removes cleanly."
