#!/usr/bin/env bash
# The factory presets: presets.ttl holds the defaults and every settings file
# the project ships (presets/*.ini). ffmpeg's lv2 filter set to a preset's
# values gives, sample for sample, what `aurelune process --settings` gives
# with that settings file.
. "$(dirname "$0")/lv2_test_lib.sh"
source_root=$(cd "$(dirname "$0")/../.." && pwd)
presets="$LV2_PATH/aurelune.lv2/presets.ttl"

make_input "$scratch/input.wav" 2 4
sordi "$presets" >"$scratch/presets.nt"
: >"$scratch/empty.ini"

check_preset() {  # check_preset NAME SETTINGS-FILE
    local name=$1 ini=$2 controls
    for uri in "$STEREO_URI" "$MONO_URI"; do
        grep -q "^<$uri#$name> <http://www.w3.org/2000/01/rdf-schema#label> " "$scratch/presets.nt" ||
            fail "no labelled preset $uri#$name"
    done
    controls=$(/usr/bin/python3 "$source_root/tests/lv2/preset_controls.py" "$STEREO_URI#$name" \
        <"$scratch/presets.nt")
    process_ini_raw "$scratch/input.wav" "$ini" "$scratch/expected.raw"
    ff_strict -i "$scratch/input.wav" -af "$(lv2_filter "$STEREO_URI" "$cases/defaults.txt" "$controls")" \
        -f s16le "$scratch/lv2.raw"
    same_samples "$scratch/lv2.raw" "$scratch/expected.raw" "preset $name"
}

check_preset defaults "$scratch/empty.ini"
shipped=0
for ini in "$source_root"/presets/*.ini; do
    [ -e "$ini" ] || continue
    check_preset "$(basename "$ini" .ini)" "$ini"
    shipped=$((shipped + 1))
done
echo "ok: $shipped shipped presets and the defaults"
