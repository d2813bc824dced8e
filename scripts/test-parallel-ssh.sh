#!/usr/bin/env bash
# A batch shared out by GNU parallel over ssh, the form docs/batches.md gives for
# machines without a scheduler: sshd on a port of the loopback from a
# scratch configuration, a key made for the test, and
#
#   seq 0 7 | parallel --sshlogin 2/host aurelune process --shard {}/8 ...
#
# over a generated list of 16 files with equal names in different folders,
# all eight tasks appending to one log. Then the same command again, which
# must find everything done. Passes when every output is, byte for byte, the
# file processed alone, and the log parses and holds exactly one "written"
# line per file (and one "skipped" per file from the second round).
#
#   scripts/test-parallel-ssh.sh [BUILD]      (default: build; needs root)
#
# Runs in a network namespace of its own, with only the loopback.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "test-parallel-ssh: needs root (sshd)" >&2; exit 1; }
[ -x "$build/aurelune" ] || { echo "test-parallel-ssh: no $build/aurelune (build first)" >&2; exit 1; }

if [ -z "${AURELUNE_IN_OWN_NETWORK:-}" ]; then
  exec unshare --net env AURELUNE_IN_OWN_NETWORK=1 "$0" "$build"
fi
ip link set lo up

scratch=$(mktemp -d /tmp/aurelune-parallel.XXXXXX)
sshd_pid=""
cleanup() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$sshd_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL $*" >&2
  [ -f "$scratch/sshd.log" ] && tail -n 20 "$scratch/sshd.log" >&2
  exit 1
}

# sshd, its host key and a client key, all in the scratch folder.
ssh-keygen -q -t ed25519 -N '' -f "$scratch/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$scratch/client_key"
cp "$scratch/client_key.pub" "$scratch/authorized_keys"
port=2222
cat >"$scratch/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $scratch/host_key
PidFile $scratch/sshd.pid
AuthorizedKeysFile $scratch/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
AcceptEnv LANG LC_*
CONF
cat >"$scratch/ssh_config" <<CONF
Host aurelune-ci
  HostName 127.0.0.1
  Port $port
  User root
  IdentityFile $scratch/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $scratch/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
CONF
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$scratch/host_key.pub")" >"$scratch/known_hosts"
# Where sshd drops its privileges; the package's service makes it at start.
mkdir -p /run/sshd
/usr/sbin/sshd -f "$scratch/sshd_config" -E "$scratch/sshd.log"
for _ in $(seq 1 50); do [ -s "$scratch/sshd.pid" ] && break; sleep 0.1; done
sshd_pid=$(cat "$scratch/sshd.pid")
ssh -F "$scratch/ssh_config" aurelune-ci true || fail "cannot log in over ssh"
echo "PASS sshd on 127.0.0.1:$port, logged in with the test's key"

cd "$scratch"
for disc in 1 2; do
  mkdir -p "in/disc$disc"
  for track in 1 2 3 4 5 6 7 8; do
    sox -n -r 48000 -c 2 -b 16 "in/disc$disc/track$track.wav" \
      synth 6 sine $((130 * track + disc)) sine $((310 * disc + 7 * track)) \
      tremolo $((disc + track)) 30 vol 0.$((track + 1)) 2>/dev/null
  done
done
find "$scratch/in" -name '*.wav' | sort >list
mkdir out

run_tasks() {
  seq 0 7 | parallel --ssh "ssh -F $scratch/ssh_config" --sshlogin 2/aurelune-ci \
    "$build/aurelune" process --quiet --files-from "$scratch/list" --shard {}/8 \
    --keep-folders "$scratch/in" --output-dir "$scratch/out" --skip-existing --jobs 1 \
    --log "$scratch/out/log.jsonl"
}
run_tasks || fail "a task failed"
while read -r input; do
  output=$scratch/out/${input#"$scratch"/in/}
  "$build/aurelune" process -q -y "$input" alone.wav
  cmp -s "$output" alone.wav || fail "$output differs from $input processed alone"
done <list
echo "PASS 8 tasks over ssh: all 16 outputs equal their inputs processed alone"
run_tasks || fail "a task of the second round failed"

python3 - "$scratch" list out/log.jsonl <<'PY' || fail "the log does not match the outputs"
import json, sys
scratch, inputs = sys.argv[1], [line.rstrip("\n") for line in open(sys.argv[2])]
counts = {}
with open(sys.argv[3]) as log:
    for text in log:
        assert text.endswith("\n"), "a line without its end"
        line = json.loads(text)
        assert line["output"] == scratch + "/out/" + line["input"][len(scratch + "/in/"):], line
        counts.setdefault(line["input"], []).append(line["status"])
bad = {i: counts.get(i) for i in inputs if sorted(counts.get(i, [])) != ["skipped", "written"]}
assert not bad and len(counts) == len(inputs), bad
print(f"PASS one log for 8 tasks, two rounds: one written and one skipped line for each of {len(inputs)} files")
PY
echo "parallel over ssh: all passed"
