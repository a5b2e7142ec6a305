#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (ORVELIN_FUZZ_SECONDS, default 60) from its seed corpus in tests/fuzz/corpus,
# as many at once as there are cores.
# New inputs go to a scratch corpus under the build tree; a crash, leak,
# timeout or sanitizer report fails the run and leaves the input beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

[[ -n ${ORVELIN_PACKAGES_CHECKED:-} ]] || scripts/packages.sh all

seconds=${ORVELIN_FUZZ_SECONDS:-60}
build=build/fuzz
CC=clang CXX=clang++ scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORVELIN_FUZZ=ON -DORVELIN_BUILD_GTK=OFF >/dev/null
cmake --build "$build" --target orvelin_fuzzers -j"$(nproc)"

# One fuzzer per core at a time (ORVELIN_FUZZ_JOBS): each is single-threaded,
# so each still gets its whole time on a core of its own.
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

status=0
running=0
for seeds in tests/fuzz/corpus/*/; do
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$seeds" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
