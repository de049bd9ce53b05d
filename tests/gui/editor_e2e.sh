#!/usr/bin/env bash
# End-to-end test of the plug-in's editor on a live display, with real X11
# mouse and key events (xdotool) and screenshots of the screen (ImageMagick).
#
#   tests/gui/editor_e2e.sh HARNESS ARTEFACTS
#
# HARNESS is the display harness, run as `HARNESS --editor` (see
# tests/gui/editor_mode.cpp for its commands); ARTEFACTS the folder the
# screenshots go to. Run it under tools/with-xvfb.sh: the editor sits at the
# screen's top-left corner, so editor and screen coordinates are the same.
#
# The checks, in order: the panel background, the seam and the header fill;
# the input meters lit by noise; the strips of each loudspeaker format and
# the B-format strip (screenshots editor-stereo.png, editor-5.1.png,
# editor-7.1.4.png and editor-fuma.png in ARTEFACTS); the L.R mute in 5.1
# with ctrl+z and ctrl+y, and the same spot in B-format; the input meters
# dark after silence; the colour-map menu (the ring changes, the map stays
# across closing and opening), the menu open while the editor closes, the
# menu's look after a second instance has come and gone; then undo and redo
# of every kind of edit (the table further down). Screenshots that showed a
# failure stay in ARTEFACTS as e2e-failed-*.png. Frames/s, CPU and the meter
# pass's time are logged.
#
# Nothing here waits for a fixed time: every step waits for a condition the
# harness reports (settled, a level reached, a value changed, a window
# shown), each with a deadline. Exit status 0 when every check passed.
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 HARNESS ARTEFACTS" >&2
    exit 2
fi
harness=$1
artefacts=$2

for tool in xdotool import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "error: $tool not found" >&2; exit 1; }
done
[ -x "$harness" ] || { echo "error: no harness at $harness" >&2; exit 1; }
mkdir -p "$artefacts" || exit 1
rm -f "$artefacts"/e2e-failed-*.png

scratch=$(mktemp -d "${TMPDIR:-/tmp}/editor-e2e.XXXXXX") || exit 1
started=$SECONDS
failures=0
harness_pid=

cleanup() {
    if [ -n "$harness_pid" ] && kill -0 "$harness_pid" 2>/dev/null; then
        kill -TERM "$harness_pid" 2>/dev/null
        wait "$harness_pid" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

stop() {
    echo "error: $*" >&2
    exit 1
}

note() {
    echo "[$((SECONDS - started)) s] $*"
}

#------------------------------------------------------------------------------
# The harness and its commands.

coproc HARNESS { exec "$harness" --editor; }
harness_pid=$HARNESS_PID
to_harness=${HARNESS[1]}
from_harness=${HARNESS[0]}

# One command, one answer (in $reply); the harness's own deadlines are 10 s.
send() {
    printf '%s\n' "$*" >&"$to_harness" || stop "the harness is gone (sending '$*')"
    IFS= read -r -t 30 reply <&"$from_harness" || stop "no answer to '$*'"
}

# A command that must answer "ok".
ask() {
    send "$@"
    [[ $reply == ok* ]] || fail "'$*' answered '$reply'"
}

IFS= read -r -t 30 reply <&"$from_harness" || stop "the harness did not start"
[ "$reply" = ready ] || stop "the harness said '$reply'"

dump() {
    ask dump
    last_dump=${reply#ok }
}

# A value of the last dump.
value() {
    local pair
    for pair in $last_dump; do
        if [ "${pair%%=*}" = "$1" ]; then
            echo "${pair#*=}"
            return
        fi
    done
    echo missing
}

# Polls the dump until ID has VALUE (as the dump prints it); 10 s.
wait_value() {
    local id=$1 expected=$2 deadline=$((SECONDS + 10))
    while :; do
        dump
        [ "$(value "$id")" = "$expected" ] && return 0
        [ $SECONDS -ge $deadline ] && { fail "$id stayed $(value "$id"), expected $expected ($3)"; return 1; }
    done
}

# Polls the dump until it is exactly $1; 10 s.
wait_dump() {
    local expected=$1 what=$2 deadline=$((SECONDS + 10))
    while :; do
        dump
        [ "$last_dump" = "$expected" ] && return 0
        if [ $SECONDS -ge $deadline ]; then
            fail "$what: $(describe_difference "$expected" "$last_dump")"
            return 1
        fi
    done
}

describe_difference() {
    local pair out=
    for pair in $2; do
        case " $1 " in
            *" $pair "*) ;;
            *) out="$out ${pair%%=*}: found ${pair#*=}, expected $(last_dump=$1 value "${pair%%=*}");" ;;
        esac
    done
    echo "${out:- no difference}"
}

# The level of an output channel, dB, from `rms`.
rms_of() {
    ask rms
    local levels
    read -r -a levels <<<"${reply#ok }"
    echo "${levels[$1]}"
}

# The pop-up windows on the screen, from `menu`: $menu_count and
# $menu_windows (X,Y,W,H each, topmost last).
menus() {
    ask menu
    local words
    read -r -a words <<<"${reply#ok }"
    menu_count=${words[0]:-0}
    menu_windows=("${words[@]:1}")
}

wait_menus() {
    local wanted=$1 deadline=$((SECONDS + 10))
    while :; do
        menus
        [ "$menu_count" -eq "$wanted" ] && return 0
        [ $SECONDS -ge $deadline ] && stop "$menu_count pop-up windows on the screen, expected $wanted ($2)"
    done
}

#------------------------------------------------------------------------------
# Real events. A mouse click or drag is done when the editor has seen its
# button go up (the harness counts every mouse-up on the desktop).

mouse_ups=0

wait_mouse_up() {
    mouse_ups=$((mouse_ups + 1))
    send "wait-ups $mouse_ups"
    [[ $reply == ok* ]] || stop "the editor saw no mouse-up ($1): $reply"
}

click() {
    xdotool mousemove "$1" "$2" click 1 || stop "xdotool failed"
    wait_mouse_up "click at ($1, $2)"
}

# drag X1 Y1 X2 Y2: button 1 down at the first point, moved in ten steps to
# the second, released there.
drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=() i
    for i in 1 2 3 4 5 6 7 8 9 10; do
        steps+=(mousemove $((x1 + (x2 - x1) * i / 10)) $((y1 + (y2 - y1) * i / 10)))
    done
    xdotool mousemove "$x1" "$y1" mousedown 1 "${steps[@]}" mouseup 1 || stop "xdotool failed"
    wait_mouse_up "drag from ($x1, $y1) to ($x2, $y2)"
}

key() {
    xdotool key "$1" || stop "xdotool failed"
}

#------------------------------------------------------------------------------
# Screenshots and pixels.

# The editor's 750 x 720 pixels of the screen.
shoot() {
    import -window root -crop 750x720+0+0 +repage "$1" || stop "import failed"
}

# A pixel as six hex digits, from ImageMagick's pixel notation.
to_hex() {
    local text=$1 r g b
    case $text in
        gray\(*\) | grey\(*\))
            r=${text#*(}; r=${r%)}; g=$r; b=$r ;;
        srgb\(*\) | srgba\(*\) | rgb\(*\) | rgba\(*\))
            text=${text#*(}; text=${text%)}
            IFS=, read -r r g b _ <<<"$text" ;;
        black) r=0; g=0; b=0 ;;
        white) r=255; g=255; b=255 ;;
        *) echo "??????"; return ;;
    esac
    printf '%02x%02x%02x' "$r" "$g" "$b"
}

# pixels FILE X,Y ...: the pixels' hex values in $pixels, in order.
pixels() {
    local file=$1 format='' point
    shift
    for point in "$@"; do
        format="$format%[pixel:p{$point}]\n"
    done
    pixels=()
    local line
    while IFS= read -r line; do
        pixels+=("$(to_hex "$line")")
    done < <(convert "$file" -format "$format" info:)
    [ ${#pixels[@]} -eq $# ] || stop "convert read ${#pixels[@]} of $# pixels from $file"
}

# near HEX EXPECTED TOLERANCE: every channel within the tolerance.
near() {
    local a=$1 b=$2 t=$3 i
    [[ $a =~ ^[0-9a-f]{6}$ ]] || return 1
    for i in 0 2 4; do
        local d=$((16#${a:i:2} - 16#${b:i:2}))
        [ ${d#-} -le "$t" ] || return 1
    done
}

# expect_pixel FILE X Y EXPECTED TOLERANCE WHAT
expect_pixel() {
    pixels "$1" "$2,$3"
    if ! near "${pixels[0]}" "$4" "$5"; then
        fail "$6: pixel ($2, $3) of $(basename "$1") is ${pixels[0]}, expected $4 +-$5"
        keep "$1"
    fi
}

# A screenshot that showed a failure stays, as e2e-failed-NAME.
keep() {
    cp "$1" "$artefacts/e2e-failed-$(basename "$1")"
}

# The largest channel difference of two hex pixels.
difference() {
    local a=$1 b=$2 i best=0
    for i in 0 2 4; do
        local d=$((16#${a:i:2} - 16#${b:i:2}))
        d=${d#-}
        [ "$d" -gt "$best" ] && best=$d
    done
    echo "$best"
}

# settled: the editor has settled and shows it.
settled() {
    send idle
    [ "$reply" = ok ] || stop "the editor did not settle: $reply"
}

set_parameter() {
    ask set "$1" "$2"
    settled
}

#------------------------------------------------------------------------------
lit=3ecd0c
note "editor open"
ask input noise
settled

# Focus: a click on empty panel space between the views.
click 375 210
settled

# Stereo, the default output.
dump
[ "$(value OutputFormat)" = 3.000000 ] || fail "the default output format is $(value OutputFormat), expected 3 (Stereo)"
send wait-rms 0 above -60
[[ $reply == ok* ]] || fail "no output level in stereo: $reply"
settled
shoot "$scratch/stereo.png"
expect_pixel "$scratch/stereo.png" 375 210 323232 0 "panel background"
expect_pixel "$scratch/stereo.png" 284 100 1a1a1a 0 "inputs/outputs seam"
expect_pixel "$scratch/stereo.png" 3 3 1a1a1a 0 "header fill"
for i in 0 1 2 3; do
    expect_pixel "$scratch/stereo.png" $((35 + 24 * i)) 137 $lit 0 "input meter $i with noise"
done

# Strips of every loudspeaker format: the left meter of an active pair lit,
# a pair the format lacks dimmed. Pairs: L.R C LFE LS.RS RLS.RRS FLU.FRU
# RLU.RRU.
declare -A pairs_of=(
    [2]=0100000 [3]=1000000 [4]=1111000 [5]=1111100
    [6]=1111010 [7]=1111110 [8]=1111011 [9]=1111111
)
declare -A shot_name=([3]=stereo [4]=5.1 [9]=7.1.4)
for format in 2 3 4 5 6 7 8 9; do
    set_parameter OutputFormat "$format"
    file="$scratch/format-$format.png"
    shoot "$file"
    [ -n "${shot_name[$format]:-}" ] && cp "$file" "$artefacts/editor-${shot_name[$format]}.png"
    points=()
    for k in 0 1 2 3 4 5 6; do
        points+=("$((305 + 65 * k)),127")
    done
    pixels "$file" "${points[@]}"
    active=${pairs_of[$format]}
    for k in 0 1 2 3 4 5 6; do
        if [ "${active:k:1}" = 1 ]; then
            near "${pixels[k]}" $lit 0 || fail "output format $format: strip $k's meter is ${pixels[k]}, expected lit $lit"
        else
            near "${pixels[k]}" 2a2a2a 1 || fail "output format $format: strip $k's meter is ${pixels[k]}, expected dimmed 2a2a2a"
        fi
    done
done
note "strips of eight loudspeaker formats checked"

# B-format (FuMa): its four meters, no pair meters.
set_parameter OutputFormat 0
shoot "$artefacts/editor-fuma.png"
pixels "$artefacts/editor-fuma.png" 301,127 314,127 327,127 340,127 500,127
for i in 0 1 2 3; do
    near "${pixels[i]}" $lit 0 || fail "B-format meter $i is ${pixels[i]}, expected lit $lit"
done
near "${pixels[4]}" 323232 0 || fail "B-format: (500, 127) is ${pixels[4]}, expected 323232 (no pair meter)"

# The L.R mute in 5.1, then undo and redo with the keys.
set_parameter OutputFormat 4
send wait-rms 0 above -60
before_db=$(rms_of 0)
click 331 172
wait_value LeftRightMute 1.000000 "mute click in 5.1"
send wait-rms 0 below -40
[[ $reply == ok* ]] || fail "channel 0 not below -40 dB after the mute: $reply"
key ctrl+z
wait_value LeftRightMute 0.000000 "ctrl+z after the mute"
send wait-rms 0 above "$(awk -v d="$before_db" 'BEGIN { print d - 1 }')"
[[ $reply == ok* ]] || fail "channel 0 not back within 1 dB of $before_db dB after ctrl+z: $reply"
# Coming back it rises through the lower bound; it must not overshoot the
# upper one.
after_db=$(rms_of 0)
awk -v a="$after_db" -v b="$before_db" 'BEGIN { exit !(a - b < 1) }' \
    || fail "channel 0 at $after_db dB after ctrl+z, $before_db dB before the mute"
key ctrl+y
wait_value LeftRightMute 1.000000 "ctrl+y after the undo"
key ctrl+z
wait_value LeftRightMute 0.000000 "ctrl+z after the redo"
note "L.R mute with undo and redo checked"

# The same spot in B-format is no mute button.
set_parameter OutputFormat 0
dump
mute_before=$(value LeftRightMute)
click 331 172
settled
dump
[ "$(value LeftRightMute)" = "$mute_before" ] || fail "a click at (331, 172) in B-format changed LeftRightMute to $(value LeftRightMute)"

# Silence: the input meters go dark.
set_parameter OutputFormat 3
ask input silence
send wait-meters-below 0.003
[[ $reply == ok* ]] || fail "the meters did not fall below 0.003: $reply"
settled
shoot "$scratch/silence.png"
for i in 0 1 2 3; do
    expect_pixel "$scratch/silence.png" $((35 + 24 * i)) 137 222222 0 "input meter $i after silence"
done

# The colour map, with a plane wave from the front in FuMa B-format.
set_parameter InputFormat 1
ask input wave 0
send wait-rms 0 above -60
settled
ask ring
read -r ring_x ring_y <<<"${reply#ok }"
shoot "$scratch/map-before.png"
pixels "$scratch/map-before.png" "$ring_x,$ring_y"
ring_before=${pixels[0]}

open_colour_menu() {
    wait_menus 0 "before opening the colour-map menu"
    click 640 670
    wait_menus 1 "after the click on the wordmark's spot"
}

open_colour_menu
# The menu's one entry opens the sub-menu of the 14 maps; "Default 3" is its
# last item.
key Down
key Right
wait_menus 2 "the Colour Map sub-menu"
key Up
key Return
wait_value colourMapIndex 13 "choosing Default 3"
wait_menus 0 "after choosing a map"
settled
shoot "$scratch/map-after.png"
pixels "$scratch/map-after.png" "$ring_x,$ring_y"
if [ "$(difference "$ring_before" "${pixels[0]}")" -le 8 ]; then
    fail "the ring pixel ($ring_x, $ring_y) is ${pixels[0]} with map 13, $ring_before with map 0"
    keep "$scratch/map-before.png"
    keep "$scratch/map-after.png"
fi
ask close
ask open
settled
dump
[ "$(value colourMapIndex)" = 13 ] || fail "colourMapIndex is $(value colourMapIndex) after close and open, expected 13"
note "colour map checked"

# A menu still open when the editor closes.
click 375 210
open_colour_menu
ask close
wait_menus 0 "after closing the editor with its menu open"
ask open
settled
dump
[ "$(value colourMapIndex)" = 13 ] || fail "colourMapIndex is $(value colourMapIndex) after closing with the menu open"

# A second instance opened and closed: the first one's menu still draws with
# the look and feel (a black background), not the framework's fallback.
ask second
settled
ask close-second
settled
click 375 210
open_colour_menu
read -r mx my _ mh <<<"$(tr , ' ' <<<"${menu_windows[0]}")"
import -window root "$scratch/second.png" || stop "import failed"
# Left of the entry's text.
expect_pixel "$scratch/second.png" $((mx + 4)) $((my + mh / 2)) 000000 0 "the first editor's menu after the second closed"
key Escape
wait_menus 0 "after Escape"
note "menus checked"

#------------------------------------------------------------------------------
# Undo and redo through real events: one row per kind of edit. Each row sets
# its output format, takes the dump, makes the edit and waits until a value
# changed and the editor settled; ctrl+z must then bring back the values of
# before (with redo possible) and ctrl+y those of after.

where() {
    ask where "$@"
    read -r -a at <<<"${reply#ok }"
}

# The point at angle DEG (clockwise on the screen) from P around C.
rotated() {
    awk -v px="$1" -v py="$2" -v cx="$3" -v cy="$4" -v deg="$5" 'BEGIN {
        a = deg * atan2(0, -1) / 180; dx = px - cx; dy = py - cy
        printf "%d %d\n", cx + dx * cos(a) - dy * sin(a) + 0.5, cy + dx * sin(a) + dy * cos(a) + 0.5 }'
}

level_drag() { where level 0; drag "${at[0]}" "${at[1]}" "${at[0]}" $((at[1] - 25)); }
# The panel reads Shift when it handles the level change, after the drag:
# Shift stays down, as a hand holds it, until the gang has been written.
shift_level_drag() {
    where level 3
    xdotool keydown shift || stop "xdotool failed"
    drag "${at[0]}" "${at[1]}" "${at[0]}" $((at[1] + 20))
    local deadline=$((SECONDS + 10))
    while dump; [ "$(value LeftRightLevel)" = "$(last_dump=$before value LeftRightLevel)" ]; do
        [ $SECONDS -ge $deadline ] && break
    done
    settled
    xdotool keyup shift || stop "xdotool failed"
    dump
    [ "$(value LeftRightLevel)" = "$(value LsRsLevel)" ] && [ "$(value LsRsLevel)" != 0.000000 ] \
        || fail "Shift level drag: LS.RS at $(value LsRsLevel) dB, L.R at $(value LeftRightLevel) dB; the gang moves both alike"
}
solo_click() { where solo 0; click "${at[0]}" "${at[1]}"; }
mute_click() { where mute 1; click "${at[0]}" "${at[1]}"; }
combo_next() {
    where "$1"
    click "${at[0]}" "${at[1]}"
    wait_menus 1 "the $1's pop-up"
    key Down
    key Return
    wait_menus 0 "after choosing in the $1's pop-up"
}
output_combo() { combo_next output-combo; }
input_combo() { combo_next input-combo; }
trim_drag() { where trim; drag "${at[0]}" "${at[1]}" "${at[0]}" $((at[1] - 30)); }
orientation_drag() {
    where orientation
    read -r tx ty < <(rotated "${at[0]}" "${at[1]}" "${at[2]}" "${at[3]}" 90)
    drag "${at[0]}" "${at[1]}" "$tx" "$ty"
}
polar_drag() {
    where polar 0
    # From 9 o'clock (a quarter of the knob's turn) to 12 o'clock (half).
    drag $((at[0] - 20)) "${at[1]}" "${at[0]}" $((at[1] - 20))
}
edit_all_click() { where edit-all; click "${at[0]}" "${at[1]}"; }
beamforming_click() { where beamforming; click "${at[0]}" "${at[1]}"; }
rotation_drag() {
    where plan-arrow
    read -r tx ty < <(rotated "${at[0]}" "${at[1]}" "${at[2]}" "${at[3]}" 30)
    drag "${at[0]}" "${at[1]}" "$tx" "$ty"
}
elevation_drag() {
    where side-arrow
    read -r tx ty < <(rotated "${at[0]}" "${at[1]}" "${at[2]}" "${at[3]}" -20)
    drag "${at[0]}" "${at[1]}" "$tx" "$ty"
}

# kind of edit | output format | the edit
undo_rows=(
    "level drag                 | 3 | level_drag"
    "Shift level drag           | 4 | shift_level_drag"
    "solo click                 | 4 | solo_click"
    "mute click                 | 4 | mute_click"
    "output format, pop-up keys | 4 | output_combo"
    "input format, pop-up keys  | 4 | input_combo"
    "trim drag                  | 4 | trim_drag"
    "orientation handle drag    | 4 | orientation_drag"
    "polar knob drag, edit-all  | 4 | polar_drag"
    "edit-all toggle            | 4 | edit_all_click"
    "beamformer toggle          | 4 | beamforming_click"
    "plan-view rotation drag    | 4 | rotation_drag"
    "side-view elevation drag   | 4 | elevation_drag"
)

# What changed from the dump $1 to the dump $2, for the log.
changes() {
    local pair out=
    for pair in $2; do
        case " $1 " in
            *" $pair "*) ;;
            *) out="$out ${pair%%=*} $(last_dump=$1 value "${pair%%=*}") -> ${pair#*=};" ;;
        esac
    done
    echo "$out"
}

set_parameter InputFormat 0
ask input noise
click 375 210
for row in "${undo_rows[@]}"; do
    IFS='|' read -r kind format edit <<<"$row"
    kind=$(echo $kind)
    format=$(echo $format)
    edit=$(echo $edit)
    dump
    [ "$(value OutputFormat)" = "$format.000000" ] || set_parameter OutputFormat "$format"
    settled
    dump
    before=$last_dump
    $edit
    deadline=$((SECONDS + 10))
    while dump; [ "$last_dump" = "$before" ]; do
        [ $SECONDS -ge $deadline ] && break
    done
    if [ "$last_dump" = "$before" ]; then
        fail "$kind: the edit changed nothing"
        continue
    fi
    settled
    dump
    after=$last_dump
    note "$kind:$(changes "$before" "$after")"
    # Each key once the editor has settled from the one before, as a hand
    # would press them.
    key ctrl+z
    wait_dump "$before" "$kind: ctrl+z" || continue
    settled
    send canredo
    [ "$reply" = "ok 1" ] || fail "$kind: no redo after ctrl+z ($reply)"
    key ctrl+y
    wait_dump "$after" "$kind: ctrl+y" || continue
    settled
    # Back to the values of before, so that every row starts from the same.
    key ctrl+z
    wait_dump "$before" "$kind: ctrl+z after the redo" || continue
done
note "undo and redo of ${#undo_rows[@]} kinds of edit checked"

#------------------------------------------------------------------------------
send stats
note "render loop: ${reply#ok }"
send quit
[ "$reply" = "ok quit" ] || fail "quit answered '$reply'"
wait "$harness_pid"
status=$?
harness_pid=
[ "$status" -eq 0 ] || fail "the harness exited with $status (an editor's context closed out of order?)"

note "done, $failures failures"
[ "$failures" -eq 0 ]
