#!/usr/bin/env bash
# scripts/play on the built demo: headless, without a display, and in a real window on a virtual
# X server, clicked through one route to "GAME END" with xdotool, saved once, looked at through
# screenshots, and closed through its menu.
#
#   play.sh SOURCE-DIR BUILD-DIR PROBE ARCHIVE
#
# Exit status 0: passed; 77: skipped (no X server tools here); anything else: failed.
set -u
. "$(dirname "$0")/windows.sh"

[ "${1:-}" = "--inside" ] ||
    in_xvfb 1024x768 "the play test" "xdotool timeout" "$0" --inside "$@"
shift

source=$1 build=$2 probe=$3 archive=$4
play=$source/scripts/play
make_work

[ -f "$build/demo/IPTXT.DAT" ] || fail "no demo game in $build/demo"

# ---- headless: the whole play, screenshots, and the build's own save file left alone ----
before=$(cksum <"$build/demo/SVDAT.SAV")
"$play" --no-build --build "$build" --headless "$work/shots" >"$work/headless" 2>&1 ||
    fail "scripts/play --headless: $(cat "$work/headless")"
[ "$(tail -n 1 "$work/headless")" = "GAME END" ] || fail "headless: $(cat "$work/headless")"
grep -qx "Screenshots: $work/shots" "$work/headless" || fail "headless: no folder named"
[ "$(ls "$work/shots" | grep -c '\.png$')" = 14 ] || fail "headless: shots $(ls "$work/shots")"
[ "$(cksum <"$build/demo/SVDAT.SAV")" = "$before" ] || fail "headless play changed the save file"

# ---- no display: told how to run it ----
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$play" --no-build --build "$build" >"$work/nodisplay" 2>&1 ||
    status=$?
[ "$status" != 0 ] || fail "without a display scripts/play ended with status 0"
grep -q "scripts/play --headless" "$work/nodisplay" || fail "no display: $(cat "$work/nodisplay")"

# ---- the window, on a copy of the game with an empty save file ----
game=$work/game
cp -R "$build/demo" "$game"
head -c 8224 /dev/zero >"$game/SVDAT.SAV"
mkdir -p "$work/run"
chmod 700 "$work/run"
XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data ALSOFT_DRIVERS=null \
    "$play" --no-build --build "$build" --root "$game" >"$work/out" 2>"$work/err" &
pid=$!  # scripts/play becomes the game

wid=$(find_window 20 '^Lantern Seasons$')
[ -n "$wid" ] || fail "no window appeared"

# The view fills the window below the menu bar; (x, y) below are the view's.
shot() {  # shot NAME -> sets top
    local size height
    size=$("$probe" grab "$wid" "$work/$1.png") || fail "cannot take a screenshot"
    height=${size#* }
    top=$((height - 480))
}
expect_picture() {  # expect_picture SHOT PICTURE X Y [PX PY]: view (X, Y) is the picture's (PX, PY)
    local seen want
    seen=$("$probe" pixel "$work/$1.png" "$3" $(($4 + top))) || fail "no pixel $3,$4 in $1"
    want=$("$probe" picture "$archive" "$2" "${5:-$3}" "${6:-$4}") || fail "no pixel in $2"
    [ "$seen" = "$want" ] || fail "$1: pixel ($3, $4) is $seen, $2 has $want there"
}
# Background points that no character, window or caption covers.
expect_background() {  # expect_background SHOT PICTURE
    for p in "20 20" "620 20" "60 200" "600 300"; do
        expect_picture "$1" "$2" $p
    done
}
wait_for_output() {  # wait_for_output TEXT
    for _ in $(seq 50); do
        grep -qx "$1" "$work/out" && return 0
        sleep 0.1
    done
    fail "\"$1\" never appeared on standard output"
}

# A click is dropped while a new background or a fade-in is revealed (13 ticks at most): after a
# click that starts one, the next waits longer.
click() {  # click X Y SECONDS
    xdotool mousemove --window "$wid" "$1" $(($2 + top)) click 1
    sleep "$3"
}
page() { click 320 440 0.4; }       # the next page
reveal() { click 320 440 2.5; }     # the next page, with a new background or a fade-in
pick() { click 300 $((368 + 38 * $1)) "${2:-0.4}"; }
pages() {
    for _ in $(seq "$1"); do page; done
}

sleep 2
shot title
[ "$top" -gt 0 ] || fail "no menu bar above the view"
expect_background title BG05.BMP

page
pick 0 2.5                    # はじめから
shot room
expect_background room BG03.BMP
pages 2
reveal                        # Chinatsu fades in
pages 6
reveal                        # outside
shot outside
expect_background outside BG01.BMP
pages 4
reveal                        # scene 20

page                          # the sunset, three seconds without the text window
sleep 1.2
shot sunset
expect_background sunset BG02.BMP
expect_picture sunset BG02.BMP 320 400
sleep 2.5
pages 6
reveal                        # Chinatsu in her yukata
pages 2
pick 0                        # 「……似合ってる」
page
reveal                        # scene 30

shot festival
expect_background festival BG04.BMP
pages 2
reveal                        # she is shown again if she was hidden
page
page                          # the save point: the save chooser opens

chooser=$(find_window 10 'セーブする番号を選んでください')
[ -n "$chooser" ] || fail "the save chooser did not appear"
xdotool windowfocus --sync "$chooser"
xdotool key Tab Return        # from the cancel button to the first slot
confirm=$(find_window 10 'データをセーブします')
[ -n "$confirm" ] || fail "the save confirmation did not appear"
xdotool windowfocus --sync "$confirm"
xdotool key Return
sleep 1

page
pick 2 2.5                    # 裏山の丘で星を見る
shot hill
expect_background hill BG06.BMP
pages 9
reveal                        # the bus stop

reveal                        # Chinatsu fades in
pages 2
shot farewell                 # the happy ending: she smiles through tears
expect_picture farewell CH06.BMP 300 140 80 100
[ "$("$probe" picture "$archive" CH06.BMP 80 100)" != "$("$probe" picture "$archive" CH04.BMP 80 100)" ] ||
    fail "CH06 and CH04 do not differ at the point that tells them apart"
pages 6
reveal                        # the closing card
shot card
expect_background card BG06.BMP
page
pick 2                        # おわる
wait_for_output "GAME END"

# Saved in the first slot at the festival: the story date and the scene.
byte() { od -An -tu1 -j "$1" -N 1 "$game/SVDAT.SAV" | tr -d ' '; }
[ "$(byte 0)" = 1 ] || fail "the first slot is not marked used"
[ "$(byte 1)" = 0 ] || fail "the second slot is marked used"
[ "$(byte $((32 + 800)))/$(byte $((32 + 801)))" = 8/15 ] || fail "the saved date is not 8月15日"
[ "$(byte $((32 + 1008)))" = 30 ] && [ "$(byte $((32 + 1009)))" = 0 ] ||
    fail "the saved scene is not 30"
[ "$(byte $((32 + 843)))" = 1 ] || fail "the ending was not recorded"

quit_through_menu "$wid" || fail "the game did not end after the exit was confirmed"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || fail "the game ended with status $status"
echo "PASS: the demo played through in a window"
exit 0
