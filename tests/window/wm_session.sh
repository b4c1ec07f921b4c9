# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that look at windows under a real window manager:
# a private Xvfb display with openbox, cleaned up at exit, and helpers that
# read what the window system shows. Needs $bound (seconds for any one wait).
export QT_QPA_PLATFORM=xcb
source "$(dirname "${BASH_SOURCE[0]}")/../support/start-xvfb.sh"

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

start_wm_session() {
  XVFB_LOG="$work/xvfb.log"
  start_xvfb 1920x1080x24 || fail "Xvfb did not start: $(tail -n 2 "$work/xvfb.log")"
  pids+=("$XVFB_PID")

  openbox --startup "touch $work/openbox-ready" >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_until test -e "$work/openbox-ready" || fail "openbox did not start"
}

# The client geometry of a window: x y width height, screen coordinates.
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                          /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# The frame the window manager drew around a window: left right top bottom.
frame_extents() {
  xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','
}

# The outer frame of a framed window: left top width height; fails while
# the window manager has not framed it yet.
outer_frame() {
  local x y w h l r t b
  read -r l r t b <<<"$(frame_extents "$1")"
  [ -n "${b:-}" ] || return 1
  read -r x y w h <<<"$(client_geometry "$1")"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }

# True while the program $pid shows a popup menu: the one window of its own
# that it maps past the window manager.
menu_shown() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}

# Right-clicks the window at x y and presses the key once the popup menu
# stands, not after a guessed pause: a loaded program may take longer to
# open it, and a key pressed before goes to the window instead. A click
# still unanswered after a few seconds is taken for lost and made again.
# False when no menu came within the bound.
menu_key_at() {
  local window=$1 x=$2 y=$3 key=$4 end=$((SECONDS + bound)) wait
  wait_until eval '! menu_shown' || return 1  # the last one has closed
  until menu_shown; do
    [ "$SECONDS" -ge "$end" ] && return 1
    xdotool mousemove --window "$window" "$x" "$y" click 3 >/dev/null 2>&1
    for ((wait = 0; wait < 50; wait++)); do
      menu_shown && break
      sleep 0.1
    done
  done
  xdotool key "$key" >/dev/null 2>&1
}
