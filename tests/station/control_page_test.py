#!/usr/bin/env python3
"""The control page in a real browser (tests/browser/control_page.js drives
Debian's chromium) while a listener takes the stream from a private
icecast2. The programme comes through a FIFO, silence first: the meters'
pixels change when it starts. The post-amplifier slider moved on the page
from 1.00 to 0.50 makes the listener's level fall by 6.02 dB (within 0.3 dB:
MP3 at 128 kbit/s). A wrong token, a page of another origin and a wrong
Origin change nothing."""

import http.server
import json
import math
import os
import subprocess
import sys
import threading
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_test_lib import (ICECAST_PASSWORD, RATE, Icecast, Station, fail, scratch_folder, write)  # noqa: E402

source_root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
driver = os.path.join(source_root, "tests", "browser", "control_page.js")
if not os.path.isdir(os.path.join(source_root, "tests", "browser", "node_modules", "puppeteer-core")):
    fail("puppeteer-core is not installed: run scripts/install-browser-driver.sh")

scratch = scratch_folder()
icecast = Icecast(scratch)
icecast.start()
write(os.path.join(scratch, "password"), ICECAST_PASSWORD + "\n")
write(os.path.join(scratch, "token"), "page-test-token-8765\n")
fifo = os.path.join(scratch, "studio.pcm")
os.mkfifo(fifo)
config = write(os.path.join(scratch, "station.ini"), f"""
[Station]
presets = presets
[Source studio]
type = pipe
path = {fifo}
silence_seconds = 0.5
return_seconds = 0.25
[Icecast stream]
port = {icecast.port}
mount = /page.mp3
password_file = password
bitrate_kbps = 128
[Control]
listen = 127.0.0.1:0
token_file = token
port_file = control-port
""")
os.makedirs(os.path.join(scratch, "presets"))

# The programme: steady tones and noise, well under full scale and below
# where the compressors act hard, so the post-amplifier alone sets the
# level that changes. Silence for the first seconds.
stop_writing = threading.Event()
programme_started = threading.Event()


def write_studio():
    rng = np.random.default_rng(3)
    piece = RATE // 50
    with open(fifo, "wb") as pipe:
        start = time.monotonic()
        written = 0
        while not stop_writing.is_set():
            n = np.arange(written, written + piece)
            t = n / RATE
            if programme_started.is_set():
                left = 3000 * np.sin(2 * math.pi * 220 * t) + 2000 * np.sin(2 * math.pi * 1500 * t) \
                    + 800 * rng.standard_normal(piece)
                right = 3000 * np.sin(2 * math.pi * 330 * t) + 2000 * np.sin(2 * math.pi * 2500 * t) \
                    + 800 * rng.standard_normal(piece)
            else:
                left = right = np.zeros(piece)
            frames = np.stack([left, right], axis=1).round().astype("<i2")
            pipe.write(frames.tobytes())
            pipe.flush()
            written += piece
            lag = written / RATE - (time.monotonic() - start)
            if lag > 0.02:
                time.sleep(lag - 0.02)


# A page of another origin, for the browser to try a change from.
evil_folder = os.path.join(scratch, "evil")
os.makedirs(evil_folder)
write(os.path.join(evil_folder, "index.html"), "<!DOCTYPE html><title>another site</title><p>nothing here")


class Quiet(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=evil_folder, **k)

    def log_message(self, *a):
        pass


evil = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
threading.Thread(target=evil.serve_forever, daemon=True).start()

station = Station(config)
station.wait_for(r"control page at http://127\.0\.0\.1:\d+/", 30)
port = int(open(os.path.join(scratch, "control-port")).read())
if "page-test-token" in station.log():
    fail("the control token is in the log")
writer = threading.Thread(target=write_studio, daemon=True)
writer.start()
icecast.wait_for_mounts(["/page.mp3"], 30, station)

# The listener: the stream's bytes with the time each arrived.
chunks = []


def listen():
    import socket
    with socket.create_connection(("127.0.0.1", icecast.port), timeout=30) as s:
        s.sendall(b"GET /page.mp3 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
        stream = s.makefile("rb")
        while stream.readline().strip():
            pass
        while not stop_writing.is_set():
            data = stream.read1(4096)
            if not data:
                break
            chunks.append((time.time(), data))


listener = threading.Thread(target=listen, daemon=True)
listener.start()

browser = subprocess.Popen(["node", driver, f"http://127.0.0.1:{port}/", os.path.join(scratch, "token"),
                            f"http://127.0.0.1:{evil.server_address[1]}/"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
events = {}
for line in browser.stdout:
    event = json.loads(line)
    events[event["event"]] = event["time"] / 1000.0
    print("browser:", line.strip())
    if event["event"] == "silence-seen":
        programme_started.set()
browser.wait(timeout=120)
if browser.returncode != 0:
    fail(f"the browser's side failed:\n{browser.stderr.read()}\n{station.log()}")
stop_writing.set()
listener.join(timeout=10)
evil.shutdown()

# The level the listener heard, before and after the slider moved.
mp3 = os.path.join(scratch, "heard.mp3")
with open(mp3, "wb") as f:
    for _, data in chunks:
        f.write(data)
decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", mp3, "-f", "s16le", "-ac", "2", "-ar", str(RATE), "-"],
                         check=True, stdout=subprocess.PIPE).stdout
audio = np.frombuffer(decoded, dtype="<i2").reshape(-1, 2).astype(np.float64)
# The stream arrives at the pace it is made (no burst): the listener's
# sample n left the station about n / RATE after the first byte came.
first = chunks[0][0]


def level(start, end):
    a, b = int((start - first) * RATE), int((end - first) * RATE)
    if a < 0 or b > len(audio) or b - a < RATE:
        fail(f"the listener's recording does not hold {start - first:.1f} ... {end - first:.1f} s "
             f"(it holds {len(audio) / RATE:.1f} s)")
    part = audio[a:b]
    return 10 * math.log10(np.mean(part * part))


before = level(events["meters-moved"] + 0.5, events["moving-slider"] - 0.5)
after = level(events["post-amp-changed"] + 2.0, events["done"] - 0.5)
change = after - before
expected = 20 * math.log10(0.5)
print(f"the listener's level: {before:.2f} dB before, {after:.2f} dB after: {change:+.2f} dB "
      f"(expected {expected:+.2f} dB)")
if abs(change - expected) > 0.3:
    fail(f"the post-amplifier at 0.50 changed the listener's level by {change:+.2f} dB, not {expected:+.2f} dB")
saved = open(os.path.join(scratch, "tonalith.ini")).read()
if "Post amplifier=0.5" not in saved:
    fail("the change was not saved in the settings file:\n" + saved)
if "page-test-token" in station.log():
    fail("the control token is in the log")
if station.stop() != 0:
    fail("the station did not end cleanly:\n" + station.log())
print("ok: the page logged in, its meters moved with the programme, its slider set the listener's level; "
      "a wrong token, another origin's page and a wrong Origin changed nothing")
