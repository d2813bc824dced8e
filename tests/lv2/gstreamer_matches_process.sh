#!/usr/bin/env bash
# GStreamer's lv2 elements (gst-plugins-bad): gst-inspect-1.0 lists both
# plug-ins, and a gst-launch-1.0 pipeline through each gives, sample for
# sample, what `aurelune process --keep-delay` writes for the same 16-bit file
# and settings. GStreamer starts every toggle false, whatever the plug-in's
# default says, so the pipeline sets the switches itself; the element's
# float output goes back to 16 bits with audioconvert's dithering off.
. "$(dirname "$0")/lv2_test_lib.sh"

# A registry of this test's own, so the element list is the build's bundle.
export GST_REGISTRY="$scratch/gst-registry.bin"
stereo_element=aurelune-example-lv2-stereo
mono_element=aurelune-example-lv2-mono

gst-inspect-1.0 lv2 >"$scratch/inspect.log" 2>&1 || { cat "$scratch/inspect.log"; fail "gst-inspect-1.0 lv2"; }
for element in "$stereo_element" "$mono_element"; do
    grep -q "^ *$element:" "$scratch/inspect.log" || { cat "$scratch/inspect.log"; fail "gst-inspect-1.0 lists no $element"; }
done
echo "ok: gst-inspect-1.0 lists both elements"

make_input "$scratch/stereo.wav" 2 4
make_input "$scratch/mono.wav" 1 4

# The "16-bit, dithered" output stage (the default is float, unclipped) and
# the toggles at the plug-in's defaults, then the case's settings (GStreamer
# names a port's property by its symbol with dashes).
toggles="output-stage=0 single-enabled=true single-difference=false multi-enabled=true multi-difference=false \
multi-delay-enabled=true stereo-enabled=true stereo-delay-enabled=true stereo-difference=false \
enabled=true steady-latency=true"
properties() {
    awk -F'|' '/^#/ { next } NF == 4 { gsub("_", "-", $3); v = $4
        if ($3 ~ /enabled|difference/) v = ($4 == 1 ? "true" : "false"); printf " %s=%s", $3, v }' "$1"
}

# compare NAME INPUT ELEMENT CASE
compare() {
    local name=$1 input=$2 element=$3 case_file=$4
    process_raw "$input" "$case_file" "$scratch/expected.raw"
    rm -f "$scratch/gst.wav"
    # shellcheck disable=SC2046,SC2086
    gst-launch-1.0 -q filesrc location="$input" ! wavparse ! audioconvert ! \
        "$element" $toggles $(properties "$case_file") ! audioconvert dithering=none ! \
        audio/x-raw,format=S16LE ! wavenc ! filesink location="$scratch/gst.wav" \
        >"$scratch/gst.log" 2>&1 || { cat "$scratch/gst.log"; fail "$name: gst-launch-1.0"; }
    ff -i "$scratch/gst.wav" -f s16le "$scratch/gst.raw"
    same_samples "$scratch/gst.raw" "$scratch/expected.raw" "$name"
}

compare "GStreamer, stereo, defaults" "$scratch/stereo.wav" "$stereo_element" "$cases/defaults.txt"
compare "GStreamer, stereo, every_stage" "$scratch/stereo.wav" "$stereo_element" "$cases/every_stage.txt"
compare "GStreamer, mono, defaults" "$scratch/mono.wav" "$mono_element" "$cases/defaults.txt"
