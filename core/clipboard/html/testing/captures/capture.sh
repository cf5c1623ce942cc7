#!/bin/sh
# One-off: puts page.html in a browser under Xvfb, selects all, copies, and saves what the
# browser put on the clipboard as text/html into browser_copy.html beside this script.
# Needs: apt-get install xvfb chromium xdotool xclip. Not run by the build or the tests.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
profile=$(mktemp -d)
Xvfb :57 -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
browser=
trap 'kill $browser $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$profile"' EXIT
export DISPLAY=:57
sleep 2
chromium --no-sandbox --no-first-run --disable-gpu --user-data-dir="$profile" \
  --window-size=1200,1000 "file://$here/page.html" >/dev/null 2>&1 &
browser=$!
sleep 8
window=$(xdotool search --onlyvisible --class chromium | head -n 1)
# No window manager runs: focus the window directly.
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 300 300 click 1
xdotool key --window "$window" ctrl+a
sleep 1
xdotool key --window "$window" ctrl+c
sleep 2
xclip -o -selection clipboard -t text/html > "$here/browser_copy.html"
echo "saved $(wc -c < "$here/browser_copy.html") bytes"
