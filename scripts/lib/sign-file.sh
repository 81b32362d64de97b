#!/usr/bin/env bash
# Signs one Windows program in place with osslsigncode (SHA-256), with the
# certificate and key that scripts/package was given:
#   RK50_SIGN_CERT        certificate file (PEM or DER), with its chain
#   RK50_SIGN_KEY         private key file
#   RK50_SIGN_PASS_FILE   (optional) file holding the key's passphrase
#   RK50_SIGN_TIMESTAMP   (optional) RFC 3161 time-stamping server URL
#   sign-file.sh FILE
set -euo pipefail
file=$1
options=(-certs "$RK50_SIGN_CERT" -key "$RK50_SIGN_KEY" -h sha256 -n "Varnel RK50 Software Package")
[ -z "${RK50_SIGN_PASS_FILE:-}" ] || options+=(-readpass "$RK50_SIGN_PASS_FILE")
[ -z "${RK50_SIGN_TIMESTAMP:-}" ] || options+=(-ts "$RK50_SIGN_TIMESTAMP")
osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >"$file.sign.log" 2>&1 ||
    { echo "sign-file: signing $file failed:" >&2; cat "$file.sign.log" >&2; rm -f "$file.signed"; exit 1; }
mv "$file.signed" "$file"
rm -f "$file.sign.log"
