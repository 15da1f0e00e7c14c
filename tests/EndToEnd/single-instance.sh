#!/usr/bin/env bash
# The built program as processes: one instance per user, nothing handed over lost, prompt ends.
#
#     single-instance.sh CASE TAMBERON FIXTURE-RENDERER XSHOT BUILD-FOLDER
#
# runtime-folders  the first start imports each of its arguments whole; two starts that see
#                  different $XDG_RUNTIME_DIR: the second hands its file to the first and ends; the
#                  first's scratch folder and live group file stay untouched
# start-up-dialog  a start that hands over while the first shows its start-up alert (no sound
#                  device) or its first-run settings dialog: the file arrives after it closes
# unreachable      the scratch folder's owner does not answer: the start waits, says so (a screenshot
#                  of the warning goes to <build>/screenshots), ends with status 1 and leaves the
#                  folder alone
# quit-signals     TERM, INT and HUP with an unsaved group: after "No" in the save prompt the
#                  process ends by itself, with no further input event (the test's time limit is
#                  the only bound on the wait: no machine is too slow for it)
set -euo pipefail

test_name="single-instance $1"
case_name="$1" app="$2" render="$3" xshot="$4" build="$5"
source "$(dirname "$0")/process-support.sh"

"$render" "$work/in" 31 > /dev/null || fail "cannot render the fixtures"

# Starts the first instance from the fixtures' folder with one file and waits until its group file
# holds it.
start_first_with_kick() {
    cd "$work/in"
    start_app first "$app" "Kick In.wav"
    first_pid=$app_pid
    cd "$work"
    wait_for 60 one_main_window || fail "no main window: $(cat "$work/first.log")"
    wait_for 60 settled || fail "windows left open after the import: $(other_windows)"
    wait_for 30 scratch_group_with_tracks 1 || fail "no group file with the kick in the scratch folder"
}

# Ends the first instance with a signal and "No" in the save prompt; checks it is quick and clean.
quit_first() {
    kill -TERM "$first_pid"
    wait_for 30 has_window_named Warning || fail "no save prompt after SIGTERM: $(other_windows)"
    press_key_in "$(window_named Warning)" n
    wait_for_end "$first_pid" || fail "the first instance did not end"
    [ "$(status_of "$first_pid")" -eq 0 ] || fail "the first instance ended with an error"
}

case "$case_name" in
runtime-folders)
    # The first start reads each of its arguments whole: a name holding a double quote too.
    cp "$work/in/HiHat.wav" "$work/in/HiHat \"top\".wav"
    cd "$work/in"
    start_app first "$app" "Kick In.wav" "HiHat \"top\".wav"
    first_pid=$app_pid
    cd "$work"
    wait_for 60 one_main_window || fail "no main window: $(cat "$work/first.log")"
    wait_for 60 settled || fail "windows left open after the import: $(other_windows)"
    wait_for 30 scratch_group_with_tracks 2 || fail "the first start's two files are not in its group"
    live="$(scratch_group_files)"
    [ "$(echo "$live" | wc -l)" -eq 1 ] || fail "expected one group file: $live"
    live_inode="$(stat -c %i "$live")"

    # A second start from a terminal of another session: another runtime folder, another working
    # folder, a relative file name.
    mkdir -p "$work/run2" "$work/elsewhere"
    chmod 700 "$work/run2"
    cp "$work/in/Snare Top.wav" "$work/elsewhere/"
    cd "$work/elsewhere"
    XDG_RUNTIME_DIR="$work/run2" start_app second "$app" "Snare Top.wav"
    second_pid=$app_pid
    cd "$work"
    second_done() { ended "$second_pid" || [ "$(main_windows)" -gt 1 ]; }
    wait_for 60 second_done || fail "the second start did not end"
    running "$second_pid" && fail "the second start opened a window of its own beside the first"
    second="$(status_of "$second_pid")"
    [ "$second" -eq 0 ] || fail "the second start ended with $second: $(cat "$work/second.log")"
    [ ! -e "$work/run2/tamberon/instance.socket" ] || fail "the second start listened in its runtime folder"

    # The first's group file is the one that receives the snare; it was never emptied or replaced.
    wait_for 60 settled || fail "windows left open after the hand-over: $(other_windows)"
    wait_for 30 scratch_group_with_tracks 3 || fail "the handed-over file did not join the group"
    [ "$(scratch_group_files)" = "$live" ] || fail "the group file changed: $(scratch_group_files)"
    [ "$(stat -c %i "$live")" = "$live_inode" ] || fail "the group file was replaced by another file"
    # The program holds no file that was deleted or replaced meanwhile (start_app gave it no other
    # descriptor than 0 to 2, so all it holds it opened itself).
    deleted="$(ls -l "/proc/$first_pid/fd" 2> /dev/null | grep '(deleted)' || true)"
    [ -z "$deleted" ] || fail "the first instance has deleted files open: $deleted"
    one_main_window || fail "$(main_windows) main windows"
    running "$first_pid" || fail "the first instance ended"

    quit_first
    ;;

start-up-dialog)
    for dialog in "Audio Device error" "Settings"; do
        rm -rf "$scratch" "$work/first.log"
        if [ "$dialog" = "Settings" ]; then
            rm -f "$XDG_CONFIG_HOME/Tamberon/tamberon.config"   # the very first run
            printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"
        else
            returning_user
            printf 'pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n' > "$HOME/.asoundrc"
        fi

        cd "$work/in"
        start_app first "$app" "Kick In.wav"
        first_pid=$app_pid
        wait_for 60 has_window_named "$dialog" || fail "no \"$dialog\" at the start: $(other_windows)"

        set +e
        timeout 60 "$app" "Snare Top.wav" > "$work/second.log" 2>&1
        second=$?
        set -e
        cd "$work"
        [ "$second" -eq 0 ] || fail "the second start ended with $second during \"$dialog\": $(cat "$work/second.log")"
        has_window_named "$dialog" || fail "\"$dialog\" closed by itself"

        press_key_in "$(window_named "$dialog")" Escape
        wait_for 60 one_main_window || fail "no main window after \"$dialog\""
        wait_for 60 settled || fail "windows left open after the imports: $(other_windows)"
        wait_for 30 scratch_group_with_tracks 2 || fail "the file handed over during \"$dialog\" was lost"

        quit_first
    done
    ;;

unreachable)
    # The folder's lock is held by a process that answers nothing (a hung instance); the folder
    # holds a live group file.
    mkdir -p "$scratch"
    cp "$work/in/Kick In.wav" "$work/kick-copy.wav"
    : > "$scratch/abcdefghijkl"
    (exec 8> "$scratch/instance.lock"; flock -w 10 8 && exec sleep 120) > /dev/null 2>&1 &
    holder=$!
    started_pids+=("$holder")
    lock_held() { ! flock -n "$scratch/instance.lock" true; }
    wait_for 10 lock_held || fail "no lock holder"

    start_app second "$app" "$work/kick-copy.wav"
    second_pid=$app_pid
    wait_for 60 has_window_named Warning || fail "no warning: $(other_windows) $(cat "$work/second.log")"
    [ "$(main_windows)" -eq 0 ] || fail "a main window opened beside the folder's owner"
    mkdir -p "$build/screenshots"
    "$xshot" "$build/screenshots/start-refused-warning.png" "$(window_named Warning)" || fail "no screenshot"
    press_key_in "$(window_named Warning)" Return
    wait_for_end "$second_pid" || fail "the start did not end after the warning"
    [ "$(status_of "$second_pid")" -eq 1 ] || fail "the refused start did not end with status 1"
    grep -q "is already running" "$work/second.log" || fail "no reason on standard error: $(cat "$work/second.log")"
    [ -e "$scratch/abcdefghijkl" ] || fail "the owner's scratch file was deleted"
    running "$holder" || fail "the lock holder ended"
    ;;

quit-signals)
    for signal in TERM INT HUP; do
        rm -rf "$scratch"
        start_first_with_kick

        kill "-$signal" "$first_pid"
        wait_for 30 has_window_named Warning || fail "no save prompt after SIG$signal: $(other_windows)"
        prompt="$(window_named Warning)"

        # The answer: the mouse for TERM and HUP, the key for INT; then nothing more: no input event
        # of any kind. A program whose message loop went back to sleep with the quit already taken
        # would wait for one for ever, so the wait for its end has no limit of its own.
        if [ "$signal" = INT ]; then press_key_in "$prompt" n; else click_middle_button "$prompt"; fi
        echo "SIG$signal: prompt answered; waiting for the program to end by itself"
        wait_until_ended "$first_pid"
        [ "$(status_of "$first_pid")" -eq 0 ] || fail "SIG$signal: the program ended with an error"
        [ -z "$(scratch_group_files)" ] || fail "SIG$signal: scratch files left: $(scratch_group_files)"
    done
    ;;

*)
    fail "no such case"
    ;;
esac

echo "$test_name: passed"
