#!/usr/bin/env bash
# Renders the same inputs with the engine of an earlier commit and with the
# working tree's, and reports per output file whether the two are bit for
# bit identical, or where they part and by how much.
#
#   tools/compare-engine.sh [-j N] [--engine-only] [--keep] COMMIT
#
# COMMIT's engine and renderers build once in build/compare/<commit>/ (kept
# for later runs); the working tree's build in build/release. The inputs are
# made by the working tree's tools: 4 s of FuMa noise circling the listener
# at 48 kHz, the same samples declared at 192 kHz, their first three
# channels for the three-channel mid-side input, and the demo scene
# (A-format sines). abdec-render renders every input format (A-format,
# FuMa, AmbiX and both mid-side inputs) to every output format at 48 and
# 192 kHz, beamforming off and on, and a few calls of other block sizes;
# proc-render renders the demo scene as tools/run-main.sh does and to
# Stereo. --engine-only leaves out proc-render and the processor it builds.
# The renders (about 2 GB) are deleted when every file is identical, kept in
# build/compare/<commit>/renders otherwise or with --keep.
#
# Both sides run on this machine: the C library picks its code paths per
# processor, so renders are never compared with results from elsewhere.
# Exit status 0 when every file is identical, 1 when one differs or a render
# fails, 2 for a bad command line or a failed build.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/side-build.sh

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit "${1:-0}"
}

side_jobs=$(nproc)
engine_only=0
keep=0
commit=
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage 0 ;;
        -j) [ $# -ge 2 ] || { echo "error: -j needs a value" >&2; exit 2; }
            side_jobs=$2; shift ;;
        -j*) side_jobs=${1#-j} ;;
        --engine-only) engine_only=1 ;;
        --keep) keep=1 ;;
        -*) echo "error: unknown option '$1' (see --help)" >&2; exit 2 ;;
        *) [ -z "$commit" ] || { echo "error: more than one commit given" >&2; exit 2; }
           commit=$1 ;;
    esac
    shift
done
[ -n "$commit" ] || { echo "error: expected COMMIT (see --help)" >&2; exit 2; }
case $side_jobs in ''|*[!0-9]*|0) echo "error: -j takes a whole number above 0" >&2; exit 2 ;; esac

sha=$(resolve_commit "$commit") || exit 2
root=$(commit_folder "$sha")
targets=(abdec-render)
with_processor=0
if [ "$engine_only" -eq 0 ]; then
    if commit_has "$sha" tools/proc_render.cpp; then
        targets+=(proc-render)
        with_processor=1
    else
        echo "note: ${sha:0:12} has no proc-render; comparing the engine renderer only"
    fi
fi

started=$SECONDS
echo "== building ${sha:0:12} in $root/build and the working tree in build/release (-j $side_jobs)"
build_commit "$sha" "${targets[@]}" || exit 2
build_tree build/release "${targets[@]}" || exit 2
echo "   built in $((SECONDS - started)) s"

base_tools=$root/build/tools
tree_tools=build/release/tools
work=$root/renders
rm -rf "$work"
mkdir -p "$work/inputs" "$work/base" "$work/tree"
in=$work/inputs

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
wav=tools/lib/wav_compare.py

"$tree_tools/abdec-render" --generate "$in/noise48.wav" >/dev/null </dev/null
"$python" "$wav" variant "$in/noise48.wav" "$in/noise192.wav" --rate 192000
"$python" "$wav" variant "$in/noise48.wav" "$in/noise48-3ch.wav" --channels 3
"$python" "$wav" variant "$in/noise48.wav" "$in/noise192-3ch.wav" --rate 192000 --channels 3
if [ "$with_processor" -eq 1 ]; then
    "$tree_tools/proc-render" --generate-scene "$in/scene.wav" >/dev/null </dev/null
fi

# One render per line: output name, tool, arguments (inputs as @name).
jobs_file=$work/jobs.txt
{
    for rate in 48 192; do
        for bf in 0 1; do
            for informat in 0 1 2 3 4; do
                input=noise$rate.wav
                [ "$informat" -eq 3 ] && input=noise$rate-3ch.wav
                for outformat in 0 1 2 3 4 5 6 7 8 9; do
                    echo "abdec-in$informat-out$outformat-bf$bf-$rate.wav abdec-render --informat $informat" \
                         "--outformat $outformat --set bf_on=$bf @$input"
                done
            done
        done
    done
    # Calls shorter and longer than the engine's block, and a latency-free run.
    echo "abdec-in0-out9-bf1-48-block64.wav abdec-render --informat 0 --outformat 9 --set bf_on=1 --block 64 @noise48.wav"
    echo "abdec-in0-out9-bf1-48-block4800.wav abdec-render --informat 0 --outformat 9 --set bf_on=1 --block 4800 @noise48.wav"
    echo "abdec-in1-out3-bf0-192-compensate.wav abdec-render --outformat 3 --compensate @noise192.wav"
    if [ "$with_processor" -eq 1 ]; then
        echo "proc-demo-714.wav proc-render --outformat 9 @scene.wav"
        echo "proc-demo-stereo.wav proc-render --outformat 3 @scene.wav"
        echo "proc-noise-714-bf1.wav proc-render --informat 1 --outformat 9 --set BeamFormingOn=1 --block 64 @noise48.wav"
    fi
} >"$jobs_file"

# render SIDE_FOLDER TOOLS_FOLDER NAME TOOL ARGS...
render() {
    local out=$1 tools=$2 name=$3 tool=$4
    shift 4
    local args=() a
    for a in "$@"; do
        case $a in @*) args+=("$in/${a#@}") ;; *) args+=("$a") ;; esac
    done
    if ! "$tools/$tool" "${args[@]}" "$out/$name" >"$out/$name.log" 2>&1 </dev/null; then
        echo "render failed" >"$out/$name.failed"
    fi
}

# Both sides of every render, side_jobs at a time.
started=$SECONDS
count=0
running=0
while read -r name tool args; do
    # shellcheck disable=SC2086  # the arguments are words without spaces
    render "$work/base" "$base_tools" "$name" "$tool" $args &
    # shellcheck disable=SC2086
    render "$work/tree" "$tree_tools" "$name" "$tool" $args &
    running=$((running + 2))
    count=$((count + 1))
    while [ "$running" -ge "$side_jobs" ]; do
        wait -n || true
        running=$((running - 1))
    done
done <"$jobs_file"
wait
echo "== $count renders on each side in $((SECONDS - started)) s (inputs in $in)"

status=0
identical=0
if [ "$with_processor" -eq 1 ]; then
    "$base_tools/proc-render" --generate-scene "$work/base/scene.wav" >/dev/null </dev/null || status=1
    cp "$in/scene.wav" "$work/tree/scene.wav"
    echo "scene.wav proc-render --generate-scene" >>"$jobs_file"
fi
while read -r name _; do
    if [ -e "$work/base/$name.failed" ] || [ -e "$work/tree/$name.failed" ]; then
        for side in base tree; do
            [ -e "$work/$side/$name.failed" ] && printf '%-42s %s render failed: %s\n' "$name" "$side" \
                "$(tail -n 1 "$work/$side/$name.log")"
        done
        status=1
        continue
    fi
    if result=$("$python" "$wav" compare "$work/base/$name" "$work/tree/$name" 2>&1); then
        identical=$((identical + 1))
    else
        status=1
    fi
    printf '%-42s %s\n' "$name" "$result"
done <"$jobs_file"
total=$(wc -l <"$jobs_file")
echo "== ${sha:0:12} against the working tree: $identical of $total files bit-identical"
if [ "$status" -eq 0 ] && [ "$keep" -eq 0 ]; then
    rm -rf "$work"
else
    echo "   renders kept in $work"
fi
exit $status
