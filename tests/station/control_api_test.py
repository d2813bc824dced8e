#!/usr/bin/env python3
"""The JSON API as a script uses it (the calls docs/station.md shows with
curl): every bad request gets a clear JSON error and changes nothing;
presets are saved, listed and loaded; A and B keep their own settings;
bypass sets every stage off and back; each change is saved in the settings
file; /metrics is Prometheus's text format with units in the names; the
meters and /metrics are closed without the token unless public_meters is
on. Then a bounded storm of malformed, oversized, half-sent and random
requests and abandoned feeds, from several threads: the station stays up,
the audio thread misses no block, and the recording of a playlist is still
`process --keep-delay` of it to the bit."""

import json
import os
import random
import re
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_test_lib import (AURELUNE, Station, decode_raw, fail, make_programme, scratch_folder, write)  # noqa: E402

TOKEN = "api-test-token-4242"
scratch = scratch_folder()
make_programme(os.path.join(scratch, "programme.wav"), 14.0)
write(os.path.join(scratch, "list.m3u"), "programme.wav\n")
write(os.path.join(scratch, "token"), TOKEN + "\n")
os.makedirs(os.path.join(scratch, "presets"))
config = write(os.path.join(scratch, "station.ini"), """
[Station]
presets = presets
[Source music]
type = playlist
path = list.m3u
[Control]
listen = 127.0.0.1:0
token_file = token
port_file = control-port
""")
station = Station(config)
station.wait_for(r"control page at", 30)
port = int(open(os.path.join(scratch, "control-port")).read())
base = f"http://127.0.0.1:{port}"


def call(method, path, body=None, token=TOKEN, headers=None, raw=None):
    data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
    request = urllib.request.Request(base + path, data=data, method=method)
    if token:
        request.add_header("Authorization", "Bearer " + token)
    for key, value in (headers or {}).items():
        request.add_header(key, value)
    try:
        with urllib.request.urlopen(request, timeout=10) as r:
            return r.status, r.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


def settings():
    status, body = call("GET", "/api/state")
    if status != 200:
        fail(f"GET /api/state: {status} {body}")
    return json.loads(body)["settings"]


# --- refusals: each with its status and a JSON error, nothing changed
start = settings()
refusals = [
    ("POST", "/api/settings", None, b"{not json", 400, "not a JSON object"),
    ("POST", "/api/settings", {"changes": {}}, None, 400, "a change is"),
    ("POST", "/api/settings", {"changes": {"postAmp": 1}}, None, 400, "no control named 'postAmp'"),
    ("POST", "/api/settings", {"changes": {"postAmplifier": 11}}, None, 400, "goes from 0 to 10, not 11"),
    ("POST", "/api/settings", {"changes": {"postAmplifier": "loud"}}, None, 400, "needs a number"),
    ("POST", "/api/settings", {"changes": {"multiEnabled": 2}}, None, 400, "0 (off) or 1 (on)"),
    ("POST", "/api/settings", {"changes": {"bandDecaySpeed[3]": 2.5}}, None, 400, "whole number"),
    ("POST", "/api/settings", {"changes": {"preAmplifier": 2, "deliveryCeiling": 3}}, None, 400, "goes from -30 to 0"),
    ("POST", "/api/presets/load", {"name": "../../etc/passwd"}, None, 400, "a preset's name"),
    ("POST", "/api/presets/load", {"name": "nothing-here"}, None, 404, "no preset 'nothing-here'"),
    ("POST", "/api/ab", {"slot": "C"}, None, 400, "\"A\" or \"B\""),
    ("POST", "/api/bypass", {"on": "yes"}, None, 400, "{\"on\": true}"),
    ("GET", "/api/settings", None, None, 405, "is not how"),
    ("GET", "/api/nothing", None, None, 404, "no /api/nothing"),
    ("POST", "/api/settings", None, b"x" * 70000, 413, "at most 64 kB"),
]
for method, path, body, raw, status, text in refusals:
    got, answer = call(method, path, body, raw=raw)
    try:
        reason = json.loads(answer)["error"]
    except (ValueError, KeyError):
        fail(f"{method} {path}: the refusal is not a JSON error: {answer!r}")
    if got != status or text not in reason:
        fail(f"{method} {path} {body or raw[:20]}: {got} {reason!r}, wanted {status} with {text!r}")
if settings() != start:
    fail("a refused request changed the settings")
for headers, token, status in [({}, None, 401), ({}, "wrong-token-1234", 401),
                               ({"Origin": "http://evil.example"}, TOKEN, 403)]:
    got, answer = call("POST", "/api/settings", {"changes": {"postAmplifier": 3}}, token=token, headers=headers)
    if got != status or "error" not in json.loads(answer):
        fail(f"a change with {headers} and token {token}: {got} {answer}")
for path in ("/api/meters", "/metrics", "/api/state"):
    got, _ = call("GET", path, token=None)
    if got != 401:
        fail(f"GET {path} without the token: {got}")
if settings() != start:
    fail("a refused request changed the settings")
print(f"ok: {len(refusals) + 6} bad requests refused with JSON errors, nothing changed")

# --- changes, saved; presets; A/B; bypass
got, answer = call("POST", "/api/settings", {"changes": {"postAmplifier": 1.5, "multiDifference": True}},
                   headers={"Origin": base})
if got != 200 or json.loads(answer)["changed"] != 2:
    fail(f"a change: {got} {answer}")
saved = open(os.path.join(scratch, "tonalith.ini")).read()
if "Post amplifier=1.5" not in saved or "Difference=1" not in saved:
    fail("the change is not in the settings file:\n" + saved)
call("POST", "/api/settings", {"changes": {"deliveryLimiterEnabled": 1, "deliveryCeiling": -2}})
saved = open(os.path.join(scratch, "tonalith.ini")).read()
if "[Delivery]" not in saved or "Ceiling=-2" not in saved:
    fail("the delivery stage's change is not in the settings file:\n" + saved)
got, _ = call("POST", "/api/presets/save", {"name": "evening show"})
_, names = call("GET", "/api/presets")
if got != 200 or json.loads(names)["presets"] != ["evening show"]:
    fail(f"the preset saved is not listed: {names}")
call("POST", "/api/settings", {"changes": {"postAmplifier": 0.7}})
call("POST", "/api/presets/load", {"name": "evening show"})
if settings()["postAmplifier"] != 1.5 or settings()["deliveryCeiling"] != -2:
    fail("loading the preset did not bring its settings back")
call("POST", "/api/ab", {"slot": "B"})
call("POST", "/api/settings", {"changes": {"postAmplifier": 0.25}})
call("POST", "/api/ab", {"slot": "A"})
if settings()["postAmplifier"] != 1.5:
    fail("A did not keep its own settings")
call("POST", "/api/ab", {"slot": "B"})
if settings()["postAmplifier"] != 0.25:
    fail("B did not keep its own settings")
call("POST", "/api/bypass", {"on": True})
bypassed = settings()
if bypassed["multiEnabled"] or bypassed["singleEnabled"] or bypassed["stereoEnabled"] or bypassed["postAmplifier"] != 1:
    fail(f"bypass left a stage on: {bypassed}")
got, answer = call("POST", "/api/settings", {"changes": {"postAmplifier": 2}})
if got != 409:
    fail(f"a change during bypass: {got} {answer}")
call("POST", "/api/bypass", {"on": False})
if settings()["postAmplifier"] != 0.25 or not settings()["multiEnabled"]:
    fail("turning bypass off did not bring the settings back")
print("ok: changes saved (the delivery stage's too), a preset saved, listed and loaded, A and B apart, bypass and back")

# --- /metrics
got, metrics = call("GET", "/metrics")
if got != 200:
    fail(f"/metrics: {got}")
names = set()
for line in metrics.splitlines():
    if line.startswith("#"):
        if not re.match(r"# (HELP|TYPE) aurelune_[a-z_]+ ", line):
            fail("a /metrics comment line out of form: " + line)
        continue
    match = re.match(r"(aurelune_[a-z_]+)(\{[a-z]+=\"[^\"]*\"(,[a-z]+=\"[^\"]*\")*\})? (-?[0-9.e+-]+|[+-]Inf|NaN)$", line)
    if not match:
        fail("a /metrics line out of form: " + line)
    names.add(match.group(1))
for wanted in ("aurelune_audio_seconds_total", "aurelune_level_peak_dbfs", "aurelune_limiter_gain_reduction_db",
               "aurelune_source_on_air", "aurelune_xruns_total", "aurelune_control_changes_total"):
    if wanted not in names:
        fail(f"/metrics has no {wanted}")
print(f"ok: /metrics holds {len(names)} families in Prometheus's text format")

# --- SIGHUP: the settings file, edited by hand, read again
import signal  # noqa: E402
settings_file = os.path.join(scratch, "tonalith.ini")
text = open(settings_file).read()
edited = re.sub(r"(?m)^Post amplifier=.*$", "Post amplifier=0.75", text)
edited = re.sub(r"(?m)^(\[Multiband Compressor\][^\[]*?)^Difference=.*$", r"\1Difference=1", edited)
if edited == text:
    fail("the settings file has no post-amplifier line to edit:\n" + text)
write(settings_file, edited)
mark = len(station.lines)
station.process.send_signal(signal.SIGHUP)
station.wait_for(r"reload: [1-9]\d* settings changed", 10, since=mark)
after = settings()
if after["postAmplifier"] != 0.75 or after["multiDifference"] != 1:
    fail(f"after SIGHUP the station has postAmplifier {after['postAmplifier']}, "
         f"multiDifference {after['multiDifference']}")
# A file the player's loader reads as it reads any: the keys it lacks (and
# an empty value) leave their fields as they were.
before = settings()
write(settings_file, "[Common]\nPre amplifier=\n")
mark = len(station.lines)
station.process.send_signal(signal.SIGHUP)
station.wait_for(r"reload: 0 settings changed", 10, since=mark)
if settings() != before:
    fail("a settings file without values changed the settings")
print("ok: SIGHUP read the edited settings file again; the keys a file lacks were left as they were")
if station.stop() != 0:
    fail("the station did not end cleanly:\n" + station.log())

# --- a storm of bad requests at a fresh station playing a programme into a recording
config = write(os.path.join(scratch, "storm.ini"), """
[Station]
settings = storm.ini-settings
[Source music]
type = playlist
path = list.m3u
loop = no
[Recording]
folder = recordings
[Control]
listen = 127.0.0.1:0
token_file = token
port_file = control-port
""")
os.remove(os.path.join(scratch, "control-port"))
station = Station(config)
station.wait_for(r"control page at", 30)
port = int(open(os.path.join(scratch, "control-port")).read())
base = f"http://127.0.0.1:{port}"
before = json.loads(call("GET", "/api/state")[1])


def storm(seed, seconds, count):
    rng = random.Random(seed)
    end = time.time() + seconds
    sent = 0
    while time.time() < end and sent < count:
        sent += 1
        kind = rng.randrange(6)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=3) as s:
                s.settimeout(3)
                if kind == 0:  # random bytes
                    s.sendall(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 3000))))
                elif kind == 1:  # a request cut off half-way
                    s.sendall(b"POST /api/settings HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n{\"chan")
                elif kind == 2:  # a huge header
                    s.sendall(b"GET /api/state HTTP/1.1\r\nX-Big: " + b"a" * 100000 + b"\r\n\r\n")
                elif kind == 3:  # a feed opened and abandoned
                    s.sendall(b"GET /api/meters HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + TOKEN.encode() +
                              b"\r\n\r\n")
                    s.recv(100)
                    continue
                elif kind == 4:  # random JSON at the API
                    body = json.dumps({"changes": {rng.choice(["postAmplifier", "x", "bandGain[9]"]):
                                                   rng.choice([1e308, -5, None, [], "z", 0.5])}}).encode()
                    s.sendall(b"POST /api/settings HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer wrong\r\n"
                              b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
                else:  # a WebSocket upgrade, which the server does not speak here
                    s.sendall(b"GET /api/meters HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
                try:
                    s.recv(4096)
                except OSError:
                    pass
        except OSError:
            pass


# Three feeds that never read (their sockets fill and stall) and one that
# reads: it must keep its 20 frames a second all through the storm.
stalled = []
for _ in range(3):
    s = socket.create_connection(("127.0.0.1", port), timeout=3)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.sendall(b"GET /api/meters HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + TOKEN.encode() + b"\r\n\r\n")
    stalled.append(s)
frames_read = []
reading = threading.Event()


def read_feed(seconds):
    request = urllib.request.Request(base + "/api/meters", headers={"Authorization": "Bearer " + TOKEN})
    with urllib.request.urlopen(request, timeout=5) as r:
        end = time.time() + seconds
        while time.time() < end:
            if r.readline().startswith(b"data:"):
                frames_read.append(time.time())
                reading.set()


# The reading feed is open before the storm (the storm's own feeds may
# take every place there is, and a feed asked for then is refused: 503).
reader = threading.Thread(target=read_feed, args=(7.0,))
reader.start()
if not reading.wait(15):
    fail("the meters' feed sent nothing before the storm")
frames_read.clear()
threads = [threading.Thread(target=storm, args=(seed, 6.0, 400)) for seed in range(6)]
for t in threads:
    t.start()
for t in threads:
    t.join()
reader.join()
for s in stalled:
    s.close()
# Not held up: frames all through (a sanitizer's build under load makes
# fewer of them, never none for long).
gaps = [b - a for a, b in zip(frames_read, frames_read[1:])]
if len(frames_read) < 5 * 6 or max(gaps, default=6.0) > 1.5:
    fail(f"a reading feed got {len(frames_read)} frames in 6 s (longest gap {max(gaps, default=6.0):.2f} s) "
         "beside three stalled ones and the storm:\n" + station.log())
got, answer = call("GET", "/api/state")
if got != 200 or station.process.poll() is not None:
    fail(f"the station did not survive the storm: {got}\n{station.log()}")
if json.loads(answer)["settings"] != before["settings"]:
    fail("the storm changed the settings")
# A paced station goes on (in silence) after its last source: it ends at SIGTERM.
station.wait_for(r"on air: nothing", 60)
status = station.stop()
if status != 0:
    fail(f"the station ended with status {status}:\n{station.log()}")
folder = os.path.join(scratch, "recordings")
recorded = np.concatenate([decode_raw(os.path.join(folder, n)) for n in sorted(os.listdir(folder))])
write(os.path.join(scratch, "none.ini"), "")
subprocess.run([AURELUNE, "process", "--keep-delay", "--settings", os.path.join(scratch, "none.ini"),
                os.path.join(scratch, "programme.wav"), os.path.join(scratch, "expected.wav")],
               check=True, stdout=subprocess.DEVNULL)
expected = decode_raw(os.path.join(scratch, "expected.wav"))
if len(recorded) < len(expected) or not np.array_equal(recorded[:len(expected)], expected):
    fail("the recording made during the storm is not the processed programme to the bit")
print(f"ok: the station survived a storm of bad requests and abandoned feeds from six threads, three stalled "
      f"feeds beside a reading one ({len(frames_read)} frames in 6 s); the programme recorded meanwhile is the "
      "processed programme to the bit")
