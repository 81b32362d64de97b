# Runs inside the demo's Wine prefix: register the simulator flavour of the
# driver, then stream a loopback through the simulated converter as a host.
set -u
bin="$1/bin"
out="$1/demo"
rate=${DEMO_RATE:-48000}
buffer=${DEMO_BUFFER:-256}
bits=${DEMO_BITS:-24}
seconds=${DEMO_SECONDS:-4}
depth=${DEMO_DEPTH:-120}
mkdir -p "$out"
rm -f "$out/played.wav" "$out/played.wav.csv" "$out/recorded.wav"

# Wine shows the Unix root as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# One converter that keeps what it plays and loops it back to its inputs.
path='\\?\USB#VID_3A5C&PID_0050&MI_00#6&1A2B3C4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\GLOBAL'
cat >"$out/machine.cfg" <<CFG
wavein = $path | Varnel RK50
waveout = $path | Varnel RK50
friendly = USB\\VID_3A5C&PID_0050&MI_00\\6&1A2B3C4&0&0000 | Varnel RK50 USB Audio
topology = USB\\VID_3A5C&PID_0050&MI_01\\6&1A2B3C4&0&0001 | VarnelRK50
source = loopback
loopback_delay = 1000
capture_wav = $(windows_path "$out/played.wav")
CFG
export RK50SIM_CONFIG
RK50SIM_CONFIG=$(windows_path "$out/machine.cfg")

# The driver's output depth setting ("safety"): the time of audio it keeps
# queued ahead of the host's block, in its profile section.
ini="$WINEPREFIX/drive_c/windows/win.ini"
if ! grep -q '^\[VarnelRK50AsioDrv\]' "$ini" 2>/dev/null; then
    printf '[VarnelRK50AsioDrv]\r\nOutputDepthMs=%s\r\n' "$depth" >>"$ini"
fi
echo "output depth: $depth ms (OutputDepthMs in the driver's profile section; DEMO_DEPTH changes it)"

# regsvr32 finds rk50sim.dll beside the driver when run from that folder.
(cd "$bin/sim" && timeout 60 "$WINELOADER" regsvr32 /s VarnelRK50ASIO.dll) >"$out/regsvr32.txt" 2>&1
echo "regsvr32 sim\\VarnelRK50ASIO.dll (the driver built against the converter simulator): exit $?"

timeout 60 "$WINELOADER" "$bin/rk50host.exe" info >"$out/info.txt" 2>&1
grep -E "^(driver|inputs|channel|rates|buffer)" "$out/info.txt" | head -12

# The control panel (its simulator flavour) in a desktop of its own, so the
# picture has a frame; the driver in the host finds no panel window there and
# the panel follows the stream through the status block.
rm -f "$out/panel.png" "$out/panel.png.txt"
(cd "$bin/sim" && "$WINELOADER" explorer /desktop=RK50Demo,800x600 VarnelRK50ACPL.exe) >"$out/panel-run.txt" 2>&1 &
sleep 3  # the desktop exists before the second program joins it
(cd "$bin/sim" && timeout 240 "$WINELOADER" explorer /desktop=RK50Demo,800x600 panel_shots.exe --streaming \
    "$(windows_path "$out/panel.png")") >"$out/panel-shot.txt" 2>&1 &
sleep 1

echo "== loopback: $seconds s at $rate Hz, $buffer frames, $bits bits"
timeout $((seconds + 60)) "$WINELOADER" "$bin/rk50host.exe" loopback --rate "$rate" --bits "$bits" \
    --buffer "$buffer" --seconds "$seconds" --expect-delay 1000 --record "$(windows_path "$out/recorded.wav")" \
    >"$out/loopback.txt" 2>&1
rc=$?
cat "$out/loopback.txt"
echo "the converter's loop-back delay: 1000 frames (machine.cfg)"
for f in played recorded; do
    [ -f "$out/$f.wav" ] && echo "$f: $out/$f.wav ($(stat -c %s "$out/$f.wav") bytes)"
done
# panel_shots saved the picture while the stream ran, and ends the panel once
# the driver is released.
for _ in $(seq 300); do [ -s "$out/panel.png.txt" ] && break; sleep 0.2; done
if [ -s "$out/panel.png.txt" ]; then
    echo "control panel while streaming: $out/panel.png"
    cat "$out/panel.png.txt"
else
    echo "control panel: no picture"
fi
echo "rk50host loopback: exit $rc"
exit $rc
