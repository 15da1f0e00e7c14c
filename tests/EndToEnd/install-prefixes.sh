#!/usr/bin/env bash
# The install under /usr, /usr/local and ~/.local, each staged with DESTDIR: the starter starts the
# program until its window shows (also through a link to the starter), the program finds its
# Resources, and the MIME and desktop databases built from the installed files offer the program
# for group files and CAF audio.
#
#     install-prefixes.sh CMAKE SOURCE-FOLDER BUILD-FOLDER
set -euo pipefail

test_name="install-prefixes"
cmake="$1" source="$2" build="$3"
source "$(dirname "$0")/process-support.sh"
command -v desktop-file-validate > /dev/null || fail "needs desktop-file-utils (tools/install-deps.sh)"

n=0
for prefix in /usr /usr/local "$HOME/.local"; do
    n=$((n + 1))
    configured="$work/configured-$n" stage="$work/stage-$n"
    "$cmake" -S "$source/tests/EndToEnd/InstallLayout" -B "$configured" -DCMAKE_INSTALL_PREFIX="$prefix" \
             -DTAMBERON_BUILD="$build" > "$work/configure-$n.log" 2>&1 || fail "$prefix: configure: $(cat "$work/configure-$n.log")"
    DESTDIR="$stage" "$cmake" --install "$configured" > "$work/install-$n.log" 2>&1 \
        || fail "$prefix: install: $(cat "$work/install-$n.log")"
    root="$stage$prefix"

    for file in bin/tamberon share/applications/tamberon.desktop share/mime/packages/tamberon.xml \
                share/icons/hicolor/48x48/apps/tamberon.png share/icons/hicolor/256x256/apps/tamberon.png; do
        [ -f "$root/$file" ] || fail "$prefix: $file is missing"
    done
    [ -x "$root/bin/tamberon" ] || fail "$prefix: the starter is not executable"
    program="$(find "$root" -path '*/tamberon/bin/tamberon' -type f)"
    [ -n "$program" ] || fail "$prefix: no program"
    [ -f "$(dirname "$program")/../Resources/tamberonManual.pdf" ] || fail "$prefix: no Resources beside the program"

    # Started as a user would: by the starter's name, here through a link to it for ~/.local.
    starter="$root/bin/tamberon"
    if [ "$prefix" = "$HOME/.local" ]; then
        mkdir -p "$work/links"
        ln -s "$starter" "$work/links/tamberon"
        starter="$work/links/tamberon"
    fi

    rm -rf "$scratch"
    start_app "run-$n" "$starter"
    wait_for 60 one_main_window || fail "$prefix: the installed program shows no window: $(cat "$work/run-$n.log")"
    [ "$(readlink -f "/proc/$app_pid/exe")" = "$(readlink -f "$program")" ] || fail "$prefix: another program runs"
    kill -TERM "$app_pid"
    wait_for_end "$app_pid" || fail "$prefix: the installed program did not end on SIGTERM"
    [ "$(status_of "$app_pid")" -eq 0 ] || fail "$prefix: the installed program ended with an error"

    # The databases that the README names, built from the installed files.
    update-mime-database "$root/share/mime" > /dev/null 2>&1 || fail "$prefix: update-mime-database failed"
    grep -qx 'audio/x-caf:\*.caf' "$root/share/mime/globs" || fail "$prefix: *.caf is not audio/x-caf"
    grep -qx 'application/x-tamberon-group:\*.tbg' "$root/share/mime/globs" || fail "$prefix: *.tbg has no type"

    desktop-file-validate "$root/share/applications/tamberon.desktop" || fail "$prefix: the desktop entry is not valid"
    update-desktop-database "$root/share/applications" || fail "$prefix: update-desktop-database failed"
    for type in audio/x-caf application/x-tamberon-group audio/x-wav audio/x-aiff; do
        grep -q "^$type=.*tamberon.desktop" "$root/share/applications/mimeinfo.cache" \
            || fail "$prefix: $type is not offered to the program"
    done
done

echo "$test_name: passed"
