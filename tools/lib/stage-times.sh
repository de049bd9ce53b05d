# Sourced by tools/run-tests.sh: one line about the machine at the start, the
# wall time of every stage at the end, so that a slow or failing run can be
# read from its log alone.

# print_machine: cores, processor model and compiler versions on one line.
print_machine() {
    local model gxx clangxx
    model=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo 2>/dev/null | head -n 1)
    gxx=$( (g++ -dumpfullversion 2>/dev/null || echo none) | head -n 1)
    clangxx=$( (clang++ --version 2>/dev/null | sed -n 's/.*clang version \([^ ]*\).*/\1/p' || true) | head -n 1)
    echo "== machine: $(nproc) cores, ${model:-unknown processor}, g++ $gxx, clang++ ${clangxx:-not installed}," \
         "$(cmake --version 2>/dev/null | head -n 1 || echo 'cmake not installed')"
}

stage_names=()
stage_seconds=()
script_started=$SECONDS

# record_stage NAME SECONDS
record_stage() {
    stage_names+=("$1")
    stage_seconds+=("${2:-?}")
}

# timed NAME COMMAND...: runs the command, records its wall time whatever
# its outcome and returns its status.
timed() {
    local name=$1 started=$SECONDS rc=0
    shift
    "$@" || rc=$?
    record_stage "$name" $((SECONDS - started))
    return $rc
}

# print_stage_times: the table of stages and the total (an EXIT trap, so a
# failed run prints it too).
print_stage_times() {
    local i
    echo "== stage times (wall)"
    for i in "${!stage_names[@]}"; do
        printf '   %-45s %6s s\n' "${stage_names[$i]}" "${stage_seconds[$i]}"
    done
    printf '   %-45s %6s s\n' "total" "$((SECONDS - script_started))"
}
