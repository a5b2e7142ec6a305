#!/usr/bin/env bash
# Configures a build folder of this checkout:
#
#   scripts/configure.sh BUILD_FOLDER [CMAKE ARGUMENT...]
#
# with Ninja when it is installed (its .ninja_log then tells the slowest steps
# of every build: tools/ninja_slowest.py), else CMake's default generator. A
# folder that an earlier configure made with another generator is emptied
# first, since CMake refuses to switch generators in place.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
wanted=${generator[1]:-}
if [[ -f $build/CMakeCache.txt ]]; then
  had=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
  if [[ -n $wanted && $had != "$wanted" ]] || [[ -z $wanted && $had == Ninja ]]; then
    rm -rf "$build"
  fi
fi
exec cmake -S "$root" -B "$build" "${generator[@]}" "$@"
