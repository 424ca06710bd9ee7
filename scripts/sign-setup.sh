#!/usr/bin/env bash
# Signs a setup program (Authenticode, SHA-256) with osslsigncode and a PKCS#12 certificate.
# Usage: scripts/sign-setup.sh --cert CERT.pfx [--password-file FILE] [--timestamp URL]
#                              [--description TEXT] [--url URL] IN.exe OUT.exe
# IN and OUT may be the same file (it is replaced only when signing succeeded). With
# SOURCE_DATE_EPOCH set, the signature carries that time instead of the clock's.
# Exit 0 signed, 1 signing failed, 2 usage.
set -euo pipefail
usage() { echo "usage: sign-setup.sh --cert CERT.pfx [--password-file FILE] [--timestamp URL]" \
               "[--description TEXT] [--url URL] IN.exe OUT.exe" >&2; exit 2; }
CERT="" ARGS=() FILES=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cert) [ $# -ge 2 ] || usage; CERT=$2; shift ;;
    --password-file) [ $# -ge 2 ] || usage; ARGS+=(-readpass "$2"); shift ;;
    --timestamp) [ $# -ge 2 ] || usage; ARGS+=(-ts "$2"); shift ;;
    --description) [ $# -ge 2 ] || usage; ARGS+=(-n "$2"); shift ;;
    --url) [ $# -ge 2 ] || usage; ARGS+=(-i "$2"); shift ;;
    -*) usage ;;
    *) FILES+=("$1") ;;
  esac
  shift
done
[ -n "$CERT" ] && [ ${#FILES[@]} -eq 2 ] || usage
IN=${FILES[0]} OUT=${FILES[1]}
[ -f "$CERT" ] || { echo "sign-setup.sh: no certificate $CERT" >&2; exit 2; }
[ -f "$IN" ] || { echo "sign-setup.sh: no program $IN" >&2; exit 2; }
command -v osslsigncode >/dev/null || { echo "sign-setup.sh: osslsigncode is missing (scripts/install-deps.sh)" >&2; exit 1; }
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then ARGS+=(-time "$SOURCE_DATE_EPOCH"); fi

TMP="$OUT.signing"
rm -f "$TMP"
if ! osslsigncode sign -pkcs12 "$CERT" -h sha256 "${ARGS[@]}" -in "$IN" -out "$TMP" >"$TMP.log" 2>&1; then
  echo "sign-setup.sh: osslsigncode could not sign $IN:" >&2
  cat "$TMP.log" >&2
  rm -f "$TMP" "$TMP.log"
  exit 1
fi
rm -f "$TMP.log"
mv -f "$TMP" "$OUT"
