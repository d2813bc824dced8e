#!/usr/bin/env bash
# The generated bundle as the lilv tools see it: lv2_validate finds nothing,
# lv2info lists every port of both plug-ins with the latency port and the
# defaults preset, and the binary exports lv2_descriptor alone.
. "$(dirname "$0")/lv2_test_lib.sh"

bundle="$LV2_PATH/aurelune.lv2"

# lv2_validate prints one line of its own about each file of the LV2 core
# bundles it skips (under /usr/lib/lv2); anything else is a finding.
lv2_validate "$bundle"/*.ttl >"$scratch/validate.log" 2>&1 || { cat "$scratch/validate.log"; fail "lv2_validate"; }
if grep -v -e '^Skipping file /usr/lib/lv2/' -e '^Found 0 errors' "$scratch/validate.log"; then
    fail "lv2_validate reported something"
fi
grep -q '^Found 0 errors' "$scratch/validate.log" || fail "lv2_validate gave no verdict"
echo "ok: lv2_validate silent"

exports=$(nm -D --defined-only "$bundle/aurelune.so" | awk '{ print $3 }')
[ "$exports" = lv2_descriptor ] || fail "exports: $exports"
echo "ok: only lv2_descriptor exported"

lv2ls >"$scratch/plugins"
grep -qx "$STEREO_URI" "$scratch/plugins" || fail "lv2ls misses $STEREO_URI"
grep -qx "$MONO_URI" "$scratch/plugins" || fail "lv2ls misses $MONO_URI"

# The defaults and every settings file the project ships are presets.
source_root=$(cd "$(dirname "$0")/../.." && pwd)
shipped=$(find "$source_root/presets" -name '*.ini' 2>/dev/null | wc -l)

# control_ports Input|Output INFO: how many ports of lv2info's listing are
# control ports of that direction. lv2info lists a port's types in an order
# that changes with the bundle's path, so both are looked for in each port.
control_ports() {
    awk -v direction="#$1Port" '
        function count() { if (control && wanted) n++; control = wanted = 0 }
        /^\tPort [0-9]*:/ { count() }
        /#ControlPort/ { control = 1 }
        index($0, direction) { wanted = 1 }
        END { count(); print n + 0 }' "$2"
}

# check_plugin URI AUDIO-CHANNELS
check_plugin() {
    local uri=$1 channels=$2 info="$scratch/info"
    lv2info "$uri" >"$info" 2>"$scratch/info.err" || fail "lv2info $uri"
    if [ -s "$scratch/info.err" ]; then cat "$scratch/info.err"; fail "lv2info $uri complained"; fi
    # audio, output stage, 43 settings, 25 meters, latency
    local ports=$((2 * channels + 1 + 43 + 25 + 1))
    local listed
    listed=$(grep -c $'^\tPort [0-9]*:' "$info")
    [ "$listed" = "$ports" ] || fail "$uri: $listed ports, expected $ports"
    for ((i = 0; i < ports; ++i)); do grep -q $'^\tPort '"$i:" "$info" || fail "$uri: no port $i"; done
    grep -q "Has latency: *yes, reported by port $((ports - 1))\$" "$info" || fail "$uri: latency port"
    grep -q $'^\t *Defaults$' "$info" || fail "$uri: no Defaults preset"
    local presets
    presets=$(awk '/^\tPresets:/ { p = 1; next } p && /^\t +[^ ]/ { n++ } p && /^$/ { p = 0 } END { print n }' "$info")
    [ "$presets" = $((1 + shipped)) ] || fail "$uri: $presets presets, expected the defaults and $shipped shipped"
    grep -q 'hardRTCapable' "$info" || fail "$uri: not hard real-time capable"
    [ "$(grep -c 'lv2core#toggled' "$info")" = 8 ] || fail "$uri: eight switches expected"
    [ "$(grep -c 'lv2core#AudioPort' "$info")" = $((2 * channels)) ] || fail "$uri: audio ports"
    [ "$(control_ports Output "$info")" = 26 ] ||
        fail "$uri: 25 meters and the latency expected as control outputs"
    for label in '0 = "16-bit, dithered"' '1 = "clipped, no dither"' '2 = "float, unclipped"'; do
        grep -qF "$label" "$info" || fail "$uri: output stage lacks $label"
    done
    # Every control input has a range and a default.
    local inputs defaults
    inputs=$(control_ports Input "$info")
    defaults=$(grep -c $'^\t\tDefault:' "$info")
    [ "$inputs" = 44 ] || fail "$uri: $inputs control inputs, expected 44"
    [ "$defaults" = 44 ] || fail "$uri: $defaults defaults for 44 control inputs"
    for symbol in pre_amplifier single_decay_speed band_attack_speed_8 mono_or_stereo_only \
                  output_stage input_peak_left band_gain_right_8 single_gain \
                  processed_level_difference latency; do
        grep -q "Symbol: *$symbol\$" "$info" || fail "$uri: no port $symbol"
    done
    echo "ok: lv2info $uri, $ports ports"
}
check_plugin "$STEREO_URI" 2
check_plugin "$MONO_URI" 1

# Units where the settings have one.
for unit in units:coef units:pc units:frame '<https://aurelune.example/lv2#sampleUnit>' \
            '<https://aurelune.example/lv2#halfTurn>'; do
    grep -qF "units:unit $unit" "$bundle/aurelune.ttl" || fail "no $unit in the description"
done
echo "ok: units"
