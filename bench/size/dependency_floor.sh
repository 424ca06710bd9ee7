#!/usr/bin/env bash
# The size each library of Setup.exe brings by itself: builds bench/size's floor programs in the
# Windows build tree and prints their stripped sizes (compare Setup.exe without its payload, the
# figure setup_bench reports).
#   bash bench/size/dependency_floor.sh [--build-root DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$here/../.." && pwd)/build
if [ "${1:-}" = --build-root ]; then
  build=$(cd "${2:?usage: dependency_floor.sh [--build-root DIR]}" && pwd)
fi
win=$build/win
cmake --build "$win" --target filesystem_floor bzip2_floor -j"${OV_JOBS:-2}" >/dev/null
strip=$(command -v i686-w64-mingw32-strip)
for floor in filesystem_floor bzip2_floor; do
  "$strip" -o "$win/bench/size/$floor.stripped.exe" "$win/bench/size/$floor.exe"
  size=$(stat -c %s "$win/bench/size/$floor.stripped.exe")
  awk -v name="$floor" -v size="$size" 'BEGIN { printf "%-18s %8.1f KiB stripped\n", name, size / 1024 }'
done
