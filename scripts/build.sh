#!/usr/bin/env bash
# Builds the project: native (portable core, tools, tests), Windows (everything, cross-compiled)
# and, with --fuzz, the clang build with sanitizers and the fuzz targets.
# Usage: scripts/build.sh [--fuzz] [--build-root DIR] [--manifest FILE]   (default build root: ./build)
# --manifest FILE: Setup.exe carries the payload "ovpack build FILE" makes instead of the demo
# product's (the choice is kept in the Windows build's cache; --manifest "" goes back to the demo).
set -euo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROOT="$SRC/build"
FUZZ=0
MANIFEST_ARGS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz) FUZZ=1 ;;
    --build-root) ROOT=$2; shift ;;
    --manifest)
      [ $# -ge 2 ] || { echo "build.sh: --manifest needs a file" >&2; exit 2; }
      if [ -n "$2" ]; then
        [ -f "$2" ] || { echo "build.sh: no manifest $2" >&2; exit 2; }
        MANIFEST_ARGS=(-DOV_PAYLOAD_MANIFEST="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")")
      else
        MANIFEST_ARGS=(-DOV_PAYLOAD_MANIFEST=)
      fi
      shift ;;
    *) echo "usage: build.sh [--fuzz] [--build-root DIR] [--manifest FILE]" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$ROOT"; ROOT=$(cd "$ROOT" && pwd)
JOBS=${OV_JOBS:-$(nproc)}

bash "$SRC/scripts/install-deps.sh" --log "$ROOT/install-deps.log"
bash "$SRC/scripts/build-win-deps.sh" "$ROOT/deps"

# The builds are the presets of CMakePresets.json; --build-root moves their folders (re-running
# on an existing tree is cheap and picks up new folders).
configure() { # preset, dir, extra cmake args...
  local preset=$1 dir=$2; shift 2
  cmake -S "$SRC" --preset "$preset" -B "$dir" "$@" >/dev/null
}
configure native "$ROOT/native"
cmake --build "$ROOT/native" -j "$JOBS"
configure win "$ROOT/win" -DOV_WIN_DEPS="$ROOT/deps" -DOV_NATIVE_BUILD="$ROOT/native" "${MANIFEST_ARGS[@]}"
cmake --build "$ROOT/win" -j "$JOBS"
if [ $FUZZ -eq 1 ]; then
  configure fuzz "$ROOT/fuzz"
  cmake --build "$ROOT/fuzz" -j "$JOBS"
fi
