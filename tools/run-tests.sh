#!/usr/bin/env bash
# Installs what is missing, builds a Release and an ASan+UBSan configuration
# in separate folders and runs every test in both.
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
exit $status
