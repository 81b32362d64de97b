#!/usr/bin/env bash
# Makes Brevant.cer, the publisher certificate the installer adds to the
# machine's Root and TrustedPublisher stores: self-signed, DER, for code
# signing. Run once; the certificate is committed, its private key is not
# kept anywhere.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days 7300 \
    -keyout "$work/key.pem" -outform DER -out "$here/Brevant.cer" \
    -subj "/C=DE/O=Brevant/CN=Brevant Varnel RK50 Publisher" \
    -addext "keyUsage=critical,digitalSignature,keyCertSign" \
    -addext "extendedKeyUsage=codeSigning" \
    -addext "basicConstraints=critical,CA:TRUE"
echo "wrote $here/Brevant.cer ($(stat -c %s "$here/Brevant.cer") bytes)"
