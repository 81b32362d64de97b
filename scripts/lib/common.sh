# Sourced by the scripts: paths, the setup check, and which Windows widths
# this machine can run under Wine.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build}

ensure_platform() {
    local tool
    for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix cmake ninja \
                xvfb-run xwininfo clang++ gnuplot /usr/lib/wine/wine64 /usr/lib/wine/wine; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            bash "$ROOT/scripts/setup"
            return
        fi
    done
}

# Some virtual machines cannot execute 32-bit x86 code at all (the kernel
# refuses i386 binaries), and then the 32-bit Wine loader cannot start.
can_run_arch() {
    case "$1" in
        i686) /usr/lib/wine/wine --version >/dev/null 2>&1 ;;
        x86_64) /usr/lib/wine/wine64 --version >/dev/null 2>&1 ;;
        *) return 1 ;;
    esac
}

# The Windows width to show, measure or test by default: the deliverables'
# 32-bit width where this machine runs it, else the 64-bit one.
default_windows_width() {
    if can_run_arch i686; then echo i686; else echo x86_64; fi
}

# configure_native_build [cmake options...]: the host compiler's build of the
# pure logic, its tests and fuzzing targets (clang, sanitizers) in $BUILD/native.
configure_native_build() {
    cmake -S "$ROOT" -B "$BUILD/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@" >"$BUILD/native.configure.log" 2>&1 \
        || { cat "$BUILD/native.configure.log"; return 1; }
}

# configure_windows_build ARCH [cmake options...]
configure_windows_build() {
    local arch=$1; shift
    cmake -S "$ROOT" -B "$BUILD/$arch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$arch-w64-mingw32.cmake" "$@" >"$BUILD/$arch.configure.log" 2>&1 \
        || { cat "$BUILD/$arch.configure.log"; return 1; }
    cmake --build "$BUILD/$arch"
}

# Runs "$@" with a fresh Wine prefix of the build's width inside one Xvfb
# display, and stops that prefix's server afterwards. The prefix is
# $BUILD/ARCH/wineprefix, or WINE_PREFIX_DIR when set (the demo's own).
with_wine_prefix() {
    local arch=$1; shift
    export WINEDEBUG=-all
    export WINEPREFIX="${WINE_PREFIX_DIR:-$BUILD/$arch/wineprefix}"
    if [ "$arch" = i686 ]; then
        export WINEARCH=win32 WINELOADER=/usr/lib/wine/wine WINESERVER=/usr/lib/wine/wineserver32
    else
        export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
    fi
    # A home of its own: ALSA's null device gives winmm one wave device each way.
    export HOME="$BUILD/$arch/winehome"
    mkdir -p "$HOME"
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    # This Wine has no preloader, so nothing keeps the loader's heap off the
    # page Wine must map at 0x7ffe0000. With the heap placed at random, about
    # one wine64 start in a thousand dies at once, silently under
    # WINEDEBUG=-all ("failed to map the shared user data"). Without address
    # randomization the heap stays just above the loader, far below that page.
    local fixed_layout=()
    if setarch "$(uname -m)" -R true >/dev/null 2>&1; then
        fixed_layout=(setarch "$(uname -m)" -R)
    else
        echo "note: setarch -R is refused here; a Wine start may fail at random" >&2
    fi
    "${fixed_layout[@]}" xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        set -u
        if ! timeout 180 "$WINELOADER" wineboot -i >"$WINEPREFIX.boot.log" 2>&1; then
            echo "wineboot -i failed in $WINEPREFIX (exit $?); its log:" >&2
            cat "$WINEPREFIX.boot.log" >&2
            "$WINESERVER" -k >/dev/null 2>&1
            exit 1
        fi
        # All windows inside one virtual desktop: without a window manager,
        # every window hidden or destroyed on the bare X screen waits 2-4 s
        # for a withdrawal that never comes. The desktop is made with the
        # server, so the server starts again after the setting.
        "$WINELOADER" reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f >/dev/null 2>&1 &&
        "$WINELOADER" reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 1024x768 /f \
            >/dev/null 2>&1 || { echo "cannot set the virtual desktop of $WINEPREFIX" >&2; "$WINESERVER" -k; exit 1; }
        "$WINESERVER" -k >/dev/null 2>&1
        "$WINESERVER" -w
        # Keep one server for the whole run, so that no test process starts
        # (and holds the output pipe of) a server of its own.
        "$WINESERVER" -p
        # Made now with its output in a file: a desktop started by a test
        # would hold the output pipe of that test open after it ends.
        "$WINELOADER" explorer /desktop=Default,1024x768 >"$WINEPREFIX.desktop.log" 2>&1 &
        # Until it is up, a program that needs it would start one of its own.
        for _ in $(seq 150); do
            xwininfo -root -children 2>/dev/null | grep -q "\"Default - Wine desktop\"" && break
            sleep 0.2
        done
        if ! xwininfo -root -children 2>/dev/null | grep -q "\"Default - Wine desktop\""; then
            echo "the virtual desktop of $WINEPREFIX did not appear; its log:" >&2
            cat "$WINEPREFIX.desktop.log" >&2
            "$WINESERVER" -k >/dev/null 2>&1
            exit 1
        fi
        "$@"
        rc=$?
        "$WINESERVER" -k >/dev/null 2>&1
        exit $rc' wine-run "$@"
}
