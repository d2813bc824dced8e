#!/usr/bin/env python3
"""The station's cost and delay, side by side in one run, for the record
(nothing here fails on a figure):

 1. one 128 kbit/s MP3 mount: the CPU seconds of `aurelune station` running
    a 120 s programme unpaced into a private icecast2, against the chain
    alone (`aurelune process` of the same file) plus the encoder alone
    (`ffmpeg -c:a libmp3lame -b:a 128k` of it), best of 3 taken in turn;
 2. the control page's feed: the station's CPU over 10 s with no page open
    and with 5 clients of the meters' feed, as a share of one core;
 3. from the live input to the mount's encoder: the programme waiting in
    the pipe source's ring (its oldest frame's age when its block is
    taken) plus the chain's delay plus the oldest frame's wait for the
    encoder, read from /metrics five times a second over 8 s (a pipe fed in
    real time), in blocks beyond the chain's delay.

usage: bench/station_speed.py AURELUNE"""

import math
import os
import resource
import subprocess
import sys
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "station"))
from station_test_lib import (AURELUNE, ICECAST_PASSWORD, RATE, Icecast, Station, fail,  # noqa: E402
                              make_programme, scratch_folder, write)

import numpy as np  # noqa: E402

scratch = scratch_folder()
programme = os.path.join(scratch, "programme.wav")
make_programme(programme, 120)
write(os.path.join(scratch, "list.m3u"), "programme.wav\n")
write(os.path.join(scratch, "password"), ICECAST_PASSWORD + "\n")
write(os.path.join(scratch, "none.ini"), "")
icecast = Icecast(scratch)
icecast.start()


def child_cpu(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


station_config = write(os.path.join(scratch, "unpaced.ini"), f"""
[Station]
settings = none.ini
clock = none
[Source music]
type = playlist
path = list.m3u
loop = no
[Icecast bench]
port = {icecast.port}
mount = /bench.mp3
password_file = password
bitrate_kbps = 128
""")
chain, encoder, station = [], [], []
for _ in range(3):
    chain.append(child_cpu([AURELUNE, "process", "--settings", os.path.join(scratch, "none.ini"), "-y", programme,
                            os.path.join(scratch, "processed.wav")]))
    encoder.append(child_cpu(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", programme, "-c:a", "libmp3lame",
                              "-b:a", "128k", "-f", "mp3", os.path.join(scratch, "encoded.mp3")]))
    station.append(child_cpu([AURELUNE, "station", station_config]))
c, e, s = min(chain), min(encoder), min(station)
print(f"one 128 kbit/s MP3 mount, 120 s of programme (CPU seconds, best of 3):")
print(f"  chain alone (process)   {c:6.3f} s   ({120 / c:6.1f}x real time)")
print(f"  encoder alone (ffmpeg)  {e:6.3f} s   ({120 / e:6.1f}x real time)")
print(f"  station with the mount  {s:6.3f} s   ({120 / s:6.1f}x real time)")
print(f"  station / (chain + encoder) = {s / (c + e):.2f}")

# --- the feed
write(os.path.join(scratch, "token"), "bench-token-123456\n")
loop_config = write(os.path.join(scratch, "paced.ini"), """
[Station]
settings = none.ini
[Source music]
type = playlist
path = list.m3u
[Control]
listen = 127.0.0.1:0
token_file = token
port_file = control-port
""")
paced = Station(loop_config)
paced.wait_for(r"control page at", 30)
port = int(open(os.path.join(scratch, "control-port")).read())


def process_cpu(pid):
    """The CPU seconds of every thread of the process (the scheduler's own
    count, in nanoseconds: finer than the clock ticks of /proc/PID/stat)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def cpu_over(seconds):
    start, t0 = process_cpu(paced.process.pid), time.time()
    time.sleep(seconds)
    return (process_cpu(paced.process.pid) - start) / (time.time() - t0)


time.sleep(2)
idle = cpu_over(10)
stop = threading.Event()
frames = [0] * 5


def feed(i):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/api/meters",
                                     headers={"Authorization": "Bearer bench-token-123456"})
    with urllib.request.urlopen(request, timeout=10) as r:
        while not stop.is_set():
            line = r.readline()
            if line.startswith(b"data:"):
                frames[i] += 1


clients = [threading.Thread(target=feed, args=(i,), daemon=True) for i in range(5)]
for t in clients:
    t.start()
time.sleep(1)
counted = list(frames)
busy = cpu_over(10)
rate = (sum(frames) - sum(counted)) / 5 / 10
stop.set()
print(f"the control page's feed: the station takes {100 * idle:.2f} % of a core with no page open, "
      f"{100 * busy:.2f} % with 5 feed clients ({rate:.1f} frames a second each): "
      f"the feed costs {100 * (busy - idle):.2f} % of a core")
paced.stop()

# --- live input to the encoder
fifo = os.path.join(scratch, "live.pcm")
os.mkfifo(fifo)
live_config = write(os.path.join(scratch, "live.ini"), f"""
[Station]
settings = none.ini
block_frames = 1024
[Source live]
type = pipe
path = {fifo}
return_seconds = 0.1
[Icecast bench]
port = {icecast.port}
mount = /live.mp3
password_file = password
[Control]
listen = 127.0.0.1:0
token_file = token
port_file = control-port
public_meters = yes
""")
os.remove(os.path.join(scratch, "control-port"))
live = Station(live_config)
live.wait_for(r"control page at", 30)
port = int(open(os.path.join(scratch, "control-port")).read())
done = threading.Event()


def write_live():
    piece = 441  # 10 ms
    with open(fifo, "wb") as pipe:
        start, written = time.monotonic(), 0
        while not done.is_set():
            n = np.arange(written, written + piece)
            value = (8000 * np.sin(2 * math.pi * 440 * n / RATE)).astype("<i2")
            pipe.write(np.repeat(value[:, None], 2, axis=1).tobytes())
            pipe.flush()
            written += piece
            lag = written / RATE - (time.monotonic() - start)
            if lag > 0:
                time.sleep(lag)


writer = threading.Thread(target=write_live, daemon=True)
writer.start()
live.wait_for(r"mount /live\.mp3: connected", 30)
live.wait_for(r"on air: live", 30)
time.sleep(1)
worst = 0.0
values = []
for _ in range(40):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as r:
        text = r.read().decode()
    figures = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            name, value = line.rsplit(" ", 1)
            figures[name.split("{")[0]] = float(value)
    total = figures["aurelune_source_wait_seconds"] + figures["aurelune_chain_latency_seconds"] + \
        figures["aurelune_output_queue_seconds"]
    values.append(total)
    time.sleep(0.2)
done.set()
chain_latency = figures["aurelune_chain_latency_seconds"]
block = 1024 / RATE
print(f"live input to the encoder: at most {1000 * max(values):.1f} ms, typically {1000 * float(np.median(values)):.1f} ms "
      f"(the chain's delay {1000 * chain_latency:.1f} ms plus {(max(values) - chain_latency) / block:.2f} blocks "
      f"of {1000 * block:.1f} ms at most)")
live.stop()
icecast.stop()
