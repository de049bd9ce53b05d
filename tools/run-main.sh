#!/usr/bin/env bash
# The main job. Installs what is missing, builds the Release configuration's
# renderer, makes a test signal (4 s at 48 kHz of FuMa B-format noise that
# circles the listener once, counter-clockwise from straight ahead), renders
# it to 7.1.4 with the adaptive beamformer on, and prints the level of every
# loudspeaker channel for each second: the loudest channels follow the
# source from the front over the left and the back to the right.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/ensure-packages.sh

ensure_packages "${ABDEC_BUILD_PACKAGES[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release </dev/null
cmake --build build/release -j "$(nproc)" --target abdec-render abdec-levels </dev/null

tools=build/release/tools
work=build/release/main-job
mkdir -p "$work"
"$tools/abdec-render" --generate "$work/circle-fuma.wav" </dev/null
# --compensate aligns the output with the input, so second k of the levels
# is second k of the source's path.
"$tools/abdec-render" --informat 1 --outformat 9 --set bf_on=1 --compensate \
    "$work/circle-fuma.wav" "$work/circle-7.1.4.wav" </dev/null
"$tools/abdec-levels" --outformat 9 "$work/circle-7.1.4.wav" </dev/null
