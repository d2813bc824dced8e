#!/usr/bin/env python3
"""Fail-over in real time: a live input ahead of a playlist. The live input
here is the pipe source (raw PCM from a FIFO, written by this test at the
programme's pace), the documented stand-in for a capture device where none
can be had: fail-over sees both alike. Programme on the pipe: it goes on air;
silence on it: the playlist is on air within 1 s; programme again: back to
the pipe within 1 s; each switch logged. SIGTERM then ends the station with
status 0 and the recording under way appears whole, as long as the run."""

import math
import os
import signal
import sys
import threading
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_test_lib import (RATE, Station, decode_raw, fail, log_time, make_programme,  # noqa: E402
                              scratch_folder, write)

scratch = scratch_folder()
make_programme(os.path.join(scratch, "music.wav"), 5.0)
write(os.path.join(scratch, "music.m3u"), "music.wav\n")
fifo = os.path.join(scratch, "studio.pcm")
os.mkfifo(fifo)
config = write(os.path.join(scratch, "station.ini"), f"""
[Station]
block_frames = 1024
[Source microphone]
type = live
device = no such capture device here
[Source studio]
type = pipe
path = {fifo}
silence_level_db = -50
silence_seconds = 0.5
return_seconds = 0.5
[Source music]
type = playlist
path = music.m3u
[Recording]
folder = recordings
""")

# The studio's programme: a 440 Hz tone at -12 dBFS, or silence, in 20 ms
# pieces at the pace of the clock.
phases = [("tone", 3.0), ("silence", 2.5), ("tone", 3.0)]
changes = []  # (wall time, phase) as the writer reached each phase


def write_studio():
    piece = RATE // 50
    level = 32768 * 10 ** (-12 / 20)
    with open(fifo, "wb") as pipe:
        start = time.monotonic()
        written = 0
        for phase, seconds in phases:
            changes.append((time.time(), phase))
            for _ in range(int(seconds * 50)):
                n = np.arange(written, written + piece)
                value = level * np.sin(2 * math.pi * 440 * n / RATE) if phase == "tone" else np.zeros(piece)
                frames = np.repeat(value.astype("<i2")[:, None], 2, axis=1)
                pipe.write(frames.tobytes())
                pipe.flush()
                written += piece
                # Ahead of the clock by at most one piece.
                lag = written / RATE - (time.monotonic() - start)
                if lag > 0.02:
                    time.sleep(lag - 0.02)


station = Station(config, cwd=scratch)
station.wait_for(r"starting: ", 30)
# A capture device that is not there: said once, and the next source is heard.
station.wait_for(r"warning: source microphone: no capture device 'no such capture device here'", 10)
writer = threading.Thread(target=write_studio)
writer.start()

i, _, line = station.wait_for(r"on air: studio", 10)
i, _, line = station.wait_for(r"on air: music, after studio went silent", 10, since=i)
silent_at = changes[1][0]
took = log_time(line) - silent_at
if not 0.3 <= took <= 1.0:
    fail(f"the playlist went on air {took:.3f} s after the silence began (wanted within 1 s):\n{station.log()}")
i, _, line = station.wait_for(r"on air: studio, after music", 10, since=i)
back = log_time(line) - changes[2][0]
if not 0.3 <= back <= 1.0:
    fail(f"the live input came back {back:.3f} s after its programme did (wanted within 1 s):\n{station.log()}")
writer.join()
time.sleep(0.5)
ran = time.time() - changes[0][0]

status = station.stop(signal.SIGTERM)
if status != 0:
    fail(f"SIGTERM ended the station with status {status}:\n{station.log()}")
station.wait_for(r"SIGTERM: stopping", 1)
folder = os.path.join(scratch, "recordings")
names = sorted(os.listdir(folder))
if [n for n in names if n.startswith(".")] or not names:
    fail(f"the recording did not appear whole at SIGTERM: {names}")
recorded = np.concatenate([decode_raw(os.path.join(folder, n)) for n in names])
if not ran - 0.5 <= len(recorded) / RATE <= ran + 3.0:
    fail(f"the recording holds {len(recorded) / RATE:.2f} s of a run of {ran:.2f} s")
print(f"ok: silence on the live input put the playlist on air after {took:.3f} s, the live input came back "
      f"{back:.3f} s after its programme; SIGTERM left a whole recording of {len(recorded) / RATE:.2f} s")
