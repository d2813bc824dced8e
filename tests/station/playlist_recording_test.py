#!/usr/bin/env python3
"""A playlist through the station into its recordings, unpaced (clock =
none): two tracks with a broken file between them. The broken one is logged
and skipped; the tracks follow each other to the sample (gapless), so the
recordings, put end to end, hold exactly what `aurelune process --keep-delay`
makes of the two tracks joined into one file (ffmpeg joins and decodes);
the recordings split at multiples of split_seconds of the time of day; no
file is left half-written under its hidden name. Then an hour of programme
in a loop: the station's memory stays flat."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_test_lib import (AURELUNE, RATE, Station, decode_raw, fail, ffmpeg, make_programme,  # noqa: E402
                              rss_kib, scratch_folder, write)
import subprocess  # noqa: E402
import time  # noqa: E402

scratch = scratch_folder()
first = os.path.join(scratch, "first.wav")
second = os.path.join(scratch, "second.wav")
make_programme(first, 6.3, seed=0)
make_programme(second, 4.1, seed=7)
write(os.path.join(scratch, "broken.mp3"), "no audio here\n")
write(os.path.join(scratch, "list.m3u"), "#EXTM3U\nfirst.wav\nbroken.mp3\n\n# a comment\nsecond.wav\n")

# --- the gapless programme, to the bit
config = write(os.path.join(scratch, "station.ini"), """
[Station]
clock = none
[Source music]
type = playlist
path = list.m3u
loop = no
[Recording]
folder = recordings
split_seconds = 4
""")
station = Station(config)
status = station.finish(120)
if status != 0:
    fail(f"the station ended with status {status}:\n{station.log()}")
station.wait_for(r"warning: source music: skipped .*broken\.mp3: ", 1)
station.wait_for(r"source music: the playlist has ended", 1)

folder = os.path.join(scratch, "recordings")
names = sorted(os.listdir(folder))
hidden = [n for n in names if n.startswith(".")]
if hidden:
    fail(f"files left under hidden names: {hidden}")
if len(names) < 3:
    fail(f"10.4 s in files of at most 4 s should make 3 or more, not {names}")
stamps = []
for name in names:
    parts = name[:-len(".flac")].split("_")
    h, m, s = (int(x) for x in parts[1].split("-"))
    stamps.append(h * 3600 + m * 60 + s)
for stamp in stamps[1:]:
    if stamp % 4 != 0:
        fail(f"a file after the first starts off a multiple of 4 s: {names}")
pieces = [decode_raw(os.path.join(folder, n)) for n in names]
for name, piece in zip(names[1:-1], pieces[1:-1]):
    if abs(len(piece) - 4 * RATE) > 1:
        fail(f"{name} holds {len(piece)} frames, not the 4 s between two splits: {names}")
recorded = np.concatenate(pieces)

joined = os.path.join(scratch, "joined.wav")
ffmpeg("-i", first, "-i", second, "-filter_complex", "[0:a][1:a]concat=n=2:v=0:a=1", "-c:a", "pcm_s16le", joined)
expected_file = os.path.join(scratch, "expected.wav")
write(os.path.join(scratch, "none.ini"), "")
subprocess.run([AURELUNE, "process", "--keep-delay", "--settings", os.path.join(scratch, "none.ini"),
                joined, expected_file], check=True, stdout=subprocess.DEVNULL)
expected = decode_raw(expected_file)
if len(recorded) < len(expected):
    fail(f"the recordings hold {len(recorded)} frames, the programme {len(expected)}")
if not np.array_equal(recorded[:len(expected)], expected):
    where = np.argwhere(recorded[:len(expected)] != expected)[0][0]
    fail(f"the recordings differ from the processed programme from frame {where} on")
if len(recorded) >= len(expected) + 1024:
    fail(f"the recordings hold {len(recorded)} frames: more than the programme's {len(expected)} "
         "rounded up to a block")
print(f"ok: {len(names)} recordings hold the gapless programme to the bit; the broken track was skipped")

# --- an hour of programme: the memory stays flat
hour = float(os.environ.get("STATION_LONG_RUN_SECONDS", "3600"))
write(os.path.join(scratch, "loop.m3u"), "first.wav\nsecond.wav\nbroken.mp3\n")
config = write(os.path.join(scratch, "hour.ini"), f"""
[Station]
clock = none
run_seconds = {hour}
[Source music]
type = playlist
path = loop.m3u
[Recording]
folder = hour
split_seconds = 300
""")
station = Station(config)
samples = []
while station.process.poll() is None:
    try:
        samples.append(rss_kib(station.process.pid))
    except (FileNotFoundError, ProcessLookupError):
        break
    time.sleep(0.2)
status = station.finish(600)
if status != 0:
    fail(f"the long run ended with status {status}:\n{station.log()}")
samples = [s for s in samples if s > 0]
watch = os.environ.get("STATION_WATCH_MEMORY", "1") == "1"
if watch and len(samples) < 8:
    fail(f"the long run was too short to watch its memory ({len(samples)} looks)")
# From a quarter on: by then the first files are written (the first ones
# bring the encoder's allocations, which stay with the process).
settled = max(samples[len(samples) // 4: len(samples) // 2]) if watch else 0
late = max(samples[len(samples) // 2:]) if watch else 0
if watch and late - settled > 4096:
    fail(f"the memory grew by {late - settled} KiB over the second half of {hour} s of audio "
         f"(from {settled} KiB)")
skips = station.log().count("skipped")
tracks = station.log().count("next track")
files = [n for n in os.listdir(os.path.join(scratch, "hour")) if not n.startswith(".")]
if len(files) < int(hour // 300):
    fail(f"{hour} s in files of 300 s made only {files}")
memory = (f"memory {settled} KiB after a quarter, at most {late} KiB in the second half" if watch
          else "memory not watched (a sanitizer's allocator)")
print(f"ok: {hour:.0f} s of audio ({tracks} tracks, {skips} broken ones skipped, {len(files)} files): {memory}")
