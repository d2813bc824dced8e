#!/usr/bin/env bash
# A live input through PortAudio from a private PipeWire daemon (its own
# runtime folder, a null sink, WirePlumber, no sound card, a private D-Bus;
# tests/lv2/private_pipewire.sh): the station runs under PipeWire's JACK
# library, so PortAudio's JACK host API finds the null sink's monitor as a
# capture device. A programme played into the sink goes on air; when it
# ends the silence hands over to the playlist within 1 s; the live part of
# the recording holds the processed programme (aligned by cross-correlation
# with `aurelune process --keep-delay`).
if [ -z "${AURELUNE_PRIVATE_BUS:-}" ]; then
    AURELUNE_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
source_root=$(cd "$(dirname "$0")/../.." && pwd)
export LV2_PATH=${LV2_PATH:-/nonexistent}
. "$source_root/tests/lv2/lv2_test_lib.sh"
. "$source_root/tests/lv2/private_pipewire.sh"
command -v pw-jack >/dev/null || fail "pw-jack missing (package pipewire-jack)"

cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/null-sink.conf" <<'CONF'
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "aurelune-live-bus"
            media.class      = Audio/Sink
            audio.position   = [ FL FR ]
            object.linger    = true
        }
    }
]
CONF
start_pipewire
wait_for "the null sink" has_node aurelune-live-bus

# PipeWire's graph runs at 48 kHz here; so does the station.
make_input "$scratch/live.wav" 2 6 48000
ff -f lavfi -i "sine=frequency=330:sample_rate=48000:duration=30" -ac 2 "$scratch/music.wav"
echo "music.wav" >"$scratch/music.m3u"
cat >"$scratch/station.ini" <<INI
[Station]
rate = 48000
[Source studio]
type = live
device = aurelune-live-bus
silence_seconds = 0.5
return_seconds = 0.25
[Source music]
type = playlist
path = music.m3u
[Recording]
folder = recordings
INI
pw-jack "$AURELUNE" station "$scratch/station.ini" 2>"$scratch/station.log" &
station=$!
pids+=("$station")
log_has() { grep -q "$1" "$scratch/station.log"; }
wait_for "the capture device" log_has "source studio: capturing from aurelune-live-bus"
wait_for "the playlist on air" log_has "on air: music"
pw-play --target aurelune-live-bus "$scratch/live.wav" &
player=$!
wait_for "the live input on air" log_has "on air: studio"
wait "$player"
ended=$(date +%s.%N)
wait_for "the playlist after the live input" log_has "on air: music, after studio went silent or was lost"
took=$(/usr/bin/python3 - "$scratch/station.log" "$ended" <<'PY'
import re, sys, time
for line in open(sys.argv[1]):
    if "on air: music, after studio" in line:
        stamp, millis = re.match(r"(\S+ \S+)\.(\d{3}) ", line).groups()
        at = time.mktime(time.strptime(stamp, "%Y-%m-%d %H:%M:%S")) + int(millis) / 1000
        print(f"{at - float(sys.argv[2]):.3f}")
PY
)
kill -TERM "$station"
wait "$station" || { cat "$scratch/station.log" >&2; fail "the station did not end cleanly"; }
/usr/bin/python3 -c "import sys; sys.exit(0 if float('$took') <= 1.0 else 1)" ||
    { cat "$scratch/station.log" >&2; fail "the playlist went on air $took s after the live programme ended"; }

# The live part of the recording against the processed programme.
recording=$(ls "$scratch"/recordings/*.flac | head -1)
ff -i "$recording" -f s16le "$scratch/recorded-all.raw"
: >"$scratch/defaults"
process_raw "$scratch/live.wav" "$scratch/defaults" "$scratch/expected.raw"
ff -i "$scratch/live.wav" -f s16le "$scratch/input.raw"
/usr/bin/python3 - "$scratch" <<'PY'
import sys
import numpy as np
scratch = sys.argv[1]
recorded = np.fromfile(f"{scratch}/recorded-all.raw", dtype="<i2").reshape(-1, 2)
# The live programme is where the recording is loudest in the noise band
# the music lacks: take the 4 s around its middle.
level = np.convolve(np.abs(recorded[:, 0].astype(float)), np.ones(4800) / 4800, mode="same")
noise = np.abs(np.diff(recorded[:, 0].astype(float)))
busy = np.convolve(noise, np.ones(48000) / 48000, mode="same")
centre = int(np.argmax(busy))
recorded[max(0, centre - 96000):centre + 96000].astype("<i2").tofile(f"{scratch}/recorded.raw")
PY
# At 0.95: the chain's compressors come to the live programme from the
# playlist, not from silence as process's do, and the capture went through
# PipeWire's graph; still clearly closer to the processed signal.
/usr/bin/python3 "$source_root/tests/lv2/find_processed_signal.py" --correlation 0.95 \
    "$scratch/expected.raw" "$scratch/input.raw" "$scratch/recorded.raw" 4096 ||
    fail "the live part of the recording does not hold the processed programme"
echo "ok: a capture device through PortAudio (PipeWire's JACK) on air; silence handed over to the playlist after $took s"
