#!/usr/bin/env bash
# The built program on the main road, driven from outside by real key events on an X display of its
# own: started with three fixture recordings, a second start hands a fourth file to it and ends,
# Ctrl+P analyses, Ctrl+X exports the group beside the sources, Ctrl+Q quits answering the save
# prompt with "n". Checks the exit codes, that the sources are unchanged and that the scratch folder keeps
# only the program's lock file, ".config" files and the user's own files; keeps a screenshot of the
# window after the analysis in <build>/screenshots.
#
#     end-to-end.sh TAMBERON FIXTURE-RENDERER XSHOT BUILD-FOLDER
set -euo pipefail

app="$1" render="$2" xshot="$3" build="$4"

test_name="end-to-end"
source "$(dirname "$0")/process-support.sh"

some_other_window() { [ -n "$(other_windows)" ]; }

"$render" "$work/in" 31 || fail "cannot render the fixtures"
cp "$work/in/Snare Top.wav" "$work/in/Snare Bottom.wav"
(cd "$work/in" && sha256sum -- *.wav > "$work/sources.sha256")

# A file left by a crashed run (a new group's, still empty) goes at the start; the user's own
# files stay, also one whose name looks like a scratch file's.
mkdir -p "$scratch"
: > "$scratch/abcdefghijkl"
echo mine > "$scratch/notes.txt"
echo mine > "$scratch/mnopqrstuvwx"

cd "$work/in"
start_app app "$app" "Kick In.wav" "$work/in/Snare Top.wav" "HiHat.wav"

wait_for 60 one_main_window || fail "no main window"
head -n 1 "$work/app.log" | grep -qx "Go for the eyes bou!" || fail "the start-up line is not first"
wait_for 120 settled || fail "windows left open after the import: $(other_windows)"
[ ! -e "$scratch/abcdefghijkl" ] || fail "the stale scratch file is still there"
[ -e "$scratch/notes.txt" ] && [ -e "$scratch/mnopqrstuvwx" ] || fail "the user's file in the scratch folder was deleted"

# A second start hands its file (relative to its own folder) to the running program and ends.
set +e
(cd "$work/in" && "$app" "Snare Bottom.wav" > "$work/second.log" 2>&1)
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second start ended with $second"
# A search that meets a window being destroyed (the hand-over opens and closes import windows) can
# come back short, so one look is not enough. A second start that had opened a window would not
# have ended.
wait_for 10 one_main_window || fail "the second start opened a window ($(main_windows) main windows)"
wait_for 120 settled || fail "windows left open after the hand-over: $(other_windows)"

window="$(xdotool search --name '^tamberon$' | head -n 1)"
before="$(scratch_files)"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+p
wait_for 300 more_scratch_files || fail "the analysis wrote no group file"
wait_for 300 settled || fail "windows left open after the analysis: $(other_windows)"

mkdir -p "$build/screenshots"
"$xshot" "$build/screenshots/end-to-end-after-analysis.png" "$window" || fail "no screenshot"

# Turn the focus knob up on every track with the mouse (the next button steps through the tracks).
# The content starts below the 24-pixel menu bar.
for track in 1 2 3 4; do
    xdotool mousemove --window "$window" 212 437 mousedown 1 mousemove_relative --sync 0 -40 \
            mousemove_relative --sync 0 -60 mouseup 1
    xdotool mousemove --window "$window" 354 716 click 1
done

# Export the group (Ctrl+X): beside the sources, every analysed track gets its "_Processed" file.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+x
processed() { [ "$(find "$work/in" -maxdepth 1 -name '*_Processed.wav' | wc -l)" -eq 4 ]; }
wait_for 300 processed || fail "the export wrote $(find "$work/in" -name '*_Processed.wav' | wc -l) of 4 files"
wait_for 300 settled || fail "windows left open after the export: $(other_windows)"

for source in "Kick In" "Snare Top" "HiHat" "Snare Bottom"; do
    cmp -s "$work/in/$source.wav" "$work/in/${source}_Processed.wav" && fail "$source was exported unchanged"
done
rm -f "$work/in/"*_Processed.wav

# Quit; the analysed group is not saved: "n" answers the prompt.
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
wait_for 30 some_other_window || fail "no save prompt"
prompt="$(xdotool search --onlyvisible --name '^Warning$' | head -n 1)"
[ -n "$prompt" ] || fail "the prompt is not the save warning: $(other_windows)"
xdotool windowfocus --sync "$prompt"
xdotool key n

set +e
wait_for 60 ended "$app_pid"
wait "$app_pid"
status=$?
set -e
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with $status"

(cd "$work/in" && sha256sum --quiet -c "$work/sources.sha256") || fail "a source file changed"
leftovers="$(find "$scratch" -maxdepth 1 -type f ! -name '*.config' ! -name 'notes.txt' ! -name 'mnopqrstuvwx' \
                 ! -name 'instance.lock')"
[ -z "$leftovers" ] || fail "scratch files left: $leftovers"

echo "end-to-end: passed"
