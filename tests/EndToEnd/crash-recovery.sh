#!/usr/bin/env bash
# A group that was never saved outlives a kill of the program, driven from outside by real key and
# mouse events on an X display of its own.
#
# Three fixture recordings are imported into a new group and the program is killed with SIGKILL:
# after the import, after an analysis (Ctrl+P), and after a knob and a drum type were changed. Each
# next start lists the group again, unsaved, with one notice, and its file holds what it held at the
# kill (tracks, analysis, knobs, types, order). Then it is killed as soon as Ctrl+S has been given a
# file name: wherever the kill lands, the group is in that file or listed again. At the end SIGTERM
# and "No" in the save prompt leave no group file in the scratch folder and no runtime folder.
#
#     crash-recovery.sh TAMBERON FIXTURE-RENDERER XSHOT GROUP-SUMMARY BUILD-FOLDER
set -euo pipefail

app="$1" render="$2" xshot="$3" summary="$4" build="$5"

test_name="crash-recovery"
source "$(dirname "$0")/process-support.sh"

"$render" "$work/in" 31 > /dev/null || fail "cannot render the fixtures"
mkdir -p "$build/screenshots"
sources=("Kick In" "Snare Top" "HiHat")

one_group_file() { [ "$(scratch_group_files | wc -l)" -eq 1 ]; }

click_item() {
    local menu="$1" item="$2" count="$3" X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    sleep 0.5   # the framework's menus take no click in their first 250 ms
    xdotool mousemove --window "$menu" $((WIDTH / 2)) $((HEIGHT * (2 * item + 1) / (2 * count))) click 1
}

# What the one group file in the scratch folder holds, as text.
group_now() { "$summary" "$(scratch_group_files)"; }

# Kills the running program at once and starts it again: the group must come back, unsaved, with
# its file as it was, and the notice must name it.
kill_and_start_again() {
    local step="$1" before
    before="$(group_now)" || fail "$step: the scratch file does not read as a group"
    kill -KILL "$app_pid"
    wait_until_ended "$app_pid"
    one_group_file || fail "$step: the kill left $(scratch_group_files | wc -l) group files"

    cd "$work/in"
    start_app "after-$step" "$app"
    cd "$work"
    await "$step: the main window after the restart" one_main_window
    await "$step: the notice of the groups that came back" has_window_named Warning
    sleep 0.5   # painted
    "$xshot" "$build/screenshots/crash-recovery-$step.png" "$(window_named Warning)" || fail "no screenshot"
    press_key_in "$(window_named Warning)" Return
    await "$step: the notice to close" settled
    "$xshot" "$build/screenshots/crash-recovery-$step-window.png" "$(main_window)" || fail "no screenshot"

    one_group_file || fail "$step: the start left $(scratch_group_files | wc -l) group files"
    [ "$(group_now)" = "$before" ] || fail "$step: the group file changed: $(diff <(echo "$before") <(group_now))"
    grep -q "open again, unsaved: Group-1 (3 tracks)" "$work/after-$step.log" \
        || fail "$step: the start did not name the group that came back: $(cat "$work/after-$step.log")"
}

#==============================================================================
cd "$work/in"
start_app first "$app" "${sources[0]}.wav" "${sources[1]}.wav" "${sources[2]}.wav"
cd "$work"
await "the main window" one_main_window
await "the import to end" settled
await "one group file of three tracks" scratch_group_with_tracks 3
kill_and_start_again import

# The analysis writes the group into a new scratch file.
press ctrl+p
analysed() { group_now 2> /dev/null | grep -q '^analysed yes'; }
await "the analysis to end" settled
await "the analysed group file" analysed
kill_and_start_again analysis

# The first track's focus and the snare's drum type (High Tom, the fourth of the eight types).
turn_focus 60
xdotool mousemove --window "$(main_window)" 1194 345 click 1
await "the drum types to drop down" menus_open 1
click_item "$(newest_menu)" 3 8
await "the drop-down to close" settled
changes_written() { group_now | grep -q 'Snare Top.wav | channel 1 | tomHigh'; }
focus_written() { group_now | grep '^track' | grep -vq '| A 0.000000/'; }
await "the drum type to reach the scratch file" changes_written
await "the focus to reach the scratch file" focus_written
kill_and_start_again changes

# Killed while it saves, wherever the kill lands: the group is in the saved file or listed again.
saved="$work/saved.tbg"
before_save="$(group_now)"
press ctrl+s
answer_chooser 'Choose a file to save\.\.\. \(Group-1\)' "$saved"
kill -KILL "$app_pid"
wait_until_ended "$app_pid"
cd "$work/in"
start_app after-save "$app"
cd "$work"
await "the main window after the kill during the save" one_main_window
if [ -n "$(scratch_group_files)" ]; then
    await "the notice of the group that came back after the save" has_window_named Warning
    press_key_in "$(window_named Warning)" Return
    await "the notice to close" settled
    one_group_file || fail "after the save: $(scratch_group_files | wc -l) group files"
    [ "$(group_now)" = "$before_save" ] || fail "the group listed again after the save differs"
    echo "the kill came before the save had put the group in its file"
else
    [ "$("$summary" "$saved")" = "$before_save" ] || fail "neither the scratch folder nor $saved holds the group"
    echo "the kill came after the save had put the group in its file"
    # The saved group is the user's: nothing to ask at the end. A new unsaved one for the prompt below.
    await "the restart to settle" settled
    main_pid="$app_pid"
    cd "$work/in"
    start_app handed "$app" "${sources[0]}.wav"
    cd "$work"
    wait_until_ended "$app_pid"
    app_pid="$main_pid"
    await "the hand-over to import" scratch_group_with_tracks 1
    await "the import to end" settled
fi

# "No" in the save prompt: nothing of the group is left.
kill -TERM "$app_pid"
await "the save prompt" has_window_named Warning
press_key_in "$(window_named Warning)" n
await "the program to end" ended "$app_pid"
[ "$(status_of "$app_pid")" -eq 0 ] || fail "the program ended with an error"
app_pid=""
[ -z "$(scratch_group_files)" ] || fail "group files left after \"No\": $(scratch_group_files)"
[ ! -e "$XDG_RUNTIME_DIR/tamberon" ] || fail "the runtime folder is left: $(ls -la "$XDG_RUNTIME_DIR/tamberon")"

echo "crash-recovery: passed"
