# The loopback picture: what the host played and what came back, on the
# host's one time axis (ms since its first buffer switch), with the measured
# and the reported round trip marked from the played click.
# Set before loading: data, picture, and the figures product_tour wrote
# (click_ms, measured_ms, measured_frames, measured_found, reported_ms,
# reported_frames, rate, stream).
set terminal pngcairo size 1100,620 font "DejaVu Sans,10"
set output picture
set multiplot layout 2,1 title sprintf("Loopback through the Varnel RK50 driver on the simulated converter (%s)", stream)
stats data using 1 nooutput
set xrange [STATS_min:STATS_max]
set yrange [-0.1:0.65]
set grid xtics
set style textbox opaque noborder
set key at graph 0.55, graph 0.45 center box opaque
set style line 1 lc rgb "#1f4e9c" lw 2
set style line 2 lc rgb "#b22222" lw 2
set style line 3 lc rgb "#2e8b57" lw 1.5 dt 2
set style line 4 lc rgb "#e07b00" lw 1.5 dt 3
set style line 5 lc rgb "#7a3e9d" lw 1.5 dt 4
measured_at = click_ms + measured_ms
reported_at = click_ms + reported_ms
expected_at = click_ms + expected_ms
set arrow 1 from click_ms, graph 0 to click_ms, graph 1 nohead back ls 1
set arrow 2 from reported_at, graph 0 to reported_at, graph 1 nohead back ls 4
set arrow 4 from expected_at, graph 0 to expected_at, graph 1 nohead back ls 5
if (measured_found) {
    set arrow 3 from measured_at, graph 0 to measured_at, graph 1 nohead back ls 3
}
# Each mark's text on the side of its line that has room.
middle = (STATS_min + STATS_max) / 2
reported_text = sprintf("reported round trip: %d frames = %.2f ms", reported_frames, reported_ms)
if (reported_at > middle) {
    set label 1 reported_text at reported_at, graph 0.93 right offset -0.5,0 tc rgb "#e07b00" boxed
} else {
    set label 1 reported_text at reported_at, graph 0.93 left offset 0.5,0 tc rgb "#e07b00" boxed
}
set label 3 "the click played" at click_ms, graph 0.75 left offset 0.5,0 tc rgb "#1f4e9c" boxed
expected_text = sprintf("reported + the converter's %d: %d frames = %.2f ms", converter_frames, expected_frames, \
    expected_ms)
if (expected_at > middle) {
    set label 4 expected_text at expected_at, graph 0.82 right offset -0.5,0 tc rgb "#7a3e9d" boxed
} else {
    set label 4 expected_text at expected_at, graph 0.82 left offset 0.5,0 tc rgb "#7a3e9d" boxed
}
set ylabel "played (left)"
set format x ""
set tmargin 3
plot data using 1:2 with impulses ls 1 title "played by the host: a click"
unset label 1
unset label 3
unset label 4
if (measured_found) {
    measured_text = sprintf("measured round trip: %d frames = %.2f ms", measured_frames, measured_ms)
    if (measured_at > middle) {
        set label 2 measured_text at measured_at, graph 0.93 right offset -0.5,0 tc rgb "#2e8b57" boxed
    } else {
        set label 2 measured_text at measured_at, graph 0.93 left offset 0.5,0 tc rgb "#2e8b57" boxed
    }
} else {
    set label 2 "no click came back" at graph 0.5, graph 0.5 center tc rgb "#b22222"
}
set ylabel "recorded (left)"
set xlabel sprintf("time since the host's first buffer switch (ms, %d Hz)", rate)
set format x "%g"
set tmargin 0
plot data using 1:3 with impulses ls 2 title "recorded by the host: what came back"
unset multiplot
