#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: does nothing
# when everything is present. Runs as root or through sudo.
# Usage: scripts/install-deps.sh [--log FILE]   (default: build/install-deps.log)
# One line per step on the terminal; apt's and dpkg's own output goes to the log, whose last
# lines are shown when a step fails.
set -euo pipefail
LOG=""
while [ $# -gt 0 ]; do
  case "$1" in
    --log)
      [ $# -ge 2 ] || { echo "install-deps.sh: --log needs a file" >&2; exit 2; }
      LOG=$2; shift ;;
    *) echo "usage: install-deps.sh [--log FILE]" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$LOG" ] || LOG="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/install-deps.log"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

native_pkgs=(cmake ninja-build g++ make dpkg-dev libboost-dev libboost-filesystem-dev libboost-iostreams-dev
             libbz2-dev googletest libgtest-dev bzip2 python3 clang clang-format libclang-rt-14-dev xz-utils)
win_pkgs=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 liblnk-utils osslsigncode openssl nsis)
wine_pkgs=(wine wine32:i386 fonts-wine xvfb xauth)

missing=()
for p in "${native_pkgs[@]}" "${win_pkgs[@]}" "${wine_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# apt-get source (the Windows build of Boost and bzip2) needs deb-src entries.
has_deb_src() {
  grep -sqE '^[[:space:]]*deb-src[[:space:]]|^Types:(.*[[:space:]])?deb-src([[:space:]]|$)' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}
need_src=0
has_deb_src || need_src=1

if [ ${#missing[@]} -eq 0 ] && [ $need_src -eq 0 ]; then
  exit 0
fi

mkdir -p "$(dirname "$LOG")"
: >"$LOG"
# step MESSAGE COMMAND...: runs COMMAND with its output in the log (stdin closed: a question
# nobody sees must not hang the build); on failure shows the log's end and stops.
step() {
  echo "deps: $1"
  shift
  echo "+ $*" >>"$LOG"
  if ! "$@" >>"$LOG" 2>&1 </dev/null; then
    echo "install-deps.sh: failed: $*" >&2
    echo "---- last lines of $LOG:" >&2
    tail -n 40 "$LOG" >&2
    echo "---- full log: $LOG" >&2
    exit 1
  fi
}

# A deb-src twin of the Debian sources: deb822 style (debian.sources) or one-line style
# (/etc/apt/sources.list, as the Debian installer and debootstrap write it).
add_deb_src() {
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee /etc/apt/sources.list.d/ov-deb-src.sources
  else
    sed -n 's/^\([[:space:]]*\)deb\([[:space:]]\)/\1deb-src\2/p' /etc/apt/sources.list |
      $SUDO tee /etc/apt/sources.list.d/ov-deb-src.list
  fi
  has_deb_src || { echo "found no Debian sources to make deb-src entries from"; return 1; }
}

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  step "adding the i386 architecture" $SUDO dpkg --add-architecture i386
fi
if [ $need_src -eq 1 ]; then
  step "adding deb-src entries (apt-get source builds the Windows dependencies)" add_deb_src
fi
step "updating package lists" $SUDO apt-get update
if [ ${#missing[@]} -gt 0 ]; then
  what="${#missing[@]} packages"; [ ${#missing[@]} -eq 1 ] && what="1 package"
  step "installing $what: ${missing[*]}" \
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
