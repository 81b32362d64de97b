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

# package_probe ARGS...: the answer of PACKAGE_PROBE (the 32-bit build's
# package_probe.exe), through a file (never a pipe from Wine).
package_probe() {
    local answer rc=0
    answer=$(mktemp)
    "$WINELOADER" "$PACKAGE_PROBE" "$@" >"$answer" 2>&1 || rc=$?
    tr -d '\r' <"$answer"
    rm -f "$answer"
    return $rc
}

# package_check DESCRIPTION COMMAND...: one line "ok" or "FAIL"; the failures
# are counted in PACKAGE_FAILURES.
PACKAGE_FAILURES=0
package_check() {
    local what=$1; shift
    if "$@"; then
        echo "  ok    $what"
    else
        echo "  FAIL  $what"
        PACKAGE_FAILURES=$((PACKAGE_FAILURES + 1))
    fi
}

# package_wizard SETUP OUT FOLDER: the wizard driven by keys in the prefix's
# virtual desktop, as a user goes through it: welcome, the folder page (a
# folder the assistant could not use refused with a message, then FOLDER),
# progress and finish, a picture of each page in OUT (wizard-N-page.png). It
# installs into FOLDER; one package_check per page.
package_wizard() {
    local setup=$1 out=$2 folder=$3
    local title="Varnel RK50 Software Package Setup" refused='C:\Audio 100%' wizard
    # The wizard's page whose default button reads BUTTON, within SECONDS; then
    # its caption clicked until it is the active window, as a user would
    # before typing: the control panel the installer starts may take the
    # keyboard.
    _package_wizard_page() {
        local frame attempt left top right bottom
        frame=$(package_probe button "$title" "$1" "$2") || { echo "        $frame"; return 1; }
        read -r left top right bottom <<<"$frame"
        for attempt in 1 2 3 4 5; do
            xdotool mousemove $(((left + right) / 2)) $((top + 8)) click 1
            sleep 0.5
            package_probe front "$title" && return 0
        done
        echo "        the wizard does not become the active window"
        return 1
    }
    _package_wizard_shot() { import -window root "$out/$1" >>"${PACKAGE_LOG:-/dev/null}" 2>&1; }
    # Keys go to the X window under the pointer: the prefix's virtual desktop.
    xdotool mousemove 5 5 >>"${PACKAGE_LOG:-/dev/null}" 2>&1
    "$WINELOADER" "$setup" >>"${PACKAGE_LOG:-/dev/null}" 2>&1 &
    wizard=$!
    package_check "welcome page" _package_wizard_page "Next >" 30
    _package_wizard_shot wizard-1-welcome.png
    xdotool key Return
    package_check "folder page" _package_wizard_page "Install" 10
    _package_wizard_shot wizard-2-folder.png
    xdotool key Home shift+End
    xdotool type "$refused"
    xdotool key Return
    package_check "a refused folder: its message" _package_wizard_page "OK" 10
    _package_wizard_shot wizard-3-refused-folder.png
    xdotool key Return
    package_check "a refused folder: back on the folder page" _package_wizard_page "Install" 10
    xdotool key Home shift+End
    xdotool type "${folder%\\}"
    xdotool key Return
    sleep 2
    _package_wizard_shot wizard-4-progress.png
    # The installer starts the panel: once its window is up it no longer
    # comes up over the wizard.
    package_probe panel 30 >/dev/null
    sleep 1
    package_check "finish page" _package_wizard_page "Finish" 90
    package_check "nothing installed into the refused folder" test ! -e "$WINEPREFIX/drive_c/Audio 100%"
    _package_wizard_shot wizard-5-finish.png
    xdotool key Return
    timeout 30 tail --pid=$wizard -f /dev/null
    package_check "the wizard ends" eval "! kill -0 $wizard 2>/dev/null"
}
