#!/usr/bin/env bash
# Runs the language test at another screen resolution: the Wine prefix's LogPixels is set for
# the run (every Windows program started meanwhile takes it; the entry runs alone), and put back
# as it was afterwards, whatever happens.
#   run_at_dpi.sh WINE-RUN DPI PROGRAM.exe [ARGS...]
set -u
run=$1 dpi=$2
shift 2
key='HKCU\Control Panel\Desktop'
before=$("$run" reg query "$key" /v LogPixels 2>/dev/null | tr -d '\r' | awk '$1 == "LogPixels" { print $3 }')
restore() {
  if [ -n "$before" ]; then
    "$run" reg add "$key" /v LogPixels /t REG_DWORD /d "$((before))" /f >/dev/null 2>&1
  else
    "$run" reg delete "$key" /v LogPixels /f >/dev/null 2>&1
  fi
}
trap restore EXIT
"$run" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || { echo "cannot set LogPixels" >&2; exit 1; }
OV_DPI=$dpi "$run" "$@"
