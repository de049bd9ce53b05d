#!/usr/bin/env bash
# Installs what is missing, builds a Release and an ASan+UBSan configuration
# in separate folders and runs every test in both; then the threading tests
# under ThreadSanitizer in a third folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/ensure-packages.sh

ensure_packages "${ABDEC_BUILD_PACKAGES[@]}"

jobs=$(nproc)
configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@"
    cmake --build "$dir" -j "$jobs"
}

configure_and_build build/release -DCMAKE_BUILD_TYPE=Release
configure_and_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABDEC_SANITIZER=asan

status=0
echo "== Release tests"
ctest --test-dir build/release --output-on-failure -j "$jobs" || status=1
echo "== ASan+UBSan tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs" || status=1

# ---------------------------------------------------------------------------
# ThreadSanitizer: only the processor's threading tests, in a configuration
# of their own. The framework compiled with ThreadSanitizer is slow to build,
# so only these test executables (and what they link) are built. Any
# report fails the test (the runtime's exit code).
run_tsan_tests() {
    local dir=build/tsan
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABDEC_SANITIZER=tsan || return 1
    cmake --build "$dir" -j "$jobs" --target test_proc_stress test_proc_threads test_proc_lifecycle || return 1
    echo "== ThreadSanitizer tests"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4" \
        ctest --test-dir "$dir" --output-on-failure -R '^test_proc_(stress|threads|lifecycle)\.'
}
run_tsan_tests || status=1

exit $status
