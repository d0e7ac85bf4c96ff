#!/usr/bin/env bash
# The keyboard reaches the game in a real window without a click: at start, and again after a
# dialog has closed. The pointer is kept off the window, so that no focus-follows-pointer helps.
#
#   focus.sh [--wm openbox] VEL VEL-SCRIPT ARCHIVE
#
# Exit status 0: passed; 77: skipped (no X server tools here); anything else: failed.
set -u
. "$(dirname "$0")/windows.sh"

take_wm "$@"
shift $wm_shift
[ "${1:-}" = "--inside" ] ||
    in_xvfb 1024x768 "the focus test" "xdotool xprop timeout $wm" "$0" ${wm:+--wm "$wm"} --inside "$@"
shift

vel=$1 velscript=$2 archive=$3
make_work

game=$work/game
mkdir -p "$game/data" "$game/sound" "$work/run"
chmod 700 "$work/run"
head -c 8224 /dev/zero >"$game/SVDAT.SAV"
# Two pages; between them the save chooser opens.
printf 'I{}P"one"W0U_P"two"W0P"three"W0X' >"$work/script.txt"
"$velscript" encode "$work/script.txt" "$game/IPTXT.DAT" || fail "cannot write the script"
cp "$archive" "$game/data/gra.mbm"

wmpid=
if [ -n "$wm" ]; then
    start_wm "$wm" "$work/wm.log" || fail "$wm did not start"
fi

xdotool mousemove 1010 760
XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
    ALSOFT_DRIVERS=null QT_QPA_PLATFORM=xcb "$vel" --root "$game" >"$work/out" 2>"$work/err" &
pid=$!
wid=$(find_window 20 '^Lantern Seasons$')
[ -n "$wid" ] || fail "no window appeared"
sleep 1.5

# At start: Ctrl skips the first page's wait, and the script opens the save chooser.
xdotool key ctrl
chooser=$(find_window 10 'セーブする番号を選んでください')
[ -n "$chooser" ] || fail "Ctrl at start did not reach the game"
xdotool windowfocus --sync "$chooser"
xdotool key Escape
for _ in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name 'セーブする番号を選んでください' 2>/dev/null)" ] && break
    sleep 0.1
done
sleep 0.5

# After the dialog: two more pages pass with Ctrl alone.
xdotool key ctrl
sleep 0.5
xdotool key ctrl
for _ in $(seq 50); do
    grep -qx "GAME END" "$work/out" && break
    sleep 0.1
done
grep -qx "GAME END" "$work/out" || fail "Ctrl after the dialog closed did not reach the game"
echo "PASS: focus test${wm:+ under $wm}"
exit 0
