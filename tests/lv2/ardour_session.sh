#!/usr/bin/env bash
# Ardour 7 itself, headless, through its Lua session tool (ardour7-lua, the
# Dummy backend, a configuration folder of the test's own):
#  - a session with the mono plug-in saved and loaded again: Ardour loads the
#    plug-in, reads its latency (4096 frames) and warns about nothing
#    ("Ignored automation data for non-automatable parameter" was printed for
#    every port it took for not automatable);
#  - the bypass ("Enabled") automated 1 -> 0 -> 1 and exported, with the
#    edges on Ardour's 1024-frame cycles, inside cycles, at 44.1 and 48 kHz,
#    and off for 10 ms only: the plug-in comes back every time. The programme
#    is x42's pink noise (a generator before the plug-in, so no file needs
#    importing), whose processed sound is about 5.7 dB louder than the
#    bypassed; each second of the export is measured.
# Every ardour7-lua run is bounded by timeout and judged by what it printed:
# the tool can crash while it closes a session, after its work is done, and
# now and then during an export (about one in ten, with x42-dpl in our
# plug-in's place as well), so an export that printed nothing is tried again,
# three times at most.
. "$(dirname "$0")/lv2_test_lib.sh"
here="$(cd "$(dirname "$0")" && pwd)"
command -v ardour7-lua >/dev/null || fail "ardour7-lua missing (package ardour)"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"
export LV2_PATH="$LV2_PATH:/usr/lib/lv2"

# ardour LOG SCRIPT: one run of the tool, at most 90 s.
ardour() {
    local log=$1 script=$2
    timeout -k 5 90 ardour7-lua "$here/ardour/$script" >"$log" 2>&1 || true
}
dir=$scratch/saved
SESSION_DIR=$dir RATE=48000 ardour "$scratch/make.log" make_session.lua
grep -q '^saved$' "$scratch/make.log" || { cat "$scratch/make.log"; fail "Ardour: no session made"; }
grep -q '^plug-in latency: 4096$' "$scratch/make.log" || { cat "$scratch/make.log"; fail "Ardour: latency"; }
SESSION_DIR=$dir ardour "$scratch/load.log" load_session.lua
grep -q '^plug-in loaded again: Aurelune (mono)$' "$scratch/load.log" ||
    { cat "$scratch/load.log"; fail "Ardour: the session did not load with the plug-in"; }
if grep -i 'automat' "$scratch/make.log" "$scratch/load.log"; then fail "Ardour warned about automation"; fi
echo "ok: Ardour loads the session, reads the latency (4096 frames) and warns about nothing"

# bypass NAME RATE POINTS: export 6 s with the bypass automated at POINTS
# ("frame:value ..."); prints the RMS level of every second, in dB.
bypass() {
    local name=$1 rate=$2 points=$3
    local dir=$scratch/${name//[^a-z0-9]/-}
    local try
    for try in 1 2 3; do
        rm -rf "$dir"
        SESSION_DIR=$dir RATE=$rate BYPASS_POINTS=$points EXPORT_FRAMES=$((6 * rate)) \
            ardour "$scratch/export.log" make_session.lua
        if grep -q '^exported$' "$scratch/export.log"; then break; fi
        [ "$try" -lt 3 ] || { cat "$scratch/export.log"; fail "$name: no export in three tries"; }
    done
    /usr/bin/python3 - "$dir/export.wav" "$rate" "$name" <<'PY'
import sys, wave
import numpy as np
path, rate, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
w = wave.open(path)
x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())[:, 0] / 32768.0
seconds = [10 * np.log10(np.mean(x[i * rate:(i + 1) * rate] ** 2)) for i in range(len(x) // rate)]
print(f"{name}: " + " ".join(f"{s:.1f}" for s in seconds) + " dB")
if len(seconds) != 6:
    sys.exit(f"FAIL: {name}: {len(seconds)} seconds exported, not 6")
PY
}
# check NAME: the levels printed last: processed in seconds 1 and 6, bypassed
# in 3 and 4 when LONG is set.
check() {
    local name=$1 long=$2 levels
    levels=$(bypass "$name" "$3" "$4") || { echo "$levels"; cat "$scratch/export.log"; fail "$name"; }
    echo "$levels"
    /usr/bin/python3 - "$long" $(sed 's/.*: //; s/ dB//' <<<"$levels") <<'PY' || fail "$name"
import sys
long, s = sys.argv[1] == "long", [float(v) for v in sys.argv[2:]]
if abs(s[5] - s[0]) > 1.5:
    sys.exit(f"FAIL: the last second is at {s[5]:.1f} dB, the first at {s[0]:.1f}: the plug-in did not come back")
if long and not (s[2] < s[0] - 3 and s[3] < s[0] - 3):
    sys.exit("FAIL: seconds 3 and 4 are not bypassed")
PY
    echo "ok: $name"
}
check "edges on cycles, 48 kHz" long 48000 "0:1 98304:0 196608:1"
check "edges inside cycles, 48 kHz" long 48000 "0:1 97037:0 193777:1"
check "edges inside cycles, 44.1 kHz" long 44100 "0:1 88237:0 176555:1"
check "off for 10 ms, 48 kHz" short 48000 "0:1 144000:0 144480:1"
