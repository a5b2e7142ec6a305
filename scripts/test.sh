#!/usr/bin/env bash
# Builds Orvelin with its tests and runs the unit tests and the end-to-end
# tests in the X11 session (Xvfb with openbox); ORVELIN_E2E_LABEL=e2e runs
# them in every session (as .ci/run does), and ctest -L weston, mutter, sway
# or kwin runs one session's suite on the same build afterwards. The end-to-end tests serve their pages on 127.0.0.1:47801
# and :47802, so this build loads http://127.0.0.1:47801/ as its hosted
# application. The page client's own tests (node's test runner) run first, and
# the demo page is built with it, since one end-to-end test loads that demo.
# Tests run in parallel, one per core (ORVELIN_TEST_JOBS sets how many).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

[[ -n ${ORVELIN_PACKAGES_CHECKED:-} ]] || scripts/packages.sh all

build=build/test
jobs=${ORVELIN_TEST_JOBS:-$(nproc)}
# The end-to-end tests' label: x11, or e2e for every session (.ci/run).
e2e=${ORVELIN_E2E_LABEL:-x11}

# (Each step's commands are chained with &&: inside a step, set -e is off.)
page_client() {
    examples/demo/build.sh && (cd packages/api && npm test)
}

configure_and_build() {
    scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DORVELIN_APP_URL=http://127.0.0.1:47801/ -DORVELIN_BUILD_TESTS=ON >/dev/null &&
        cmake --build "$build" -j"$(nproc)"
}

step "the demo page and the page client's tests" page_client
step "configure and build" configure_and_build
step "unit tests" ctest --test-dir "$build" --output-on-failure -L unit -j"$jobs"
# A test that fails is run once more before it counts as failed: on a busy
# machine a test of real input now and then loses a key or a click to the
# compositor. Both runs show in the output.
step "end-to-end tests (label $e2e)" ctest --test-dir "$build" --output-on-failure -L "$e2e" -j"$jobs" \
    --repeat until-pass:2
steps_summary
