#!/usr/bin/env bash
# usage: run_with_small_drive.sh WINE-RUN PROGRAM [ARGS...]
# Runs PROGRAM under the build tree's Wine with a small drive Q: (a 1 MiB tmpfs), so that an
# installation into it runs out of space. Mounting needs root: without it, or when the mount
# fails, the program runs without the drive and OV_SMALL_DRIVE_SKIP says why. The drive is
# unmounted and unmapped again in every case.
set -u
wine_run=$1
shift
source "$(dirname "$wine_run")/wine-env.sh"
mount_point="$PWD/small-drive"
link="$WINEPREFIX/dosdevices/q:"

release() {
  if [ -L "$link" ] && [ "$(readlink "$link")" = "$mount_point" ]; then rm -f "$link"; fi
  if mountpoint -q "$mount_point" 2>/dev/null; then umount "$mount_point"; fi
}
trap release EXIT
mkdir -p "$mount_point" "$WINEPREFIX/dosdevices"
release

reason=""
if [ "$(id -u)" != 0 ]; then
  reason="mounting the small drive needs root (running as uid $(id -u))"
elif ! out=$(mount -t tmpfs -o size=1m,mode=0777 ovsmall "$mount_point" 2>&1); then
  reason="mount -t tmpfs failed: $out"
elif [ -e "$link" ] || [ -L "$link" ]; then
  reason="drive Q: is mapped to something else ($(readlink "$link"))"
else
  ln -s "$mount_point" "$link"
  export OV_SMALL_DRIVE="Q:"
fi
[ -n "$reason" ] && export OV_SMALL_DRIVE_SKIP="$reason"
"$wine_run" "$@"
