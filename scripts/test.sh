#!/usr/bin/env bash
# Builds Orvelin with its tests and runs every suite (unit and end to end).
# The end-to-end tests serve their pages on 127.0.0.1:47801 and :47802, so
# this build loads http://127.0.0.1:47801/ as its hosted application.
# The page client's own tests (node's test runner) run first, and the demo
# page is built with it, since one end-to-end test loads that demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/packages.sh all

examples/demo/build.sh
(cd packages/api && npm test)

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORVELIN_APP_URL=http://127.0.0.1:47801/ -DORVELIN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -L 'unit|e2e'
