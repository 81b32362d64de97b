# Signing a release: a throwaway certificate authority and code-signing
# certificate are made here, scripts/package signs with them, and every
# program, both drivers and the packages must verify against that authority
# (and must not against another one, nor unsigned).
#   bash signing-test.sh OUT
set -u
out=$(realpath -m "$1")
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/common.sh"
root=$ROOT
keys="$out/keys"
rm -rf "$out"
mkdir -p "$keys"

failures=0
check() {
    local what=$1; shift
    if "$@"; then echo "  ok    $what"; else echo "  FAIL  $what"; failures=$((failures + 1)); fi
}

# make_authority NAME: NAME.pem and NAME.key, a self-signed certificate authority.
make_authority() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=RK50 throwaway $1" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$keys/$1.key" -out "$keys/$1.pem" >>"$keys/openssl.txt" 2>&1
}
make_authority test-ca && make_authority other-ca &&
openssl req -newkey rsa:2048 -nodes -subj "/CN=Brevant throwaway code signing" \
    -keyout "$keys/signer.key" -out "$keys/signer.csr" >>"$keys/openssl.txt" 2>&1 &&
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
    >"$keys/signer.ext" &&
openssl x509 -req -in "$keys/signer.csr" -CA "$keys/test-ca.pem" -CAkey "$keys/test-ca.key" -CAcreateserial \
    -days 2 -extfile "$keys/signer.ext" -out "$keys/signer.pem" >>"$keys/openssl.txt" 2>&1 &&
cat "$keys/signer.pem" "$keys/test-ca.pem" >"$keys/chain.pem" ||
    { echo "signing test: openssl could not make the throwaway keys:"; cat "$keys/openssl.txt"; exit 1; }

echo "signing with a throwaway key:"
check "scripts/package with RK50_SIGN_CERT and RK50_SIGN_KEY" \
    env RK50_SIGN_CERT="$keys/chain.pem" RK50_SIGN_KEY="$keys/signer.key" bash "$root/scripts/package" "$out/package"

verifies() {  # verifies FILE CA
    local report
    report="$out/verify/$(basename "$(dirname "$1")")-$(basename "$1")-$(basename "$2").txt"
    mkdir -p "$out/verify"
    [ -f "$1" ] || { echo "        no $1"; return 1; }
    osslsigncode verify -CAfile "$2" -in "$1" >"$report" 2>&1 && grep -q "Signature verification: ok" "$report"
}
signed=("$out/package/VarnelRK50Setup.exe" "$out/package/sim/VarnelRK50Setup.exe")
for file in "$out"/package/stage/*.exe "$out"/package/stage/*.dll "$out"/package/sim/stage/*.exe \
            "$out"/package/sim/stage/*.dll; do
    signed+=("$file")
done
for file in "${signed[@]}"; do
    check "${file#"$out/package/"} verifies against the throwaway authority" verifies "$file" "$keys/test-ca.pem"
done
check "not against another authority" eval '[ -f "${signed[0]}" ] && ! verifies "${signed[0]}" "$keys/other-ca.pem"'
cp "$BUILD/i686/bin/VarnelRK50ACPL.exe" "$out/unsigned.exe"
check "an unsigned program does not verify" eval '! verifies "$out/unsigned.exe" "$keys/test-ca.pem"'

[ $failures -eq 0 ] && echo "signing test: passed" || echo "signing test: $failures failed"
[ $failures -eq 0 ]
