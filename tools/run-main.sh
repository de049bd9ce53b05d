#!/usr/bin/env bash
# The demo render. Installs what is missing, builds the Release configuration's
# processor renderer, writes the A-format test scene (4 s at 48 kHz: the four
# capsule signals of an ideal tetrahedral microphone hearing sines of 500,
# 800, 1250 and 2000 Hz from where the default 7.1.4 beams C, Ls, Rrs and Flu
# point), renders it through the plug-in's processor to 7.1.4 and prints
# every output channel's role, peak and RMS level.
#
# Then, when DISPLAY names an X server that xdpyinfo reaches, it builds the
# Standalone app and opens it (tools/open-standalone.sh), returning once its
# window is closed; without one it prints "no display: rendering only".
#
#   tools/run-main.sh [--no-gui]    --no-gui: the render only
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/ensure-packages.sh

gui=1
case $# in
    0) ;;
    1) [ "$1" = "--no-gui" ] || { echo "usage: $0 [--no-gui]" >&2; exit 2; }
       gui=0 ;;
    *) echo "usage: $0 [--no-gui]" >&2; exit 2 ;;
esac

ensure_packages "${ABDEC_BUILD_PACKAGES[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release </dev/null
cmake --build build/release -j "$(nproc)" --target proc-render </dev/null

tools=build/release/tools
work=build/release/demo-render
mkdir -p "$work"
"$tools/proc-render" --generate-scene "$work/scene.wav" </dev/null
"$tools/proc-render" --outformat 9 "$work/scene.wav" "$work/scene-714.wav" </dev/null

[ "$gui" -eq 1 ] || exit 0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1 </dev/null; then
    echo "no display: rendering only"
    exit 0
fi
cmake --build build/release -j "$(nproc)" --target Pelloran_Standalone </dev/null
tools/open-standalone.sh </dev/null
