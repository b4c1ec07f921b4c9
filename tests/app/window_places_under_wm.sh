#!/bin/bash
# Window places under a real window manager: the program is started three
# times on one settings file, under Xvfb with openbox, each time with its
# logging window open, and ended with SIGTERM (which saves the settings).
# Nobody moves anything, so every run must save the places it loaded, and
# the windows must stand on screen where the file says. Offscreen tests
# cannot see this: only a window manager adds a frame.
#
# usage: window_places_under_wm.sh PROGRAM
set -u
export QT_QPA_PLATFORM=xcb
program=$1
bound=60   # seconds for any one wait; generous for a loaded CI machine

for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (make deps installs it)"; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  tail -n 40 "$work"/run*.log 2>/dev/null
  exit 1
}

# Runs the command every 0.1 s until it succeeds; false after the bound.
wait_until() {
  local end=$((SECONDS + bound))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
}

# A private display: Xvfb picks a free number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_until test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

openbox --startup "touch $work/openbox-ready" >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_until test -e "$work/openbox-ready" || fail "openbox did not start"

settings="$work/places.ini"
printf '[Option]\r\nMainTop=120\r\nMainLeft=140\r\nMainWidth=825\r\nMainHeight=361\r\nReportTop=520\r\nReportLeft=300\r\nReportWidth=400\r\nReportHeight=250\r\nDevNumChgMsg=0\r\n' >"$settings"

value() { tr -d '\r' <"$settings" | sed -n "s/^$1=//p" | head -n1; }

# The client geometry of a window: x y width height, screen coordinates.
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                          /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# The frame the window manager drew around a window: left right top bottom.
frame_extents() {
  xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','
}

# True when the window's frame stands at top/left with the given outer size;
# a height of "aspect" follows the width at 823 : 336 of the client area.
frame_is_at() {
  local id=$1 top=$2 left=$3 width=$4 height=$5 x y w h l r t b
  read -r l r t b <<<"$(frame_extents "$id")"
  [ -n "${b:-}" ] || return 1
  read -r x y w h <<<"$(client_geometry "$id")"
  if [ "$height" = aspect ]; then height=$(( (width - l - r) * 336 / 823 + t + b )); fi
  [ "$((x - l))" = "$left" ] && [ "$((y - t))" = "$top" ] &&
    [ "$((w + l + r))" = "$width" ] && [ "$((h + t + b))" = "$height" ]
}

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }

open_logging_window() {
  local main=$1
  xdotool mousemove --window "$main" 200 150 click 3 >/dev/null 2>&1
  sleep 0.3
  xdotool key u >/dev/null 2>&1
  report=$(find_window '^Logging data')
  [ -n "$report" ]
}

previous=""
for run in 1 2 3; do
  loaded="$(value MainTop) $(value MainLeft) $(value MainWidth) $(value MainHeight) $(value ReportTop) $(value ReportLeft) $(value ReportWidth) $(value ReportHeight)"
  "$program" "$settings" --simulate >"$work/run$run.log" 2>&1 &
  pid=$!
  pids+=($pid)

  main=""
  wait_until eval 'main=$(find_window "^CO2 monitor"); [ -n "$main" ]' || fail "run $run: no main window"
  read -r mt ml mw mh rt rl rw rh <<<"$loaded"
  # The first run may refit the main window's height to its width.
  [ "$run" = 1 ] && mh=aspect
  wait_until frame_is_at "$main" "$mt" "$ml" "$mw" "$mh" ||
    fail "run $run: main window not at $loaded: client $(client_geometry "$main"), frame $(frame_extents "$main")"

  report=""
  wait_until open_logging_window "$main" || fail "run $run: the logging window did not open"
  wait_until frame_is_at "$report" "$rt" "$rl" "$rw" "$rh" ||
    fail "run $run: logging window not at $rt $rl $rw $rh: client $(client_geometry "$report"), frame $(frame_extents "$report")"

  kill -TERM "$pid"
  wait_until eval '! kill -0 '"$pid"' 2>/dev/null' || fail "run $run: the program did not end on SIGTERM"
  wait "$pid" 2>/dev/null

  saved="$(value MainTop) $(value MainLeft) $(value MainWidth) $(value MainHeight) $(value ReportTop) $(value ReportLeft) $(value ReportWidth) $(value ReportHeight)"
  echo "run $run: loaded $loaded, saved $saved"
  if [ "$run" = 1 ]; then
    # Everything but the refitted main height as loaded.
    read -r st sl sw sh srt srl srw srh <<<"$saved"
    [ "$st $sl $sw $srt $srl $srw $srh" = "120 140 825 520 300 400 250" ] || fail "run 1 saved $saved"
  else
    [ "$saved" = "$previous" ] || fail "run $run saved $saved after $previous"
  fi
  previous=$saved
done
echo "window places kept over three runs: $previous"
