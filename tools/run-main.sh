#!/usr/bin/env bash
# The demo render. Installs what is missing, builds the Release configuration's
# processor renderer, writes the A-format test scene (4 s at 48 kHz: the four
# capsule signals of an ideal tetrahedral microphone hearing sines of 500,
# 800, 1250 and 2000 Hz from where the default 7.1.4 beams C, Ls, Rrs and Flu
# point), renders it through the plug-in's processor to 7.1.4 and prints
# every output channel's role, peak and RMS level.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/ensure-packages.sh

ensure_packages "${ABDEC_BUILD_PACKAGES[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release </dev/null
cmake --build build/release -j "$(nproc)" --target proc-render </dev/null

tools=build/release/tools
work=build/release/demo-render
mkdir -p "$work"
"$tools/proc-render" --generate-scene "$work/scene.wav" </dev/null
"$tools/proc-render" --outformat 9 "$work/scene.wav" "$work/scene-714.wav" </dev/null
