#!/usr/bin/env bash
# Builds and runs the whole test suite three times: optimised (g++), AddressSanitizer +
# UndefinedBehaviorSanitizer (clang++), ThreadSanitizer (g++); then builds ThreadSanitizer
# with clang++ too and runs only the heap-metered robustness tests there, the programs whose
# link differs with that compiler. Any failure or sanitizer report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run_suite() {
    local name="$1"
    shift
    echo "=== $name: build"
    "$root/scripts/build.sh" "$name" "$@"
    echo "=== $name: test"
    ctest --test-dir "$root/build-$name" --output-on-failure -j "$jobs" --timeout 600
}

run_suite release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++
echo "=== windows: the cross build under Wine's DirectShow, against the release build"
"$root/scripts/windows.sh" --linux-bin "$root/build-release/bin"
run_suite asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVT_SANITIZE=address \
    -DVT_BUILD_BENCH=OFF -DVT_CONFORMANCE_TESTS=OFF
run_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DVT_SANITIZE=thread \
    -DVT_BUILD_BENCH=OFF -DVT_CONFORMANCE_TESTS=OFF
echo "=== tsan-clang: build, and the heap-metered tests"
"$root/scripts/build.sh" tsan-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVT_SANITIZE=thread -DVT_BUILD_BENCH=OFF -DVT_CONFORMANCE_TESTS=OFF
ctest --test-dir "$root/build-tsan-clang" --output-on-failure -j "$jobs" --timeout 600 \
    -R '^robustness_(sweep|stress|realtime)_tests\.'
echo "=== fuzz: short runs of every target"
"$root/scripts/fuzz.sh"
echo "=== all suites passed"
