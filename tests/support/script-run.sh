# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the test scripts that start programs of their own:
#   need_tools TOOL...   skips the test (exit 77) when one is missing
#   work                 a private folder (mode 0700), gone at exit
#   pids+=(PID)          processes ended, and waited for, at exit
#   fail TEXT...         says why, shows the end of each $work/*.log, exits 1
#   wait_until CMD...    runs CMD until it succeeds; false after $bound seconds
#                        (60 unless the script sets bound)

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: missing tool $tool (make deps installs it)"; exit 77; }
  done
}

work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  tail -n 40 "$work"/*.log 2>/dev/null
  exit 1
}

wait_until() {
  local end=$((SECONDS + ${bound:-60}))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}
