#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The panel icon through the StatusNotifierItem protocol: a private session
# bus and Xvfb, then the D-Bus tray test, which must run, not skip: at
# 100 %, and at 200 %, where the host must still get pictures of the pixel
# sizes they say, drawn for those pixels. The pictures read back from the
# test's host at 100 % are left in SHOTS/dbus-tray. Then an icon docked
# into an X tray while no panel was on the bus, which a panel that comes
# later cannot show.
#
# usage: tray_over_dbus.sh WINDOW_TESTS SHOTS
set -u
tests=$1
shots=$2/dbus-tray
source "$(dirname "$0")/../support/script-run.sh"
need_tools Xvfb dbus-daemon
export QT_QPA_PLATFORM=xcb

source "$(dirname "$0")/../support/start-xvfb.sh"
XVFB_LOG="$work/xvfb.log"
start_xvfb 1024x600x24 || fail "Xvfb did not start"
pids+=("$XVFB_PID")

dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 >"$work/address" 2>"$work/dbus.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/address" ] && break; sleep 0.1; done
address=$(head -n1 "$work/address")
[ -n "$address" ] || fail "dbus-daemon printed no address"
export DBUS_SESSION_BUS_ADDRESS=$address CO2_TEST_DBUS_TRAY_BUS=$address

rm -rf "$shots"
mkdir -p "$shots"
run() {
  local name=$1 filter=$2 out rc
  shift 2
  out=$(env "$@" "$tests" --gtest_filter="$filter" 2>&1)
  rc=$?
  echo "$out"
  [ $rc -eq 0 ] || fail "the D-Bus tray test failed ($name)"
  grep -q '\[  SKIPPED \]' <<<"$out" && fail "the D-Bus tray test skipped ($name)"
  return 0
}
run "100 %" 'Languages/DbusTrayTest.*' CO2_TEST_SHOTS="$shots"
run "200 %" 'Languages/DbusTrayTest.*' QT_SCALE_FACTOR=2
# A process of its own: the toolkit chooses the icon's path once.
run "a panel after the icon" 'DbusTrayLateHostTest.*'
echo "pictures read back from the host: $shots"
exit 0
