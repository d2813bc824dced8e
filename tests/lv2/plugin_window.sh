#!/usr/bin/env bash
# The plug-in window in real hosts, under Xvfb: jalv's GTK and Qt 5 front
# ends embed it in their own window (an X11 UI given ui:parent, through
# suil), and jalv's console front end, which embeds nothing, shows it as a
# window of its own (ui:showInterface and ui:idleInterface). All three run
# the plug-in through PipeWire's JACK library on a private daemon, fed by
# pw-play. In each host (the Qt front end only shows and meters: it takes
# neither jalv's -c nor its -p):
#  - the window shows at its size, 480 x 756 (the configuration window's
#    480 x 665 and the strip of the plug-in's own controls under it), inside
#    the host's window or as a top-level window of its own;
#  - ports both ways: a click on the "Post amplifier" slider's track, right
#    of the thumb, moves it one page (2.00) on, and the plug-in's output
#    peak, which jalv prints, follows: under a steady tone the compressors
#    settle, and the post-amplifier comes after them. The GTK front end
#    starts the plug-in with the post-amplifier at 0.5, so the peak grows
#    fivefold (2.5 / 0.5); had the window not shown the host's 0.5, the click
#    would make it 3 and the peak grow sixfold. The console front end sends a
#    shown window no control input values at all (jalv 1.6 passes it only the
#    outputs), so there the window starts at the default 1 and the peak
#    triples;
#  - the meters move with the sound: the peak meters' pixels differ between
#    silence and a loud programme (GTK and Qt front ends, before the click).
# With AURELUNE_LV2_SCREENSHOT=FILE the GTK front end's window, the loud
# programme playing, is saved there (the picture in docs/lv2.md).
if [ -z "${AURELUNE_PRIVATE_BUS:-}" ]; then
    AURELUNE_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
. "$(dirname "$0")/lv2_test_lib.sh"
. "$(dirname "$0")/private_pipewire.sh"

export NO_AT_BRIDGE=1  # no accessibility bus for GTK to start

for tool in Xvfb xdotool xwininfo import compare pw-jack jalv jalv.gtk3 jalv.qt5; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -f "$LV2_PATH/aurelune.lv2/aurelune_ui.so" ] || fail "the bundle has no window (built without Qt 6?)"

# The window's own caption, and where things are in it (pixels from its top
# left, from the dialog template at the base units of DejaVu Sans Condensed
# 8 pt, which tests/qt holds the window to): the "Post amplifier" slider's
# track right of a thumb at 0.50 or 1.00, and the four peak meters at the top right.
caption="TONALITH - Orvandel"
post_amplifier_track="240 33"
peak_meters="162x50+292+4"

# Xvfb picks a free display and says which; Qt's own X11 platform, not the
# offscreen one a test environment may ask for.
start sh -c 'exec Xvfb -displayfd 9 -screen 0 800x800x24 -nolisten tcp 9>"$1"' sh "$scratch/display"
wait_for "Xvfb" test -s "$scratch/display"
export DISPLAY=":$(cat "$scratch/display")"
unset QT_QPA_PLATFORM
start_pipewire

# A steady tone and a loud programme, at the graph's 48 kHz.
ff -f lavfi -i "sine=f=440:d=30:r=48000,volume=0.2" -ac 2 -c:a pcm_s16le "$scratch/tone.wav"
make_input "$scratch/loud.wav" 2 30 48000

jalv_pid=""
player_pid=""
# run_host LOG COMMAND...: the host, its printed values line by line in LOG.
run_host() {
    local log=$1
    shift
    stdbuf -oL pw-jack "$@" >"$log" 2>&1 &
    jalv_pid=$!
    pids+=("$jalv_pid")
    wait_for "the host's JACK ports" has_port "Aurelune (stereo):in_left"
    wait_for "the host's JACK ports" has_port "Aurelune (stereo):in_right"
}
# stop_host HOST: interrupts jalv until it ends (its console front end ends
# the window's loop at the first interrupt and the program at the next).
stop_host() {
    local status=0
    for _ in $(seq 10); do
        kill -INT "$jalv_pid" 2>/dev/null || break
        for _ in $(seq 10); do kill -0 "$jalv_pid" 2>/dev/null || break 2; sleep 0.1; done
    done
    wait "$jalv_pid" || status=$?
    # Interrupted is how jalv ends here; a signal of its own is a crash.
    [ "$status" -lt 128 ] || [ "$status" -eq 130 ] || fail "$1 ended with status $status"
    # The daemon drops an ended client's ports a little later; the next host's
    # ports have the same names, and must not be mistaken for these.
    wait_for "$1's ports to leave the graph" lacks_port "Aurelune (stereo):in_left"
    wait_for "$1's ports to leave the graph" lacks_port "Aurelune (stereo):in_right"
}
# play FILE: into the plug-in's inputs, linked by hand (the graph has no sink).
play() {
    [ -z "$player_pid" ] || stop_player
    pw-play --target 0 -P '{ node.name = aurelune-test-programme }' "$1" \
        >>"$scratch/daemons.log" 2>&1 &
    player_pid=$!
    pids+=("$player_pid")
    # The node shows before its ports do.
    wait_for "the player's ports" has_port aurelune-test-programme:output_FL
    wait_for "the player's ports" has_port aurelune-test-programme:output_FR
    pw-link aurelune-test-programme:output_FL "Aurelune (stereo):in_left"
    pw-link aurelune-test-programme:output_FR "Aurelune (stereo):in_right"
}
# stop_player: the player, until its node (whose name the next one takes) is gone.
stop_player() {
    kill "$player_pid"
    wait "$player_pid" || true
    player_pid=""
    wait_for "the player's node to leave the graph" lacks_node aurelune-test-programme
}
# last LOG SYMBOL: the value jalv printed last for the port.
last() { awk -v s="$2" '$1 == s && $2 == "=" { v = $3 } END { print v }' "$1"; }

# steady LOG SYMBOL: waits (up to 15 s) until the printed value stays within
# 0.05 % for 0.3 s, and prints it.
steady() {
    local previous now
    previous=$(last "$1" "$2")
    for _ in $(seq 50); do
        sleep 0.3
        now=$(last "$1" "$2")
        if awk -v a="$previous" -v b="$now" 'BEGIN { exit !(a > 0 && b > 0 && (b - a) / a < 0.0005 && (a - b) / a < 0.0005) }'; then
            echo "$now"
            return 0
        fi
        previous=$now
    done
    fail "$2 did not settle (last $now)"
}

# find_window HOST: the window's id; checks its size and who holds it.
find_window() {
    local window="" geometry parent
    # xdotool walks the window tree and stops at a BadWindow error when a
    # window goes away under it (a host makes and drops helper windows while
    # it starts): ask again, for up to 10 s, rather than once with --sync.
    for _ in $(seq 100); do
        window=$(xdotool search --name "^$caption\$" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "$1: no window named \"$caption\""
    geometry=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$geometry" = 480x756 ] || fail "$1: the window is $geometry, not 480x756"
    parent=$(xwininfo -id "$window" -tree | sed -n 's/.*Parent window id: //p')
    echo "$window $parent"
}

# grown LOG VALUE: the output peak printed last is over 1.5 times VALUE.
grown() { awk -v a="$2" -v b="$(last "$1" output_peak_left)" 'BEGIN { exit !(b > 1.5 * a) }'; }

# controls_reach_plugin HOST LOG WINDOW RATIO: the click multiplies the output peak by RATIO.
controls_reach_plugin() {
    local before after
    wait_for "$1: sound through the plug-in" \
        sh -c "awk '\$1 == \"output_peak_left\" && \$3 > 0 { f = 1 } END { exit !f }' '$2'"
    before=$(steady "$2" output_peak_left)
    # shellcheck disable=SC2086
    xdotool mousemove --window "$3" $post_amplifier_track click 1
    # The peak rises over a few blocks, later still on a loaded machine: first
    # well away from the old value, then settled.
    wait_for "$1: the click to reach the plug-in" grown "$2" "$before"
    after=$(steady "$2" output_peak_left)
    awk -v a="$before" -v b="$after" -v r="$4" 'BEGIN { exit !(b / a > 0.98 * r && b / a < 1.02 * r) }' ||
        fail "$1: output peak $before before the click, $after after (not $4 times)"
    echo "ok: $1: the post-amplifier slider reached the plug-in (output peak $before, then $after)"
}

# embedded HOST [OPTIONS...]: jalv's GTK or Qt front end, which embed the
# window; with options (print the outputs, set the post-amplifier) the
# control check too.
embedded() {
    local host=$1 log="$scratch/$1.log" window parent changed
    shift
    run_host "$log" "$host" "$@" "$STEREO_URI"
    read -r window parent < <(find_window "$host")
    grep -q "\"$host\"" <<<"$parent" || fail "$host: the window is not inside the host's ($parent)"
    echo "ok: $host embeds the window (480x756, inside $parent)"
    import -window "$window" -crop "$peak_meters" "$scratch/silent-meters.png"
    play "$scratch/loud.wav"
    # Up to 10 s for the meters to show the programme.
    for _ in $(seq 20); do
        sleep 0.5
        import -window "$window" -crop "$peak_meters" "$scratch/loud-meters.png"
        changed=$(compare -metric AE "$scratch/silent-meters.png" "$scratch/loud-meters.png" null: 2>&1 || true)
        [ "${changed%% *}" -gt 200 ] 2>/dev/null && break
    done
    [ "${changed%% *}" -gt 200 ] 2>/dev/null || fail "$host: the peak meters did not move ($changed pixels)"
    echo "ok: $host: the peak meters move with the sound ($changed pixels changed)"
    if [ "$host" = jalv.gtk3 ] && [ -n "${AURELUNE_LV2_SCREENSHOT:-}" ]; then
        import -window "$(xdotool search --name '^Aurelune \(stereo\)$' | head -1)" \
            "$AURELUNE_LV2_SCREENSHOT"
        echo "wrote $AURELUNE_LV2_SCREENSHOT"
    fi
    if [ $# -gt 0 ]; then
        play "$scratch/tone.wav"
        controls_reach_plugin "$host" "$log" "$window" 5
    fi
    stop_player
    stop_host "$host"
}
embedded jalv.gtk3 --print-controls -c post_amplifier=0.5
# Qt 5 (jalv) and Qt 6 (the window) in one process, each with its own application.
embedded jalv.qt5

# jalv's console front end: a window of its own, shown through the show interface.
run_host "$scratch/console.log" jalv -s -p "$STEREO_URI"
read -r window parent < <(find_window "jalv")
grep -q "(the root window)" <<<"$parent" || fail "jalv: the window is not a top-level window ($parent)"
echo "ok: jalv shows the window as a window of its own (480x756)"
play "$scratch/tone.wav"
controls_reach_plugin jalv "$scratch/console.log" "$window" 3
stop_player
stop_host jalv
