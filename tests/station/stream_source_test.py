#!/usr/bin/env python3
"""A network stream as the first source, a playlist behind it: a private
HTTP server on 127.0.0.1 hands out a programme once (then answers 404, as
a stream that went away). The stream goes on air, its part of the recording
holds the processed programme (aligned by cross-correlation with `aurelune
process --keep-delay`), and when it ends and cannot be had again the
playlist takes over, logged as such."""

import http.server
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_test_lib import (AURELUNE, RATE, Station, decode_raw, fail, ffmpeg, make_programme,  # noqa: E402
                              scratch_folder, write)

source_root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
scratch = scratch_folder()
programme = os.path.join(scratch, "programme.wav")
make_programme(programme, 10)
make_programme(os.path.join(scratch, "music.wav"), 20, seed=9, pitch=1.5)
write(os.path.join(scratch, "music.m3u"), "music.wav\n")
served = []


class Once(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802 - the library's name
        if self.path != "/programme.wav" or served:
            self.send_error(404)
            return
        served.append(self.path)
        data = open(programme, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "audio/wav")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except OSError:
            pass

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Once)
threading.Thread(target=server.serve_forever, daemon=True).start()
config = write(os.path.join(scratch, "station.ini"), f"""
[Station]
[Source relay]
type = stream
url = http://127.0.0.1:{server.server_address[1]}/programme.wav
silence_seconds = 0.5
return_seconds = 0.25
[Source music]
type = playlist
path = music.m3u
[Recording]
folder = recordings
""")
station = Station(config)
i, _, _ = station.wait_for(r"on air: relay", 20)
station.wait_for(r"on air: music, after relay went silent or was lost", 25, since=i)
station.wait_for(r"source relay: .*404", 10)
if station.stop() != 0:
    fail("the station did not end cleanly:\n" + station.log())
server.shutdown()

folder = os.path.join(scratch, "recordings")
recorded = decode_raw(os.path.join(folder, sorted(os.listdir(folder))[0]))
# The stream's part, well inside it: from 1.5 s to 8 s of the recording.
part = recorded[int(1.5 * RATE):int(8 * RATE)]
part.astype("<i2").tofile(os.path.join(scratch, "recorded.raw"))
write(os.path.join(scratch, "none.ini"), "")
subprocess.run([AURELUNE, "process", "--keep-delay", "--settings", os.path.join(scratch, "none.ini"), programme,
                os.path.join(scratch, "expected.wav")], check=True, stdout=subprocess.DEVNULL)
ffmpeg("-i", os.path.join(scratch, "expected.wav"), "-f", "s16le", os.path.join(scratch, "expected.raw"))
ffmpeg("-i", programme, "-f", "s16le", os.path.join(scratch, "input.raw"))
check = subprocess.run([sys.executable, os.path.join(source_root, "tests/lv2/find_processed_signal.py"),
                        os.path.join(scratch, "expected.raw"), os.path.join(scratch, "input.raw"),
                        os.path.join(scratch, "recorded.raw"), "4096"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
print(check.stdout.strip())
if check.returncode != 0:
    fail("the stream's part of the recording does not hold the processed programme")
print("ok: the network stream went on air, its programme processed; when it was gone the playlist took over")
