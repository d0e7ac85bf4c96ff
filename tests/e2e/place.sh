#!/usr/bin/env bash
# Where the window goes in a real window system: centred at start on the screen, or where it was
# last time when that is still on the screen; its title bar never above the screen's top edge in
# many starts; back from full screen where it was; its place kept at a move and at
# the end.
#
#   place.sh [--wm openbox] VEL VEL-SCRIPT ARCHIVE
#
# Exit status 0: passed; 77: skipped (no X server tools here); anything else: failed.
set -u
. "$(dirname "$0")/windows.sh"

take_wm "$@"
shift $wm_shift
[ "${1:-}" = "--inside" ] ||
    in_xvfb 1024x768 "the placement test" "xdotool xprop xwininfo timeout $wm" "$0" ${wm:+--wm "$wm"} --inside "$@"
shift

vel=$1 velscript=$2 archive=$3
make_work

game=$work/game
mkdir -p "$game/data" "$game/sound" "$work/run"
chmod 700 "$work/run"
head -c 8224 /dev/zero >"$game/SVDAT.SAV"
printf 'I{G"BG01.BMP"}P"one"W0X' >"$work/script.txt"
"$velscript" encode "$work/script.txt" "$game/IPTXT.DAT" || fail "cannot write the script"
cp "$archive" "$game/data/gra.mbm"

wmpid=
if [ -n "$wm" ]; then
    start_wm "$wm" "$work/wm.log" || fail "$wm did not start"
fi

started=0
start() {
    started=$((started + 1))
    XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
        ALSOFT_DRIVERS=null QT_QPA_PLATFORM=xcb "$vel" --root "$game" >/dev/null 2>"$work/err" &
    pid=$!
    wid=$(find_window 40 '^Lantern Seasons$')
    if [ -z "$wid" ]; then
        if kill -0 "$pid" 2>/dev/null; then
            echo "--- vel is still running; windows named so far:" >&2
            xdotool search --name . getwindowname %@ 2>/dev/null | sort | uniq -c >&2
            fail "no window appeared in 40 s (start $started)"
        fi
        wait "$pid"
        fail "no window appeared: vel ended with status $? (start $started)"
    fi
}
stop() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
# The frame's place and size, title bar and borders included: sets fx, fy, fw, fh.
frame() {
    local info left right top bottom
    info=$(xwininfo -id "$wid") || fail "no window $wid"
    fx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    fy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    fw=$(sed -n 's/.*Width: *//p' <<<"$info")
    fh=$(sed -n 's/.*Height: *//p' <<<"$info")
    IFS=, read -r left right top bottom <<<"$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null |
        sed -n 's/.*= //p' | tr -d ' ')"
    fx=$((fx - ${left:-0})) fy=$((fy - ${top:-0}))
    fw=$((fw + ${left:-0} + ${right:-0})) fh=$((fh + ${top:-0} + ${bottom:-0}))
}
# Waits until the frame stays where it is (the window manager has framed it).
settle() {
    local was=
    for _ in $(seq 30); do
        sleep 0.1
        frame
        [ "$was" = "$fx $fy $fw $fh" ] && return 0
        was="$fx $fy $fw $fh"
    done
}
kept() {  # kept KEY: the value in the settings file
    sed -n "/^\[window\]/,/^\[/s/^$1=//p" "$work/config/vel/vel.conf" 2>/dev/null
}
near() {  # near A B SLACK
    local d=$(($1 - $2))
    [ "${d#-}" -le "$3" ]
}

# ---- many starts, nothing kept: centred, the title bar on the screen ----
starts=20
[ -z "$wm" ] && starts=5
for i in $(seq "$starts"); do
    rm -rf "$work/config"
    start
    settle
    # A window left where it was put keeps nothing: it is put there again by the same rule.
    if [ "$i" = 1 ]; then
        sleep 1.2
        [ -z "$(kept x)" ] || fail "a window that was not moved kept its place"
    fi
    stop
    [ "$fy" -ge 0 ] && [ "$fx" -ge 0 ] || fail "start $i: the frame is at ($fx, $fy)"
    # Centred but for the frame the window manager adds once the window is up.
    near $((fx + fw / 2)) 512 12 && near $((fy + fh / 2)) 384 24 ||
        fail "start $i: the frame ($fx, $fy) ${fw}x$fh is not centred"
done

# ---- a move is kept, and the next start is there ----
rm -rf "$work/config"
start
settle
xdotool windowmove "$wid" 90 140
for _ in $(seq 40); do
    [ -n "$(kept x)" ] && break
    sleep 0.1
done
settle
[ -n "$(kept x)" ] || fail "the moved window's place was not kept"
[ "$(kept x) $(kept y)" = "$fx $fy" ] || fail "kept $(kept x),$(kept y); the frame is at $fx,$fy"
stop
start
settle
[ "$fx $fy" = "$(kept x) $(kept y)" ] || fail "started at $fx,$fy, not at the kept place"

# ---- back from full screen (表示 → 全画面, then Escape) where it was ----
before="$fx $fy $fw $fh"
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers alt+v
sleep 0.3
xdotool key f
for _ in $(seq 50); do
    frame
    [ "$fw" -gt 700 ] && break
    sleep 0.1
done
[ "$fw" -gt 700 ] || fail "the window did not cover the screen"
# Every frame the window manager gives it on the way back is the one it had: a frame for a
# resizable window, even for a moment, means it saw the state change before the fixed size.
spy=
if [ -n "$wm" ]; then
    xprop -id "$wid" -spy _NET_FRAME_EXTENTS >"$work/extents" 2>/dev/null &
    spy=$!
fi
xdotool windowfocus --sync "$wid"
xdotool key --clearmodifiers Escape
for _ in $(seq 50); do
    frame
    [ "$fx $fy $fw $fh" = "$before" ] && break
    sleep 0.1
done
if [ -n "$spy" ]; then
    sleep 0.5
    kill "$spy"
    wait "$spy" 2>/dev/null
    framed=$(sed -n 's/.*= //p' "$work/extents" | grep -v '^0, 0, 0, 0$' | sort -u)
    [ "$(wc -l <<<"$framed")" = 1 ] ||
        fail "frames on the way back from full screen: $(tr '\n' ' ' <<<"$framed")"
fi
[ "$fx $fy $fw $fh" = "$before" ] || fail "back from full screen at $fx,$fy ${fw}x$fh, not $before
$(xwininfo -id "$wid" | grep -E 'Absolute|Width|Height'; xprop -id "$wid" _NET_FRAME_EXTENTS _NET_WM_STATE WM_NORMAL_HINTS)"

# ---- kept at the end, also right after a move ----
xdotool windowmove "$wid" 200 100
sleep 0.3
settle
moved="$fx $fy"
quit_through_menu "$wid"
wait "$pid"
pid=
[ "$(kept x) $(kept y)" = "$moved" ] || fail "kept $(kept x),$(kept y) at the end, not $moved"

# ---- a kept place that is on no screen any more: centred ----
printf '[window]\nx=3000\ny=-400\n' >"$work/config/vel/vel.conf"
start
settle
stop
near $((fx + fw / 2)) 512 12 && near $((fy + fh / 2)) 384 24 ||
    fail "a place off the screen: the frame is at ($fx, $fy)"
echo "PASS: placement test ($starts starts)"
exit 0
