# Runs inside the demo's Wine prefix: the product tour (install, the tray
# panel, loopback streams with the panel's settings changed in between,
# uninstall) in a Wine virtual desktop, its progress shown as it goes, then
# the loopback picture drawn with gnuplot. With SETUP in a 32-bit prefix, then
# the setup's wizard driven by keys once (a picture of each page), and the
# product it installed removed again.
#   demo-in-prefix.sh TOUR_BUILD OUT SETUP [BIN64]
#     TOUR_BUILD  the build whose bin/sim/product_tour.exe runs
#     OUT         where the tour leaves what it made
#     SETUP       the simulator package that installs and removes the
#                 product; "" : the tour lays out the files itself
#     BIN64       the 64-bit build's bin folder: the tour of both widths
set -u
build="$1"
out="$2"
setup="${3:-}"
bin64="${4:-}"
seconds=${DEMO_SECONDS:-4}
depth=${DEMO_DEPTH:-120}
mkdir -p "$out"
find "$out" -maxdepth 1 -type f -delete

# Wine shows the Unix root as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

widths=()
[ -z "$bin64" ] || widths=(--bin64 "$(windows_path "$bin64")")
[ -z "$setup" ] || widths+=(--setup "$(windows_path "$setup")")
"$WINELOADER" explorer /desktop=RK50Demo,1024x768 "$(windows_path "$build/bin/sim/product_tour.exe")" \
    "$(windows_path "$out")" --seconds "$seconds" --output-depth "$depth" ${widths[@]+"${widths[@]}"} >"$out/explorer.txt" 2>&1 &

# The tour's progress lines as they come, until its verdict (or 3 minutes).
shown=0
for _ in $(seq 1800); do
    if [ -f "$out/tour.txt" ]; then
        lines=$(wc -l <"$out/tour.txt")
        if [ "$lines" -gt "$shown" ]; then
            tail -n +"$((shown + 1))" "$out/tour.txt" | head -n "$((lines - shown))"
            shown=$lines
        fi
        grep -qE '^tour: (passed|failed)' "$out/tour.txt" && break
    fi
    sleep 0.1
done
grep -q '^tour: passed' "$out/tour.txt" 2>/dev/null
rc=$?
if [ ! -f "$out/tour.txt" ]; then
    echo "demo: the tour did not start; explorer said:"
    cat "$out/explorer.txt"
fi

# The loopback picture of the last stream: what the host played and what came
# back on its time axis, with the measured and reported round trips marked.
run=$(cd "$out" && ls loopback-*.dat 2>/dev/null | sed 's/[^0-9]//g' | sort -n | tail -1)
if [ -n "$run" ] && [ -f "$out/loopback-$run.dat" ]; then
    if gnuplot -e "data='$out/loopback-$run.dat'; picture='$out/loopback.png'" \
        -e "load '$out/loopback-$run.gp'" "$(dirname "${BASH_SOURCE[0]}")/loopback.gp" >"$out/gnuplot.txt" 2>&1; then
        echo "loopback picture: $out/loopback.png"
    else
        echo "loopback picture: gnuplot failed:"; cat "$out/gnuplot.txt"; rc=1
    fi
fi
echo "played and recorded: $(cd "$out" && ls played-*.wav recorded-*.wav 2>/dev/null | tr '\n' ' ')"
echo "panel pictures: $(cd "$out" && ls panel-*.png desktop-*.png 2>/dev/null | tr '\n' ' ')"

if [ -n "$setup" ] && [ "$WINEARCH" = win32 ]; then
    # The wizard comes up in the prefix's own desktop, under the pointer once
    # the tour's desktop has closed.
    for _ in $(seq 100); do
        xwininfo -root -children 2>/dev/null | grep -q '"RK50Demo - Wine desktop"' || break
        sleep 0.2
    done
    source "$(dirname "${BASH_SOURCE[0]}")/package.sh"
    export PACKAGE_LOG="$out/wizard-wine.txt" PACKAGE_PROBE="$build/bin/package_probe.exe"
    : >"$PACKAGE_LOG"
    echo "the setup's wizard, driven by keys:"
    package_wizard "$setup" "$out" 'C:\Program Files\Varnel RK50\'
    package_check "removed again (the entry's QuietUninstallString)" package_uninstall
    [ $PACKAGE_FAILURES -eq 0 ] || rc=1
    echo "wizard pictures: $(cd "$out" && ls wizard-*.png 2>/dev/null | tr '\n' ' ')"
fi
exit $rc
