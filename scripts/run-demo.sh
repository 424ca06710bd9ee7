#!/usr/bin/env bash
# The main job: builds everything, then runs the real Setup.exe under Wine in a Wine prefix of its
# own (<build>/demo-run/wine, made afresh on every run).
# - With a display the user can reach (DISPLAY set and answering), the wizard opens there for the
#   user to click through; what was installed is shown when it ends.
# - Without one (a headless machine, CI), the wizard runs on Xvfb and the robot drives it like a
#   user through a quick installation in English: the log box's text is printed when the
#   installation ends, then what was installed, and a PNG of every page it passed is saved under
#   <build>/demo-run/screens/.
# Usage: scripts/run-demo.sh [--build-root DIR] [--headless]   (default build root: ./build)
set -euo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROOT="$SRC/build"
HEADLESS=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-root) ROOT=${2:?usage: run-demo.sh [--build-root DIR] [--headless]}; shift ;;
    --headless) HEADLESS=1 ;;
    *) echo "usage: run-demo.sh [--build-root DIR] [--headless]" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$ROOT"; ROOT=$(cd "$ROOT" && pwd)

bash "$SRC/scripts/build.sh" --build-root "$ROOT"

WIN="$ROOT/win"
OUT="$ROOT/demo-run"
SETUP="$WIN/Setup.exe"
rm -rf "$OUT"
mkdir -p "$OUT/screens"
# The demo's own Wine: the same settings as the tests' (nothing written outside the build tree),
# another prefix, so that the tests' machine and the user's installation never meet.
sed "s|$WIN/wine|$OUT/wine|g" "$WIN/wine-env.sh" >"$OUT/wine-env.sh"

display_answers() { # is there an X server at $DISPLAY that accepts us?
  [ -n "${DISPLAY:-}" ] || return 1
  python3 - "$DISPLAY" <<'PY'
import os, socket, sys
display = sys.argv[1]
host, _, number = display.rpartition(":")
number = number.split(".")[0]
try:
    if host in ("", "unix"):
        s = socket.socket(socket.AF_UNIX); s.settimeout(2); s.connect(f"/tmp/.X11-unix/X{number}")
    else:
        s = socket.create_connection((host, 6000 + int(number)), timeout=2)
except (OSError, ValueError):
    sys.exit(1)
PY
}

if [ $HEADLESS -eq 0 ] && display_answers; then
  echo "== Setup.exe opens on $DISPLAY: click through the wizard"
  (source "$OUT/wine-env.sh"; wineboot -i >/dev/null 2>&1; wine "$SETUP" || true)
else
  echo "== Setup.exe on a virtual display, driven by the robot: a quick installation in English"
  eval "$(bash "$SRC/scripts/wine-session.sh" start "$OUT")"
  trap 'bash "$SRC/scripts/wine-session.sh" stop "$OUT"' EXIT
  source "$OUT/wine-env.sh"
  bash "$SRC/scripts/demo-drive.sh" "$WIN/tests/robot/ovrobot.exe" "$SETUP" \
    "$SRC/tests/robot/bmp_to_png.py" "$OUT/screens"
fi

echo
python3 "$SRC/scripts/demo-report.py" "$OUT/wine-env.sh" "$ROOT/native/tools/ovpack" "$(cat "$WIN/setup-payload.txt")" \
  "$WIN/wizard/setup/product_identity.h"
