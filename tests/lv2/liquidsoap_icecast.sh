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
write_config() {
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
}

show_logs() {
    local log
    for log in "$scratch"/*.log "$scratch/icecast/log/error.log"; do
        [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
    done
    return 0
}

# wait_for WHAT SECONDS PID COMMAND...: polls the command until it succeeds,
# giving up when the process PID has ended (status 2) or after SECONDS
# (status 1). The bounds are wide: on a loaded two-core machine Liquidsoap
# alone can take many seconds to start.
wait_for() {
    local what=$1 seconds=$2 pid=$3
    shift 3
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$pid" 2>/dev/null || { echo "ended while waiting for $what" >&2; return 2; }
        sleep 0.2
    done
    echo "timed out after $seconds s waiting for $what" >&2
    return 1
}

# admin_has PATH TEXT: the server's admin page PATH (the administrator's
# login) answers and holds TEXT. Only our own Icecast knows the password, so
# this also tells it from anything else that may have the port.
admin_has() {
    /usr/bin/python3 - "$port" "$password" "$1" "$2" <<'PY'
import base64, sys, urllib.request
port, password, path, text = sys.argv[1:]
request = urllib.request.Request(f"http://127.0.0.1:{port}{path}")
request.add_header("Authorization",
                   "Basic " + base64.b64encode(f"admin:{password}".encode()).decode())
with urllib.request.urlopen(request, timeout=5) as r:
    sys.exit(0 if r.status == 200 and text.encode() in r.read() else 1)
PY
}

# The server on a port the kernel just had free. Another program may take it
# before Icecast binds it: then Icecast ends (or someone else answers) and it
# starts again on another port.
icecast_pid=""
for attempt in 1 2 3 4 5; do
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    write_config
    icecast2 -c "$scratch/icecast/icecast.xml" >"$scratch/icecast.log" 2>&1 &
    icecast_pid=$!
    pids+=("$icecast_pid")
    if wait_for "Icecast on port $port" 30 "$icecast_pid" admin_has /admin/stats '<icestats'; then
        break
    fi
    stop_all
    icecast_pid=""
    echo "Icecast did not come up on port $port (attempt $attempt)" >&2
done
[ -n "$icecast_pid" ] || { show_logs; fail "Icecast did not start"; }

# The programme: 90 s, one file in the playlist (the recording, even one
# started again late, falls within its first play).
make_input "$scratch/programme.wav" 2 90
echo "$scratch/programme.wav" >"$scratch/playlist.m3u"
AURELUNE_PLAYLIST="$scratch/playlist.m3u" ICECAST_HOST=127.0.0.1 ICECAST_PORT=$port \
    ICECAST_PASSWORD=$password ICECAST_MOUNT=aurelune.mp3 \
    liquidsoap "${allow_root[@]}" "$source_root/lv2/liquidsoap/aurelune-radio.liq" >"$scratch/liquidsoap.log" 2>&1 &
liquidsoap_pid=$!
pids+=("$liquidsoap_pid")
# The mount is listed once Liquidsoap's source is connected (and Liquidsoap
# tries again by itself if its first connection fails). Asking the admin page
# takes no listener's place.
wait_for "the stream on the server" 120 "$liquidsoap_pid" \
    admin_has /admin/listmounts 'mount="/aurelune.mp3"' || { show_logs; fail "no stream on the server"; }

# The recording, tried again from the start while the deadline allows if the
# connection fails or breaks off (a stalled read ends after 10 s; the last
# try still ends well before the programme does).
record_deadline=$((SECONDS + 45))
while :; do
    rm -f "$scratch/recorded.raw"
    if ffmpeg -hide_banner -nostdin -loglevel error -y -rw_timeout 10000000 \
            -t 20 -i "http://127.0.0.1:$port/aurelune.mp3" -ar 44100 -ac 2 -f s16le \
            "$scratch/recorded.raw" 2>"$scratch/recorder.log" &&
        [ "$(stat -c %s "$scratch/recorded.raw")" -ge $((18 * 44100 * 4)) ]; then
        break
    fi
    kill -0 "$icecast_pid" 2>/dev/null && kill -0 "$liquidsoap_pid" 2>/dev/null ||
        { show_logs; fail "a server ended during the recording"; }
    [ "$SECONDS" -lt "$record_deadline" ] || { show_logs; fail "no full recording of the stream"; }
    echo "the recording failed; trying again: $(cat "$scratch/recorder.log")" >&2
    sleep 0.5
done
stop_all
[ "$(stat -c %s "$scratch/recorded.raw")" -ge $((18 * 44100 * 4)) ] || fail "the recording is short"

: >"$scratch/defaults"
process_raw "$scratch/programme.wav" "$scratch/defaults" "$scratch/expected.raw"
ff -i "$scratch/programme.wav" -f s16le "$scratch/input.raw"
/usr/bin/python3 "$source_root/tests/lv2/find_processed_signal.py" --margin 0.06 \
    "$scratch/expected.raw" "$scratch/input.raw" "$scratch/recorded.raw" 4096
echo "ok: the radio stream holds the processed programme"
