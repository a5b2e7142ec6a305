#!/usr/bin/env bash
# Builds the portable code and its unit tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them: any leak, overflow or undefined
# behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

[[ -n ${ORVELIN_PACKAGES_CHECKED:-} ]] || scripts/packages.sh all

build=build/sanitize
scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DORVELIN_SANITIZE=ON \
      -DORVELIN_BUILD_GTK=OFF -DORVELIN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -L unit -j"$(nproc)"
