#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration's stft-demo and
# runs it: noise through short-time analysis and synthesis at every frame
# geometry of the engine, compared with the delayed input.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/ensure-packages.sh

ensure_packages "${ABDEC_BUILD_PACKAGES[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release </dev/null
cmake --build build/release -j "$(nproc)" --target stft-demo </dev/null
build/release/tools/stft-demo </dev/null
