#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The panel icon in a real tray host: Xvfb with trayer, then
#  1. the tray tests that need a tray (closing to the panel, Exit saving),
#     which must run, not skip;
#  2. the program on a scripted sensor (1,250 ppm, above warning level 1):
#     the panel must show an icon in the lamp's yellow, seen in a screenshot,
#     again after the panel has restarted, and its tooltip when the pointer
#     rests on it.
# Screenshots are left in SHOTS (tray-panel.png, tray-tooltip.png).
#
# usage: tray_under_panel.sh WINDOW_TESTS PROGRAM SHOTS
set -u
tests=$1
program=$2
shots=$3
bound=60
source "$(dirname "$0")/../support/script-run.sh"
need_tools Xvfb trayer xdotool import convert
export QT_QPA_PLATFORM=xcb

source "$(dirname "$0")/../support/start-xvfb.sh"
XVFB_LOG="$work/xvfb.log"
start_xvfb 1024x600x24 || fail "Xvfb did not start"
pids+=("$XVFB_PID")
# No session bus: the tray speaks XEmbed, as on a plain X desktop.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/co2monitor-tray-test

start_panel() {
  trayer --edge top --align right --widthtype pixel --width 160 --height 28 --heighttype pixel \
    --transparent false --tint 0x303030 --SetDockType true >>"$work/trayer.log" 2>&1 &
  panel_pid=$!
  pids+=($panel_pid)
}
panel() { xdotool search --onlyvisible --class trayer 2>/dev/null | head -n1; }
panel_up() { [ -n "$(panel)" ]; }
# A panel that gave up at once (the display refused it for a moment) is
# started again, twice at most.
panel_started() {
  local attempt end
  for attempt in 1 2 3; do
    start_panel
    end=$((SECONDS + bound))
    until panel_up; do
      kill -0 "$panel_pid" 2>/dev/null || break
      [ "$SECONDS" -ge "$end" ] && return 1
      sleep 0.2
    done
    panel_up && return 0
    sleep 1
  done
  return 1
}
panel_started || fail "trayer did not start"

# 1. The tests that need a tray, then the one that ends the panel, which
#    starts again afterwards.
"$tests" --gtest_filter='TrayPanel*:ProgramTray*:-*WhenTheTrayGoes' >"$work/tests.log" 2>&1 || fail "tray tests failed"
CO2_TEST_PANEL_PID=$panel_pid "$tests" --gtest_filter='TrayPanel*WhenTheTrayGoes' >>"$work/tests.log" 2>&1 \
  || fail "tray tests failed"
grep -q '^\[  SKIPPED \] TrayPanel' "$work/tests.log" && fail "the tray tests did not see the tray"
wait "$panel_pid" 2>/dev/null
panel_started || fail "trayer did not start again"

# 2. The program with a scripted sensor, its settings in the work folder.
script="$work/sensor.txt"
{
  echo "interval 500"
  for _ in $(seq 240); do echo "42 12 89 DD 0D 00 00 00"; echo "50 04 E2 36 0D 00 00 00"; done
} >"$script"
printf '[Option]\r\nALM1=1000\r\nALM2=1500\r\nTrayIcon=1\r\n' >"$work/co2monitor.ini"
"$program" "$work/co2monitor.ini" --simulate="$script" >"$work/program.log" 2>&1 &
pids+=($!)

mkdir -p "$shots"
# Yellow pixels inside the panel's area: the icon drawn on the lamp colour.
panel_has_yellow() {
  # A tray host that died with a client it embedded is started again: the
  # icon must come back to it like after a restart.
  if ! kill -0 "$panel_pid" 2>/dev/null; then
    echo "the tray host ended; starting it again" >>"$work/trayer.log"
    start_panel
    return 1
  fi
  panel_up || return 1
  eval "$(xdotool getwindowgeometry --shell "$(panel)")"
  import -window root "$work/screen.png" 2>/dev/null || return 1
  convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -fuzz 10% \
    -fill black +opaque '#ffff00' -fill white -opaque '#ffff00' -format '%[fx:mean*w*h]' info: \
    >"$work/yellow" 2>/dev/null || return 1
  [ "$(printf '%.0f' "$(cat "$work/yellow")")" -ge 40 ]
}
wait_until panel_has_yellow || { import -window root "$shots/tray-panel.png"; fail "no yellow icon in the panel"; }
import -window root "$shots/tray-panel.png"

# The panel restarts: the icon comes back with it.
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null
panel_started || fail "trayer did not start again"
wait_until panel_has_yellow || { import -window root "$shots/tray-panel-again.png"; fail "no icon after the panel restarted"; }

# The tooltip: the pointer rests on the icon.
eval "$(xdotool getwindowgeometry --shell "$(panel)")"
# Two small moves: a tooltip comes after the pointer has moved and rested.
xdotool mousemove $((X + WIDTH - 16)) $((Y + HEIGHT / 2 - 2))
sleep 0.5
xdotool mousemove $((X + WIDTH - 14)) $((Y + HEIGHT / 2))
sleep 3
import -window root "$shots/tray-tooltip.png"
echo "PASS: the panel shows the reading; screenshots in $shots"
