#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build/sanitize, the tree the
# sanitizer unit tests share: scripts/sanitize_tree.sh) and runs each for a
# bounded time (ORVELIN_FUZZ_SECONDS, default 60) from its seed corpus in
# tests/fuzz/corpus, as many at once as there are cores.
# New inputs go to a scratch corpus under the build tree; a crash, leak,
# timeout or sanitizer report fails the run and leaves the input beside it.
#
# ORVELIN_FUZZ_UNIT_TESTS=1 also runs the unit tests of that tree under the
# sanitizers (what scripts/sanitize.sh runs), as one more job beside the
# fuzzers: five fuzzers on two cores leave a core idle for the last round, and
# the unit tests fill it. Every fuzzer still has a core of its own for its time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitize_tree.sh

[[ -n ${ORVELIN_PACKAGES_CHECKED:-} ]] || scripts/packages.sh all

seconds=${ORVELIN_FUZZ_SECONDS:-60}
build=$sanitize_tree
build_sanitize_tree

# One job per core at a time (ORVELIN_FUZZ_JOBS): each fuzzer is
# single-threaded, and the unit tests run one at a time here.
jobs=${ORVELIN_FUZZ_JOBS:-$(nproc)}

fuzz_one() {
  local seeds=$1 name work
  name=$(basename "$seeds")
  work=$build/corpus/$name
  mkdir -p "$work"
  echo "fuzz_$name: ${seconds} s"
  if ! (cd "$build" && "./tests/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=4096 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "corpus/$name" "$OLDPWD/$seeds" \
      2>"fuzz_$name.log"); then
    echo "fuzz_$name failed:"
    tail -n 60 "$build/fuzz_$name.log"
    return 1
  fi
  echo "fuzz_$name: $(grep -E '^stat::number_of_executed_units' "$build/fuzz_$name.log" || true)"
}

unit_tests() {
  local log=$build/unit_tests.log start=$SECONDS
  echo "unit tests under ASan + UBSan: started"
  if ! run_sanitized_unit_tests 1 >"$log" 2>&1; then
    cat "$log"
    echo "unit tests under ASan + UBSan failed ($((SECONDS - start)) s)"
    return 1
  fi
  echo "unit tests under ASan + UBSan: $(grep -E 'tests passed' "$log") ($((SECONDS - start)) s)"
}

work=()
[[ ${ORVELIN_FUZZ_UNIT_TESTS:-} == 1 ]] && work+=(unit_tests)
for seeds in tests/fuzz/corpus/*/; do
  work+=("fuzz_one $seeds")
done

status=0
running=0
for job in "${work[@]}"; do
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  $job &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
