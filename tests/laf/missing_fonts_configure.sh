#!/usr/bin/env bash
# Configuring without the Roboto files must stop with a message that names
# the missing package. Usage: missing_fonts_configure.sh SOURCE_DIR CMAKE
set -uo pipefail
source_dir=$1
cmake=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

out=$("$cmake" -S "$source_dir" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release \
      -DPELLORAN_ROBOTO_FONT_DIR="$scratch/no-fonts-here" 2>&1)
status=$?
if [ "$status" -eq 0 ]; then
    echo "configure succeeded without the fonts" >&2
    exit 1
fi
if ! grep -q "fonts-roboto-unhinted is not installed" <<<"$out"; then
    printf '%s\n' "$out" | tail -n 20 >&2
    echo "configure failed without naming the package" >&2
    exit 1
fi
echo "configure stopped: $(grep -m1 'fonts-roboto-unhinted is not installed' <<<"$out")"
