# Runs inside a bench prefix: each panel program idle for S seconds. The
# Windows side (panel_idle_bench) reports the working set; the CPU share is
# Linux's account of the panel's Wine process (utime + stime from /proc) over
# the idle span, so no part of the panel measures itself.
set -u
bin="$1"
seconds="$2"
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
for panel in "$bin/VarnelRK50ACPL.exe" "$bin/sim/VarnelRK50ACPL.exe"; do
    log="$bin/../panel_idle.txt"
    "$WINELOADER" "$bin/panel_idle_bench.exe" "$panel" "$seconds" >"$log" 2>&1 &
    bench=$!
    for _ in $(seq 200); do grep -q "idle: start" "$log" && break; sleep 0.1; done
    pid=$(pgrep -f 'VarnelRK50ACPL\.exe$' | head -n 1)
    if [ -n "$pid" ]; then
        t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
        sleep $(( seconds - 1 ))
        t1=$(date +%s.%N); c1=$(cpu_ticks "$pid")
        rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
    fi
    wait $bench; rc=$?
    cat "$log"
    if [ -n "$pid" ]; then
        awk -v c=$((c1 - c0)) -v hz="$ticks_per_second" -v t0="$t0" -v t1="$t1" -v rss="$rss" 'BEGIN {
            printf "linux: cpu %.2f s over %.1f s = %.3f %% of one core; resident %.1f MiB\n",
                c / hz, t1 - t0, 100 * c / hz / (t1 - t0), rss / 1024 }'
    else
        echo "linux: the panel's process was not found"
    fi
    [ $rc -eq 0 ] || exit $rc
done
