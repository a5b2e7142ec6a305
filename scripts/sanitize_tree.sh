# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: the one tree both use,
# build/sanitize, built with clang. Everything in it is compiled with
# AddressSanitizer and UndefinedBehaviorSanitizer (an undefined-behaviour
# report stops the program) and with libFuzzer's coverage instrumentation;
# only the fuzz programs link libFuzzer's main, the unit tests keep GoogleTest's.
# It is an optimised build with debug information, as fuzzing needs, and with
# assert() kept on (no NDEBUG), as in a debug build.
#
#   build_sanitize_tree            configures and builds it (unit tests and fuzzers)
#   run_sanitized_unit_tests JOBS  runs the unit tests in it, JOBS at a time,
#                                  with leak detection on

sanitize_tree=build/sanitize

build_sanitize_tree() {
    # A tree an earlier version configured with another compiler starts afresh.
    if [[ -f $sanitize_tree/CMakeCache.txt ]] &&
        ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$sanitize_tree/CMakeCache.txt"; then
        rm -rf "$sanitize_tree"
    fi
    CC=clang CXX=clang++ scripts/configure.sh "$sanitize_tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" \
        -DORVELIN_SANITIZE=ON -DORVELIN_FUZZ=ON -DORVELIN_BUILD_GTK=OFF \
        -DORVELIN_BUILD_TESTS=ON >/dev/null &&
        cmake --build "$sanitize_tree" -j"$(nproc)"
}

run_sanitized_unit_tests() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$sanitize_tree" --output-on-failure -L unit -j"$1"
}
