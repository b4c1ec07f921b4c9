# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by every script that starts an X server of its own:
#   start_xvfb SCREEN      (SCREEN as Xvfb's -screen takes it: 1280x800x24)
# starts a private Xvfb and exports DISPLAY once the server answers; the
# server's process is left in XVFB_PID for the caller to end. False when
# no server answered. Xvfb picks a free number itself; CO2_TEST_DISPLAYS=
# FIRST-LAST keeps it to those numbers instead, for a machine where others
# start displays too. Servers that others start at the same moment can leave
# the number one wrote unreachable: a server must answer (xdpyinfo) before it
# is used, else it is ended and another started. What Xvfb says goes to
# XVFB_LOG when set.

start_xvfb() {
  local screen=$1 log=${XVFB_LOG:-/dev/null} numbers number file pid tries
  command -v xdpyinfo >/dev/null || { echo "missing tool: xdpyinfo (make deps installs it)" >&2; return 1; }
  if [ -n "${CO2_TEST_DISPLAYS:-}" ]; then
    numbers=$(seq "${CO2_TEST_DISPLAYS%-*}" "${CO2_TEST_DISPLAYS#*-}")
  else
    numbers="any any any"
  fi
  file=$(mktemp)
  for number in $numbers; do
    : >"$file"
    if [ "$number" = any ]; then
      Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$file" 2>>"$log" &
    else
      Xvfb ":$number" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$file" 2>>"$log" &
    fi
    pid=$!
    # Ready when it writes its number; a number in use makes it end.
    for ((tries = 0; tries < 100; tries++)); do
      if [ -s "$file" ] || ! kill -0 "$pid" 2>/dev/null; then break; fi
      sleep 0.1
    done
    if [ -s "$file" ]; then
      export DISPLAY=":$(head -n1 "$file")"
      for ((tries = 0; tries < 50; tries++)); do
        if xdpyinfo >/dev/null 2>&1; then
          XVFB_PID=$pid
          rm -f "$file"
          return 0
        fi
        sleep 0.1
      done
      echo "Xvfb on $DISPLAY does not answer" >>"$log"
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -f "$file"
  echo "no X server answered${CO2_TEST_DISPLAYS:+ in $CO2_TEST_DISPLAYS}" >>"$log"
  return 1
}
