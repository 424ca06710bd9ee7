#!/usr/bin/env bash
# Drives Setup.exe like a user through a quick installation with the robot's command line, in
# the Wine session of the caller: start page, Next, method page, Next, progress page, Install,
# then the final page and Exit. Saves a PNG of every page it passes and prints the log box's
# text once the installation has ended. Exits non-zero when the installation fails.
# Usage: demo-drive.sh OVROBOT.exe SETUP.exe BMP_TO_PNG.py SCREENS-DIR   (wine on PATH, env set)
set -euo pipefail
ovrobot=$1 setup=$2 to_png=$3 screens=$4
robot() { timeout 120 wine "$ovrobot" "$@" | tr -d '\r'; }
# The robot's one-line form back to text, in one pass (a path's "\\n" is a backslash and an n).
unescape() { python3 -c 'import re, sys; print(re.sub(r"\\(.)", lambda m: {"r": "", "t": "\t", "n": "\n"}.get(m.group(1), m.group(1)), sys.stdin.read().rstrip("\n")))'; }
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

# Waits until the visible page has control $2 (each page has one of its own).
wait_page() {
  local id=$1 what=$2
  for _ in $(seq 200); do
    robot text "$pid" "$id" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the $what page did not appear" >&2
  exit 1
}
shot() {
  robot shot "$pid" "$(winpath "$screens/$1.bmp")"
  python3 "$to_png" "$screens/$1.bmp" "$screens/$1.png" && rm -f "$screens/$1.bmp"
}

pid=$(robot start "$setup")
trap 'robot answer "$pid" yes >/dev/null 2>&1; robot click "$pid" 2 >/dev/null 2>&1; true' EXIT
echo "window: $(robot wait-window "$pid" --timeout 30000)"
wait_page 1023 start
shot 1-start
echo "start page: $(robot text "$pid" 1016 | unescape)"
robot click "$pid" 1
wait_page 1018 method
shot 2-method
robot click "$pid" 1
wait_page 1015 progress
shot 3-progress
robot click "$pid" 1
status=""
for _ in $(seq 1800); do
  status=$(robot text "$pid" 1003 | unescape)
  case "$status" in
    "Click on 'Next' to continue."|Installation\ failed*) break ;;
  esac
  sleep 0.1
done
# The frame shows the progress page again after the run and gives Cancel back last.
for _ in $(seq 100); do
  robot state "$pid" 2 2>/dev/null | cut -f2 | grep -qx enabled && break
  sleep 0.1
done
shot 4-installed
echo
echo "== The installation log"
robot text "$pid" 1015 | unescape
echo "== Status: $status"
case "$status" in Installation\ failed*) exit 1 ;; esac
robot click "$pid" 1
wait_page 1016 final
shot 5-final
echo "final page: $(robot text "$pid" 1016 | unescape)"
robot click "$pid" 2
trap - EXIT
echo "Setup.exe ended with exit code $(robot wait-exit "$pid")"
echo "pictures of the pages: $screens"
