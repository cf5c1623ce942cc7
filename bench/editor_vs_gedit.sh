#!/bin/bash
# The running editor beside gedit on one Xvfb and one file, both driven by xdotool through
# XTEST: launch to first drawn text, idle CPU with a blinking caret, CPU per typed key (all
# threads, lavapipe's included, and the main thread alone), the X server's CPU per key, and the
# resident memory after loading. Prints each figure and Morv's over gedit's. A third peer, the
# smallest GTK 3 program that takes keys as an editor does (gtk_key_floor, built beside
# MORV-APP unless FLOOR names it), gives the floor of the toolkit's own share per key.
#
#   bench/editor_vs_gedit.sh MORV-APP FILE.md [KEYS]
#
# Needs Xvfb, xdotool, ImageMagick and gedit (all in scripts/deps.list). Times come from
# /proc (10 ms ticks), so they are rough below a few ticks; KEYS (200 unless given) keys are
# typed at 20 ms intervals into a window of 2200 × 1600 pixels.
set -euo pipefail

app=${1:?usage: editor_vs_gedit.sh MORV-APP FILE.md [KEYS]}
file=${2:?usage: editor_vs_gedit.sh MORV-APP FILE.md [KEYS]}
keys=${3:-200}
app=$(realpath "$app")
file=$(realpath "$file")
floor=${FLOOR:-$(dirname "$app")/../bench/gtk_key_floor}
[ -x "$floor" ] || { echo "editor_vs_gedit: no floor program at $floor (build gtk_key_floor or set FLOOR)" >&2; exit 1; }
floor=$(realpath "$floor")
for tool in Xvfb xdotool import convert gedit; do
    command -v "$tool" > /dev/null || { echo "editor_vs_gedit: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
editor_pid=""
cleanup() {
    [ -n "$editor_pid" ] && kill "$editor_pid" 2> /dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 2400x1800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 3> "$work/display" &
xvfb_pid=$!
display=""
for _ in $(seq 1 500); do
    display=$(tr -dc 0-9 < "$work/display")
    [ -n "$display" ] && grep -q $'\n' "$work/display" && break
    sleep 0.02
done
[ -n "$display" ] || { echo "editor_vs_gedit: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory LANG=C.UTF-8

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }              # all threads
main_ticks() { awk '{print $14 + $15}' "/proc/$1/task/$1/stat"; }  # the main thread
ms_of() { echo $(( $1 * 1000 / $(getconf CLK_TCK) )); }

# Starts one editor on a copy of the file and fills the globals of its measures.
measure() {
    local name=$1 pattern=$2
    shift 2
    mkdir -p "$work/$name/home"
    cp "$file" "$work/$name/doc.md"
    local t0
    t0=$(now_ms)
    HOME="$work/$name/home" XDG_CONFIG_HOME="$work/$name/home/.config" "$@" "$work/$name/doc.md" \
        > "$work/$name/out" 2>&1 &
    editor_pid=$!
    local window=""
    for _ in $(seq 1 500); do
        window=$(xdotool search --onlyvisible --pid "$editor_pid" --name "$pattern" 2> /dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.02
    done
    [ -n "$window" ] || { echo "editor_vs_gedit: no $name window" >&2; exit 1; }
    # First drawn text: the window's upper part is no longer one flat colour.
    local launch=""
    for _ in $(seq 1 500); do
        local spread
        spread=$(import -window "$window" -crop 700x400+0+60 +repage -colorspace gray -format '%[fx:standard_deviation]' info: 2> /dev/null || echo 0)
        if awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'; then
            launch=$(( $(now_ms) - t0 ))
            break
        fi
        sleep 0.01
    done
    xdotool windowsize --sync "$window" 2200 1600
    xdotool windowfocus --sync "$window" 2> /dev/null || true
    xdotool mousemove --window "$window" 600 400 click 1
    sleep 2
    local rss
    rss=$(ps -o rss= -p "$editor_pid" | tr -d ' ')
    # Idle with a blinking caret: 5 s right after a caret move (gedit stops blinking after 10 s).
    xdotool key Right
    sleep 0.3
    local a b
    a=$(ticks "$editor_pid")
    sleep 5
    b=$(ticks "$editor_pid")
    local idle=$(( $(ms_of $(( b - a ))) / 5 ))
    # Typing.
    local xa ma
    a=$(ticks "$editor_pid")
    ma=$(main_ticks "$editor_pid")
    xa=$(ticks "$xvfb_pid")
    xdotool key --delay 20 $(yes x | head -n "$keys")
    sleep 1
    b=$(ticks "$editor_pid")
    local mb xb
    mb=$(main_ticks "$editor_pid")
    xb=$(ticks "$xvfb_pid")
    kill "$editor_pid"
    wait "$editor_pid" 2> /dev/null || true
    editor_pid=""
    eval "${name}_launch=${launch:-0}"
    eval "${name}_idle=$idle"
    eval "${name}_key_us=$(( $(ms_of $(( b - a ))) * 1000 / keys ))"
    eval "${name}_main_us=$(( $(ms_of $(( mb - ma ))) * 1000 / keys ))"
    eval "${name}_x_us=$(( $(ms_of $(( xb - xa ))) * 1000 / keys ))"
    eval "${name}_rss=$rss"
}

measure morv "Morv" "$app"
measure gedit "doc.md" gedit --new-window
measure floor "GTK key floor" "$floor"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
printf '%-44s %12s %12s %8s\n' "" "Morv" "gedit" "ratio"
printf '%-44s %12s %12s %8s\n' "launch to first drawn text (ms)" "$morv_launch" "$gedit_launch" "$(ratio "$morv_launch" "$gedit_launch")"
printf '%-44s %12s %12s %8s\n' "idle CPU with a blinking caret (ms/s)" "$morv_idle" "$gedit_idle" "$(ratio "$morv_idle" "$gedit_idle")"
printf '%-44s %12s %12s %8s\n' "CPU per key, all threads (µs)" "$morv_key_us" "$gedit_key_us" "$(ratio "$morv_key_us" "$gedit_key_us")"
printf '%-44s %12s %12s %8s\n' "CPU per key, main thread (µs)" "$morv_main_us" "$gedit_main_us" "$(ratio "$morv_main_us" "$gedit_main_us")"
printf '%-44s %12s %12s %8s\n' "X server CPU per key (µs)" "$morv_x_us" "$gedit_x_us" "$(ratio "$morv_x_us" "$gedit_x_us")"
printf '%-44s %12s %12s %8s\n' "resident memory after loading (KiB)" "$morv_rss" "$gedit_rss" "$(ratio "$morv_rss" "$gedit_rss")"
echo "goals: CPU per key <= 3x gedit's; main thread <= 500 µs per key; idle <= 10 ms/s; launch <= 1x"
printf '%-44s %12s %12s %8s\n' "" "Morv" "GTK floor" "ratio"
printf '%-44s %12s %12s %8s\n' "floor: CPU per key, main thread (µs)" "$morv_main_us" "$floor_main_us" "$(ratio "$morv_main_us" "$floor_main_us")"
printf '%-44s %12s %12s %8s\n' "floor: CPU per key, all threads (µs)" "$morv_key_us" "$floor_key_us" "$(ratio "$morv_key_us" "$floor_key_us")"
printf '%-44s %12s %12s %8s\n' "floor: X server CPU per key (µs)" "$morv_x_us" "$floor_x_us" "$(ratio "$morv_x_us" "$floor_x_us")"
