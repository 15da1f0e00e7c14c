#!/usr/bin/env bash
# tools/run-app.sh FILE... run from another folder with a relative file name: the program starts
# with that file imported. The script runs in a copy of the checkout whose set-up and build steps
# do nothing and whose build folder is the real one.
#
#     run-app-files.sh SOURCE-FOLDER BUILD-FOLDER FIXTURE-RENDERER
set -euo pipefail

test_name="run-app-files"
source_folder="$1" build="$2" render="$3"
source "$(dirname "$0")/process-support.sh"

"$render" "$work/in" 31 > /dev/null || fail "cannot render the fixtures"

checkout="$work/checkout"
mkdir -p "$checkout/tools" "$work/stubs"
cp "$source_folder/tools/run-app.sh" "$checkout/tools/"
printf '#!/bin/sh\nexit 0\n' > "$checkout/tools/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' > "$work/stubs/cmake"
chmod +x "$work/stubs/cmake"
ln -s "$build" "$checkout/build"

cd "$work/in"
PATH="$work/stubs:$PATH" start_app app bash "$checkout/tools/run-app.sh" "Kick In.wav"
cd "$work"

wait_for 60 one_main_window || fail "no main window: $(cat "$work/app.log")"
wait_for 60 settled || fail "windows left open after the import: $(other_windows)"
wait_for 30 scratch_group_with_tracks 1 || fail "the relative file was not imported: $(cat "$work/app.log")"

kill -TERM "$app_pid"
wait_for 30 has_window_named Warning || fail "no save prompt after SIGTERM"
press_key_in "$(window_named Warning)" n
wait_for_end "$app_pid" || fail "the program did not end"

echo "$test_name: passed"
