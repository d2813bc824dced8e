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


def make_programme(path, seconds, seed=0, rate=RATE, channels=2, extra=(), pitch=1.0):
    """A 16-bit programme with low, middle and high tones (times `pitch`),
    noise that differs between the channels and a slow swell: loud enough
    for both compressors."""
    swell = "(0.55+0.45*sin(2*PI*0.6*t))"
    low, middle, high = 110 * pitch, 2500 * pitch, 5200 * pitch
    left = f"{swell}*(0.5*sin(2*PI*{low}*t)+0.3*sin(2*PI*{middle}*t)+0.25*(random({seed})-0.5))"
    right = f"{swell}*(0.4*sin(2*PI*{low}*t+0.7)+0.3*sin(2*PI*{high}*t)+0.25*(random({seed + 1})-0.5))"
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


# A password of this run's own: a server that answers with it is ours, not
# another test's that took the port first.
ICECAST_PASSWORD = "aurelune-" + __import__("secrets").token_hex(8)


class Icecast:
    """A private Icecast server on 127.0.0.1 (its configuration and logs in
    the scratch folder, not the system's service), at a port the kernel had
    free; start() again after stop() brings it back on the same port."""

    def __init__(self, scratch):
        self.folder = os.path.join(scratch, "icecast")
        os.makedirs(os.path.join(self.folder, "log"), exist_ok=True)
        os.makedirs(os.path.join(self.folder, "web"), exist_ok=True)
        owner = ""
        if os.getuid() == 0:
            # Icecast refuses to run as root unless it changes to another
            # user, who then needs a way into the scratch folder.
            owner = "<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
            os.chmod(scratch, 0o711)
            for root, dirs, _ in os.walk(self.folder):
                os.chmod(root, 0o777)
        self.owner = owner
        self.process = None
        self.port = None

    def _write_config(self):
        f = self.folder
        write(os.path.join(f, "icecast.xml"), f"""<icecast>
    <location>test</location><admin>test@localhost</admin>
    <limits><clients>20</clients><sources>6</sources><burst-size>0</burst-size>
        <source-timeout>10</source-timeout></limits>
    <authentication>
        <source-password>{ICECAST_PASSWORD}</source-password>
        <admin-user>admin</admin-user><admin-password>{ICECAST_PASSWORD}</admin-password>
    </authentication>
    <hostname>127.0.0.1</hostname>
    <listen-socket><port>{self.port}</port><bind-address>127.0.0.1</bind-address></listen-socket>
    <fileserve>0</fileserve>
    <paths><basedir>{f}</basedir><logdir>{f}/log</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>{f}/web</adminroot></paths>
    <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>
    <security><chroot>0</chroot>{self.owner}</security>
</icecast>
""")

    def admin(self, path):
        """The admin page PATH's text, or None when the server does not answer."""
        import base64
        import urllib.request
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}")
        token = base64.b64encode(f"admin:{ICECAST_PASSWORD}".encode()).decode()
        request.add_header("Authorization", "Basic " + token)
        try:
            with urllib.request.urlopen(request, timeout=5) as r:
                return r.read().decode("utf-8", "replace")
        except Exception:  # noqa: BLE001 - any failure means "not up (yet)"
            return None

    def start(self):
        """The first start tries ports the kernel hands out until one holds
        (another program may take one first); a start after stop() uses the
        same port again."""
        again = self.port is not None
        for _ in range(1 if again else 5):
            if not again:
                self.port = free_port()
            self._write_config()
            self.process = subprocess.Popen(["icecast2", "-c", os.path.join(self.folder, "icecast.xml")],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _processes.append(self.process)
            deadline = time.time() + 30
            while time.time() < deadline and self.process.poll() is None:
                time.sleep(0.05)
                page = self.admin("/admin/stats")
                if page is not None and "<icestats" in page:
                    return time.time()
                time.sleep(0.05)
            self.stop()
        fail("Icecast did not start")

    def stop(self, sig=signal.SIGTERM):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(sig)
            self.process.wait(timeout=20)

    def mounts(self):
        page = self.admin("/admin/listmounts") or ""
        return set(re.findall(r'mount="([^"]+)"', page))

    def error_log(self):
        try:
            with open(os.path.join(self.folder, "log", "error.log"), errors="replace") as f:
                return f.read()[-4000:]
        except OSError as error:
            return repr(error)

    def wait_for_mounts(self, mounts, seconds, station=None):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if set(mounts) <= self.mounts():
                return time.time()
            time.sleep(0.1)
        fail(f"the mounts {sorted(set(mounts) - self.mounts())} did not appear on the server within {seconds} s"
             f" (server {'up' if self.process.poll() is None else 'ended'});\nthe server's log:\n{self.error_log()}"
             + (f"\nthe station's log:\n{station.log()}" if station else ""))


def record_stream(url, seconds, output, extra=()):
    """ffmpeg as a listener: `seconds` of the stream at `url` into `output`."""
    return subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                           "-rw_timeout", "10000000", "-t", str(seconds), "-i", url, *extra, output],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=seconds + 30)


class IcyListener(threading.Thread):
    """A listener that asks for the in-band titles (Icy-MetaData: 1) and keeps
    every StreamTitle it reads, with the time it read it."""

    def __init__(self, port, mount, seconds):
        super().__init__(daemon=True)
        self.port, self.mount, self.seconds = port, mount, seconds
        self.titles = []
        self.error = None

    def run(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
                s.sendall(f"GET {self.mount} HTTP/1.0\r\nIcy-MetaData: 1\r\nHost: 127.0.0.1\r\n\r\n".encode())
                stream = s.makefile("rb")
                headers = {}
                while True:
                    line = stream.readline().decode("latin-1").strip()
                    if not line:
                        break
                    if ":" in line:
                        key, value = line.split(":", 1)
                        headers[key.strip().lower()] = value.strip()
                interval = int(headers["icy-metaint"])
                end = time.time() + self.seconds
                while time.time() < end:
                    stream.read(interval)
                    length = stream.read(1)
                    if not length:
                        break
                    meta = stream.read(length[0] * 16).rstrip(b"\0").decode("utf-8", "replace")
                    match = re.search(r"StreamTitle='(.*?)';", meta)
                    if match:
                        self.titles.append((time.time(), match.group(1)))
        except Exception as error:  # noqa: BLE001 - reported by the test
            self.error = repr(error)


def listen_bytes(port, mount, count, seconds):
    """`count` bytes of the stream at `mount` as a listener gets them, or
    None when the server refuses it (no such mount yet) or they do not come
    within `seconds`."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=seconds) as s:
            s.sendall(f"GET {mount} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode())
            stream = s.makefile("rb")
            status = stream.readline().decode("latin-1")
            if " 200 " not in status:
                return None
            while stream.readline().strip():
                pass
            data = stream.read(count)
            return data if len(data) == count else None
    except OSError:
        return None
