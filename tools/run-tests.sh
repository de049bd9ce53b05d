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

# ---------------------------------------------------------------------------
# Fuzzing: the saved-state target (clang, libFuzzer, ASan+UBSan) in its own
# folder, only that target built, run on a scratch copy of the committed
# seeds. Any finding fails the script; libFuzzer's log and the input it kept
# stay in build/fuzz/state-run. ABDEC_FUZZ_SECONDS changes the run's length.
run_state_fuzzer() {
    local build=build/fuzz
    local run=$build/state-run
    local seconds=${ABDEC_FUZZ_SECONDS:-60}
    local started=$SECONDS built rc=0

    echo "== Fuzzing: saved state"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABDEC_SANITIZER=fuzz \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ || return 1
    cmake --build "$build" --target fuzz_state -j "$jobs" || return 1
    built=$((SECONDS - started))

    rm -rf "$run"
    mkdir -p "$run/corpus" "$run/findings"
    cp tests/fuzz/seeds/* "$run/corpus/"
    started=$SECONDS
    "$build/tests/fuzz/fuzz_state" -dict=tests/fuzz/state.dict -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$run/findings/" \
        "$run/corpus" >"$run/log.txt" 2>&1 || rc=$?

    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log.txt")
    if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$run/findings")" ]; then
        grep -E 'FAILED|ERROR|SUMMARY|runtime error' "$run/log.txt" | head -20 >&2 || true
        echo "== Fuzzing: saved state FAILED (exit $rc; build ${built}s, run $((SECONDS - started))s," \
             "${runs:-?} inputs); findings in $run/findings, log in $run/log.txt" >&2
        return 1
    fi
    echo "== Fuzzing: saved state passed (build ${built}s, run $((SECONDS - started))s, ${runs:-?} inputs)"
}
run_state_fuzzer || status=1

exit $status
