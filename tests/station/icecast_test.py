#!/usr/bin/env python3
"""The station as an Icecast source: a private icecast2 on 127.0.0.1 and
four mounts of one programme (MP3 at 128 and at 64 kbit/s, Ogg Vorbis, Ogg
Opus). ffmpeg as the listener: each mount decodes; the MP3 mounts carry
their own bit rates; a recording of the 128 kbit/s mount holds the processed
programme (aligned by cross-correlation with `aurelune process
--keep-delay`: correlation 0.98 or more, clearly closer than to the
unprocessed input, at its level); a listener asking for the in-band titles
reads each track's title as it goes on air. Then Icecast is killed and
started again on its port: the listener hears the stream again within 5 s
of the server's return, and the playlist stayed on air meanwhile (it keeps its
place: the server's absence is the mount's business alone)."""

import json
import os
import signal
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_test_lib import (AURELUNE, ICECAST_PASSWORD, Icecast, IcyListener, Station, fail,  # noqa: E402
                              ffmpeg, listen_bytes, make_programme, scratch_folder, write)

source_root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
scratch = scratch_folder()
icecast = Icecast(scratch)
icecast.start()

# Two tracks of 20 s with titles, in a loop (tones of their own, so that
# the listener's recording lines up with one place of the programme).
alpha = os.path.join(scratch, "alpha.wav")
beta = os.path.join(scratch, "beta.wav")
make_programme(alpha, 20, seed=0, extra=("-metadata", "title=Alpha Song", "-metadata", "artist=Test Band"))
make_programme(beta, 20, seed=5, pitch=1.5, extra=("-metadata", "title=Beta Song", "-metadata", "artist=Test Band"))
write(os.path.join(scratch, "list.m3u"), "alpha.wav\nbeta.wav\n")
write(os.path.join(scratch, "password"), ICECAST_PASSWORD + "\n")
mounts = {"/high.mp3": ("mp3", 128), "/low.mp3": ("mp3", 64), "/vorbis.ogg": ("vorbis", 96),
          "/opus.ogg": ("opus", 64)}
sections = "".join(f"""
[Icecast {mount[1:].replace('.', '-')}]
host = 127.0.0.1
port = {icecast.port}
mount = {mount}
password_file = password
format = {fmt}
bitrate_kbps = {kbps}
name = Aurelune test
retry_seconds = 0.25
retry_maximum_seconds = 2
""" for mount, (fmt, kbps) in mounts.items())
write(os.path.join(scratch, "token"), "icecast-test-token\n")
config = write(os.path.join(scratch, "station.ini"), f"""
[Station]
[Source music]
type = playlist
path = list.m3u
[Control]
listen = 127.0.0.1:0
token_file = token
port_file = control-port
{sections}""")

station = Station(config)
icecast.wait_for_mounts(mounts, 30, station)
if ICECAST_PASSWORD in station.log():
    fail("the source password is in the log")
titles = IcyListener(icecast.port, "/high.mp3", 26)
titles.start()

# The listener reading the titles is on the page's status, as its server counts it.
control = int(open(os.path.join(scratch, "control-port")).read())
counted = None
deadline = time.time() + 15
while time.time() < deadline and titles.is_alive():
    request = urllib.request.Request(f"http://127.0.0.1:{control}/api/state",
                                     headers={"Authorization": "Bearer icecast-test-token"})
    with urllib.request.urlopen(request, timeout=5) as r:
        outputs = {o["name"]: o for o in json.loads(r.read())["outputs"]}
    counted = outputs["mount /high.mp3"].get("listeners")
    if counted is not None and counted >= 1:
        break
    time.sleep(0.5)
if not counted or counted < 1:
    fail(f"the station's status shows {counted} listeners of /high.mp3 while one listens")
print(f"ok: the station's status shows the server's count of listeners ({counted} on /high.mp3)")


# Every mount decodes, the MP3 ones at their own bit rates.
recordings = {}
listeners = {}
for mount in mounts:
    ext = ".mp3" if mount.endswith(".mp3") else ".ogg"
    recordings[mount] = os.path.join(scratch, "listened-" + mount[1:].replace(".", "-") + ext)
    listeners[mount] = subprocess.Popen(
        ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-rw_timeout", "10000000",
         "-t", "8", "-i", f"http://127.0.0.1:{icecast.port}{mount}", "-c", "copy", recordings[mount]],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
for mount, listener in listeners.items():
    _, err = listener.communicate(timeout=60)
    if listener.returncode != 0:
        fail(f"the listener of {mount} failed: {err}\n{station.log()}")
for mount, (fmt, kbps) in mounts.items():
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                            "stream=codec_name,bit_rate,sample_rate", "-of", "default=nw=1", recordings[mount]],
                           check=True, stdout=subprocess.PIPE, text=True).stdout
    codec = {"mp3": "mp3", "vorbis": "vorbis", "opus": "opus"}[fmt]
    if f"codec_name={codec}" not in probe:
        fail(f"{mount} is not {codec}: {probe}")
    if fmt == "mp3" and f"bit_rate={kbps * 1000}" not in probe:
        fail(f"{mount} is not at {kbps} kbit/s: {probe}")
    decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", recordings[mount], "-f", "null", "-"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if decoded.returncode != 0:
        fail(f"{mount} does not decode: {decoded.stderr}")
print("ok: four mounts (mp3 128 and 64 kbit/s, vorbis, opus) each decode, the MP3 ones at their bit rates")

# The 128 kbit/s stream holds the processed programme.
joined = os.path.join(scratch, "joined.wav")
ffmpeg("-i", alpha, "-i", beta, "-filter_complex", "[0:a][1:a]concat=n=2:v=0:a=1", "-c:a", "pcm_s16le", joined)
write(os.path.join(scratch, "none.ini"), "")
expected = os.path.join(scratch, "expected.raw")
subprocess.run([AURELUNE, "process", "--keep-delay", "--settings", os.path.join(scratch, "none.ini"), joined,
                os.path.join(scratch, "expected.wav")], check=True, stdout=subprocess.DEVNULL)
ffmpeg("-i", os.path.join(scratch, "expected.wav"), "-f", "s16le", expected)
# The recording was made in the programme's first round (it began a few
# seconds in and lasted 8 s of 40).
ffmpeg("-i", joined, "-f", "s16le", os.path.join(scratch, "input.raw"))
ffmpeg("-i", os.path.join(scratch, "expected.wav"), "-f", "s16le", expected)
ffmpeg("-i", recordings["/high.mp3"], "-ar", "44100", "-ac", "2", "-f", "s16le", os.path.join(scratch, "recorded.raw"))
check = subprocess.run([sys.executable, os.path.join(source_root, "tests/lv2/find_processed_signal.py"), expected,
                        os.path.join(scratch, "input.raw"), os.path.join(scratch, "recorded.raw"), "4096"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
print(check.stdout.strip())
if check.returncode != 0:
    fail("the stream does not hold the processed programme")

# The titles as they go on air, read in the stream by a listener.
titles.join(timeout=60)
if titles.error:
    fail(f"the title listener failed: {titles.error}")
seen = [t for _, t in titles.titles]
for wanted in ("Test Band - Alpha Song", "Test Band - Beta Song"):
    if wanted not in seen:
        fail(f"the listener never read the title '{wanted}' (read {seen}):\n{station.log()}")
print(f"ok: the listener read the titles {sorted(set(seen))}")

# Icecast killed and started again: heard again within 5 s.
outage = len(station.lines)
icecast.stop(signal.SIGKILL)
station.wait_for(r"mount /high\.mp3: the connection was lost", 10)
time.sleep(2.0)
back = icecast.start()
heard = None
again = os.path.join(scratch, "again.mp3")
while time.time() < back + 15:
    # A listener that takes the stream as it comes: half a second of it
    # (8 kB at 128 kbit/s), then ffmpeg decodes what it took.
    got = listen_bytes(icecast.port, "/high.mp3", 8000, 10)
    if got:
        heard = time.time()
        with open(again, "wb") as f:
            f.write(got)
        break
    time.sleep(0.05)
if heard is None:
    fail(f"no stream within 15 s of the server's return:\n{station.log()}")
decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", again, "-f", "null", "-"], stderr=subprocess.PIPE, text=True)
if decoded.returncode != 0:
    fail(f"what the listener heard after the return does not decode: {decoded.stderr}")
took = heard - back
if took > 5.0:
    fail(f"the stream came back {took:.2f} s after the server (wanted within 5 s):\n{station.log()}")
station.wait_for(r"mount /high\.mp3: connected again", 5)
if any("on air:" in line for _, line in station.lines[outage:]):
    fail("the source on air changed while the server was away:\n" + station.log())
status = station.stop()
if status != 0:
    fail(f"the station ended with status {status}:\n{station.log()}")
if ICECAST_PASSWORD in station.log():
    fail("the source password is in the log")
icecast.stop()
print(f"ok: Icecast killed and started again: the stream was heard {took:.2f} s after the server's return")
