# Shared by the process tests: sourced, not run. Gives each test its own X display, its own home
# with the XDG folders, a returning user's settings, sound to ALSA's null device, and helpers to
# wait for windows, answer them and look into the scratch folder.
#
# After sourcing: $work (removed at the end), $scratch, functions below. Processes started with
# start_app are killed at the end.

set -euo pipefail

fail() { echo "$test_name: $*"; exit 1; }

work="$(mktemp -d)"
started_pids=()
xvfb_pid=""

cleanup() {
    local pid
    for pid in "${started_pids[@]}"; do kill -9 "$pid" 2> /dev/null || true; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

command -v xdotool > /dev/null || fail "needs xdotool"

# An X server of this test's own, so that its windows and input events meet no other test's.
# -displayfd lets the server pick a free display number.
exec 9> "$work/display"
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 9>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "no X server: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Tamberon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
scratch="$XDG_DATA_HOME/Tamberon"

# A returning user: no first-run dialog, no analysis tips, exports beside the sources.
returning_user() {
    cat > "$XDG_CONFIG_HOME/Tamberon/tamberon.config" << 'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="FirstTime" val="TRUE"/>
  <VALUE name="ANALTIPS" val="FALSE"/>
  <VALUE name="exportPath" val=""/>
</PROPERTIES>
SETTINGS
}
returning_user
printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"

# Polls a condition for up to the given seconds.
wait_for() {
    local seconds="$1"; shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

main_windows() { xdotool search --name '^tamberon$' 2> /dev/null | wc -l; }
one_main_window() { [ "$(main_windows)" -eq 1 ]; }
other_windows() { xdotool search --onlyvisible --name '.+' 2> /dev/null | while read -r w; do
                      name="$(xdotool getwindowname "$w" 2> /dev/null || true)"
                      [ "$name" != "tamberon" ] && echo "$name"; done; }
no_other_windows() { [ -z "$(other_windows)" ]; }
# No other window for three seconds: under load the gap between two progress windows of one import
# can last longer than a second, and keys sent then reach a window that a modal one blocks.
settled() { local i; for i in $(seq 30); do no_other_windows || return 1; sleep 0.1; done; }
window_named() { xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n 1; }
has_window_named() { [ -n "$(window_named "$1")" ]; }

# Starts the program in the background with its output in $work/<name>.log; sets $app_pid. The
# program gets standard input, output and error only, as from a terminal: the descriptors of whatever
# runs the test (ctest leaves its log file open in every test it starts) are not the program's, and a
# check of the files the program holds open must see only its own.
start_app() {
    local name="$1"; shift
    {
        local fd
        for fd in $(ls "/proc/$BASHPID/fd"); do
            [ "$fd" -gt 2 ] && eval "exec $fd>&-"
        done
        exec "$@"
    } > "$work/$name.log" 2>&1 &
    app_pid=$!
    app_log="$work/$name.log"
    started_pids+=("$app_pid")
}

running() { kill -0 "$1" 2> /dev/null; }
ended() { ! running "$1"; }

# Waits for what the program must bring about after an input, however long that takes: the test's
# own time limit (ctest's) is the only bound, so a slow machine (a sanitizer build under load) makes
# the test slower, never failed. Once a minute it says what it still waits for and which windows are
# open, so the log of a test that ran out of time names the step. When the program started last has
# ended (and the wait is not for that), the test fails at once with the end of its output.
#     await "the drop-down to close" settled
await() {
    local what="$1"; shift
    local report=$((SECONDS + 60))
    until "$@"; do
        if [ -n "${app_pid:-}" ] && [ "$1" != ended ] && ended "$app_pid"; then
            fail "the program ended while the test waited for $what: $(tail -n 20 "$app_log")"
        fi
        if [ "$SECONDS" -ge "$report" ]; then
            echo "$test_name: still waiting for $what; open: $(other_windows | paste -sd , -)" >&2
            report=$((SECONDS + 60))
        fi
        sleep 0.1
    done
}

# A program built with sanitizers starts and ends several times slower (its leak check at exit alone
# can take seconds on a busy machine): its tests say so in TAMBERON_TEST_SLOWDOWN, and the limits
# that are no part of what a test checks grow by that factor.
slowdown="${TAMBERON_TEST_SLOWDOWN:-1}"
# Waits up to ten seconds (times the slowdown) for a started process to end.
wait_for_end() { wait_for $((10 * slowdown)) ended "$1"; }
# Waits for a started process to end however long that takes, for a test of whether it ends by
# itself at all: the test's own time limit (ctest's) is the only bound, so no machine is too slow.
wait_until_ended() { until ended "$1"; do sleep 0.1; done; }

# The exit status of a started process that has ended.
status_of() { local status=0; wait "$1" || status=$?; echo "$status"; }

# Clicks the middle one of an alert's three buttons ("No" of "Yes", "No", "Cancel"), then leaves
# the mouse and the keyboard alone.
click_middle_button() {
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 22)) click 1
}

press_key_in() { xdotool windowfocus --sync "$1"; xdotool key --clearmodifiers "$2"; }

# The group files in the scratch folder (scratch names, not empty).
scratch_group_files() { find "$scratch" -maxdepth 1 -type f -size +0 -regextype posix-extended -regex '.*/[a-y]{12}'; }

# The number of tracks a group file's tail records (int32 at 24 bytes from the end).
track_count() {
    local size
    size="$(stat -c %s "$1")"
    [ "$size" -ge 28 ] || { echo 0; return; }
    od -An -t d4 -j $((size - 24)) -N 4 "$1" | tr -d ' '
}

# True when some group file in the scratch folder records the given number of tracks.
scratch_group_with_tracks() {
    local f
    for f in $(scratch_group_files); do [ "$(track_count "$f")" = "$1" ] && return 0; done
    return 1
}

# The main window, and the keys sent to it.
main_window() { xdotool search --name '^tamberon$' | head -n 1; }
press() { xdotool windowfocus --sync "$(main_window)"; xdotool key --clearmodifiers "$1"; }

# The menus on the screen (each a window of its own), and the newest of them.
menus() { xdotool search --onlyvisible --name '^menu$' 2> /dev/null | wc -l; }
menus_open() { [ "$(menus)" -ge "$1" ]; }
newest_menu() { xdotool search --onlyvisible --name '^menu$' 2> /dev/null | tail -n 1; }

# Answers a chooser: the path is typed into its Folder box (clicked first, everything in it
# replaced) and taken with Return.
answer_chooser() {
    local chooser
    await "the chooser \"$1\"" has_window_named "$1"
    chooser="$(window_named "$1")"
    xdotool mousemove --window "$chooser" 360 59 click 1
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key --clearmodifiers Return
}

# Turns the focus knob of the selected track up by the given number of pixels of mouse travel.
turn_focus() {
    xdotool mousemove --window "$(main_window)" 212 437 mousedown 1 mousemove_relative --sync 0 -20 \
            mousemove_relative --sync 0 "-$1" mouseup 1
}

# The program's own files in $scratch, and whether there are more than the caller's $before.
scratch_files() { find "$scratch" -maxdepth 1 -type f -regextype posix-extended -regex '.*/[a-y]{12}' | wc -l; }
more_scratch_files() { [ "$(scratch_files)" -gt "$before" ]; }
