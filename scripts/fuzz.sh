#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (ORVELIN_FUZZ_SECONDS, default 60) from its seed corpus in tests/fuzz/corpus.
# New inputs go to a scratch corpus under the build tree; a crash, leak,
# timeout or sanitizer report fails the run and leaves the input beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/packages.sh all

seconds=${ORVELIN_FUZZ_SECONDS:-60}
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORVELIN_FUZZ=ON -DORVELIN_BUILD_GTK=OFF >/dev/null
cmake --build "$build" --target orvelin_fuzzers -j"$(nproc)"

for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  work=$build/corpus/$name
  mkdir -p "$work"
  echo "fuzz_$name: ${seconds} s"
  (cd "$build" && "./tests/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=4096 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "corpus/$name" "$OLDPWD/$seeds" \
      2>"fuzz_$name.log") || { tail -n 60 "$build/fuzz_$name.log"; exit 1; }
  grep -E '^stat::number_of_executed_units' "$build/fuzz_$name.log" || true
done
