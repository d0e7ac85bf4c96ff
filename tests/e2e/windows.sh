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
# and waits up to 5 s for it to announce itself on the root window; fails when it has not.
start_wm() {
    "$1" >"$2" 2>&1 &
    wmpid=$!
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
