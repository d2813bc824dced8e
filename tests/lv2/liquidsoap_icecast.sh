#!/usr/bin/env bash
# The internet radio chain: a private Icecast server (127.0.0.1, a free
# port, its configuration and logs in the scratch folder, not the system's
# service) and the repository's Liquidsoap script, which plays a playlist
# through the stereo plug-in to the server as MP3. ffmpeg records 20 s of the
# stream back; the recording must hold the processed programme (aligned by
# cross-correlation with `aurelune process --keep-delay` of the same file:
# correlation 0.98 or more, clearly closer than to the unprocessed input, at
# its level). The test starts and stops both servers itself, by PID.
. "$(dirname "$0")/lv2_test_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)

pids=()
stop_all() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}
trap 'stop_all; rm -rf "$scratch"' EXIT

# A port nobody listens on, from the kernel.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
password=aurelune-test
mkdir -p "$scratch/icecast/log" "$scratch/icecast/web"
chmod -R 777 "$scratch/icecast"
# Icecast refuses to run as root unless it changes to another user (who then
# needs a way into the scratch folder), and Liquidsoap unless told it may.
owner=""
allow_root=()
if [ "$(id -u)" = 0 ]; then
    owner="<changeowner><user>nobody</user><group>nogroup</group></changeowner>"
    chmod 711 "$scratch"
    echo 'settings.init.allow_root.set(true)' >"$scratch/as-root.liq"
    allow_root=("$scratch/as-root.liq")
fi
cat >"$scratch/icecast/icecast.xml" <<XML
<icecast>
    <location>test</location><admin>test@localhost</admin>
    <limits><clients>10</clients><sources>2</sources><burst-size>0</burst-size></limits>
    <authentication>
        <source-password>$password</source-password>
        <admin-user>admin</admin-user><admin-password>$password</admin-password>
    </authentication>
    <hostname>127.0.0.1</hostname>
    <listen-socket><port>$port</port><bind-address>127.0.0.1</bind-address></listen-socket>
    <fileserve>0</fileserve>
    <paths>
        <basedir>$scratch/icecast</basedir><logdir>$scratch/icecast/log</logdir>
        <webroot>$scratch/icecast/web</webroot><adminroot>$scratch/icecast/web</adminroot>
    </paths>
    <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>3</loglevel></logging>
    <security><chroot>0</chroot>$owner</security>
</icecast>
XML

# wait_for WHAT COMMAND...: up to 20 s for the command to succeed.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    cat "$scratch"/*.log "$scratch/icecast/log/error.log" >&2 2>/dev/null || true
    fail "timed out waiting for $what"
}
listening() { /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)"; }
mounted() {
    /usr/bin/python3 - "$port" <<'PY'
import sys, urllib.request
with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/aurelune.mp3", timeout=2) as r:
    sys.exit(0 if r.status == 200 else 1)
PY
}

icecast2 -c "$scratch/icecast/icecast.xml" >"$scratch/icecast.log" 2>&1 &
pids+=($!)
wait_for "Icecast" listening

# The programme: 40 s, one file in the playlist (the recording falls within
# its first play).
make_input "$scratch/programme.wav" 2 40
echo "$scratch/programme.wav" >"$scratch/playlist.m3u"
AURELUNE_PLAYLIST="$scratch/playlist.m3u" ICECAST_HOST=127.0.0.1 ICECAST_PORT=$port \
    ICECAST_PASSWORD=$password ICECAST_MOUNT=aurelune.mp3 \
    liquidsoap "${allow_root[@]}" "$source_root/lv2/liquidsoap/aurelune-radio.liq" >"$scratch/liquidsoap.log" 2>&1 &
pids+=($!)
wait_for "the stream on the server" mounted

ff -t 20 -i "http://127.0.0.1:$port/aurelune.mp3" -ar 44100 -ac 2 -f s16le "$scratch/recorded.raw"
stop_all
[ "$(stat -c %s "$scratch/recorded.raw")" -ge $((18 * 44100 * 4)) ] || fail "the recording is short"

: >"$scratch/defaults"
process_raw "$scratch/programme.wav" "$scratch/defaults" "$scratch/expected.raw"
ff -i "$scratch/programme.wav" -f s16le "$scratch/input.raw"
/usr/bin/python3 "$source_root/tests/lv2/find_processed_signal.py" \
    "$scratch/expected.raw" "$scratch/input.raw" "$scratch/recorded.raw" 4096
echo "ok: the radio stream holds the processed programme"
