#!/bin/bash
# Takes a screenshot of a program's windows under a real X server and window
# manager, as a user would see them: Xvfb, openbox, then the whole screen
# cropped to the windows that opened (title bars included).
#
#   scripts/screenshot.sh OUT.png [WAIT_SECONDS] -- COMMAND [ARGS...]
#
# Environment passes through, so QT_SCALE_FACTOR=2 scripts/screenshot.sh ...
# shows the window at that scale. SCREEN=WxH sets the screen (1280x900).
# Needs xvfb, openbox, xdotool and imagemagick.
set -euo pipefail
out=$1; shift
wait=3
if [[ $1 != -- ]]; then wait=$1; shift; fi
[[ $1 == -- ]] && shift

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 "${SCREEN:-1280x900}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $program $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
unset QT_QPA_PLATFORM
"$@" &
program=$!
sleep "$wait"

# The box around every window the program shows, frames included.
left=100000 top=100000 right=0 bottom=0
for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    frame=$(xwininfo -id "$id" -frame 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
    read -r x y w h <<<"$frame"
    # openbox's title bar and border lie outside the client window.
    x=$((x - 4)); y=$((y - 26)); w=$((w + 8)); h=$((h + 30))
    ((x < left)) && left=$x
    ((y < top)) && top=$y
    ((x + w > right)) && right=$((x + w))
    ((y + h > bottom)) && bottom=$((y + h))
done
if ((right == 0)); then
    echo "screenshot: no window of the program appeared" >&2
    exit 1
fi
((left < 0)) && left=0
((top < 0)) && top=0
import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$out"
echo "$out"
