#!/usr/bin/env bash
# Reports the C++ files whose layout differs from the project's pinned
# styles; it changes no file.
#
#   tools/format.sh --check [PATH...]   lists the files that differ
#   tools/format.sh --diff [PATH...]    shows how they differ
#
# PATH (a file or a folder, default the whole tree) limits the check to the
# project's files under it. The engine and the code around it (abdec/, the
# engine's tests, bench/ and tools/) follow .clang-format; the processor,
# display and editor, with their tests, benchmarks, the GUI test kit and
# render-artwork, follow JUCE's style in tools/format/juce.clang-format.
# Generated reference tables are skipped.
# To fix a file: clang-format -i --style=file:<its style file> FILE.
# Exit status 0 when every file matches, 1 when one differs, 2 for a bad
# command line or a missing clang-format (Debian package clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit "${1:-0}"
}

mode=
paths=()
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage 0 ;;
        --check) mode=check ;;
        --diff) mode=diff ;;
        -*) echo "error: unknown option '$1' (see --help)" >&2; exit 2 ;;
        *) paths+=("$1") ;;
    esac
    shift
done
[ -n "$mode" ] || { echo "error: expected --check or --diff (see --help)" >&2; exit 2; }
command -v clang-format >/dev/null 2>&1 ||
    { echo "error: clang-format is not installed (Debian package clang-format)" >&2; exit 2; }

# style_for FILE: the style file of a path of the tree.
style_for() {
    case $1 in
        processor/*|display/*|editor/*|tests/processor/*|tests/display/*|tests/gui/*|tests/laf/*|tests/editor/*|tests/fuzz/*|bench/processor/*|bench/display/*|\
        bench/editor/*|tests/support/gui_kit.h|tests/support/recording_context.*|tools/render_artwork.cpp)
            echo tools/format/juce.clang-format ;;
        *) echo .clang-format ;;
    esac
}

differ=0
checked=0
while IFS= read -r -d '' file; do
    case $file in */fixtures/*) continue ;; esac
    style=$(style_for "$file")
    checked=$((checked + 1))
    if ! clang-format --style="file:$style" "$file" | cmp -s - "$file"; then
        differ=$((differ + 1))
        if [ "$mode" = check ]; then
            echo "$file (style $style)"
        else
            clang-format --style="file:$style" "$file" | diff -u --label "$file" --label "$file (formatted)" "$file" - || true
        fi
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- "${paths[@]}" | grep -zE '\.(h|hpp|cpp|inc)$')

echo "$differ of $checked files differ from their style" >&2
[ "$differ" -eq 0 ]
