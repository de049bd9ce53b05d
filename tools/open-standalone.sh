#!/usr/bin/env bash
# Opens the built Standalone app "Pelloran By QUON" on the display that
# DISPLAY names.
#
#   tools/open-standalone.sh                    waits until its window is closed
#   tools/open-standalone.sh --screenshot FILE  waits for its window, saves a
#                                               capture of it to FILE and ends it
#
# The app is build/release's Standalone artefact (PELLORAN_STANDALONE names
# another). Without the app: "error: Standalone app not built: PATH", exit 1.
# Without a display that xdpyinfo reaches: "no display: not opening the
# Standalone", exit 0. With --screenshot, no window within 30 s (or a window
# that stays blank that long): an error, exit 1; PELLORAN_STANDALONE_WAIT_S
# changes the 30 s. The capture is taken once two captures in a row show the
# same pixels (the window has drawn and settled), or, at the deadline, the
# last one that shows anything. The script ends only the app it started, by
# its process id: when it has its capture, and when the script itself is
# interrupted.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
app=${PELLORAN_STANDALONE:-$root/build/release/processor/Pelloran_artefacts/Release/Standalone/Pelloran By QUON}
window_wait_s=${PELLORAN_STANDALONE_WAIT_S:-30}
case $window_wait_s in
    "" | *[!0-9]*) echo "error: PELLORAN_STANDALONE_WAIT_S must be a whole number of seconds" >&2; exit 2 ;;
esac

usage() {
    echo "usage: $0 [--screenshot FILE]" >&2
    exit 2
}

screenshot=
case $# in
    0) ;;
    2) { [ "$1" = "--screenshot" ] && [ -n "$2" ]; } || usage
       screenshot=$2 ;;
    *) usage ;;
esac

if [ ! -x "$app" ] || [ -d "$app" ]; then
    echo "error: Standalone app not built: $app" >&2
    exit 1
fi

if ! command -v xdpyinfo >/dev/null 2>&1; then
    echo "error: xdpyinfo not found (Debian package x11-utils)" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1 </dev/null; then
    echo "no display: not opening the Standalone"
    exit 0
fi

if [ -n "$screenshot" ]; then
    for tool in xdotool import convert; do
        command -v "$tool" >/dev/null 2>&1 || { echo "error: $tool not found" >&2; exit 1; }
    done
fi

app_pid=
stop_app() {
    [ -n "$app_pid" ] || return 0
    if kill -0 "$app_pid" 2>/dev/null; then
        kill -TERM "$app_pid" 2>/dev/null
        # A process that ignores TERM gets 10 s, then KILL.
        local waited=0
        while kill -0 "$app_pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -0 "$app_pid" 2>/dev/null && kill -KILL "$app_pid" 2>/dev/null
    fi
    wait "$app_pid" 2>/dev/null
    app_pid=
}
trap 'stop_app; exit 130' INT
trap 'stop_app; exit 143' TERM
trap 'stop_app; exit 129' HUP

"$app" </dev/null &
app_pid=$!

if [ -z "$screenshot" ]; then
    # The app quits when its window is closed.
    wait "$app_pid"
    status=$?
    app_pid=
    exit "$status"
fi

# The app's visible top-level window: JUCE sets _NET_WM_PID on its windows.
find_window() {
    xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1
}

# The signature of a capture's pixels (not of the file, which carries
# time stamps), or nothing when it shows a single colour: nothing drawn yet.
pixels_signature() {
    local colours signature
    colours=$(convert "$1" -format '%k' info: 2>/dev/null) || return 1
    [ "${colours:-0}" -gt 1 ] || return 1
    signature=$(convert "$1" -format '%#' info: 2>/dev/null) || return 1
    echo "$signature"
}

started=$SECONDS
window=
while [ $((SECONDS - started)) -lt "$window_wait_s" ]; do
    kill -0 "$app_pid" 2>/dev/null || break
    window=$(find_window)
    [ -n "$window" ] && break
    sleep 0.2
done
if [ -z "$window" ]; then
    if kill -0 "$app_pid" 2>/dev/null; then
        echo "error: no Standalone window within $window_wait_s s" >&2
    else
        wait "$app_pid"
        echo "error: the Standalone app ended (status $?) before showing a window" >&2
        app_pid=
    fi
    stop_app
    exit 1
fi

mkdir -p "$(dirname "$screenshot")"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/open-standalone.XXXXXX") || { stop_app; exit 1; }
previous=
captured=0
started=$SECONDS
while [ $((SECONDS - started)) -lt "$window_wait_s" ]; do
    if import -window "$window" "png:$scratch/capture.png" 2>/dev/null; then
        signature=$(pixels_signature "$scratch/capture.png") || signature=
        if [ -n "$signature" ]; then
            cp "$scratch/capture.png" "$screenshot"
            captured=1
            [ "$signature" = "$previous" ] && break
            previous=$signature
        fi
    fi
    sleep 0.2
done
stop_app
rm -rf "$scratch"

if [ "$captured" -ne 1 ]; then
    echo "error: the Standalone window stayed blank for $window_wait_s s" >&2
    exit 1
fi
echo "Standalone window captured: $screenshot"
exit 0
