#!/usr/bin/env bash
# The benchmark of Setup.exe under Wine: makes the large payload once with the native ovpack,
# and the NSIS installer of the same files with makensis (both cached under
# <build>/win/bench/setup/work), then runs setup_bench.exe in the build tree's Wine on its Xvfb
# display (a session of its own unless one is running already). Its output goes to the terminal
# and to <build>/win/bench/setup/setup_bench.log, its figures as a Markdown table to
# <build>/win/bench/setup/setup_bench.md.
#   bash bench/setup/setup_bench.sh [--rounds N] [--size-mb M] [--build-root DIR]
# Quick run: --size-mb 20 --rounds 1.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build rounds=3 size_mb=200
usage() { echo "usage: setup_bench.sh [--rounds N] [--size-mb M] [--build-root DIR]" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
  --rounds) [ $# -ge 2 ] || usage; rounds=$2; shift 2 ;;
  --size-mb) [ $# -ge 2 ] || usage; size_mb=$2; shift 2 ;;
  --build-root) [ $# -ge 2 ] || usage; build=$(cd "$2" && pwd); shift 2 ;;
  *) usage ;;
  esac
done
[[ $rounds =~ ^[1-9][0-9]*$ && $size_mb =~ ^[1-9][0-9]*$ ]] || usage
native=$build/native win=$build/win
jobs=${OV_JOBS:-2}
cmake --build "$native" --target setup_bench_payload -j"$jobs" >/dev/null
cmake --build "$win" --target setup_bench -j"$jobs" >/dev/null

makensis=$(command -v makensis) || {
  echo "setup_bench.sh: makensis not found (Debian's nsis package: bash scripts/install-deps.sh)" >&2
  exit 1
}
made=$("$native/bench/setup/setup_bench_payload" "$win/bench/setup/work/payload-${size_mb}mb" "$size_mb" \
  "$win/demo/content/program" "$makensis")
payload=$(sed -n 1p <<<"$made") nsis=$(sed -n 2p <<<"$made") few_files=$(sed -n 3p <<<"$made")
log=$win/bench/setup/setup_bench.log table=$win/bench/setup/setup_bench.md
rm -f "$table"

wine_root=$win/wine
if [ -f "$wine_root/xvfb.pid" ] && kill -0 "$(cat "$wine_root/xvfb.pid")" 2>/dev/null; then
  export DISPLAY=$(cat "$wine_root/display")
else
  eval "$(bash "$root/scripts/wine-session.sh" start "$win")"
  trap 'bash "$root/scripts/wine-session.sh" stop "$win"' EXIT
fi
status=0
"$win/wine-run.sh" "$win/bench/setup/setup_bench.exe" --payload "$payload" --nsis "$nsis" --few-files "$few_files" \
  --rounds "$rounds" \
  --table "$table" 2>&1 | tee "$log" || status=$?
[ -f "$table" ] && echo "figures: $table (log: $log)"
exit "$status"
