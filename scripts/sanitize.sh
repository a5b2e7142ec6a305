#!/usr/bin/env bash
# Builds the portable code and its unit tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, in build/sanitize, the tree the fuzzers
# share: scripts/sanitize_tree.sh) and runs the unit tests: any leak, overflow
# or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitize_tree.sh

[[ -n ${ORVELIN_PACKAGES_CHECKED:-} ]] || scripts/packages.sh all

build_sanitize_tree
run_sanitized_unit_tests "$(nproc)"
