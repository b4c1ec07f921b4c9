#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Message boxes under a real window manager: the program is started under
# Xvfb with openbox so that a box appears, once for each row below, and the
# box's outer frame must stand centred over the main window's outer frame
# (within a pixel or two) and inside the work area, and stay there. Both
# kinds of box are looked at: one the program waits for and one it does
# not, and the logging window's save dialog. Offscreen tests cannot see this: only a window manager adds a frame,
# and a frame added after the box was placed lifts it by a title bar.
#
# usage: box_places_under_wm.sh PROGRAM
set -u
program=$1
bound=60   # seconds for any one wait; generous for a loaded CI machine
source "$(dirname "$0")/wm_session.sh"
start_wm_session

# The work area openbox reports for the first desktop: left top width height.
work_area() {
  xprop -root _NET_WORKAREA | sed -n 's/.*= *//p' | tr -d ',' | awk '{print $1, $2, $3, $4}'
}

near() { local d=$(($1 - $2)); [ "${d#-}" -le 2 ]; }

# True when the box's frame stands where the placement rule puts it over
# the owner's frame: centred (division truncated toward zero), then kept in
# the work area by its top, bottom, left and right edges in that order.
box_is_placed() {
  local owner=$1 box=$2 ox oy ow oh bx by bw bh wx wy ww wh top left
  read -r ox oy ow oh <<<"$(outer_frame "$owner")" && [ -n "${oh:-}" ] || return 1
  read -r bx by bw bh <<<"$(outer_frame "$box")" && [ -n "${bh:-}" ] || return 1
  read -r wx wy ww wh <<<"$(work_area)"
  top=$((oy + (oh - bh) / 2))
  left=$((ox + (ow - bw) / 2))
  [ "$top" -lt "$wy" ] && top=$wy
  [ "$top" -gt "$((wy + wh - bh))" ] && top=$((wy + wh - bh))
  [ "$left" -lt "$wx" ] && left=$wx
  [ "$left" -gt "$((wx + ww - bw))" ] && left=$((wx + ww - bw))
  placed="owner frame $ox $oy ${ow}x$oh, box frame $bx $by ${bw}x$bh, wanted $left $top, work area $wx $wy ${ww}x$wh"
  near "$bx" "$left" && near "$by" "$top" &&
    [ "$bx" -ge "$wx" ] && [ "$by" -ge "$wy" ] &&
    [ "$((bx + bw))" -le "$((wx + ww))" ] && [ "$((by + bh))" -le "$((wy + wh))" ]
}

# Opens the logging window, then its save dialog through its menu.
open_save_dialog() {
  local main report=""
  main=$(find_window "^CO2 monitor")
  menu_key_at "$main" 200 150 u || return 1
  wait_until eval 'report=$(find_window "^Logging data"); [ -n "$report" ]' || return 1
  menu_key_at "$report" 200 120 v
}

places='[Option]\r\nMainTop=120\r\nMainLeft=140\r\nMainWidth=825\r\nMainHeight=361\r\n'
places+='ReportTop=520\r\nReportLeft=300\r\nReportWidth=400\r\nReportHeight=250\r\nDevNumChgMsg=0\r\n'
# name | settings file ("folder": a folder where the file should be) | box | owner | what opens it
cases=(
  "waiting_box|folder|^Error$|^CO2 monitor|true"
  "open_box|[InputPort]\r\nUSBnum=2\r\n$places|^Error$|^CO2 monitor|true"
  "open_box_over_a_small_owner_in_the_corner|[InputPort]\r\nUSBnum=2\r\n[Option]\r\nMainTop=0\r\nMainLeft=0\r\nMainWidth=120\r\nMainHeight=75\r\n|^Error$|^CO2 monitor|true"
  "save_dialog_over_the_logging_window|$places|^Save As$|^Logging data|open_save_dialog"
)

run=0
for row in "${cases[@]}"; do
  IFS='|' read -r name contents title owner_title action <<<"$row"
  run=$((run + 1))
  settings="$work/$name.ini"
  if [ "$contents" = folder ]; then mkdir "$settings"; else printf "$contents" >"$settings"; fi

  "$program" "$settings" --simulate >"$work/run$run.log" 2>&1 &
  pid=$!
  pids+=($pid)

  main="" owner="" box="" placed=""
  wait_until eval 'main=$(find_window "^CO2 monitor"); [ -n "$main" ]' || fail "$name: no main window"
  $action || fail "$name: could not open the box"
  wait_until eval 'owner=$(find_window "$owner_title"); [ -n "$owner" ]' || fail "$name: no owner"
  wait_until eval 'box=$(find_window "$title"); [ -n "$box" ]' || fail "$name: no box"
  wait_until box_is_placed "$owner" "$box" || fail "$name: box not placed: $placed"
  # Placed, and not moved away afterwards by a late answer of the window manager.
  sleep 1
  box_is_placed "$owner" "$box" || fail "$name: box moved away: $placed"
  echo "$name: $placed"

  kill -TERM "$pid"
  wait_until eval '! kill -0 '"$pid"' 2>/dev/null' || kill -KILL "$pid"
  wait "$pid" 2>/dev/null
done
echo "boxes and the save dialog centred over their owner in the work area"
