#!/usr/bin/env bash
# A start without a game in a real window: vel asks for the game folder. Cancelled, it ends with
# status 0; a folder without a game is told and asked again; the demo folder chosen is played and
# remembered, and the next chooser opens on it, so that Return plays it again.
#
#   chooser.sh [--wm openbox] VEL DEMO-DIR PROBE ARCHIVE
#
# Exit status 0: passed; 77: skipped (no X server tools here); anything else: failed.
set -u
. "$(dirname "$0")/windows.sh"

take_wm "$@"
shift $wm_shift
[ "${1:-}" = "--inside" ] ||
    in_xvfb 1024x768 "the chooser test" "xdotool xprop timeout $wm" "$0" ${wm:+--wm "$wm"} --inside "$@"
shift

vel=$1 demo=$2 probe=$3 archive=$4
make_work

# The program in a folder of its own, which holds no game.
mkdir -p "$work/bin" "$work/run" "$work/nogame"
chmod 700 "$work/run"
cp "$vel" "$work/bin/vel"
cp -R "$demo" "$work/the demo"
game="$work/the demo"
head -c 8224 /dev/zero >"$game/SVDAT.SAV"

wmpid=
if [ -n "$wm" ]; then
    start_wm "$wm" "$work/wm.log" || fail "$wm did not start"
fi

title='^ゲームのフォルダを選んでください$'
start() {
    XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work \
        ALSOFT_DRIVERS=null QT_QPA_PLATFORM=xcb "$work/bin/vel" >"$work/out" 2>"$work/err" &
    pid=$!
}
chooser() {  # waits for the chooser and gives it the keyboard
    local d
    d=$(find_window 20 "$title")
    [ -n "$d" ] || fail "no folder chooser appeared ($1)"
    xdotool windowfocus --sync "$d"
    sleep 0.3
}
ended() {  # ended STATUS
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    wait "$pid"
    local status=$?
    pid=
    [ "$status" = "$1" ] || fail "the program ended with status $status, not $1"
}
plays() {  # the demo's window comes, and shows its title picture
    local wid size top seen want
    wid=$(find_window 20 '^Lantern Seasons$')
    [ -n "$wid" ] || fail "the game's window did not appear ($1)"
    sleep 2
    size=$("$probe" grab "$wid" "$work/shot.png") || fail "cannot take a screenshot"
    top=$((${size#* } - 480))
    seen=$("$probe" pixel "$work/shot.png" 20 $((20 + top)))
    want=$("$probe" picture "$archive" BG05.BMP 20 20)
    [ "$seen" = "$want" ] || fail "$1: the window shows $seen, not the demo's title ($want)"
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=
}

# ---- cancelled: the end, with status 0 ----
start
chooser "first start"
xdotool key Escape
ended 0
[ -e "$work/config/vel/vel.conf" ] && fail "a cancelled chooser wrote settings"

# ---- a folder without a game is told, and asked again; then the demo ----
start
chooser "second start"
xdotool type --delay 20 "$work/nogame"
xdotool key Return
box=$(find_window 20 '^Vel$')
[ -n "$box" ] || fail "no message box for a folder without a game"
grep -qxF "vel: the game folder $work/nogame cannot be opened: it holds no game (no script file IPTXT.DAT)" \
    "$work/err" || fail "standard error does not say the folder holds no game"
xdotool windowfocus --sync "$box"
xdotool key Return
chooser "after the message"
xdotool type --delay 20 "$game"
xdotool key Return
plays "the demo chosen"
grep -qF "$game" "$work/config/vel/vel.conf" || fail "the folder chosen was not remembered"

# ---- the next start opens on the folder chosen: Return alone plays it ----
start
chooser "third start"
xdotool key Return
plays "the remembered folder"
echo "PASS: folder chooser test"
exit 0
