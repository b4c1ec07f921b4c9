#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The panel icon in a real panel: a wlroots desktop (sway's headless
# backend) with waybar, whose tray is a StatusNotifierItem host, on a
# private session bus; the program on the toolkit's Wayland platform, once
# in English and once in Japanese:
#   - the icon shows in waybar's tray, in the lamp's colour for the reading,
#     seen in grim's screenshot, also when the panel starts after the
#     program (as at a login);
#   - closing the window keeps the program in the panel;
#   - when the panel goes, the window comes back;
#   - SIGTERM ends the program with status 0.
# Screenshots are left in SHOTS (wlroots-panel-en.png, wlroots-panel-ja.png).
# sway refuses to run as root: as root, the desktop and the program run as
# the unprivileged user nobody. Skipped (77) without sway, waybar, grim or
# the toolkit's Wayland platform.
#
# usage: wlroots_panel.sh PROGRAM SHOTS
set -u
program=$1
shots=$2
# As on weston: the toolkit's Wayland plugin leaves allocations at exit
# that the leak checker cannot attribute; the address checks stay on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi

source "$(dirname "$0")/../support/script-run.sh"
need_tools sway swaymsg waybar grim dbus-daemon convert
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1 ||
  { echo "SKIP: no Wayland platform for the toolkit (qt6-wayland; make deps installs it)"; exit 77; }

as_user=()
if [ "$(id -u)" = 0 ]; then
  need_tools setpriv
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chown 65534:65534 "$work"
  "${as_user[@]}" test -x "$program" ||
    { echo "SKIP: the unprivileged user cannot run $program (a folder on its way is closed to others)"; exit 77; }
fi

export XDG_RUNTIME_DIR=$work HOME=$work XDG_CONFIG_HOME=$work/config
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
"${as_user[@]}" dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_until test -S "$work/bus" || fail "dbus-daemon did not start"

printf 'output * bg #336699 solid_color\n' >"$work/sway.conf"
printf '{"position": "top", "height": 30, "modules-right": ["tray"], "tray": {"icon-size": 22}}\n' >"$work/waybar.json"
"${as_user[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
socket() { ls "$work" | grep -m1 '^wayland-[0-9]*$'; }
sockets_made() { [ -n "$(socket)" ] && compgen -G "$work/sway-ipc.*.sock" >/dev/null; }
wait_until sockets_made || fail "sway did not start"
export WAYLAND_DISPLAY SWAYSOCK
WAYLAND_DISPLAY=$(socket)
SWAYSOCK=$(compgen -G "$work/sway-ipc.*.sock" | head -n1)

# 600 ppm and 22.0 °C once a second: the lamp, and so the icon, is aqua.
{
  echo "interval 1000"
  for ((i = 0; i < 300; i++)); do
    echo "50 02 58 AA 0D 00 00 00"
    echo "42 12 89 DD 0D 00 00 00"
  done
} >"$work/readings.txt"

# Pure aqua in the bar's right end, where the tray stands.
icon_in_panel() {
  grim "$work/shot.png" 2>>"$work/grim.log" || return 1
  local aqua
  aqua=$(convert "$work/shot.png" -gravity NorthEast -crop 80x30+0+0 +repage -fill black +opaque '#00FFFF' \
    -fill white -opaque '#00FFFF' -format '%[fx:int(mean*w*h)]' info:)
  [ "${aqua:-0}" -ge 40 ]
}
window_shown() { swaymsg -t get_tree 2>/dev/null | grep -q '"app_id": "co2monitor"'; }

start_panel() {
  "${as_user[@]}" waybar -c "$work/waybar.json" >"$work/waybar-$language.log" 2>&1 &
  panel=$!
  pids+=($panel)
}
start_program() {
  settings="$work/$language.ini"
  printf '[Option]\r\nTrayIcon=1\r\nCloseToTray=1\r\nDevNumChgMsg=0\r\n' >"$settings"
  [ "${#as_user[@]}" -gt 0 ] && chown 65534:65534 "$settings"
  LC_ALL=$locale QT_QPA_PLATFORM=wayland "${as_user[@]}" "$program" "$settings" "--simulate=$work/readings.txt" \
    >"$work/program-$language.log" 2>&1 &
  pid=$!
  pids+=($pid)
}

mkdir -p "$shots"
for language in en ja; do
  locale=C.UTF-8
  if [ "$language" = en ]; then
    start_panel
    start_program
  else
    # As at a login that starts the program before the desktop's panel.
    locale=ja_JP.UTF-8
    start_program
    wait_until window_shown || fail "$language: no window"
    sleep 2
    start_panel
  fi
  wait_until icon_in_panel || fail "$language: no icon in the panel"
  wait_until window_shown || fail "$language: no window"
  cp "$work/shot.png" "$shots/wlroots-panel-$language.png"

  swaymsg '[app_id="co2monitor"] kill' >/dev/null || fail "$language: sway could not close the window"
  wait_until eval '! window_shown' || fail "$language: the window did not close"
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "$language: closing ended the program, though a panel shows its icon"
  icon_in_panel || fail "$language: the icon went from the panel when the window closed"

  kill "$panel"
  wait "$panel" 2>/dev/null
  wait_until window_shown || fail "$language: the panel went, and the window did not come back"

  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" = 0 ] || fail "$language: ended with status $status on SIGTERM"
done
echo "PASS: the icon stands in waybar's tray; screenshots in $shots"
