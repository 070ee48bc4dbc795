#!/bin/sh
# The window program on its own X server under a real window manager
# (openbox), driven by mouse and keyboard through xdotool, with workers that
# fail in Test #2:
#   - a click on the main window leaves every "Application Error" box above it,
#     each in a place of its own, none over the main window;
#   - with the week dialog open, a box still takes the mouse and the keyboard:
#     its OK ends the program with code 1;
#   - closing the main window with boxes up ends the program with code 1;
#   - closing it with no failure ends the program with code 0;
#   - a routine that calls exit(0) during Test #1 or Test #2: a box names it,
#     and its OK ends the program with code 1.
# Every process it starts is ended on the way out; every wait is bounded.
#
# usage: window-manager.sh TEST-PROGRAM FAULTY-LIBRARY-DIRECTORY
set -u

program=$1
faulty=$2
work=$(mktemp -d)
pids=""

cleanup() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null
    done
    for pid in $pids; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM

fail() {
    echo "FAIL: $*" >&2
    for log in xvfb.log openbox.log test.out; do
        [ -s "$work/$log" ] && { echo "--- $log:" >&2; tail -n 60 "$work/$log" >&2; }
    done
    exit 1
}

# Polls `condition` (a shell command) ten times a second for at most $1
# seconds of wall time, times $slow. Each limit is what a machine with every
# core busy (other builds, the sanitizers' runs) may need, not what a start
# takes: a condition that holds ends the wait at once.
slow=3
within() {
    deadline=$(( $(date +%s) + $1 * slow ))
    shift
    while ! "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
within 30 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY

# The display number is written before every client can connect on a busy
# machine: wait for one that can.
within 30 xprop -root || fail "the X server takes no client"

# A window manager that could not open the display has ended: start it again.
openbox_up() {
    wmctrl -m && return 0
    if ! kill -0 "$openbox" 2>/dev/null; then
        openbox --sm-disable >>"$work/openbox.log" 2>&1 &
        openbox=$!
        pids="$pids $openbox"
    fi
    return 1
}
openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox=$!
pids="$pids $openbox"
within 30 openbox_up || fail "openbox did not start"

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# Starts the program against the faulty library with plan $1; sets $test
# (its process) and $main (its main window).
start() {
    LD_LIBRARY_PATH="$faulty${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" TARNWELL_FAULTS=$1 \
        "$program" >"$work/test.out" 2>&1 &
    test=$!
    pids="$pids $test"
    within 30 xdotool search --onlyvisible --name '^Test Tarnwell$' || fail "no main window"
    main=$(xdotool search --onlyvisible --name '^Test Tarnwell$' | head -n 1)
    within 10 is_managed "$main" || fail "openbox does not manage the main window"
}

is_managed() { xprop -root _NET_CLIENT_LIST_STACKING | grep -qi "$(printf '0x%x' "$1")"; }

# Clicks the main window's client area at x y.
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }

boxes() { xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null; }
box_count() { boxes | wc -l; }
has_boxes() { [ "$(box_count)" -ge "$1" ]; }

# Waits at most 20 s for the program to end; sets $code to its exit code.
await_end() {
    code=timeout
    for _ in $(seq 200); do
        if ! kill -0 "$test" 2>/dev/null; then
            wait "$test"
            code=$?
            return
        fi
        sleep 0.1
    done
}

# In the stacking order (bottom first), the place of window $1.
stack_place() {
    xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep -n -i "^$(printf '0x%x' "$1")\$" |
        cut -d: -f1
}

geometry() { xdotool getwindowgeometry --shell "$1" | tr '\n' ' '; }

# True when the active window is one of those whose title matches $1.
active_is_named() { xdotool search --onlyvisible --name "$1" | grep -qx "$(xdotool getactivewindow)"; }

# Clicks into box $1 (or a box over it, from the same title pattern $2), and
# once the click has made such a box the active window, presses Enter there.
press_ok() {
    eval "$(geometry "$1")"
    xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT / 3)) click 1
    within 10 active_is_named "$2" ||
        fail "a click does not activate a box (active: $(xdotool getactivewindow))"
    xdotool key Return
}

# Client-area places of the main window's controls.
TEST_ALL="346 36"    # "Test all routines"
START_TEST="355 141" # "Start test"
LIST="100 230"       # the routine list
PLAY="336 322"       # "Play with routine"

# 1. Ten failing workers: ten boxes; a click on the main window leaves them above it.
start "CDOWLong=THURSDAY"
click $START_TEST
within 30 has_boxes 10 || fail "expected 10 Application Error boxes, saw $(box_count)"
click 60 30 # Test #1's description: activates the main window
sleep 1
[ "$(box_count)" -eq 10 ] || fail "boxes vanished after a click on the main window"
main_place=$(stack_place "$main")
eval "$(geometry "$main")"
main_left=$X
main_right=$((X + WIDTH))
places=""
for box in $(boxes); do
    place=$(stack_place "$box")
    [ -n "$place" ] && [ "$place" -gt "$main_place" ] ||
        fail "box $box is below the main window (stacking $(xprop -root _NET_CLIENT_LIST_STACKING))"
    eval "$(geometry "$box")"
    [ "$X" -ge "$main_right" ] || [ $((X + WIDTH)) -le "$main_left" ] ||
        fail "box $box at $X,$Y covers the main window ($main_left..$main_right)"
    places="$places $X,$Y"
done
distinct=$(echo "$places" | tr ' ' '\n' | grep -c . )
unique=$(echo "$places" | tr ' ' '\n' | grep . | sort -u | wc -l)
[ "$unique" -eq "$distinct" ] || fail "boxes share a place:$places"
kill -0 "$test" || fail "the program ended before a box was closed"

# 2. The week dialog open, modal to the main window: a box still takes the
# mouse and Enter, and its OK ends the program with code 1.
click $LIST
xdotool key Home
for _ in $(seq 21); do xdotool key Down; done
click $PLAY
within 20 xdotool search --onlyvisible --name '^Testing "week" routines$' || fail "the week dialog did not open"
press_ok "$(boxes | head -n 1)" '^Application Error$'
await_end
[ "$code" = 1 ] || fail "OK on a box under the week dialog: exit code $code, expected 1"

# 3. Closing the main window with boxes up ends the program with code 1.
start "CDOWLong=THURSDAY"
click $START_TEST
within 30 has_boxes 1 || fail "no Application Error box"
wmctrl -i -c "$main"
await_end
[ "$code" = 1 ] || fail "closing the main window under boxes: exit code $code, expected 1"

# 4. Closing it with nothing failed ends the program with code 0.
start ""
wmctrl -i -c "$main"
await_end
[ "$code" = 0 ] || fail "closing the main window: exit code $code, expected 0"

# 5. exit(0) in a routine, on the window's thread and on a worker's.
for button in "$TEST_ALL" "$START_TEST"; do
    start "Mid=exit:0"
    click $button
    within 30 xdotool search --onlyvisible --name '^Test$' || fail "no box for exit(0) in a routine ($button)"
    kill -0 "$test" || fail "the program ended before its box was closed ($button)"
    press_ok "$(xdotool search --onlyvisible --name '^Test$' | head -n 1)" '^Test$'
    await_end
    [ "$code" = 1 ] || fail "exit(0) in a routine ($button): exit code $code, expected 1"
    grep -qx 'The library ended the process in routine Mid (exit code 0).' "$work/test.out" ||
        fail "exit(0) in a routine ($button): $(cat "$work/test.out")"
done

echo "window manager checks passed"
