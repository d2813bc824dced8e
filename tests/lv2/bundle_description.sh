#!/usr/bin/env bash
# The generated bundle as the lilv tools see it: lv2_validate and
# sord_validate find nothing, lv2info lists every port of both plug-ins with
# their groups, designations and properties, the latency and bypass ports and
# the presets, and the binary exports lv2_descriptor alone.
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

# sord_validate checks against the LV2 vocabularies it is given: all that
# Debian's lv2-dev installs. Not every .ttl under /usr/lib/lv2: other
# plug-ins' bundles there (x42-plugins, say) have findings of their own.
# shellcheck disable=SC2046
sord_validate $(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\.ttl$') "$bundle"/*.ttl >"$scratch/sord.log" 2>&1 ||
    { cat "$scratch/sord.log"; fail "sord_validate"; }
if grep -v '^Found 0 errors' "$scratch/sord.log"; then fail "sord_validate reported something"; fi
echo "ok: sord_validate silent"

exports=$(nm -D --defined-only "$bundle/aurelune.so" | awk '{ print $3 }')
[ "$exports" = lv2_descriptor ] || fail "exports: $exports"
echo "ok: only lv2_descriptor exported"

lv2ls >"$scratch/plugins"
grep -qx "$STEREO_URI" "$scratch/plugins" || fail "lv2ls misses $STEREO_URI"
grep -qx "$MONO_URI" "$scratch/plugins" || fail "lv2ls misses $MONO_URI"

# The defaults and every settings file the project ships are presets; not
# presets/delivery, the same sound settings with the settings file's delivery
# stage on, which an LV2 host sets through the plug-in's delivery ports.
source_root=$(cd "$(dirname "$0")/../.." && pwd)
shipped=$(find "$source_root/presets" -maxdepth 1 -name '*.ini' 2>/dev/null | wc -l)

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
    # audio, output stage, 43 settings, 25 meters, latency, bypass, steady latency,
    # limiter, ceiling, output gain, the limiter's gain reduction
    local ports=$((2 * channels + 1 + 43 + 25 + 1 + 2 + 3 + 1))
    local listed
    listed=$(grep -c $'^\tPort [0-9]*:' "$info")
    [ "$listed" = "$ports" ] || fail "$uri: $listed ports, expected $ports"
    for ((i = 0; i < ports; ++i)); do grep -q $'^\tPort '"$i:" "$info" || fail "$uri: no port $i"; done
    grep -q "Has latency: *yes, reported by port $((ports - 7))\$" "$info" || fail "$uri: latency port"
    grep -q $'^\tAuthor: *Orvandel$' "$info" || fail "$uri: no maker"
    grep -q $'^\t *Defaults$' "$info" || fail "$uri: no Defaults preset"
    local presets
    presets=$(awk '/^\tPresets:/ { p = 1; next } p && /^\t +[^ ]/ { n++ } p && /^$/ { p = 0 } END { print n }' "$info")
    [ "$presets" = $((1 + shipped)) ] || fail "$uri: $presets presets, expected the defaults and $shipped shipped"
    grep -q 'hardRTCapable' "$info" || fail "$uri: not hard real-time capable"
    [ "$(grep -c 'lv2core#toggled' "$info")" = 11 ] ||
        fail "$uri: eight switches, the bypass, steady latency and the limiter expected"
    # The audio ports in their groups, each with its channel.
    local designations=(pg:left pg:right) group=StereoGroup
    [ "$channels" = 1 ] && designations=(pg:center) && group=MonoGroup
    for d in "${designations[@]}"; do
        [ "$(grep -c "Designation: *http://lv2plug.in/ns/ext/port-groups#${d#pg:}\$" "$info")" = 2 ] ||
            fail "$uri: $d on an input and an output"
    done
    [ "$(grep -c "Group: *$uri#in\$" "$info")" = "$channels" ] || fail "$uri: input group"
    [ "$(grep -c "Group: *$uri#out\$" "$info")" = "$channels" ] || fail "$uri: output group"
    grep -q "Designation: *http://lv2plug.in/ns/lv2core#enabled\$" "$info" || fail "$uri: no bypass"
    for property in port-props#logarithmic lv2core#enumeration lv2core#integer; do
        grep -q "$property\$" "$info" || fail "$uri: no port is $property"
    done
    [ "$(grep -c 'lv2core#AudioPort' "$info")" = $((2 * channels)) ] || fail "$uri: audio ports"
    [ "$(control_ports Output "$info")" = 27 ] ||
        fail "$uri: 25 meters, the latency and the limiter's reduction expected as control outputs"
    for label in '0 = "16-bit, dithered"' '1 = "clipped, no dither"' '2 = "float, unclipped"'; do
        grep -qF "$label" "$info" || fail "$uri: output stage lacks $label"
    done
    # Every control input has a range and a default.
    local inputs defaults
    inputs=$(control_ports Input "$info")
    defaults=$(grep -c $'^\t\tDefault:' "$info")
    [ "$inputs" = 49 ] || fail "$uri: $inputs control inputs, expected 49"
    [ "$defaults" = 49 ] || fail "$uri: $defaults defaults for 49 control inputs"
    for symbol in pre_amplifier single_decay_speed band_attack_speed_8 mono_or_stereo_only \
                  output_stage input_peak_left band_gain_right_8 single_gain \
                  processed_level_difference latency enabled steady_latency \
                  limiter ceiling output_gain limiter_reduction; do
        grep -q "Symbol: *$symbol\$" "$info" || fail "$uri: no port $symbol"
    done
    echo "ok: lv2info $uri, $ports ports"
}
check_plugin "$STEREO_URI" 2
check_plugin "$MONO_URI" 1

# Units where the settings have one, the groups' kinds, maker and licence.
for unit in units:coef units:pc units:frame '<https://aurelune.example/lv2#sampleUnit>' \
            '<https://aurelune.example/lv2#halfTurn>' '<https://aurelune.example/lv2#sharePerValue>' \
            '<https://aurelune.example/lv2#sharePerFrame>'; do
    grep -qF "units:unit $unit" "$bundle/aurelune.ttl" || fail "no $unit in the description"
done
sordi "$bundle/aurelune.ttl" >"$scratch/plugins.nt"
# port_unit SYMBOL: the unit of the stereo plug-in's port with that symbol, if any.
port_unit() {
    awk -v s="\"$1\"" '
        $2 == "<http://lv2plug.in/ns/lv2core#symbol>" && $3 == s { port = $1 }
        $2 == "<http://lv2plug.in/ns/extensions/units#unit>" { unit[$1] = $3 }
        END { print unit[port] }' "$scratch/plugins.nt"
}
for symbol in cpu_usage single_attack_speed band_attack_speed_1 mono_or_stereo_only \
              single_decay_speed pre_amplifier single_maximum_value extra_phase_shift; do
    [ -n "$(port_unit "$symbol")" ] || fail "no unit on $symbol"
done
# port_default SYMBOL: the default of the stereo plug-in's port with that symbol.
port_default() {
    awk -v s="\"$1\"" '
        $2 == "<http://lv2plug.in/ns/lv2core#symbol>" && $3 == s { port = $1 }
        $2 == "<http://lv2plug.in/ns/lv2core#default>" { value[$1] = $3 }
        END { print value[port] }' "$scratch/plugins.nt"
}
# An insert on a float bus: float, unclipped unless the host asks for 16 bits.
[ "$(port_default output_stage)" = '"2"^^<http://www.w3.org/2001/XMLSchema#integer>' ] ||
    fail "output stage default $(port_default output_stage), expected 2 (float, unclipped)"
# Ardour warns at every session load about each port it takes for not
# automatable: those with any of these three properties.
if grep -qE 'port-props#(notAutomatic|causesArtifacts|expensive)' "$scratch/plugins.nt"; then
    fail "a port is notAutomatic, causesArtifacts or expensive"
fi
grep -q 'port-groups#StereoGroup' "$scratch/plugins.nt" || fail "no stereo group"
grep -q 'port-groups#MonoGroup' "$scratch/plugins.nt" || fail "no mono group"
grep -q '<http://usefulinc.com/ns/doap#license> <http://opensource.org/licenses/MIT>' "$scratch/plugins.nt" ||
    fail "no licence"
grep -q '<http://lv2plug.in/ns/lv2core#minorVersion> "0"' "$scratch/plugins.nt" || fail "minor version"
echo "ok: units, groups, maker, licence, version"

# Presets hold the sound's settings alone: never the output stage, the meter
# rate or the plug-in's own switches; one preset is labelled Defaults.
sordi "$bundle/presets.ttl" >"$scratch/presets.nt"
for symbol in output_stage cpu_usage enabled steady_latency limiter ceiling output_gain; do
    if grep -q "<http://lv2plug.in/ns/lv2core#symbol> \"$symbol\"" "$scratch/presets.nt"; then
        fail "a preset stores $symbol"
    fi
done
[ "$(grep -c '#label> "Defaults"' "$scratch/presets.nt")" = 2 ] || fail "one Defaults per plug-in expected"
echo "ok: presets store the sound alone"
