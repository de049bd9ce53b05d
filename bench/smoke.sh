#!/usr/bin/env bash
# Runs a benchmark binary briefly; fails on a non-zero exit or when the
# expected counter name is missing from its output.
set -euo pipefail
binary=$1
expect=$2
shift 2
out=$("$binary" --benchmark_min_time=0.01 "$@")
printf '%s\n' "$out"
grep -q -- "$expect=" <<<"$out"
