#!/usr/bin/env bash
# Checks of tools/open-standalone.sh with stand-in apps.
#
#   test_open_standalone.sh TOOL refusals    no display needed: a missing app,
#                                            no display, a display that
#                                            cannot be reached
#   test_open_standalone.sh TOOL no-window   on a live display (run it through
#                                            tools/with-xvfb.sh): an app that
#                                            never shows a window
set -u

tool=${1:?usage: $0 TOOL refusals|no-window}
mode=${2:?usage: $0 TOOL refusals|no-window}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/test-open-standalone.XXXXXX") || exit 1
bystander=
trap '[ -n "$bystander" ] && kill "$bystander" 2>/dev/null; rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs the tool; its status, standard output and standard error land in
# $status, $out, $err.
run() {
    "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
    status=$?
    out=$(<"$scratch/out")
    err=$(<"$scratch/err")
}

expect() {
    local what=$1 want_status=$2 want_out=$3 want_err=$4
    [ "$status" -eq "$want_status" ] || fail "$what: exit $status, expected $want_status"
    [ "$out" = "$want_out" ] || fail "$what: stdout '$out', expected '$want_out'"
    [ "$err" = "$want_err" ] || fail "$what: stderr '$err', expected '$want_err'"
}

# A stand-in app that only notes that it ran, then waits without a window.
stub=$scratch/stub-app
cat >"$stub" <<EOF
#!/bin/sh
echo \$\$ >"$scratch/stub-ran"
exec sleep 120
EOF
chmod +x "$stub"

case $mode in
refusals)
    missing="$scratch/not built/Pelloran By QUON"
    run env PELLORAN_STANDALONE="$missing" DISPLAY=:0 "$tool"
    expect "missing app" 1 "" "error: Standalone app not built: $missing"

    run env PELLORAN_STANDALONE="$scratch" "$tool" --screenshot "$scratch/shot.png"
    expect "a folder for the app" 1 "" "error: Standalone app not built: $scratch"

    run env -u DISPLAY PELLORAN_STANDALONE="$stub" "$tool"
    expect "DISPLAY unset" 0 "no display: not opening the Standalone" ""

    # A display number no server listens on.
    run env DISPLAY=:-1 PELLORAN_STANDALONE="$stub" "$tool" --screenshot "$scratch/shot.png"
    expect "unreachable display" 0 "no display: not opening the Standalone" ""

    [ -e "$scratch/stub-ran" ] && fail "the app was started without a display"
    [ -e "$scratch/shot.png" ] && fail "a screenshot was written without a display"

    run env PELLORAN_STANDALONE="$stub" "$tool" --screenshot
    [ "$status" -eq 2 ] || fail "--screenshot without FILE: exit $status, expected 2"
    ;;
no-window)
    [ -n "${DISPLAY:-}" ] || { echo "error: no display (run through tools/with-xvfb.sh)" >&2; exit 1; }

    # Another process that must outlive the run.
    sleep 120 &
    bystander=$!

    run env PELLORAN_STANDALONE="$stub" PELLORAN_STANDALONE_WAIT_S=2 "$tool" --screenshot "$scratch/shot.png"
    expect "no window" 1 "" "error: no Standalone window within 2 s"

    if [ -s "$scratch/stub-ran" ]; then
        app=$(<"$scratch/stub-ran")
        kill -0 "$app" 2>/dev/null && fail "the app it started (pid $app) is still running"
    else
        fail "the app was not started"
    fi
    kill -0 "$bystander" 2>/dev/null || fail "a process it did not start was ended"
    [ -e "$scratch/shot.png" ] && fail "a screenshot was written without a window"
    ;;
*)
    echo "usage: $0 TOOL refusals|no-window" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "open-standalone.sh: $mode checks passed"
