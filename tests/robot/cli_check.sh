#!/usr/bin/env bash
# ovrobot as a script uses it: each call its own Wine process whose output is read through a
# pipe (a call that left a handle to the pipe behind would hang here), a picture of the frame
# and of a message box turned into PNG files that an independent reader checks.
# Usage: cli_check.sh WINE-RUN OVROBOT.exe TARGET.exe BMP_TO_PNG.py SCRATCH
set -euo pipefail
wine_run=$1 ovrobot=$2 target=$3 to_png=$4 scratch=$5
mkdir -p "$scratch"
robot() { timeout 60 "$wine_run" "$ovrobot" "$@" | tr -d '\r'; }
fail() { echo "FAIL: $*" >&2; exit 1; }

pid=$(robot start "$target" --env ROBOT_TARGET_GREETING=scripted)
[[ $pid =~ ^[0-9]+$ ]] || fail "start printed '$pid'"
trap 'robot key "$pid" escape >/dev/null 2>&1 || true' EXIT
[ "$(robot wait-window "$pid")" = "Robot target" ] || fail "wait-window"
[ "$(robot text "$pid" 1018)" = "Greeting: scripted" ] || fail "text"
robot shot "$pid" "$scratch/frame.bmp"
robot click "$pid" 1012
robot msgbox "$pid" >"$scratch/box.txt"
grep -qx 'icon: question' "$scratch/box.txt" || fail "msgbox: $(cat "$scratch/box.txt")"
robot shot "$pid" "$scratch/box.bmp"
robot answer "$pid" yes
robot click "$pid" 1
[ "$(robot wait-exit "$pid")" = "10" ] || fail "wait-exit"
trap - EXIT

for name in frame box; do
  python3 "$to_png" "$scratch/$name.bmp" "$scratch/$name.png"
  python3 - "$scratch/$name.bmp" "$scratch/$name.png" <<'PY' || fail "$name.png"
import struct, sys, zlib
bmp, png = (open(p, "rb").read() for p in sys.argv[1:])
assert png[:8] == b"\x89PNG\r\n\x1a\n", "signature"
width, height = struct.unpack_from(">II", png, 16)
bmp_width, bmp_height = struct.unpack_from("<ii", bmp, 18)
assert (width, height) == (bmp_width, abs(bmp_height)), "size"
data, at = b"", 8
while at < len(png):
    (length,) = struct.unpack_from(">I", png, at)
    kind = png[at + 4:at + 8]
    if kind == b"IDAT":
        data += png[at + 8:at + 8 + length]
    at += 12 + length
raw = zlib.decompress(data)
assert len(raw) == height * (1 + 3 * width), "pixel data"
stride = (bmp_width * 3 + 3) & ~3
offset = struct.unpack_from("<I", bmp, 10)[0]
# The top-left pixel of the PNG is the first pixel of the BMP's last row.
b, g, r = bmp[offset + (bmp_height - 1) * stride: offset + (bmp_height - 1) * stride + 3]
assert raw[1:4] == bytes((r, g, b)), "first pixel"
assert len({raw[i:i + 3] for i in range(1, len(raw), 3)}) > 1, "one colour"
PY
done
echo "ovrobot script check: ok"
