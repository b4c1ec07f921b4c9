#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program on a Wayland session: weston's headless compositor, the
# program on the toolkit's Wayland platform, once in English and once in
# Japanese, on one settings file:
#   - it starts without a word on the terminal (nothing X-only asked for);
#   - the reading is drawn, seen in weston's own screenshot;
#   - a second start on the same file says the monitor is already running
#     and leaves the first one standing;
#   - SIGTERM saves the settings, and the places loaded come back unchanged
#     (a Wayland client cannot read its place: nothing made up, no creep;
#     the first run may refit the height to the width, as under X).
# Then the window test's display-server case, on the compositor and on an
# X server: the option dialog, the logging window and the chart open and
# close, and the main window's picture as each server shows it must be the
# same, pixel for pixel (the client area: the decorations are the
# toolkit's on Wayland and the window manager's on X, so none is drawn).
# Screenshots are left in SHOTS (wayland-en.png, wayland-ja.png, and the
# two pictures of the main window, display-wayland.png, display-x11.png).
# Skipped (77) without weston or the toolkit's Wayland platform.
#
# usage: wayland_session.sh PROGRAM SHOTS WINDOW_TESTS
set -u
program=$1
tests=$3
# The toolkit's Wayland plugin leaves allocations of its client libraries at
# exit that the leak checker cannot attribute (some in modules it cannot
# name); the address checks stay on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
shots=$2
bound=60   # seconds for any one wait; generous for a loaded CI machine

source "$(dirname "$0")/../support/script-run.sh"
need_tools weston weston-screenshooter convert compare Xvfb
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1 ||
  { echo "SKIP: no Wayland platform for the toolkit (qt6-wayland; make deps installs it)"; exit 77; }

# A compositor of its own: its socket and the program's runtime files stay
# in this folder, away from any session that runs the tests.
export XDG_RUNTIME_DIR=$work
export XDG_CONFIG_HOME=$work/config
export WAYLAND_DISPLAY=co2-wl-$$
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
# --debug lets the screenshooter in; pixman draws the outputs to memory.
# No fading, so that a screenshot shows windows as they stand, and no
# idle time, after which the output would no longer be drawn.
printf '[shell]\nanimation=none\nclose-animation=none\nstartup-animation=none\nfocus-animation=none\n' >"$work/weston.ini"
weston --backend=headless-backend.so --use-pixman --config="$work/weston.ini" --idle-time=0 --debug \
  --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 >"$work/weston.log" 2>&1 &
pids+=($!)
wait_until test -S "$work/$WAYLAND_DISPLAY" || fail "weston did not start"

settings="$work/places.ini"
printf '[Option]\r\nMainTop=120\r\nMainLeft=140\r\nMainWidth=825\r\nMainHeight=361\r\nDevNumChgMsg=0\r\n' >"$settings"
value() { tr -d '\r' <"$settings" | sed -n "s/^$1=//p" | head -n1; }
places() { echo "$(value MainTop) $(value MainLeft) $(value MainWidth) $(value MainHeight)"; }

# The latest screenshot of the whole output, into $1.
screenshot() {
  rm -f "$work"/shots/wayland-screenshot*.png
  (cd "$work/shots" && timeout 20 weston-screenshooter) >>"$work/screenshooter.log" 2>&1 || return 1
  mv "$work"/shots/wayland-screenshot*.png "$1" 2>/dev/null
}
# True when the picture holds the big black digits: the wallpaper and the
# panel have no pure black, an empty or waiting display far too little.
shows_digits() {
  screenshot "$1" || return 1
  local black
  black=$(convert "$1" -fill white +opaque black -format '%[fx:int(1000*(1-mean))]' info:)
  [ "${black:-0}" -ge 20 ]
}

mkdir -p "$shots" "$work/shots"
loaded=$(places)
for language in en ja; do
  locale=C.UTF-8
  [ "$language" = ja ] && locale=ja_JP.UTF-8
  log="$work/run-$language.log"
  LC_ALL=$locale QT_QPA_PLATFORM=wayland "$program" "$settings" --simulate >"$log" 2>&1 &
  pid=$!
  pids+=($pid)
  wait_until shows_digits "$shots/wayland-$language.png" || fail "$language: no reading on the output"
  # The picture kept for people to look at: the window once its decoration
  # and its temperature are drawn too.
  sleep 2
  shows_digits "$shots/wayland-$language.png" || fail "$language: the reading went from the output"

  second="$work/second-$language.log"
  LC_ALL=$locale QT_QPA_PLATFORM=wayland timeout "$bound" "$program" "$settings" --simulate >"$second" 2>&1 ||
    fail "$language: the second start failed: $(cat "$second")"
  grep -q "already running on $settings" "$second" || fail "$language: the second start said: $(cat "$second")"
  kill -0 "$pid" 2>/dev/null || fail "$language: the first program ended at the second start"

  # Dated back, so that the save shows in the file's time.
  touch -d '2000-01-01' "$settings"
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" = 0 ] || fail "$language: ended with status $status on SIGTERM"
  [ "$(stat -c %Y "$settings")" -gt 946771200 ] || fail "$language: the settings were not saved on SIGTERM"
  [ -s "$log" ] && fail "$language: the program said at its start: $(cat "$log")"
  # The first run may refit the height to the width (823 : 336 of the
  # client area), as under X; after that the place is what was loaded.
  read -r top left width height <<<"$loaded"
  read -r stop sleft swidth sheight <<<"$(places)"
  [ "$stop $sleft $swidth" = "$top $left $width" ] && { [ "$sheight" = "$height" ] || [ "$language" = en ]; } ||
    fail "$language: loaded top left width height $loaded, saved $(places)"
  loaded=$(places)
done
# The windows on each server, and the main window's picture from each.
display_case() {
  local out status
  out=$(env "$@" "$tests" --gtest_filter='DisplayServerTest.*' 2>&1)
  status=$?
  echo "$out"
  [ $status -eq 0 ] || fail "the display-server case failed ($*)"
  grep -q '\[  SKIPPED \]' <<<"$out" && fail "the display-server case skipped ($*)"
  return 0
}
rm -f "$shots"/display-*.png
display_case QT_QPA_PLATFORM=wayland QT_WAYLAND_DISABLE_WINDOWDECORATION=1 \
  CO2_TEST_PICTURE_OUT="$shots/display-wayland.png"
source "$(dirname "$0")/../support/start-xvfb.sh"
XVFB_LOG="$work/xvfb.log"
start_xvfb 1024x768x24 || fail "Xvfb did not start"
pids+=("$XVFB_PID")
display_case QT_QPA_PLATFORM=xcb CO2_TEST_PICTURE_OUT="$shots/display-x11.png"
differing=$(compare -metric AE "$shots/display-wayland.png" "$shots/display-x11.png" "$work/display-difference.png" 2>&1)
[ "$differing" = 0 ] || fail "the main window under Wayland differs from X in $differing pixels"

echo "PASS: the reading is drawn under Wayland as under X; screenshots in $shots"
