#!/usr/bin/env bash
# Runs abdec_bench of an earlier commit and of the working tree in turns, in
# one session on this machine, and prints each benchmark's figures side by
# side: the median over the rounds of the time and of every counter, and the
# working tree's time over the commit's.
#
#   tools/compare-bench.sh [-j N] [--rounds R] COMMIT [BENCHMARK OPTIONS...]
#
# e.g. tools/compare-bench.sh main --benchmark_filter='FFT|EngineHop/outformat:9'
# COMMIT's abdec_bench builds once in build/compare/<commit>/ (as for
# tools/compare-engine.sh), the working tree's in build/release. Each of the
# R rounds (default 3) runs the commit's binary, then the working tree's,
# with the options given; the raw results stay in
# build/compare/<commit>/bench/. Exit status 2 for a bad command line or a
# failed build, 1 when a benchmark run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/side-build.sh

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit "${1:-0}"
}

side_jobs=$(nproc)
rounds=3
commit=
while [ $# -gt 0 ] && [ -z "$commit" ]; do
    case $1 in
        -h|--help) usage 0 ;;
        -j) [ $# -ge 2 ] || { echo "error: -j needs a value" >&2; exit 2; }
            side_jobs=$2; shift ;;
        -j*) side_jobs=${1#-j} ;;
        --rounds) [ $# -ge 2 ] || { echo "error: --rounds needs a value" >&2; exit 2; }
            rounds=$2; shift ;;
        -*) echo "error: unknown option '$1' (see --help)" >&2; exit 2 ;;
        *) commit=$1 ;;
    esac
    shift
done
[ -n "$commit" ] || { echo "error: expected COMMIT (see --help)" >&2; exit 2; }
for n in "$side_jobs" "$rounds"; do
    case $n in ''|*[!0-9]*|0) echo "error: -j and --rounds take whole numbers above 0" >&2; exit 2 ;; esac
done

sha=$(resolve_commit "$commit") || exit 2
root=$(commit_folder "$sha")
echo "== building abdec_bench of ${sha:0:12} and of the working tree (-j $side_jobs)"
build_commit "$sha" abdec_bench || exit 2
build_tree build/release abdec_bench || exit 2

out=$root/bench
rm -rf "$out"
mkdir -p "$out"
for r in $(seq 1 "$rounds"); do
    for side in base tree; do
        binary=$root/build/bench/abdec_bench
        [ "$side" = tree ] && binary=build/release/bench/abdec_bench
        echo "== round $r of $rounds: $side"
        "$binary" "$@" --benchmark_out="$out/$side-$r.json" --benchmark_out_format=json \
            >"$out/$side-$r.txt" 2>&1 </dev/null || { tail -n 20 "$out/$side-$r.txt" >&2; exit 1; }
    done
done

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
"$python" - "$out" "$rounds" "${sha:0:12}" <<'EOF'
import json, statistics, sys

folder, rounds, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
        "time_unit", "family_index", "per_family_instance_index", "aggregate_name", "aggregate_unit",
        "error_occurred", "error_message", "label", "cpu_time"}
sides = {}
for side in ("base", "tree"):
    runs = {}
    for r in range(1, rounds + 1):
        with open("%s/%s-%d.json" % (folder, side, r)) as f:
            for b in json.load(f)["benchmarks"]:
                for key, value in b.items():
                    if key in skip or not isinstance(value, (int, float)):
                        continue
                    runs.setdefault(b["name"], {}).setdefault(key, []).append(value)
                runs[b["name"]]["unit"] = b.get("time_unit", "")
    sides[side] = runs

print("median of %d rounds; 'base' is %s, 'tree' the working tree" % (rounds, name))
for bench, base in sides["base"].items():
    tree = sides["tree"].get(bench)
    if tree is None:
        print("%s: only in %s" % (bench, name))
        continue
    parts = []
    for key in base:
        if key == "unit" or key not in tree:
            continue
        b, t = statistics.median(base[key]), statistics.median(tree[key])
        label = "time %s" % base["unit"] if key == "real_time" else key
        ratio = " (x%.3f)" % (t / b) if key == "real_time" and b else ""
        parts.append("%s %.4g -> %.4g%s" % (label, b, t, ratio))
    print("%s: %s" % (bench, "; ".join(parts)))
for bench in sides["tree"]:
    if bench not in sides["base"]:
        print("%s: only in the working tree" % bench)
EOF
