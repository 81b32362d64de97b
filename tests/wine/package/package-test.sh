# The setup package in the fresh Wine prefix that with_wine_prefix made
# (Windows 7 settings are set here). Both kinds of prefix:
#   silent install: files, registry values (both views on 64-bit Windows),
#   uninstall entry, Run value, ASIO registration, the running panel;
#   a silent upgrade while the panel runs: one entry, settings kept, the
#   panel closed and started again; (32-bit) an install into another folder
#   removes the copy in the first;
#   the quiet uninstall: only what the assistant's removal leaves stays.
# The 32-bit prefix also: refused folders, and the wizard driven by keys with
# a picture of each page in OUT.
#   bash package-test.sh SETUP BUILD_I686 OUT [CA]
# SETUP is the package to test; its stage/ folder beside it holds the files
# it must place. With CA (a signed package), the uninstaller it writes must
# verify against that authority too. Prints one line per check; exit 1 when
# any failed.
set -u
setup=$1
build_i686=$2
out=$3
authority=${4:-}
stage="$(dirname "$setup")/stage"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
source "$root/scripts/lib/package.sh"
mkdir -p "$out"
export PACKAGE_LOG="$out/wine.txt"
: >"$PACKAGE_LOG"
export PACKAGE_PROBE="$build_i686/bin/package_probe.exe"
probe() { package_probe "$@"; }
check() { package_check "$@"; }
same() { [ "$1" = "$2" ] || { echo "        got \"$1\", expected \"$2\""; return 1; }; }
same_ignoring_case() { same "${1,,}" "${2,,}"; }
value() { package_registry_value "$@" || echo "<absent>"; }
absent() { ! package_registry_value "$@" >/dev/null; }
unix_path() {  # C:\A\B -> the prefix's drive_c/A/B
    local path=${1#[Cc]:\\}
    printf '%s/drive_c/%s' "$WINEPREFIX" "${path//\\//}"
}

wine64=0
[ "$WINEARCH" = win64 ] && wine64=1
if [ $wine64 -eq 1 ]; then
    folder='C:\Program Files (x86)\Varnel RK50\'
else
    folder='C:\Program Files\Varnel RK50\'
fi
version=$(head -n 1 "$root/VERSION")
package_key='HKLM\Software\Brevant\Varnel RK50 Software Package'
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
asio_key='HKLM\Software\ASIO\Varnel RK50 ASIO'
current_version_key='HKLM\Software\Microsoft\Windows\CurrentVersion'
policy_key='HKLM\Software\Policies\Microsoft\Windows\DeviceInstall\Settings'
certificate=$(openssl x509 -inform DER -in "$root/installer/Brevant.cer" -noout -fingerprint -sha1 |
    sed 's/.*=//; s/://g')

# Windows 7, and what Windows always has and a fresh prefix lacks: the driver
# search path and the policies key.
"$WINELOADER" winecfg /v win7 >>"$PACKAGE_LOG" 2>&1
"$WINELOADER" reg add "$current_version_key" /v DevicePath /t REG_EXPAND_SZ /d '%SystemRoot%\inf' /f \
    >>"$PACKAGE_LOG" 2>&1
"$WINELOADER" reg add 'HKLM\Software\Policies\Microsoft\Windows' /f >>"$PACKAGE_LOG" 2>&1
device_path_before=$(value "$current_version_key" DevicePath)

installed_files() {  # what the package places here, from its stage
    (cd "$stage" && find . -type f | sed 's|^\./||' | sort) |
        if [ $wine64 -eq 1 ]; then cat; else grep -v -e 'VarnelRK50ASIO64.dll' -e 'rk50sim64.dll'; fi
}

files_placed() {
    local file ok=0
    for file in $(installed_files); do
        cmp -s "$stage/$file" "$(unix_path "$folder")$file" || { echo "        $file differs or is missing"; ok=1; }
    done
    [ -f "$(unix_path "$folder")Uninstall.exe" ] || { echo "        no Uninstall.exe"; ok=1; }
    if [ -n "$authority" ] && ! osslsigncode verify -CAfile "$authority" -in "$(unix_path "$folder")Uninstall.exe" \
        >"$out/uninstaller-verify.txt" 2>&1; then
        echo "        Uninstall.exe does not verify against $authority"; ok=1
    fi
    if [ $wine64 -eq 0 ] && [ -e "$(unix_path "$folder")VarnelRK50ASIO64.dll" ]; then
        echo "        the 64-bit driver on 32-bit Windows"; ok=1
    fi
    return $ok
}

panel_image=""
panel_pid=""
panel_runs() {
    local answer
    answer=$(probe panel 20) || { echo "        $answer"; return 1; }
    panel_pid=${answer%% *}
    panel_image=${answer#* }
    same_ignoring_case "$panel_image" "${folder}VarnelRK50ACPL.exe"
}

certificate_in() { package_registry_key_exists "HKLM\\Software\\Microsoft\\SystemCertificates\\$1\\Certificates\\$certificate"; }

check_installed() {
    check "the files placed in $folder${authority:+ (Uninstall.exe signed)}" files_placed
    check "VarnelRK50ACPLAppPath (32-bit view)" same "$(value "$package_key" VarnelRK50ACPLAppPath)" "$folder"
    local entry=$PACKAGE_UNINSTALL_KEY location=${folder%\\}
    check "entry: DisplayName" same "$(value "$entry" DisplayName)" "Varnel RK50 Software Package"
    check "entry: Publisher" same "$(value "$entry" Publisher)" "Brevant"
    check "entry: DisplayVersion $version" same "$(value "$entry" DisplayVersion)" "$version"
    check "entry: InstallLocation" same "$(value "$entry" InstallLocation)" "$location"
    check "entry: DisplayIcon" same "$(value "$entry" DisplayIcon)" "$location\\VarnelRK50ACPL.exe,0"
    check "entry: NoModify, NoRepair" same "$(value "$entry" NoModify) $(value "$entry" NoRepair)" "0x1 0x1"
    local size
    size=$(value "$entry" EstimatedSize)
    check "entry: EstimatedSize ($size KB)" test "$((size))" -gt 100
    check "entry: UninstallString" same "$(value "$entry" UninstallString)" "\"$location\\Uninstall.exe\""
    check "entry: QuietUninstallString" same "$(value "$entry" QuietUninstallString)" \
        "\"$location\\Uninstall.exe\" /S"
    if [ $wine64 -eq 1 ]; then
        check "64-bit view: no entry, no application folder value" \
            eval '! package_registry_key_exists "$PACKAGE_UNINSTALL_KEY" 64 && absent "$package_key" VarnelRK50ACPLAppPath 64'
    fi
    check "Run value" same "$(value "$run_key" VarnelRK50ACPL)" "${folder}VarnelRK50ACPL.exe"
    local clsid
    clsid=$(value "$asio_key" CLSID)
    check "ASIO driver registered from the folder" \
        same_ignoring_case "$(value "HKCR\\CLSID\\$clsid\\InprocServer32" "")" "${folder}VarnelRK50ASIO.dll"
    if [ $wine64 -eq 1 ]; then
        check "64-bit view: the 64-bit ASIO driver registered from the folder" same_ignoring_case \
            "$(value "HKCR\\CLSID\\$(value "$asio_key" CLSID 64)\\InprocServer32" "" 64)" "${folder}VarnelRK50ASIO64.dll"
    fi
    check "the certificate in Root and TrustedPublisher" eval 'certificate_in Root && certificate_in TrustedPublisher'
    if [ $wine64 -eq 0 ]; then
        check "DevicePath begins with the driver folder" \
            same "$(value "$current_version_key" DevicePath)" "${folder^^}DRIVER;$device_path_before"
        check "AllSigningEqual 1" same "$(value "$policy_key" AllSigningEqual)" "0x1"
        check "the driver package pre-installed (drivers\\VarnelRK50USB.sys)" \
            test -f "$WINEPREFIX/drive_c/windows/system32/drivers/VarnelRK50USB.sys"
    fi
    check "the control panel runs from the folder" panel_runs
}

refused() {  # refused FOLDER: exit 2 and nothing written
    local code=0
    package_install "$setup" "/D=$1" || code=$?
    same "$code" 2 && ! package_registry_key_exists "$PACKAGE_UNINSTALL_KEY" &&
        absent "$package_key" VarnelRK50ACPLAppPath && [ ! -e "$(unix_path "$1")" ]
}

if [ $wine64 -eq 0 ]; then
    echo "refused folders (silent):"
    check "a relative folder" refused 'Varnel RK50'
    check "a folder with %" refused 'C:\Audio 100%'
    check "a folder with a comma" refused 'C:\Audio,RK50'
    if [ "$(probe acp)" = 65001 ]; then
        echo "  skip  a folder the ANSI code page cannot hold: this prefix's code page is UTF-8"
    else
        check "a folder the ANSI code page cannot hold" refused 'C:\Ωmega'
    fi
fi

echo "silent install:"
code=0
package_install "$setup" || code=$?
check "VarnelRK50Setup.exe /S ends with 0" same "$code" 0
check_installed

echo "upgrade over the installed copy while the panel runs:"
probe profile VarnelRK50AsioCPL SetBufSize 512 >>"$PACKAGE_LOG"
probe profile VarnelRK50AsioDrv OutputDepthMs 120 >>"$PACKAGE_LOG"
old_pid=$panel_pid
echo "changed" >>"$(unix_path "$folder")VarnelRK50ACPL.exe"
code=0
package_install "$setup" || code=$?
check "a second VarnelRK50Setup.exe /S ends with 0" same "$code" 0
check_installed
check "the panel was closed and started again (process $old_pid, now $panel_pid)" test "$panel_pid" != "$old_pid"
entries=0
for view in 32 64; do
    [ $view = 64 ] && [ $wine64 -eq 0 ] && continue
    list=$(mktemp)
    "$WINELOADER" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$view >"$list" 2>/dev/null
    entries=$((entries + $(grep -c 'DisplayName    REG_SZ    Varnel RK50 Software Package' "$list")))
    rm -f "$list"
done
check "one entry in Programs and Features" same "$entries" 1
check "the panel's and the driver's settings kept" \
    same "$(probe profile VarnelRK50AsioCPL SetBufSize) $(probe profile VarnelRK50AsioDrv OutputDepthMs)" "512 120"

# After the uninstall: what the assistant's removal leaves, and nothing else.
check_removed() {
    check "the folder is gone" test ! -e "$(unix_path "$folder")"
    check "the entry is gone" eval '! package_registry_key_exists "$PACKAGE_UNINSTALL_KEY" && ! package_registry_key_exists "$PACKAGE_UNINSTALL_KEY" 64'
    check "the package's key is gone" eval '! package_registry_key_exists "$package_key"'
    check "no Run value" absent "$run_key" VarnelRK50ACPL
    check "the ASIO driver unregistered (both views)" \
        eval '! package_registry_key_exists "$asio_key" && ! package_registry_key_exists "$asio_key" 64'
    check "the panel has ended" probe panel-gone 10
    check "left: the certificate in Root and TrustedPublisher" eval 'certificate_in Root && certificate_in TrustedPublisher'
    if [ $wine64 -eq 0 ]; then
        check "DevicePath as before" same "$(value "$current_version_key" DevicePath)" "$device_path_before"
        check "left: AllSigningEqual 0" same "$(value "$policy_key" AllSigningEqual)" "0x0"
        check "left: drivers\\VarnelRK50USB.sys" test -f "$WINEPREFIX/drive_c/windows/system32/drivers/VarnelRK50USB.sys"
    fi
}

if [ $wine64 -eq 0 ]; then
    echo "installed again into another folder: the copy in the first one goes"
    first=$folder
    folder='C:\Audio\RK50 moved\'
    code=0
    package_install "$setup" "/D=${folder%\\}" || code=$?
    check "VarnelRK50Setup.exe /S /D=${folder%\\} ends with 0" same "$code" 0
    check_installed
    check "the first folder is gone" test ! -e "$(unix_path "$first")"
fi

echo "quiet uninstall (the entry's QuietUninstallString):"
check "package_uninstall" package_uninstall
check_removed
folder=${first:-$folder}

if [ $wine64 -eq 0 ]; then
    echo "the wizard, driven by keys (pictures in $out):"
    package_wizard "$setup" "$out" "$folder"
    check_installed
    echo "quiet uninstall after the wizard:"
    check "package_uninstall" package_uninstall
    check_removed
fi

[ $PACKAGE_FAILURES -eq 0 ] && echo "package test ($WINEARCH): passed" || echo "package test ($WINEARCH): $PACKAGE_FAILURES failed"
[ $PACKAGE_FAILURES -eq 0 ]
