#!/usr/bin/env bash
# Starts the program many times afresh under a window manager (Openbox) on an X server of its own, each
# time reads where the main window's frame lies once it has settled, and counts the starts that left it
# at the screen's corner, centred, or elsewhere. A measurement, not a test: it runs for minutes.
#
#     tools/count-window-corners.sh [program] [starts] [busy-loops]
#
# program defaults to build/bin/tamberon, starts to 100; busy-loops (default: the number of cores)
# shell loops keep every core busy meanwhile, as on a loaded machine.
set -euo pipefail

program="$(realpath "${1:-build/bin/tamberon}")"
starts="${2:-100}"
busy="${3:-$(nproc)}"

for tool in Xvfb openbox xdotool xwininfo xprop; do
    command -v "$tool" > /dev/null || { echo "needs $tool"; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -9 "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

exec 9> "$work/display"
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=("$!")
exec 9>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "no X server"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

openbox --sm-disable > "$work/openbox.log" 2>&1 &
pids+=("$!")
wm=""
for _ in $(seq 300); do
    wm="$(xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null || true)"
    [[ "$wm" == *"window id"* ]] && break
    sleep 0.1
done
[[ "$wm" == *"window id"* ]] || { echo "Openbox did not start: $wm $(cat "$work/openbox.log")"; exit 1; }

# A returning user of their own: no first-run dialog, sound to nowhere.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME/Tamberon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$XDG_CONFIG_HOME/Tamberon/tamberon.config" << 'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="FirstTime" val="TRUE"/>
  <VALUE name="ANALTIPS" val="FALSE"/>
</PROPERTIES>
SETTINGS
printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"

for _ in $(seq "$busy"); do
    ( while :; do :; done ) &
    pids+=("$!")
done

# The frame's top-left corner and size: the window's place on the screen widened by the frame widths
# the window manager gives it (_NET_FRAME_EXTENTS: left, right, top, bottom).
frame_of() {
    local info x y w h extents left right top bottom
    info="$(xwininfo -id "$1" 2> /dev/null)" || return 1
    x="$(sed -n 's/.*Absolute upper-left X: *//p' <<< "$info")"
    y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<< "$info")"
    w="$(sed -n 's/.*Width: *//p' <<< "$info")"
    h="$(sed -n 's/.*Height: *//p' <<< "$info")"
    extents="$(xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null | sed -n 's/.*= *//p' | tr -d ' ')"
    IFS=, read -r left right top bottom <<< "${extents:-0,0,0,0}"
    echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}

corner=0 centred=0 elsewhere=0 failed=0
for n in $(seq "$starts"); do
    "$program" > "$work/app.log" 2>&1 &
    app=$!
    window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --name '^tamberon$' 2> /dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        failed=$((failed + 1)); echo "start $n: no window; the program said: $(tail -n 5 "$work/app.log" | tr '\n' ' ')"
    else
        sleep 2   # time for anything late to move it
        read -r x y w h < <(frame_of "$window" || echo "-1 -1 0 0")
        cx=$(( (1600 - w) / 2 )) cy=$(( (1000 - h) / 2 ))
        if [ "$x" -le 2 ] && [ "$y" -le 2 ] && [ "$x" -ge 0 ]; then
            corner=$((corner + 1)); echo "start $n: at the corner ($x,$y ${w}x$h)"
        elif [ $(( x - cx )) -ge -2 ] && [ $(( x - cx )) -le 2 ] && [ $(( y - cy )) -ge -2 ] && [ $(( y - cy )) -le 2 ]; then
            centred=$((centred + 1))
        else
            elsewhere=$((elsewhere + 1)); echo "start $n: at $x,$y (${w}x$h), centred would be $cx,$cy"
        fi
    fi
    kill -9 "$app" 2> /dev/null || true
    wait "$app" 2> /dev/null || true
done

echo "starts: $starts, centred: $centred, at the corner: $corner, elsewhere: $elsewhere, no window: $failed"
