# Sourced by the window tests: finding a window by its title, starting a window manager.

# find_window SECONDS TITLE-PATTERN: prints the first visible window whose title matches, or
# nothing once SECONDS have passed. A single search can end at once, with nothing, when a window
# goes away while it looks (a message box closing, a dialog replaced by another): it is asked again
# until the deadline.
find_window() {
    local deadline=$((SECONDS + $1)) found=
    while :; do
        found=$(timeout $(($1 > 2 ? $1 : 2)) xdotool search --sync --onlyvisible --name "$2" \
            2>/dev/null | head -n 1)
        [ -n "$found" ] && break
        [ "$SECONDS" -ge "$deadline" ] && break
        sleep 0.2
    done
    printf '%s' "$found"
}

# start_wm WM LOG: starts the window manager WM in the background (its output into LOG), sets wmpid
# and waits up to 20 s (a loaded machine) for it to announce itself on the root window; fails when
# it has not. A window manager that ends before that (one that could not open the display the
# moment the server had started) is started again, up to three times in all.
start_wm() {
    local try
    : >"$2"
    for try in 1 2 3; do
        "$1" >>"$2" 2>&1 &
        wmpid=$!
        for _ in $(seq 200); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
            kill -0 "$wmpid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$wmpid" 2>/dev/null && break
        wait "$wmpid" 2>/dev/null
        sleep 0.2
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# take_wm ARGS...: a window test's arguments may begin with --wm WM; sets wm (empty without) and
# wm_shift, the number of arguments to shift past it.
take_wm() {
    wm= wm_shift=0
    if [ "${1:-}" = "--wm" ]; then
        wm=$2 wm_shift=2
    fi
}

# quit_through_menu WID: closes the game of window WID through its menu (Alt+F, the exit item by
# its mnemonic, then OK of the confirmation) and gives $pid 10 s to end; fails when no
# confirmation appears, and returns 1 when the game is still running.
quit_through_menu() {
    local dialog
    xdotool windowfocus --sync "$1"
    xdotool key --clearmodifiers alt+f
    sleep 0.5
    xdotool key x
    dialog=$(find_window 10 'Lantern Seasonsを終了しますか？')
    [ -n "$dialog" ] || fail "the exit confirmation did not appear"
    xdotool windowfocus --sync "$dialog"
    xdotool key Return
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# in_xvfb SCREEN WHAT "TOOLS" SCRIPT ARGS...: outside the virtual X server (before --inside is among
# the arguments), skips with status 77 when a tool is missing and runs SCRIPT ARGS again inside a new
# server of SCREEN (e.g. 1024x768); ARGS hold --inside. Window tests run side by side: each
# looks for a free display from its own starting number, so that two never race for the same one.
in_xvfb() {
    local screen=$1 what=$2 tool
    for tool in xvfb-run $3; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed; $what needs $3"
            exit 77
        fi
    done
    shift 3
    local script=$1
    shift
    exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 ${screen}x24" "$script" "$@"
}

# make_work: a scratch folder in $work, removed at the end with the game ($pid) and the window
# manager ($wmpid) that the test started.
make_work() {
    work=$(mktemp -d)
    pid=
    trap 'cleanup_work' EXIT
}
cleanup_work() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    [ -n "${wmpid:-}" ] && kill "$wmpid" 2>/dev/null
    rm -rf "$work"
}

# fail MESSAGE: says what failed with what the game wrote and its settings, and ends the test.
fail() {
    echo "FAIL: $*"
    [ -s "$work/out" ] && { echo "--- standard output of vel:"; cat "$work/out"; }
    [ -s "$work/err" ] && { echo "--- standard error of vel:"; cat "$work/err"; }
    [ -s "$work/config/vel/vel.conf" ] && { echo "--- settings:"; cat "$work/config/vel/vel.conf"; }
    [ -s "$work/wm.log" ] && { echo "--- the window manager's output:"; cat "$work/wm.log"; }
    exit 1
}
