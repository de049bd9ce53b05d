#!/usr/bin/env bash
# Checks tools/with-xvfb.sh (its path is the argument): the command's status
# comes back and its Xvfb is gone afterwards; without Xvfb on PATH, or with
# an Xvfb that fails at once, it prints the error and returns 1 (never 77).
set -u
runner=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Whether a process runs an Xvfb on display :$1 (read from /proc, since
# procps may be missing).
xvfb_running() {
    local cmdline
    for cmdline in /proc/[0-9]*/cmdline; do
        if tr '\0' ' ' 2>/dev/null <"$cmdline" | grep -q "^Xvfb :$1 "; then
            return 0
        fi
    done
    return 1
}

# 1. The command's status, its display, and nothing left behind.
"$runner" sh -c 'echo "$DISPLAY $LIBGL_ALWAYS_SOFTWARE $LP_NUM_THREADS" >"$0"; exit 3' "$scratch/seen"
status=$?
[ "$status" -eq 3 ] || fail "exit 3 came back as $status"
read -r display software threads <"$scratch/seen" || fail "the command did not run"
number=${display#:}
case $number in
    '' | *[!0-9]*) fail "DISPLAY was '$display'" ;;
    0) fail "the runner took display :0" ;;
esac
[ "${software:-}" = 1 ] || fail "LIBGL_ALWAYS_SOFTWARE was '${software:-}'"
[ "${threads:-}" = 2 ] || fail "LP_NUM_THREADS was '${threads:-}'"
if [ -n "$number" ] && xvfb_running "$number"; then
    fail "an Xvfb still runs on $display"
fi

# LP_NUM_THREADS set by the caller is kept.
LP_NUM_THREADS=5 "$runner" sh -c 'echo "$LP_NUM_THREADS" >"$0"' "$scratch/threads"
[ "$(cat "$scratch/threads")" = 5 ] || fail "LP_NUM_THREADS=5 became $(cat "$scratch/threads")"

# 2. No Xvfb on PATH: only the tools the runner needs are there.
mkdir "$scratch/bin"
for tool in bash sh mktemp mkfifo rm cat seq; do
    ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
PATH="$scratch/bin" "$scratch/bin/bash" "$runner" true 2>"$scratch/missing.err"
status=$?
[ "$status" -eq 1 ] || fail "without Xvfb the runner returned $status"
grep -qx "error: cannot start Xvfb" "$scratch/missing.err" || fail "without Xvfb: $(cat "$scratch/missing.err")"

# 3. An Xvfb that fails at once: its output, then the error.
cat >"$scratch/bin/Xvfb" <<'FAKE'
#!/bin/sh
echo "fake Xvfb: no screens found"
exit 1
FAKE
chmod +x "$scratch/bin/Xvfb"
PATH="$scratch/bin" "$scratch/bin/bash" "$runner" true 2>"$scratch/broken.err"
status=$?
[ "$status" -eq 1 ] || fail "with a failing Xvfb the runner returned $status"
grep -q "fake Xvfb: no screens found" "$scratch/broken.err" || fail "Xvfb's output is missing: $(cat "$scratch/broken.err")"
grep -qx "error: cannot start Xvfb" "$scratch/broken.err" || fail "with a failing Xvfb: $(cat "$scratch/broken.err")"

[ "$failures" -eq 0 ] && echo "with-xvfb.sh: all checks passed"
[ "$failures" -eq 0 ]
