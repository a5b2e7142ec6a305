#!/usr/bin/env bash
# Builds and runs Orvelin.
#
#   scripts/run.sh                 the demo: builds the demo page (examples/demo, written
#                                  on the page client in packages/api; needs node and npm),
#                                  serves it on 127.0.0.1:47800 and builds build/run
#                                  against http://127.0.0.1:47800/
#   ORVELIN_APP_URL=https://… scripts/run.sh
#                                  builds build/production against that URL and runs it
#
# With a display (DISPLAY set) the program simply runs. Without one it runs
# under a private Xvfb with openbox, waits for the page, saves a screenshot to
# build/screenshot.png, closes the window as a user would and prints the exit
# status. Missing Debian packages are installed when run as root; otherwise
# the script says which ones to install.
#
# Arguments are passed to cmake when it configures the build. ORVELIN_RUN_BUILD_DIR
# and ORVELIN_SCREENSHOT choose another build directory and screenshot file.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
demo_port=47800

build_packages=(cmake g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
                libbrotli-dev libenchant-2-dev python3)
headless_packages=(xvfb openbox xdotool x11-utils imagemagick libx11-dev dbus-daemon at-spi2-core)

say() { printf '%s\n' "$*"; }

missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$package"
        fi
    done
}

ensure_packages() {
    if ! command -v dpkg-query >/dev/null; then
        say "Not a Debian system: make sure these are installed: $*"
        return 0
    fi
    local missing
    mapfile -t missing < <(missing_packages "$@")
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    if [[ $(id -u) -eq 0 ]]; then
        say "Installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        say "These packages are missing: ${missing[*]}"
        say "Install them with:"
        say "  sudo apt-get install --no-install-recommends ${missing[*]}"
        exit 1
    fi
}

packages=("${build_packages[@]}")
if [[ -z ${DISPLAY:-} ]]; then
    packages+=("${headless_packages[@]}")
fi
ensure_packages "${packages[@]}"

if [[ -n ${ORVELIN_APP_URL:-} ]]; then
    app_url=$ORVELIN_APP_URL
    build_dir=${ORVELIN_RUN_BUILD_DIR:-$root/build/production}
    serve=()
else
    app_url=http://127.0.0.1:$demo_port/
    build_dir=${ORVELIN_RUN_BUILD_DIR:-$root/build/run}
    serve=(--serve "$root/examples/demo/dist" --port "$demo_port")
fi
screenshot=${ORVELIN_SCREENSHOT:-$root/build/screenshot.png}

if ((${#serve[@]} > 0)); then
    if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
        say "The demo page is built with node and npm, and they are missing."
        say "Install them (on Debian: sudo apt-get install nodejs npm), or run Orvelin"
        say "against a page of your own with ORVELIN_APP_URL=https://... scripts/run.sh"
        exit 1
    fi
    say "Building the demo page"
    "$root/examples/demo/build.sh"
fi

say "Building Orvelin for $app_url in $build_dir"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
      -DORVELIN_APP_URL="$app_url" -DORVELIN_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$build_dir" --target orvelin -j "$(nproc)"
binary=$build_dir/src/orvelin

if [[ -n ${DISPLAY:-} ]]; then
    if ((${#serve[@]} == 0)); then
        exec "$binary"
    fi
    exec python3 "$root/scripts/run_session.py" "${serve[@]}" "$binary"
fi
exec python3 "$root/scripts/run_session.py" --headless --screenshot "$screenshot" \
     "${serve[@]}" "$binary"
