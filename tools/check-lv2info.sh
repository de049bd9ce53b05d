#!/usr/bin/env bash
# Checks the LV2 description of the built plug-in with lilv's lv2info:
# check-lv2info.sh <folder holding the .lv2 bundle> <plug-in URI> <name>
set -euo pipefail
folder=$(cd "$1" && pwd)
uri=$2
name=$3

bundle_lib=$(find "$folder" -name '*.so' -path '*.lv2/*' | head -n 1)
# A sanitizer build of the plug-in needs the sanitizer runtime loaded first.
preload=""
if [ -n "$bundle_lib" ]; then
    for runtime in libasan libubsan libtsan; do
        path=$(ldd "$bundle_lib" | awk -v r="$runtime" '$1 ~ "^"r"\\.so" { print $3 }')
        [ -n "$path" ] && preload="${preload:+$preload:}$path"
    done
fi

out=$(LV2_PATH="$folder" LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 lv2info "$uri")
printf '%s\n' "$out"

fail() { echo "FAIL: $*" >&2; exit 1; }
grep -Eq "^[[:space:]]*Name:[[:space:]]+$name\$" <<<"$out" || fail "name is not '$name'"
grep -Eq "Has latency:[[:space:]]+yes" <<<"$out" || fail "no latency port"

count_ports() { # <class word>
    awk -v kind="$1" '
        /^[[:space:]]*Port [0-9]+:/ { audio = 0; dir = "" }
        /http:\/\/lv2plug.in\/ns\/lv2core#AudioPort/ { audio = 1 }
        /http:\/\/lv2plug.in\/ns\/lv2core#InputPort/ { dir = "in" }
        /http:\/\/lv2plug.in\/ns\/lv2core#OutputPort/ { dir = "out" }
        /^[[:space:]]*Symbol:/ { if (audio && dir == kind) n++ }
        END { print n + 0 }' <<<"$out"
}
inputs=$(count_ports in)
outputs=$(count_ports out)
[ "$inputs" -eq 4 ] || fail "$inputs audio inputs, expected 4"
[ "$outputs" -eq 12 ] || fail "$outputs audio outputs, expected 12"
echo "lv2info: '$name', $inputs audio inputs, $outputs audio outputs, latency port"
