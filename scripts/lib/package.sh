# Sourced inside a Wine prefix (with_wine_prefix, which sets WINELOADER): the
# setup package installed and removed as an administrator's script would.
# Wine's output goes to PACKAGE_LOG (default /dev/null), never to a pipe.

PACKAGE_UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel RK50 Software Package'

# package_install SETUP [/RESTART] [/D=FOLDER]: runs SETUP silently and
# returns its exit code (0 installed, 2 refused folder, 740 not an
# administrator).
package_install() {
    local setup=$1; shift
    local arguments=("$@") last=$(($# - 1))
    # The setup takes /D= last and unquoted, but Wine quotes an argument with
    # a space in it; passed word by word, the words are joined by single
    # spaces (a run of spaces in FOLDER becomes one).
    if [ $# -gt 0 ] && [ "${arguments[$last]#/D=}" != "${arguments[$last]}" ]; then
        local words
        read -r -a words <<<"${arguments[$last]}"
        arguments=("${arguments[@]:0:$last}" "${words[@]}")
    fi
    "$WINELOADER" "$setup" /S "${arguments[@]}" >>"${PACKAGE_LOG:-/dev/null}" 2>&1
}

# package_registry_value KEY NAME [32|64]: prints the value's data (a
# REG_DWORD as 0x...); returns 1 when there is none. NAME "" is the key's
# default value. The 32-bit view unless told otherwise, where the package and
# its 32-bit programs write.
package_registry_value() {
    local key=$1 name=$2 view=${3:-32} answer
    local which=(/v "$name")
    if [ -z "$name" ]; then
        which=(/ve)
        name="(Default)"
    fi
    answer=$(mktemp)
    if ! "$WINELOADER" reg query "$key" "${which[@]}" /reg:"$view" >"$answer" 2>/dev/null; then
        rm -f "$answer"
        return 1
    fi
    # "    NAME    REG_SZ    DATA", with Windows line ends.
    local line found=1
    while IFS= read -r line; do
        line=${line%$'\r'}
        case "$line" in
            "    $name    REG_"*)
                line=${line#"    $name    REG_"}
                line=${line#*    }
                case "$line" in REG_*) line="" ;; esac
                printf '%s\n' "$line"
                found=0
                break ;;
        esac
    done <"$answer"
    rm -f "$answer"
    return $found
}

# package_registry_key_exists KEY [32|64]
package_registry_key_exists() {
    "$WINELOADER" reg query "$1" /reg:"${2:-32}" >/dev/null 2>&1
}

# package_uninstall [SECONDS]: runs the entry's QuietUninstallString and waits
# (default 120 s) until the entry is gone: the uninstaller runs on from a copy
# of itself, and removing its entry is the last thing it does.
package_uninstall() {
    local timeout=${1:-120} quiet program arguments
    quiet=$(package_registry_value "$PACKAGE_UNINSTALL_KEY" QuietUninstallString) ||
        { echo "package_uninstall: no QuietUninstallString under $PACKAGE_UNINSTALL_KEY" >&2; return 1; }
    # "C:\...\Uninstall.exe" /S
    case "$quiet" in
        \"*\"*) program=${quiet#\"}; program=${program%%\"*}; arguments=${quiet#\"$program\"} ;;
        *) echo "package_uninstall: QuietUninstallString is not a quoted program: $quiet" >&2; return 1 ;;
    esac
    # shellcheck disable=SC2086  # the arguments are words
    "$WINELOADER" "$program" $arguments >>"${PACKAGE_LOG:-/dev/null}" 2>&1 ||
        { echo "package_uninstall: $quiet failed (exit $?)" >&2; return 1; }
    local waited=0
    while package_registry_key_exists "$PACKAGE_UNINSTALL_KEY"; do
        [ $waited -lt $((timeout * 5)) ] || { echo "package_uninstall: the entry is still there after $timeout s" >&2; return 1; }
        sleep 0.2
        waited=$((waited + 1))
    done
}
