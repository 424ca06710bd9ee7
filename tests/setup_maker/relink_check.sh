#!/usr/bin/env bash
# The final link step of Setup.exe gives the same bytes wherever it runs: the link command the
# build used, and the stripping after it (the debug information moved to Setup.exe.debug),
# run again from the same objects into two other folders, must give byte-identical programs (no
# time stamp, no output path inside), equal to the build's own unless the build signs it; and
# the program names neither the source nor the build folder.
# Usage: relink_check.sh BUILD-DIR SETUP.exe SOURCE-DIR [SIGNING-CERT]
set -euo pipefail
BUILD=$(cd "$1" && pwd) SETUP=$2 SRC=$(cd "$3" && pwd) SIGNED=${4:-}
fail() { echo "relink_check: $*" >&2; exit 1; }
command=$(ninja -C "$BUILD" -t commands Setup | tail -n 1)
# The link itself: the part of the command that writes Setup.exe (a signing step may follow).
link="" strip=()
IFS=$'\n' read -r -d '' -a parts < <(printf '%s' "$command" | sed 's/ && /\n/g'; printf '\0') || true
for part in "${parts[@]}"; do
  case "$part" in
    *" -o Setup.exe "*) link=$part ;;
    *objcopy*) strip+=("$part") ;;
  esac
done
[ -n "$link" ] || fail "no link command for Setup.exe in: $command"
OUT="$BUILD/tests/setup_maker/relink"
rm -rf "$OUT"; mkdir -p "$OUT/first folder" "$OUT/second"
for dir in "first folder" second; do
  relink=${link/ -o Setup.exe / -o \"$OUT/$dir/Setup.exe\" }
  relink=$(printf '%s' "$relink" | sed "s|--out-implib,[^ ]*|--out-implib,'$OUT/$dir/libSetup.dll.a'|; s|-Wl,-Map=[^ ]*|'-Wl,-Map=$OUT/$dir/Setup.map'|")
  (cd "$BUILD" && eval "$relink") || fail "the link failed: $relink"
  for step in "${strip[@]}"; do
    (cd "$OUT/$dir" && eval "$step") || fail "the stripping failed: $step"
  done
done
cmp "$OUT/first folder/Setup.exe" "$OUT/second/Setup.exe" || fail "two links give different bytes"
if [ -z "$SIGNED" ]; then
  cmp "$SETUP" "$OUT/second/Setup.exe" || fail "the link differs from the build's Setup.exe"
fi
for folder in "$SRC" "$BUILD" "$OUT"; do
  if grep -aqF "$folder" "$OUT/second/Setup.exe"; then fail "Setup.exe contains the path $folder"; fi
done
echo "two links of Setup.exe: $(stat -c %s "$OUT/second/Setup.exe") bytes each, identical," \
     "sha256 $(sha256sum "$OUT/second/Setup.exe" | cut -c1-16)..., no source or build path inside"
