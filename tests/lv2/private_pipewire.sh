# A private PipeWire daemon for the LV2 host tests: its own runtime folder,
# WirePlumber as the session manager, no sound card, no systemd. Sourced
# after lv2_test_lib.sh, by a script that runs on a private D-Bus (its first
# lines re-run it under dbus-run-session). Everything started through
# `start` is stopped by PID at exit.
#
#   start_pipewire     the daemon and WirePlumber; configuration fragments
#                      written to $XDG_CONFIG_HOME/pipewire/pipewire.conf.d
#                      before it take part
#   start CMD...       any other process, stopped with the daemons

export XDG_RUNTIME_DIR="$scratch/run" XDG_STATE_HOME="$scratch/state"
export PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR"
unset PIPEWIRE_REMOTE
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_STATE_HOME" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"

pids=()
start() { "$@" >>"$scratch/daemons.log" 2>&1 & pids+=($!); }
stop_all() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
}
trap 'stop_all; rm -rf "$scratch"' EXIT

# wait_for WHAT COMMAND...: up to 10 s for the command to succeed.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    cat "$scratch/daemons.log" >&2
    fail "timed out waiting for $what"
}
has_node() { pw-cli ls Node | grep -q "node.name = \"$1\""; }
# has_port NODE:PORT / lacks_port NODE:PORT: whether the graph holds the port
# (either way); lacks_port fails when the daemon cannot be asked.
has_port() { pw-link -io | grep -qxF "$1"; }
lacks_port() { local ports; ports=$(pw-link -io) && ! grep -qxF "$1" <<<"$ports"; }
lacks_node() { local nodes; nodes=$(pw-cli ls Node) && ! grep -q "node.name = \"$1\"" <<<"$nodes"; }

start_pipewire() {
    start pipewire
    wait_for "the daemon" pw-cli info 0
    start wireplumber
}
