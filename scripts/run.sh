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

say() { printf '%s\n' "$*"; }

# The packages to build it, and to run it without a display (scripts/packages.sh).
if [[ -n ${DISPLAY:-} ]]; then
    "$root/scripts/packages.sh" build
else
    "$root/scripts/packages.sh" headless
fi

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
"$root/scripts/configure.sh" "$build_dir" -DCMAKE_BUILD_TYPE=Release \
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
