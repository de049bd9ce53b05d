#!/usr/bin/env bash
# Installs what is missing, builds a Release and an ASan+UBSan configuration
# in separate folders and runs every test in both; then the threading tests
# under ThreadSanitizer and the saved-state fuzzer, each in a folder of its
# own.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/ensure-packages.sh
source tools/lib/stage-times.sh

print_machine
trap print_stage_times EXIT
timed "package check" ensure_packages "${ABDEC_BUILD_PACKAGES[@]}"

jobs=$(nproc)
# The ThreadSanitizer and fuzzing folders build only a few targets, but each
# compiles its own copy of the framework, whose large unity sources compile
# one by one. They build beside the ASan configuration, on a share of the
# cores, so that their framework sources overlap with it; their output goes
# to a log that is shown when the build fails.
side_jobs=$(( jobs / 4 > 1 ? jobs / 4 : 1 ))

configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j "$jobs"
}

build_tsan() {
    cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABDEC_SANITIZER=tsan &&
        cmake --build build/tsan -j "$side_jobs" --target test_proc_stress test_proc_threads test_proc_lifecycle test_proc_queue test_proc_views test_proc_restore test_editor_races \
            test_display_threads
}

build_fuzz() {
    cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABDEC_SANITIZER=fuzz \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ &&
        cmake --build build/fuzz -j "$side_jobs" --target fuzz_state
}

# start_side_build NAME: runs build_NAME in the background, logging to
# build/NAME-build.log, which ends with the build's own duration;
# wait_side_build NAME reports how it ended.
declare -A side_pids
start_side_build() {
    mkdir -p build
    (
        started=$SECONDS
        rc=0
        "build_$1" || rc=$?
        echo "built in $((SECONDS - started)) s"
        exit $rc
    ) >"build/$1-build.log" 2>&1 &
    side_pids[$1]=$!
}
wait_side_build() {
    if wait "${side_pids[$1]}"; then
        echo "== $1 build done, $(tail -n 1 "build/$1-build.log")"
        record_stage "build build/$1 (beside the ASan build)" \
            "$(sed -n 's/^built in \([0-9]*\) s$/\1/p' "build/$1-build.log" | tail -n 1)"
        return 0
    fi
    tail -n 60 "build/$1-build.log" >&2
    echo "== $1 build FAILED; full log in build/$1-build.log" >&2
    return 1
}

timed "build build/release" configure_and_build build/release -DCMAKE_BUILD_TYPE=Release
start_side_build tsan
start_side_build fuzz
timed "build build/asan" configure_and_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABDEC_SANITIZER=asan

status=0
tsan_built=1
fuzz_built=1
wait_side_build tsan || { status=1; tsan_built=0; }
wait_side_build fuzz || { status=1; fuzz_built=0; }

echo "== Release tests"
timed "ctest build/release" ctest --test-dir build/release --output-on-failure -j "$jobs" || status=1
echo "== ASan+UBSan tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    timed "ctest build/asan" ctest --test-dir build/asan --output-on-failure -j "$jobs" || status=1

# ---------------------------------------------------------------------------
# ThreadSanitizer: only the processor's and the display's threading tests.
# Any report fails the test (the runtime's exit code).
run_tsan_tests() {
    echo "== ThreadSanitizer tests"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4" \
        ctest --test-dir build/tsan --output-on-failure -R '^test_(proc_(stress|threads|lifecycle|queue|views|restore)|editor_races|display_threads)\.'
}
[ "$tsan_built" -eq 1 ] && { timed "ctest build/tsan" run_tsan_tests || status=1; }

# ---------------------------------------------------------------------------
# Fuzzing: the saved-state target (clang, libFuzzer, ASan+UBSan), run on a
# scratch copy of the committed seeds. Any finding fails the script;
# libFuzzer's log and the input it kept stay in build/fuzz/state-run.
# PELLORAN_FUZZ_SECONDS changes the run's length.
run_state_fuzzer() {
    local build=build/fuzz
    local run=$build/state-run
    local seconds=${PELLORAN_FUZZ_SECONDS:-60}
    local started=$SECONDS rc=0

    echo "== Fuzzing: saved state"
    rm -rf "$run"
    mkdir -p "$run/corpus" "$run/findings"
    cp tests/fuzz/seeds/* "$run/corpus/"
    "$build/tests/fuzz/fuzz_state" -dict=tests/fuzz/state.dict -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$run/findings/" \
        "$run/corpus" >"$run/log.txt" 2>&1 || rc=$?

    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log.txt")
    if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$run/findings")" ]; then
        grep -E 'FAILED|ERROR|SUMMARY|runtime error' "$run/log.txt" | head -20 >&2 || true
        echo "== Fuzzing: saved state FAILED (exit $rc; run $((SECONDS - started))s," \
             "${runs:-?} inputs); findings in $run/findings, log in $run/log.txt" >&2
        return 1
    fi
    echo "== Fuzzing: saved state passed (run $((SECONDS - started))s, ${runs:-?} inputs)"
}
[ "$fuzz_built" -eq 1 ] && { timed "fuzzing (saved state)" run_state_fuzzer || status=1; }

exit $status
