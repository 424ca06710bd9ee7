#!/usr/bin/env bash
# Builds the project: native (portable core, tools, tests), Windows (everything, cross-compiled)
# and, with --fuzz, the clang build with sanitizers and the fuzz targets.
# Usage: scripts/build.sh [--fuzz] [--build-root DIR] [--project FILE] [--manifest FILE]
#                         [--sign CERT.pfx [--sign-password-file FILE] [--timestamp URL]]
# (default build root: ./build)
# --project FILE: Setup.exe installs the product of that project file (docs/making-a-setup.md)
# instead of the demo product (demo/vestrilo.ovproj); --project "" goes back to the demo.
# --manifest FILE: Setup.exe carries the payload "ovpack build FILE" makes instead of the
# project's (--manifest "" goes back to the project's).
# --sign CERT.pfx: Setup.exe is signed (Authenticode, SHA-256) with osslsigncode and that
# certificate; --sign-password-file names a file holding its password, --timestamp a time-stamp
# server (RFC 3161). --sign "" builds unsigned again.
# The choices are kept in the Windows build's cache until given again.
set -euo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ROOT="$SRC/build"
FUZZ=0
MANIFEST_ARGS=()
PROJECT_ARGS=()
SIGN_ARGS=()
# The absolute form of a file argument (empty stays empty); stops when the file is missing.
absolute() { # option, file
  if [ -z "$2" ]; then echo ""; return; fi
  [ -f "$2" ] || { echo "build.sh: $1: no file $2" >&2; exit 2; }
  echo "$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
}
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
    --project)
      [ $# -ge 2 ] || { echo "build.sh: --project needs a file" >&2; exit 2; }
      PROJECT_ARGS=(-DOV_PROJECT="$(absolute --project "$2")"); shift ;;
    --sign)
      [ $# -ge 2 ] || { echo "build.sh: --sign needs a certificate file (.pfx)" >&2; exit 2; }
      SIGN_ARGS+=(-DOV_SIGN_CERT="$(absolute --sign "$2")"); shift ;;
    --sign-password-file)
      [ $# -ge 2 ] || { echo "build.sh: --sign-password-file needs a file" >&2; exit 2; }
      SIGN_ARGS+=(-DOV_SIGN_PASSWORD_FILE="$(absolute --sign-password-file "$2")"); shift ;;
    --timestamp)
      [ $# -ge 2 ] || { echo "build.sh: --timestamp needs a URL" >&2; exit 2; }
      SIGN_ARGS+=(-DOV_SIGN_TIMESTAMP="$2"); shift ;;
    *) echo "usage: build.sh [--fuzz] [--build-root DIR] [--project FILE] [--manifest FILE]" \
            "[--sign CERT.pfx [--sign-password-file FILE] [--timestamp URL]]" >&2; exit 2 ;;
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
configure win "$ROOT/win" -DOV_WIN_DEPS="$ROOT/deps" -DOV_NATIVE_BUILD="$ROOT/native" "${PROJECT_ARGS[@]}" "${MANIFEST_ARGS[@]}" "${SIGN_ARGS[@]}"
cmake --build "$ROOT/win" -j "$JOBS"
if [ $FUZZ -eq 1 ]; then
  configure fuzz "$ROOT/fuzz"
  cmake --build "$ROOT/fuzz" -j "$JOBS"
fi
