"""Helpers of the station's tests: a scratch folder, test programmes made by
ffmpeg, the station started as a user starts it (its own process, its log
read line by line as it comes), private servers on 127.0.0.1 at ports the
kernel hands out, every process stopped by its PID at the end."""

import atexit
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

AURELUNE = os.path.abspath(os.environ.get("AURELUNE") or (sys.argv[1] if len(sys.argv) > 1 else "aurelune"))
RATE = 44100

_processes = []


def _stop_everything():
    for process in _processes:
        if process.poll() is None:
            process.kill()
    for process in _processes:
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass


atexit.register(_stop_everything)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def scratch_folder():
    folder = tempfile.mkdtemp(prefix="aurelune-station-test.")
    atexit.register(shutil.rmtree, folder, True)
    # The user's own settings file must not take part.
    os.environ["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    os.makedirs(os.environ["XDG_CONFIG_HOME"], exist_ok=True)
    return folder


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", *arguments],
                   check=True)


def make_programme(path, seconds, seed=0, rate=RATE, channels=2, extra=()):
    """A 16-bit programme with low, middle and high tones, noise that differs
    between the channels and a slow swell: loud enough for both compressors."""
    swell = "(0.55+0.45*sin(2*PI*0.6*t))"
    left = f"{swell}*(0.5*sin(2*PI*110*t)+0.3*sin(2*PI*2500*t)+0.25*(random({seed})-0.5))"
    right = f"{swell}*(0.4*sin(2*PI*110*t+0.7)+0.3*sin(2*PI*5200*t)+0.25*(random({seed + 1})-0.5))"
    exprs = f"{left}|{right}" if channels == 2 else left
    ffmpeg("-f", "lavfi", "-i", f"aevalsrc=exprs={exprs}:s={rate}:d={seconds}", *extra, path)


def decode_raw(path, channels=2, rate=RATE):
    """A file's samples as int16 frames (ffmpeg's decoder, not ours)."""
    out = subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i", path,
                          "-f", "s16le", "-ac", str(channels), "-ar", str(rate), "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(out, dtype="<i2").reshape(-1, channels)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write(path, text):
    with open(path, "w") as f:
        f.write(text)
    return path


class Station:
    """`aurelune station CONFIG` running, its log collected as it comes."""

    def __init__(self, config, env=None, cwd=None):
        self.lines = []
        self._queue = queue.Queue()
        self.process = subprocess.Popen([AURELUNE, "station", config], stderr=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, text=True, cwd=cwd,
                                        env={**os.environ, **(env or {})})
        _processes.append(self.process)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stderr:
            line = line.rstrip("\n")
            self.lines.append((time.time(), line))
            self._queue.put(line)

    def wait_for(self, pattern, seconds, since=0):
        """The first log line from index `since` on that matches `pattern`
        (a regular expression), waiting up to `seconds`; (index, wall time
        the line was read, line) or fails."""
        deadline = time.time() + seconds
        index = since
        while time.time() < deadline:
            while index < len(self.lines):
                at, line = self.lines[index]
                if re.search(pattern, line):
                    return index, at, line
                index += 1
            if self.process.poll() is not None and index >= len(self.lines):
                self._reader.join(timeout=2)
                if index >= len(self.lines):
                    fail(f"the station ended (status {self.process.returncode}) before '{pattern}':\n"
                         + self.log())
            time.sleep(0.02)
        fail(f"no '{pattern}' in the station's log after {seconds} s:\n" + self.log())

    def log(self):
        return "\n".join(line for _, line in self.lines)

    def stop(self, sig=signal.SIGTERM, seconds=30):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            fail(f"the station did not stop within {seconds} s of signal {sig}:\n" + self.log())
        self._reader.join(timeout=5)
        return self.process.returncode

    def finish(self, seconds):
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            fail(f"the station did not end within {seconds} s:\n" + self.log())
        self._reader.join(timeout=5)
        return self.process.returncode


def log_time(line):
    """The wall time a log line gives ("2027-01-05 03:04:37.117 ...")."""
    match = re.match(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.(\d{3}) ", line)
    if not match:
        fail("a log line without its time: " + line)
    return time.mktime(time.strptime(match.group(1), "%Y-%m-%d %H:%M:%S")) + int(match.group(2)) / 1000.0


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0
