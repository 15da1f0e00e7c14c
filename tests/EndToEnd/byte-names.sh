#!/usr/bin/env bash
# The built program with names in any bytes, as a file system holds them, driven from outside by real
# key events on an X display of its own.
#
# The settings live under a UTF-8 home ("jürgen"), the scratch folder under one in Latin-1; the
# recordings lie in a folder "Drums <0x80> 2024/Session <Latin-1 é>" under the names "Kick In <é>",
# "Snare Top <overlong />" and "HiHat <cut sequence>". First run: started from that folder with two
# relative names; a second start from there hands the third over; the group is analysed, exported
# beside the sources (the exported names carry the sources' bytes) and saved; the group file holds
# every path with its exact bytes. Second run: started from the same folder with the group file's
# relative name (a Latin-1 name too), saved again in place and exported again: the same file, the
# same exports. The sources are never changed, and no folder is made under a mangled name.
#
#     byte-names.sh TAMBERON FIXTURE-RENDERER XSHOT GROUP-SUMMARY BUILD-FOLDER
set -euo pipefail

app="$1" render="$2" xshot="$3" summary="$4" build="$5"

test_name="byte-names"
source "$(dirname "$0")/process-support.sh"
export LC_ALL=C   # the names are compared as bytes

utf8_home="$work/j$(printf '\xc3\xbc')rgen"
latin1_home="$work/j$(printf '\xfc')rgen"
export XDG_CONFIG_HOME="$utf8_home/.config" XDG_DATA_HOME="$latin1_home/.local/share"
scratch="$XDG_DATA_HOME/Tamberon"
mkdir -p "$XDG_CONFIG_HOME/Tamberon"
returning_user

session="$work/in/Drums $(printf '\x80') 2024/Session $(printf '\xe9')"
kick="Kick In $(printf '\xe9')"
snare="Snare Top $(printf '\xc0\xaf')"
hihat="HiHat $(printf '\xe2\x82')"
group_name="take $(printf '\xe9').tbg"
mkdir -p "$session" "$work/saved" "$build/screenshots"

"$render" "$work/fixtures" 31 > /dev/null || fail "cannot render the fixtures"
cp "$work/fixtures/Kick In.wav" "$session/$kick.wav"
cp "$work/fixtures/Snare Top.wav" "$session/$snare.wav"
cp "$work/fixtures/HiHat.wav" "$session/$hihat.wav"
sources_digest() { (cd "$session" && md5sum "$kick.wav" "$snare.wav" "$hihat.wav"); }
sources_before="$(sources_digest)"

exported_files() { find "$session" -maxdepth 1 -name '*_Processed.wav' | wc -l; }
three_exported() { [ "$(exported_files)" -eq 3 ]; }

# Exports the selected group beside the sources and moves the files into the given folder.
export_into() {
    press ctrl+x
    await "three exported files" three_exported
    await "the export to end" settled
    for name in "$kick" "$snare" "$hihat"; do
        [ -f "$session/${name}_Processed.wav" ] || fail "no export named after \"$name\": $(ls "$session")"
    done
    mkdir -p "$1"
    mv "$session/"*_Processed.wav "$1/"
}

# The group file holds each source's path with its exact bytes.
holds_the_paths() {
    local i=0 name
    for name in "$kick" "$snare" "$hihat"; do
        grep -qF "track $i $session/$name.wav | " "$1" || fail "no path \"$session/$name.wav\" in $(cat "$1")"
        i=$((i + 1))
    done
}

#==============================================================================
# First run, from the folder of the recordings, with relative names.
cd "$session"
start_app first "$app" "$kick.wav" "$snare.wav"
first_pid="$app_pid"
await "the main window" one_main_window
await "the import to end" settled
await "the two files in the scratch group" scratch_group_with_tracks 2

# A second start from the same folder hands the third file over and ends.
start_app second "$app" "$hihat.wav"
await "the second start to end" ended "$app_pid"
[ "$(status_of "$app_pid")" -eq 0 ] || fail "the second start ended with an error: $(cat "$work/second.log")"
app_pid="$first_pid" app_log="$work/first.log"
await "the handed-over file to join the group" scratch_group_with_tracks 3
await "the hand-over's import to end" settled
cd "$work"

live="$(scratch_group_files)"
"$summary" "$live" > "$work/scratch.txt" || fail "the scratch group file does not read as a group"
holds_the_paths "$work/scratch.txt"

before="$(scratch_files)"
press ctrl+p
await "the analysis to write a group file" more_scratch_files
await "the analysis to end" settled
"$xshot" "$build/screenshots/byte-names-analysed.png" "$(main_window)" || fail "no screenshot"

export_into "$work/reference"

press ctrl+s
await "the save chooser" has_window_named 'Choose a file to save\.\.\. \(Group-1\)'
chooser="$(window_named 'Choose a file to save\.\.\. \(Group-1\)')"
xdotool mousemove --window "$chooser" 360 59 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 5 "$work/saved/take.tbg"
xdotool key --clearmodifiers Return
await "Ctrl+S to end" settled
[ -f "$work/saved/take.tbg" ] || fail "Ctrl+S wrote no file"
"$summary" "$work/saved/take.tbg" > "$work/saved.txt" || fail "the saved file does not read as a group"
holds_the_paths "$work/saved.txt"
grep -q "analysed" "$work/saved.txt" || fail "the saved group is not analysed: $(cat "$work/saved.txt")"

# Ctrl+Q with nothing unsaved: the program ends without asking.
quit_saved() {
    press ctrl+q
    until ended "$1" || has_window_named Warning; do sleep 0.1; done
    ! has_window_named Warning || fail "the quit asked about a saved group"
}

quit_saved "$first_pid"
await "the first run to end" ended "$first_pid"
[ "$(status_of "$first_pid")" -eq 0 ] || fail "the first run ended with an error: $(cat "$work/first.log")"

#==============================================================================
# Second run: the group file under a Latin-1 name beside the recordings, named relatively.
mv "$work/saved/take.tbg" "$session/$group_name"
cd "$session"
start_app third "$app" "$group_name"
third_pid="$app_pid"
await "the main window after the restart" one_main_window
await "the group to open" settled
cd "$work"

modified() { stat -c %Y.%s "$session/$group_name"; }
before="$(modified)"
sleep 1.1   # the file's time changes with the save, in whole seconds
press ctrl+s
await "Ctrl+S in place to end" settled
[ "$(modified)" != "$before" ] || fail "Ctrl+S did not write the reopened group"
"$summary" "$session/$group_name" > "$work/resaved.txt" || fail "the group saved in place does not read as a group"
diff -u "$work/saved.txt" "$work/resaved.txt" || fail "the reopened group differs from the one saved"

export_into "$work/again"
for name in "$kick" "$snare" "$hihat"; do
    cmp -s "$work/reference/${name}_Processed.wav" "$work/again/${name}_Processed.wav" \
        || fail "the second export of \"$name\" differs from the first"
done

quit_saved "$third_pid"
await "the second run to end" ended "$third_pid"
[ "$(status_of "$third_pid")" -eq 0 ] || fail "the second run ended with an error: $(cat "$work/third.log")"
app_pid=""

#==============================================================================
[ "$(sources_digest)" = "$sources_before" ] || fail "the sources changed"
[ -f "$XDG_CONFIG_HOME/Tamberon/tamberon.config" ] || fail "no settings under the UTF-8 home"
[ -d "$scratch" ] || fail "no scratch folder under the Latin-1 home"
homes="$(cd "$work" && ls -d j* | od -An -c | tr -s ' ')"
[ "$(cd "$work" && ls -d j* | wc -l)" -eq 2 ] || fail "a folder under another name: $homes"

echo "$test_name: passed"
