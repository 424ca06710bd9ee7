#!/usr/bin/env bash
# Signs a copy of Setup.exe with a throw-away certificate and checks the signature.
# Usage: signing_check.sh SETUP.exe OUT-FOLDER SIGN-SCRIPT
# Makes a certificate authority and a code-signing certificate issued by it (openssl), signs
# with the project's signing script into OUT-FOLDER/Setup.exe, verifies it against that authority
# (osslsigncode verify), and checks that a copy with one changed byte fails verification.
set -euo pipefail
SETUP=$1 OUT=$2 SIGN=$3
fail() { echo "signing_check: $*" >&2; exit 1; }
rm -rf "$OUT"; mkdir -p "$OUT"; cd "$OUT"

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Throw-away Test Authority" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=Brannock Werke Test Signer" -keyout signer.key -out signer.csr 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -sha256 -extfile signer.ext \
  -out signer.pem 2>/dev/null
echo "a password of the test" >password.txt
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password.txt -out signer.pfx

bash "$SIGN" --cert signer.pfx --password-file password.txt --description "Test" "$SETUP" Setup.exe
cmp -s "$SETUP" Setup.exe && fail "the signed program is the unsigned one"

verify() { osslsigncode verify -CAfile ca.pem -in "$1" >"$1.verify.txt" 2>&1; }
verify Setup.exe || { cat Setup.exe.verify.txt; fail "the signature does not verify"; }
grep -qiE "digest algorithm *: *SHA256" Setup.exe.verify.txt || { cat Setup.exe.verify.txt; fail "the digest is not SHA-256"; }
grep -q "Brannock Werke Test Signer" Setup.exe.verify.txt || fail "the signer is not named"
echo "signed and verified: $(grep -m1 -i 'signature verification' Setup.exe.verify.txt)"

# A signature by an authority the verifier does not trust fails too.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Other Authority" -keyout other.key \
  -out other.pem 2>/dev/null
if osslsigncode verify -CAfile other.pem -in Setup.exe >/dev/null 2>&1; then fail "an unknown authority is accepted"; fi

# One byte changed in the middle of the program (inside the payload resource's region or the code).
cp Setup.exe changed.exe
size=$(stat -c %s changed.exe)
offset=$((size / 2))
byte=$(od -An -tu1 -j "$offset" -N1 changed.exe | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of=changed.exe bs=1 seek="$offset" conv=notrunc status=none
cmp -s Setup.exe changed.exe && fail "the byte was not changed"
if verify changed.exe; then cat changed.exe.verify.txt; fail "a changed byte still verifies"; fi
echo "a changed byte at offset $offset fails verification"

# With SOURCE_DATE_EPOCH the signature carries that time: signing the same program twice, a second
# apart, gives the same bytes (without it the signing time, hence the file, differs).
SOURCE_DATE_EPOCH=1765584000 bash "$SIGN" --cert signer.pfx --password-file password.txt "$SETUP" first.exe
sleep 1
SOURCE_DATE_EPOCH=1765584000 bash "$SIGN" --cert signer.pfx --password-file password.txt "$SETUP" second.exe
cmp first.exe second.exe || fail "two signatures with SOURCE_DATE_EPOCH differ"
verify second.exe || { cat second.exe.verify.txt; fail "the signature with SOURCE_DATE_EPOCH does not verify"; }
echo "signed twice with SOURCE_DATE_EPOCH: the same bytes"
