#!/usr/bin/env bash
# Runs a command on an X server of its own: a private Xvfb on a free
# display number, with Mesa's software OpenGL (llvmpipe).
#
#   tools/with-xvfb.sh CMD [ARG...]
#
# Xvfb reports the display once it listens (-displayfd); a number another
# server holds is skipped, so parallel runs never collide, and :0 is never
# used. CMD sees DISPLAY, LIBGL_ALWAYS_SOFTWARE=1
# and LP_NUM_THREADS (2 unless set: llvmpipe otherwise starts a thread on
# every core). When CMD ends, fails or is killed, that Xvfb is stopped by its
# process id and the script exits with CMD's status. If Xvfb is missing,
# exits early or names no display within 10 s, the script prints Xvfb's
# output and "error: cannot start Xvfb" and exits 1: a GUI test without its
# display fails, it is never skipped.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARG...]" >&2
    exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX") || exit 1
xvfb_pid=
cmd_pid=

cleanup() {
    if [ -n "$cmd_pid" ] && kill -0 "$cmd_pid" 2>/dev/null; then
        kill -TERM "$cmd_pid" 2>/dev/null
        wait "$cmd_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$scratch"
}

fail_to_start() {
    [ -s "$scratch/xvfb.log" ] && cat "$scratch/xvfb.log" >&2
    echo "error: cannot start Xvfb" >&2
    cleanup
    exit 1
}

trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap 'cleanup; exit 129' HUP

command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb: not found on PATH" >"$scratch/xvfb.log"; fail_to_start; }

# Xvfb writes the display number, then a newline, to this pipe once it
# accepts connections; opened read-write here, so that neither side blocks
# on opening it.
mkfifo "$scratch/display" || fail_to_start
exec {display_fd}<>"$scratch/display"

# Left to choose, Xvfb takes the lowest free number: :0 on a machine without
# X, which is where JUCE connects when DISPLAY is unset, so headless test
# programs running beside would attach to it and end with it. It is given
# numbers from a base of this process's own instead, and moves on when one
# is taken (that Xvfb exits at once).
started=$SECONDS
number=
base=$(( 1000 + $$ % 8000 ))
for candidate in $(seq "$base" $(( base + 19 ))); do
    Xvfb ":$candidate" -displayfd 3 -screen 0 1024x800x24 -nolisten tcp -noreset \
        3>"$scratch/display" </dev/null >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!

    # A read that times out keeps what it got of the line so far (Xvfb may
    # write the number in pieces), so the pieces are joined.
    pending=
    while [ $(( SECONDS - started )) -lt 10 ]; do
        piece=
        if read -r -t 0.1 -u "$display_fd" piece; then
            number=$pending$piece
            break
        fi
        pending=$pending$piece
        number=
        kill -0 "$xvfb_pid" 2>/dev/null || break
    done

    [ "$number" = "$candidate" ] && break
    number=
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
    # Only a number in use is worth another try.
    log=$(<"$scratch/xvfb.log")
    [[ $log == *"already running"* || $log == *"already active"* ]] || break
    [ $(( SECONDS - started )) -lt 10 ] || break
done
exec {display_fd}<&-

[ -n "$number" ] || fail_to_start

export DISPLAY=":$number"
export LIBGL_ALWAYS_SOFTWARE=1
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"

# In the background, so that a signal to this script is handled at once
# and passed on.
"$@" &
cmd_pid=$!
wait "$cmd_pid"
status=$?
cmd_pid=
cleanup
exit "$status"
