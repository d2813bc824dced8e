#!/usr/bin/env bash
# A private PipeWire daemon (its own runtime folder, a null sink, WirePlumber
# as the session manager, no sound card, no systemd, a private D-Bus) runs the
# example filter chain from lv2/pipewire. A file played to the chain's sink is
# recorded from the null sink's monitor, and the recording must hold the
# plug-in's processed signal. Also: jalv, through PipeWire's JACK library,
# loads the plug-in headless and reports its latency.
if [ -z "${AURELUNE_PRIVATE_BUS:-}" ]; then
    AURELUNE_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
. "$(dirname "$0")/lv2_test_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)

. "$(dirname "$0")/private_pipewire.sh"

cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/null-sink.conf" <<'CONF'
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "aurelune-test-sink"
            media.class      = Audio/Sink
            audio.position   = [ FL FR ]
            priority.session = 5000
            object.linger    = true
        }
    }
]
CONF

start_pipewire
start pipewire -c "$source_root/lv2/pipewire/aurelune-filter-chain.conf"
wait_for "the null sink" has_node aurelune-test-sink
wait_for "the filter chain" has_node effect_input.aurelune
wait_for "the chain's output to reach the null sink" \
    sh -c 'pw-link -l | grep -A1 "^effect_output.aurelune:output_FL" | grep -q aurelune-test-sink'

# PipeWire's graph runs at 48 kHz here; a file at that rate plays unresampled.
make_input "$scratch/input.wav" 2 3 48000
recorder_linked() { [ "$(pw-link -l | grep -c '|-> pw-record:')" -ge 2 ]; }
: >"$scratch/defaults"
process_raw "$scratch/input.wav" "$scratch/defaults" "$scratch/expected.raw"
ff -i "$scratch/input.wav" -f s16le "$scratch/input.raw"

# record_and_check: plays the file through the chain, records the null sink's
# monitor and looks for the processed signal in it.
record_and_check() {
    rm -f "$scratch/recorded.wav"
    pw-record --target aurelune-test-sink -P '{ stream.capture.sink = true }' \
        --rate 48000 --channels 2 --format s16 "$scratch/recorded.wav" >>"$scratch/daemons.log" 2>&1 &
    recorder=$!
    pids+=("$recorder")
    # WirePlumber links the recorder a little after its node shows; a file
    # played before that would be missed in part or whole.
    wait_for "the recorder's links to the null sink's monitor" recorder_linked
    pw-play --target effect_input.aurelune "$scratch/input.wav"
    sleep 0.5
    kill -INT "$recorder"
    wait "$recorder" || true
    ff -i "$scratch/recorded.wav" -f s16le "$scratch/recorded.raw"
    /usr/bin/python3 "$source_root/tests/lv2/find_processed_signal.py" --correlation 0.995 --margin 0.06 \
        "$scratch/expected.raw" "$scratch/input.raw" "$scratch/recorded.raw" 4096
}
# A graph that misses a period (a heavily loaded machine) drops or repeats a
# stretch of the recording, which no plug-in fault explains: one more
# recording then, and the second must hold the signal. A fault of the
# plug-in or the chain fails both.
if ! record_and_check; then
    echo "note: the first recording did not hold the processed signal; recording again"
    record_and_check || fail "the filter chain's processed signal is not in the recording"
fi
echo "ok: the filter chain's processed signal is in the recording"

# jalv as a JACK client of the same daemon: it loads the plug-in and runs it;
# asked on its command line, it lists the control outputs (the latency among
# them) and the presets. It stops at the end of its commands.
if command -v pw-jack >/dev/null; then
    (sleep 1; echo monitors; echo presets; sleep 0.5) |
        timeout -s INT 10 pw-jack jalv "$STEREO_URI" >"$scratch/jalv.log" 2>&1 || true
    grep -q 'latency = 4096.0' "$scratch/jalv.log" || { cat "$scratch/jalv.log"; fail "jalv: latency"; }
    grep -q "$STEREO_URI#defaults (Defaults)" "$scratch/jalv.log" ||
        { cat "$scratch/jalv.log"; fail "jalv: presets"; }
    echo "ok: jalv runs the plug-in headless"
else
    fail "pw-jack missing (package pipewire-jack)"
fi
