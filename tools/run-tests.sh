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

# Four build folders: Release and ASan+UBSan with everything; ThreadSanitizer
# with only the threading tests; libFuzzer (clang) with only the fuzz target.
# Each compiles its own copy of the framework. They are configured one after
# the other, then built at once from one pool of $jobs jobs (see
# tools/lib/builds.mk), each into its own log.
configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >"$dir-configure.log" 2>&1 || {
        cat "$dir-configure.log" >&2
        echo "== configuring $dir FAILED" >&2
        return 1
    }
}
configure_all() {
    mkdir -p build
    configure build/release -DCMAKE_BUILD_TYPE=Release &&
        configure build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABDEC_SANITIZER=asan &&
        configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABDEC_SANITIZER=tsan &&
        configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DABDEC_SANITIZER=fuzz \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
}
timed "configure (four folders)" configure_all

echo "== building build/release, build/asan, build/tsan and build/fuzz from $jobs jobs"
timed "build (four folders at once)" make -k -j "$jobs" -f tools/lib/builds.mk release asan tsan fuzz </dev/null || true

status=0
declare -A built
for name in release asan tsan fuzz; do
    log=build/$name-build.log
    took=$(sed -n 's/^\(built in\|failed after\) \([0-9]*\) s$/\2/p' "$log" 2>/dev/null | tail -n 1)
    record_stage "  of which build/$name" "$took"
    if grep -q "^built in" "$log" 2>/dev/null; then
        built[$name]=1
        echo "== build/$name built in ${took:-?} s"
    else
        built[$name]=0
        status=1
        tail -n 60 "$log" >&2 || true
        echo "== build/$name FAILED; full log in $log" >&2
    fi
done

if [ "${built[release]}" -eq 1 ]; then
    echo "== Release tests"
    timed "ctest build/release" ctest --test-dir build/release --output-on-failure -j "$jobs" || status=1
fi
if [ "${built[asan]}" -eq 1 ]; then
    echo "== ASan+UBSan tests"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        timed "ctest build/asan" ctest --test-dir build/asan --output-on-failure -j "$jobs" || status=1
fi

# ---------------------------------------------------------------------------
# ThreadSanitizer: only the processor's and the display's threading tests.
# Any report fails the test (the runtime's exit code).
run_tsan_tests() {
    echo "== ThreadSanitizer tests"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4" \
        ctest --test-dir build/tsan --output-on-failure -j 4 -R '^test_(proc_(stress|threads|lifecycle|queue|views|restore)|editor_races|display_threads)\.'
}
[ "${built[tsan]}" -eq 1 ] && { timed "ctest build/tsan" run_tsan_tests || status=1; }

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
[ "${built[fuzz]}" -eq 1 ] && { timed "fuzzing (saved state)" run_state_fuzzer || status=1; }

exit $status
