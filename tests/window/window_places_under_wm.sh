#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Window places under a real window manager: the program is started three
# times on one settings file, under Xvfb with openbox, each time with its
# logging window open, and ended with SIGTERM (which saves the settings).
# Nobody moves anything, so every run must save the places it loaded, and
# the windows must stand on screen where the file says. Offscreen tests
# cannot see this: only a window manager adds a frame.
#
# usage: window_places_under_wm.sh PROGRAM
set -u
program=$1
bound=60   # seconds for any one wait; generous for a loaded CI machine
source "$(dirname "$0")/wm_session.sh"
start_wm_session

settings="$work/places.ini"
printf '[Option]\r\nMainTop=120\r\nMainLeft=140\r\nMainWidth=825\r\nMainHeight=361\r\nReportTop=520\r\nReportLeft=300\r\nReportWidth=400\r\nReportHeight=250\r\nDevNumChgMsg=0\r\n' >"$settings"

value() { tr -d '\r' <"$settings" | sed -n "s/^$1=//p" | head -n1; }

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
  menu_key_at "$main" 200 150 u || fail "run $run: no popup menu"
  wait_until eval 'report=$(find_window "^Logging data"); [ -n "$report" ]' ||
    fail "run $run: the logging window did not open"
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

# Hiding the title bar and showing it again leaves the outer frame where it
# stood, however often it is done: the window does not walk down the screen.
# On a first start, with no place stored, the window manager places it.
frame_left_top() { local x y w h; read -r x y w h <<<"$(outer_frame "$1")" && [ -n "${h:-}" ] && echo "$x $y"; }
menu_key() { menu_key_at "$main" 200 150 "$1" || fail "no popup menu for $1"; }
printf '[Option]\r\nDevNumChgMsg=0\r\n' >"$work/first.ini"
"$program" "$work/first.ini" --simulate >"$work/title.log" 2>&1 &
pid=$!
pids+=($pid)
main=""
wait_until eval 'main=$(find_window "^CO2 monitor"); [ -n "$main" ]' || fail "title run: no main window"
wait_until eval '[ -n "$(frame_left_top "$main")" ]' || fail "title run: the main window was not framed"
# The first fitting of the proportion resizes it: only a window that has
# been resized once lets Qt keep the client's place rather than the frame's.
fitted() { local x y w h; read -r x y w h <<<"$(client_geometry "$main")"; [ "$h" = "$((w * 336 / 823))" ]; }
wait_until fitted || fail "title run: the client area was not fitted: $(client_geometry "$main")"
read -r ml mt <<<"$(frame_left_top "$main")"
for cycle in 1 2; do
  menu_key x
  wait_until eval '[ "$(client_geometry "$main" | cut -d" " -f1-2)" = "$ml $mt" ]' ||
    fail "cycle $cycle: without title bar the window stands at $(client_geometry "$main"), not at $ml $mt"
  menu_key y
  wait_until eval '[ "$(frame_left_top "$main")" = "$ml $mt" ]' ||
    fail "cycle $cycle: with the title bar again the frame stands at $(outer_frame "$main"), not at $ml $mt"
done
kill -TERM "$pid"
wait "$pid" 2>/dev/null
echo "title bar hidden and shown twice: the frame stayed at $ml $mt"

# "Stay on top" and "Normal display" give the main window new window flags,
# as the title bar does: the frame stays where it stood, whether the state
# comes from the settings file at the start or from the menu, and a start
# and a close saves the place it loaded however often it is switched.
# A stored height off the proportion: the first fitting resizes the window,
# and only a window that has been resized lets Qt keep the client's place.
printf '[Option]\r\nMainTop=300\r\nMainLeft=300\r\nMainWidth=825\r\nMainHeight=400\r\nStayOnTop=1\r\nDevNumChgMsg=0\r\n' >"$settings"
fitted_either() {
  local x y w h
  read -r x y w h <<<"$(client_geometry "$main")"
  [ "$h" = "$((w * 336 / 823))" ] || [ "$w" = "$((h * 823 / 336))" ]
}
# New window flags give the main window a new native window: found again.
above() { main=$(find_window "^CO2 monitor") && [ -n "$main" ] && xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
normal() { main=$(find_window "^CO2 monitor") && [ -n "$main" ] && ! xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
for run in 1 2; do
  "$program" "$settings" --simulate >"$work/ontop$run.log" 2>&1 &
  pid=$!
  pids+=($pid)
  main=""
  wait_until above || fail "on-top run $run: the main window does not stay on top"
  # Fitted to the proportion (by width or by height), and standing there.
  wait_until eval 'fitted_either && [ "$(frame_left_top "$main")" = "300 300" ]' ||
    fail "on-top run $run: main window not fitted at 300 300: $(outer_frame "$main")"
  # Past the time in which the program puts a restored place back by itself.
  sleep 4
  for key in w v; do
    menu_key $key
    if [ $key = v ]; then wait_until above; else wait_until normal; fi || fail "on-top run $run: $key did not switch"
    wait_until eval '[ "$(frame_left_top "$main")" = "300 300" ]' ||
      fail "on-top run $run: after $key the frame stands at $(outer_frame "$main"), not at 300 300"
  done
  kill -TERM "$pid"
  wait_until eval '! kill -0 '"$pid"' 2>/dev/null' || fail "on-top run $run: the program did not end on SIGTERM"
  wait "$pid" 2>/dev/null
  [ "$(value MainTop) $(value MainLeft)" = "300 300" ] ||
    fail "on-top run $run saved MainTop/MainLeft $(value MainTop)/$(value MainLeft), not 300/300"
done
echo "on top from the file and switched from the menu over two runs: the frame stayed at 300 300"

# A logging window and a history chart closed before the end keep the outer
# frame they stood in: a hidden window has no frame any more, and what it
# reports then is its client area, which saved as the frame would make it
# shrink and sink at every start.
printf '[Option]\r\nMainTop=120\r\nMainLeft=140\r\nMainWidth=825\r\nMainHeight=361\r\nReportTop=520\r\nReportLeft=300\r\nReportWidth=400\r\nReportHeight=250\r\nHistoryTop=200\r\nHistoryLeft=900\r\nHistoryWidth=700\r\nHistoryHeight=450\r\nDevNumChgMsg=0\r\n' >"$settings"
places() { echo "$(value ReportTop) $(value ReportLeft) $(value ReportWidth) $(value ReportHeight) $(value HistoryTop) $(value HistoryLeft) $(value HistoryWidth) $(value HistoryHeight)"; }
open_window() {  # menu key, title pattern; sets $opened
  local title=$2
  menu_key "$1"
  wait_until eval 'opened=$(find_window "$title"); [ -n "$opened" ]'
}
close_window() {
  xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4 >/dev/null 2>&1
  [ -z "$(xdotool search --onlyvisible --name "$2" 2>/dev/null)" ]
}
for run in 1 2; do
  loaded=$(places)
  "$program" "$settings" --simulate >"$work/closed$run.log" 2>&1 &
  pid=$!
  pids+=($pid)
  main=""
  wait_until eval 'main=$(find_window "^CO2 monitor"); [ -n "$main" ]' || fail "closed run $run: no main window"
  read -r rt rl rw rh ht hl hw hh <<<"$loaded"
  opened=""
  open_window u '^Logging data' || fail "closed run $run: the logging window did not open"
  report=$opened
  wait_until frame_is_at "$report" "$rt" "$rl" "$rw" "$rh" ||
    fail "closed run $run: logging window not at $rt $rl $rw $rh: $(outer_frame "$report")"
  open_window h '^History chart' || fail "closed run $run: the history chart did not open"
  chart=$opened
  wait_until frame_is_at "$chart" "$ht" "$hl" "$hw" "$hh" ||
    fail "closed run $run: history chart not at $ht $hl $hw $hh: $(outer_frame "$chart")"
  # The program takes the window system's word for a restored place once
  # it has stood for about three seconds; nothing outside shows that moment.
  sleep 4
  wait_until close_window "$report" '^Logging data' || fail "closed run $run: the logging window did not close"
  wait_until close_window "$chart" '^History chart' || fail "closed run $run: the history chart did not close"
  kill -TERM "$pid"
  wait_until eval '! kill -0 '"$pid"' 2>/dev/null' || fail "closed run $run: the program did not end on SIGTERM"
  wait "$pid" 2>/dev/null
  echo "closed run $run: loaded $loaded, saved $(places)"
  [ "$(places)" = "$loaded" ] || fail "closed run $run saved $(places) after loading $loaded"
done
echo "closed logging window and history chart kept their places over two runs"

# The option dialog belongs to the main window: it stays above it when the
# main window is put on top after the dialog was opened, and choosing
# "Option setting" again brings it forward and gives it the keys.
printf '[Option]\r\nMainTop=120\r\nMainLeft=140\r\nMainWidth=825\r\nMainHeight=361\r\nDevNumChgMsg=0\r\n' >"$settings"
"$program" "$settings" --simulate >"$work/dialog.log" 2>&1 &
pid=$!
pids+=($pid)
main=""
wait_until eval 'main=$(find_window "^CO2 monitor"); [ -n "$main" ]' || fail "dialog run: no main window"
wait_until frame_is_at "$main" 120 140 825 aspect || fail "dialog run: main window not placed: $(outer_frame "$main")"
# Left of the dialog, which stands centred over the main window.
menu_key_left() { menu_key_at "$main" 20 150 "$1" || fail "dialog run: no popup menu for $1"; }
hex() { printf '0x%x' "$1"; }
# True when the first window stands above the second in the stacking order.
stacked_above() {
  local list
  list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# *//p' | tr -d ',')
  local upper=-1 lower=-1 i=0 id
  for id in $list; do
    [ "$((id))" = "$1" ] && upper=$i
    [ "$((id))" = "$2" ] && lower=$i
    i=$((i + 1))
  done
  [ "$upper" -gt "$lower" ] && [ "$lower" -ge 0 ]
}
active_is() { [ "$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# *//p')" = "$(hex "$1")" ]; }
dialog=""
menu_key_left t
wait_until eval 'dialog=$(find_window "^Option setting$"); [ -n "$dialog" ]' || fail "dialog run: the option dialog did not open"
menu_key_left v
wait_until above || fail "dialog run: the main window did not stay on top"
wait_until eval 'xprop -id "$dialog" WM_TRANSIENT_FOR | grep -q "$(hex "$main")"' ||
  fail "dialog run: the dialog does not belong to the main window: $(xprop -id "$dialog" WM_TRANSIENT_FOR)"
wait_until stacked_above "$dialog" "$main" ||
  fail "dialog run: the dialog is behind the main window on top: $(xprop -root _NET_CLIENT_LIST_STACKING)"
xdotool windowactivate --sync "$main" >/dev/null 2>&1
menu_key_left t
wait_until active_is "$dialog" || fail "dialog run: chosen again, the dialog did not get the keys"
stacked_above "$dialog" "$main" || fail "dialog run: chosen again, the dialog stayed behind"
kill -TERM "$pid"
wait "$pid" 2>/dev/null
echo "the option dialog stayed above the main window on top and came forward when chosen again"

# Started on a file without places, the logging window stands right below
# the main window's outer frame as the window manager framed it and the
# proportion fitted it, at its left: not a title bar into it. Saved so.
# SHOTS, when set, is a folder for a screenshot of each look below.
shot() { [ -n "${SHOTS:-}" ] && import -window root "$SHOTS/$1.png" 2>/dev/null; true; }
printf '[Option]\r\nDevNumChgMsg=0\r\n' >"$settings"
"$program" "$settings" --simulate >"$work/below.log" 2>&1 &
pid=$!
pids+=($pid)
main=""
wait_until eval 'main=$(find_window "^CO2 monitor"); [ -n "$main" ]' || fail "below run: no main window"
wait_until fitted || fail "below run: the client area was not fitted: $(client_geometry "$main")"
opened=""
open_window u '^Logging data' || fail "below run: the logging window did not open"
report=$opened
right_below() {
  local mx my mw mh rx ry rw rh
  read -r mx my mw mh <<<"$(outer_frame "$main")" && [ -n "${mh:-}" ] || return 1
  read -r rx ry rw rh <<<"$(outer_frame "$report")" && [ -n "${rh:-}" ] || return 1
  [ "$rx" = "$mx" ] && [ "$ry" = "$((my + mh))" ]
}
wait_until right_below ||
  fail "below run: the logging window stands at $(outer_frame "$report"), the main window at $(outer_frame "$main")"
shot first-place
kill -TERM "$pid"
wait_until eval '! kill -0 '"$pid"' 2>/dev/null' || fail "below run: the program did not end on SIGTERM"
wait "$pid" 2>/dev/null
[ "$(value ReportTop) $(value ReportLeft)" = "$(($(value MainTop) + $(value MainHeight))) $(value MainLeft)" ] ||
  fail "below run saved ReportTop/ReportLeft $(value ReportTop)/$(value ReportLeft) under MainTop/MainLeft/MainHeight $(value MainTop)/$(value MainLeft)/$(value MainHeight)"
echo "first place of the logging window: right below the main window at $(value ReportTop) $(value ReportLeft)"

# With "Stay on top" the logging window and the history chart open above
# the main window and stay above it when it is activated, also once the
# state is switched from the menu with both open; with "Normal display"
# the main window comes above them again when activated.
printf '[Option]\r\nMainTop=120\r\nMainLeft=140\r\nMainWidth=825\r\nMainHeight=361\r\nStayOnTop=1\r\nReportTop=300\r\nReportLeft=300\r\nReportWidth=400\r\nReportHeight=250\r\nHistoryTop=200\r\nHistoryLeft=500\r\nHistoryWidth=700\r\nHistoryHeight=450\r\nDevNumChgMsg=0\r\n' >"$settings"
"$program" "$settings" --simulate >"$work/companions.log" 2>&1 &
pid=$!
pids+=($pid)
main=""
wait_until above || fail "companions run: the main window does not stay on top"
menu_key() { menu_key_at "$main" 20 150 "$1" || fail "no popup menu for $1"; }
open_window u '^Logging data' || fail "companions run: the logging window did not open"
report=$opened
open_window h '^History chart' || fail "companions run: the history chart did not open"
chart=$opened
both_above() { stacked_above "$report" "$main" && stacked_above "$chart" "$main"; }
stacking() { xprop -root _NET_CLIENT_LIST_STACKING; }
wait_until both_above || fail "companions run: opened under the main window on top: $(stacking)"
shot on-top-opened
xdotool windowactivate --sync "$main" >/dev/null 2>&1
wait_until active_is "$main" || fail "companions run: the main window was not activated"
sleep 1
both_above || fail "companions run: the main window on top came above them when activated: $(stacking)"
menu_key w
wait_until normal || fail "companions run: Normal display did not switch"
xdotool windowactivate --sync "$main" >/dev/null 2>&1
wait_until eval 'stacked_above "$main" "$report" && stacked_above "$main" "$chart"' ||
  fail "companions run: with Normal display the activated main window stayed under them: $(stacking)"
menu_key v
wait_until above || fail "companions run: Stay on top did not switch"
wait_until both_above || fail "companions run: switched on top with both open, the main window covers them: $(stacking)"
xdotool windowactivate --sync "$main" >/dev/null 2>&1
sleep 1
both_above || fail "companions run: switched on top, the activated main window came above them: $(stacking)"
shot on-top-switched
kill -TERM "$pid"
wait "$pid" 2>/dev/null
echo "with Stay on top the logging window and the history chart stood above the main window"

# A place beyond the right edge and no stored width: the logging window is
# placed at the width it will have (its minimum and its frame), inside the
# work area.
printf '[Option]\r\nMainTop=120\r\nMainLeft=140\r\nMainWidth=825\r\nMainHeight=361\r\nReportTop=100\r\nReportLeft=3000\r\nDevNumChgMsg=0\r\n' >"$settings"
"$program" "$settings" --simulate >"$work/edge.log" 2>&1 &
pid=$!
pids+=($pid)
main=""
wait_until eval 'main=$(find_window "^CO2 monitor"); [ -n "$main" ]' || fail "edge run: no main window"
open_window u '^Logging data' || fail "edge run: the logging window did not open"
report=$opened
read -r _ _ area_width _ <<<"$(xprop -root _NET_WORKAREA | sed -n 's/.*= *//p' | tr -d ',')"
at_right_edge() { local x y w h; read -r x y w h <<<"$(outer_frame "$report")" && [ -n "${h:-}" ] && [ "$((x + w))" = "$area_width" ] && [ "$y" = 100 ]; }
wait_until at_right_edge || fail "edge run: the logging window stands at $(outer_frame "$report"), not at the right edge $area_width"
# Not put right by a later look: it stood right from the start.
sleep 4
at_right_edge || fail "edge run: the logging window moved to $(outer_frame "$report")"
kill -TERM "$pid"
wait "$pid" 2>/dev/null
[ "$(($(value ReportLeft) + $(value ReportWidth)))" = "$area_width" ] ||
  fail "edge run saved ReportLeft/ReportWidth $(value ReportLeft)/$(value ReportWidth)"
echo "the logging window asked beyond the right edge stood at it: $(value ReportLeft) + $(value ReportWidth)"

# One start at scale factor 2, then one at 1: the main window's client area
# comes back to the proportion, and the stored place of the history chart,
# never opened, too large for the screen at 2, stays as it was.
printf '[Option]\r\nMainTop=100\r\nMainLeft=100\r\nMainWidth=1500\r\nMainHeight=640\r\nHistoryTop=150\r\nHistoryLeft=300\r\nHistoryWidth=1200\r\nHistoryHeight=700\r\nDevNumChgMsg=0\r\n' >"$settings"
chart_keys() { echo "$(value HistoryTop) $(value HistoryLeft) $(value HistoryWidth) $(value HistoryHeight)"; }
for scale in 2 1; do
  QT_SCALE_FACTOR=$scale "$program" "$settings" --simulate >"$work/scale$scale.log" 2>&1 &
  pid=$!
  pids+=($pid)
  main=""
  wait_until eval 'main=$(find_window "^CO2 monitor"); [ -n "$main" ]' || fail "scale $scale: no main window"
  # Past the settling of the stored place, which the fitting waits for.
  sleep 4
  if [ "$scale" = 1 ]; then
    wait_until fitted || fail "scale 1: the client area is $(client_geometry "$main"), off the proportion"
    shot scale-1
  fi
  kill -TERM "$pid"
  wait_until eval '! kill -0 '"$pid"' 2>/dev/null' || fail "scale $scale: the program did not end on SIGTERM"
  wait "$pid" 2>/dev/null
  [ "$(chart_keys)" = "150 300 1200 700" ] || fail "scale $scale: the chart's keys became $(chart_keys)"
  echo "scale $scale: main window saved at $(value MainWidth)x$(value MainHeight), chart kept at $(chart_keys)"
done
