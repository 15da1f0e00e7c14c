#!/usr/bin/env bash
# The built program saves a group and finds it again after a restart, driven from outside by real key
# and mouse events on an X display of its own.
#
# First run: three fixture recordings are analysed (Ctrl+P), each track's focus knob is turned, Ctrl+S
# saves the new group under a path typed into the chooser; then a knob and the snare's drum type are
# changed, Ctrl+X exports the group beside the sources (the reference export), and Ctrl+Q is answered
# "y", which saves the change into the same file before the program ends.
# Second run: the group is opened from File > Recent Files, and after Ctrl+W again with Ctrl+O. Each
# time Ctrl+S writes the reopened group back into its file, which must then hold the same tracks,
# drum types and knobs as the file the first run left, and Ctrl+X must export the same files as the
# reference.
#
#     save-reopen.sh TAMBERON FIXTURE-RENDERER XSHOT GROUP-SUMMARY BUILD-FOLDER
set -euo pipefail

app="$1" render="$2" xshot="$3" summary="$4" build="$5"

test_name="save-reopen"
source "$(dirname "$0")/process-support.sh"

"$render" "$work/in" 31 > /dev/null || fail "cannot render the fixtures"
mkdir -p "$work/saved" "$work/reference" "$build/screenshots"
saved="$work/saved/take.tbg"
sources=("Kick In" "Snare Top" "HiHat")

exported_files() { find "$work/in" -maxdepth 1 -name '*_Processed.wav' | wc -l; }
three_exported() { [ "$(exported_files)" -eq 3 ]; }
modified() { stat -c %Y.%s "$saved"; }
closed_or_asked() { has_window_named Warning || settled; }

# The framework's menus take no click in the first 250 ms after they open (the release of the click
# that opened them must not choose an item): a click into a new menu waits that long first.
click_in_menu() {
    sleep 0.5
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Clicks the item of a drop-down that holds count items of equal height.
click_item() {
    local menu="$1" item="$2" count="$3" X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$menu")"
    click_in_menu "$menu" $((WIDTH / 2)) $((HEIGHT * (2 * item + 1) / (2 * count)))
}

next_track() { xdotool mousemove --window "$(main_window)" 354 716 click 1; }

# Exports the selected group beside the sources and moves the files into the given folder.
export_into() {
    press ctrl+x
    await "three exported files" three_exported
    await "the export to end" settled
    mkdir -p "$1"
    mv "$work/in/"*_Processed.wav "$1/"
}

# Writes the reopened group back with Ctrl+S and compares the file and an export with the reference.
compare_with_reference() {
    local how="$1" before
    before="$(modified)"
    sleep 1.1   # the file's time changes with the save, in whole seconds
    press ctrl+s
    await "$how: Ctrl+S to end" settled
    [ "$(modified)" != "$before" ] || fail "$how: Ctrl+S did not write the reopened group"
    "$summary" "$saved" > "$work/$how.txt" || fail "$how: the file does not read as a group"
    diff -u "$work/at-quit.txt" "$work/$how.txt" || fail "$how: the reopened group differs from the one saved"

    export_into "$work/$how"
    for source in "${sources[@]}"; do
        cmp -s "$work/reference/${source}_Processed.wav" "$work/$how/${source}_Processed.wav" \
            || fail "$how: the export of $source differs from the reference"
    done
}

#==============================================================================
# First run.
cd "$work/in"
start_app first "$app" "${sources[0]}.wav" "${sources[1]}.wav" "${sources[2]}.wav"
first_pid="$app_pid"
await "the main window" one_main_window
await "the import to end" settled

before="$(scratch_files)"
press ctrl+p
await "the analysis to write a group file" more_scratch_files
await "the analysis to end" settled

# A different focus on each track (the next button steps through them, back to the first).
for travel in 30 60 90; do
    turn_focus "$travel"
    next_track
done

press ctrl+s
answer_chooser 'Choose a file to save\.\.\. \(Group-1\)' "$saved"
await "Ctrl+S to end" settled
[ -f "$saved" ] || fail "Ctrl+S wrote no file at $saved"
"$summary" "$saved" > "$work/after-ctrl-s.txt" || fail "the saved file does not read as a group"

# Changes after that save: the first track's focus, the snare's drum type (High Tom, the fourth of the
# eight types in its drop-down).
turn_focus 40
xdotool mousemove --window "$(main_window)" 1194 345 click 1
await "the drum types to drop down" menus_open 1
click_item "$(newest_menu)" 3 8
await "the drop-down to close" settled

export_into "$work/reference"
"$xshot" "$build/screenshots/save-reopen-before-quit.png" "$(main_window)" || fail "no screenshot"

press ctrl+q
await "the save prompt" has_window_named Warning
press_key_in "$(window_named Warning)" y
await "the first run to end after the save" ended "$first_pid"
[ "$(status_of "$first_pid")" -eq 0 ] || fail "the first run ended with an error: $(cat "$work/first.log")"

"$summary" "$saved" > "$work/at-quit.txt" || fail "the file saved at the quit does not read as a group"

# What the first run saved: three analysed tracks with the types as set, a different focus on each,
# and the changes made after Ctrl+S.
grep -c '^track' "$work/at-quit.txt" | grep -qx 3 || fail "not three tracks: $(cat "$work/at-quit.txt")"
for expected in "0 $work/in/Kick In.wav | channel 1 | kick | analysed" \
                "1 $work/in/Snare Top.wav | channel 1 | tomHigh | analysed" \
                "2 $work/in/HiHat.wav | channel 1 | hiHat | analysed"; do
    grep -qF "track $expected" "$work/at-quit.txt" || fail "no \"$expected\" in $(cat "$work/at-quit.txt")"
done
focuses="$(sed -n 's/.* | A \([0-9.]*\)\/.*/\1/p' "$work/at-quit.txt" | sort -u)"
[ "$(echo "$focuses" | wc -l)" -eq 3 ] && ! echo "$focuses" | grep -qx '0.000000' \
    || fail "the tracks do not hold three different focus settings: $focuses"
! diff -q "$work/after-ctrl-s.txt" "$work/at-quit.txt" > /dev/null || fail "\"y\" at the quit saved nothing"
grep -q 'Snare Top.wav | channel 1 | snare' "$work/after-ctrl-s.txt" || fail "Ctrl+S did not save the snare as a snare"

#==============================================================================
# Second run: File > Recent Files.
cd "$work/in"
start_app second "$app"
await "the main window after the restart" one_main_window
await "the restart to settle" settled

xdotool mousemove --window "$(main_window)" 24 11 click 1
await "the File menu" menus_open 1
xdotool mousemove --window "$(newest_menu)" 51 66   # "Recent Files", the third item
await "Recent Files" menus_open 2
click_in_menu "$(newest_menu)" 40 12   # the one recent file
await "the recent file to open" settled
"$xshot" "$build/screenshots/save-reopen-from-recent-files.png" "$(main_window)" || fail "no screenshot"
compare_with_reference from-recent-files

# Closed (nothing to ask: it is saved) and opened again with Ctrl+O.
press ctrl+w
await "Ctrl+W to close the group" closed_or_asked
! has_window_named Warning || fail "closing the group asked"
press ctrl+o
answer_chooser 'Choose a file to open\.\.\.' "$saved"
await "Ctrl+O to open the group" settled
compare_with_reference from-ctrl-o

press ctrl+q
await "the second run to end" ended "$app_pid"
[ "$(status_of "$app_pid")" -eq 0 ] || fail "the second run ended with an error"
app_pid=""

echo "save-reopen: passed"
