#!/usr/bin/env bash
# The game in a real window on a virtual X server: given a game folder that is not there, it says
# so in a message box; started on a small game folder, it is looked at, clicked through with
# xdotool, and closed through its menu.
#
#   run.sh [--wm openbox] VEL VEL-SCRIPT PROBE ARCHIVE
#
# Bare on the X server, or with --wm under that window manager, which frames, places and focuses
# the window its own way.
# Exit status 0: passed; 77: skipped (no X server tools here); anything else: failed.
set -u
. "$(dirname "$0")/windows.sh"

take_wm "$@"
shift $wm_shift
[ "${1:-}" = "--inside" ] ||
    in_xvfb 1280x720 "the window test" "xdotool timeout $wm" "$0" ${wm:+--wm "$wm"} --inside "$@"
shift

vel=$1 velscript=$2 probe=$3 archive=$4
make_work

# ---- the game folder ----
game=$work/game
mkdir -p "$game/data" "$game/sound" "$work/run"
chmod 700 "$work/run"
cp "$archive" "$game/data/gra.mbm"
head -c 8224 /dev/zero >"$game/SVDAT.SAV"
printf 'I{G"BG01.BMP"}P"one"W0G"BG02.BMP"P"two"W0X' >"$work/script.txt"
"$velscript" encode "$work/script.txt" "$game/IPTXT.DAT" || fail "cannot write the script"

# ---- the window manager ----
wmpid=
if [ -n "$wm" ]; then
    start_wm "$wm" "$work/wm.log" || fail "$wm did not start"
fi

# ---- a game folder that is not there, or one without a game: said on standard error and in a
# message box ----
mkdir -p "$work/nogame"
for case in missing nogame; do
    XDG_RUNTIME_DIR=$work/run ALSOFT_DRIVERS=null QT_QPA_PLATFORM=xcb \
        "$vel" --root "$work/$case" >"$work/out" 2>"$work/err" &
    pid=$!
    box=$(find_window 20 '^Vel$')
    [ -n "$box" ] || fail "no message box for the game folder $case"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end after its message box ($case)"
    wait "$pid"
    status=$?
    pid=
    [ "$status" = 1 ] || fail "the game folder $case: status $status, not 1"
    case $case in
        missing) reason="no such folder" ;;
        nogame) reason="it holds no game (no script file IPTXT.DAT)" ;;
    esac
    grep -qxF "vel: the game folder $work/$case cannot be opened: $reason" "$work/err" ||
        fail "the game folder $case: standard error does not say so"
done

# ---- start ----
# The player's pictures folder, for the screenshots.
mkdir -p "$work/config"
printf 'XDG_PICTURES_DIR="%s/pictures"\n' "$work" >"$work/config/user-dirs.dirs"
XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data ALSOFT_DRIVERS=null QT_QPA_PLATFORM=xcb \
    "$vel" --root "$game" >"$work/out" 2>"$work/err" &
pid=$!

wid=$(find_window 20 '^Lantern Seasons$')
[ -n "$wid" ] || fail "no window appeared"

# The view's pixel (x, y) as the X server holds it: the view fills the window below the menu bar.
shot() {  # shot NAME -> sets width, height, top
    local size
    size=$("$probe" grab "$wid" "$work/$1.png") || fail "cannot take a screenshot"
    width=${size% *} height=${size#* }
    top=$((height - 480))
}
expect_picture() {  # expect_picture SHOT PICTURE X Y
    local seen want
    seen=$("$probe" pixel "$work/$1.png" "$3" $(($4 + top))) || fail "no pixel $3,$4 in $1"
    want=$("$probe" picture "$archive" "$2" "$3" "$4") || fail "no pixel $3,$4 in $2"
    [ "$seen" = "$want" ] || fail "$1: pixel ($3, $4) is $seen, $2 has $want there"
}
wait_for_output() {  # wait_for_output TEXT
    for _ in $(seq 50); do
        grep -qx "$1" "$work/out" && return 0
        sleep 0.1
    done
    fail "\"$1\" never appeared on standard output"
}

# The first background is held for four ticks; give it time.
sleep 1.5
shot first
[ "$width" = 640 ] || fail "the view is $width pixels wide, not 640"
[ "$top" -gt 0 ] || fail "no menu bar above the view (window height $height)"
menu=$top
for p in "320 100" "600 20" "5 5" "0 0" "639 479"; do
    expect_picture first BG01.BMP $p
done
# The row above the view is the menu bar's, so the view is exactly 480 rows high.
[ "$("$probe" pixel "$work/first.png" 320 $((top - 1)))" != \
  "$("$probe" picture "$archive" BG01.BMP 320 0)" ] || fail "the view is taller than 480"
# A fixed size: the window manager offers no resizing and no maximizing.
hints=$(xprop -id "$wid" WM_NORMAL_HINTS 2>/dev/null)
if [ -n "$hints" ]; then
    echo "$hints" | grep -q "minimum size: 640 by $height" || fail "minimum size: $hints"
    echo "$hints" | grep -q "maximum size: 640 by $height" || fail "maximum size: $hints"
fi

# F12 saves the frame, 640 x 480, in the pictures folder and says so on standard error; Shift+F12
# at the view's size, the same here. The files hold the view's pixels as the X server has them,
# but for the small character's cell, which moves on every other tick.
screenshot() {  # screenshot KEY N: the Nth screenshot
    xdotool windowfocus --sync "$wid"
    xdotool key "$1"
    # The line comes once the file is written.
    for _ in $(seq 50); do
        [ "$(grep -c '^vel: screenshot saved as ' "$work/err")" -ge "$2" ] && break
        sleep 0.1
    done
    file=$(sed -n 's/^vel: screenshot saved as //p' "$work/err" | sed -n "$2p")
    [ -n "$file" ] || fail "$1 wrote no screenshot"
    [ "$(dirname "$file")" = "$work/pictures/Vel" ] || fail "$1 wrote $file, not into the pictures folder"
    [ "$(ls "$work/pictures/Vel" | wc -l)" = "$2" ] || fail "$1: not $2 files in the pictures folder"
    shot "screen$2"
    local same
    same=$("$probe" compare "$file" "$work/screen$2.png" 0 "$top" 6 352 42 388) ||
        fail "cannot compare $file"
    [ "$same" = "640 480 0" ] || fail "$1: the screenshot (width height pixels differing) is $same"
}
screenshot F12 1
screenshot shift+F12 2

# A click ends the wait; the second background is revealed over eight ticks.
xdotool mousemove --window "$wid" 320 $((top + 100)) click 1
sleep 2
shot second
for p in "320 100" "600 20" "5 5"; do
    expect_picture second BG02.BMP $p
done

xdotool mousemove --window "$wid" 320 $((top + 200)) click 1
wait_for_output "GAME END"

# The reader's keys reach the view of a real window: PageUp opens the backlog over the darkened
# frame, Escape closes it. The pages seen are kept in the player's data folder.
xdotool windowfocus --sync "$wid"
xdotool key Page_Up
sleep 0.5
shot backlog
[ "$("$probe" pixel "$work/backlog.png" 600 $((top + 20)))" != \
  "$("$probe" picture "$archive" BG02.BMP 600 20)" ] || fail "PageUp did not open the backlog"
xdotool key Escape
sleep 0.5
shot closed
expect_picture closed BG02.BMP 600 20
compgen -G "$work/data/vel/game-*/seen-pages" >/dev/null ||
    fail "no record of the pages seen in the player's data folder"

# The accelerator table: Ctrl+O opens the file-open dialog and Ctrl+P the printer dialog; closed
# again, they leave the game as it was.
dialog_closes() {  # dialog_closes KEYS TITLE
    local d
    xdotool windowfocus --sync "$wid"
    xdotool key --clearmodifiers "$1"
    d=$(find_window 10 "$2")
    [ -n "$d" ] || fail "$1 opened no window named $2"
    xdotool windowfocus --sync "$d"
    xdotool key Escape
    for _ in $(seq 50); do
        [ -z "$(xdotool search --onlyvisible --name "$2" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    fail "the window named $2 did not close on Escape"
}
dialog_closes ctrl+o '^開く$'
dialog_closes ctrl+p '^Print$'

# F11 and Alt+Enter switch the player's full screen on and off: the whole 16:9 screen, no frame
# and no menu, the picture the largest 4:3 rectangle between black bars. F11 and Escape give the
# window back where it was and as large.
window_width() {
    xdotool getwindowgeometry --shell "$wid" | sed -n 's/^WIDTH=//p'
}
wait_for_width() {  # wait_for_width WIDTH
    for _ in $(seq 50); do
        [ "$(window_width)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "the window is $(window_width) wide, not $1"
}
place() {
    xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' '
}
expect_black() {  # expect_black SHOT X Y
    local seen
    seen=$("$probe" pixel "$work/$1.png" "$2" "$3") || fail "no pixel $2,$3 in $1"
    [ "$seen" = 000000 ] || fail "$1: pixel ($2, $3) is $seen, not black"
}
xdotool windowfocus --sync "$wid"
before=$(place)
for leave in F11 Escape; do
    enter=F11
    [ "$leave" = Escape ] && enter=alt+Return
    xdotool key "$enter"
    wait_for_width 1280
    sleep 0.5
    size=$("$probe" grab "$wid" "$work/full.png") || fail "cannot take a screenshot"
    [ "$size" = "1280 720" ] || fail "$enter: the full screen is $size, not 1280 720"
    # All of the screen: no window manager's frame around it.
    if [ -n "$wm" ]; then
        extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
        [ "${extents:-0,0,0,0}" = 0,0,0,0 ] ||
            fail "$enter: a frame of $extents around the full screen: $(xprop -id "$wid" _NET_WM_STATE _MOTIF_WM_HINTS; xwininfo -id "$wid" 2>&1 | grep -i absolute)"
    fi
    # 960 x 720 at x 160.
    for p in "0 0" "159 360" "1120 360" "1279 719"; do
        expect_black full $p
    done
    for p in "0 0" "639 0" "320 100"; do
        set -- $p
        seen=$("$probe" pixel "$work/full.png" $((160 + ($1 * 3 + 1) / 2)) $((($2 * 3 + 1) / 2)))
        want=$("$probe" picture "$archive" BG02.BMP "$1" "$2")
        [ "$seen" = "$want" ] || fail "$enter: picture pixel ($1, $2) is $seen, not $want"
    done
    xdotool key "$leave"
    wait_for_width 640
    for _ in $(seq 30); do
        [ "$(place)" = "$before" ] && break
        sleep 0.1
    done
    [ "$(place)" = "$before" ] || fail "back from full screen by $leave: $(place), before: $before"
done
sleep 0.5
shot third
[ "$width" = 640 ] && [ "$height" = $((menu + 480)) ] ||
    fail "back from full screen the window is $width x $height"
expect_picture third BG02.BMP 320 100

quit_through_menu "$wid" || fail "the program did not end after the exit was confirmed"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "PASS: window test"
exit 0
