#!/usr/bin/env bash
# ffmpeg's lv2 filter runs the plug-in in its "16-bit, dithered" output stage
# on a 16-bit file; the result must equal, sample for sample, what
# `aurelune process` writes for the same file and settings (the player's
# stream, delay included). Cases: the defaults, settings that move every
# stage, the switches and difference outputs, the mono plug-in, and runs of
# one frame and of more frames than the plug-in takes at a time.
. "$(dirname "$0")/lv2_test_lib.sh"

make_input "$scratch/stereo.wav" 2 4
make_input "$scratch/mono.wav" 1 4

# compare NAME INPUT URI CASE [PRE-FILTER]
compare() {
    local name=$1 input=$2 uri=$3 case_file=$4 pre=${5:-}
    process_raw "$input" "$case_file" "$scratch/expected.raw"
    ff_strict -i "$input" -af "${pre:+$pre,}$(lv2_filter "$uri" "$case_file")" -f s16le "$scratch/lv2.raw"
    same_samples "$scratch/lv2.raw" "$scratch/expected.raw" "$name"
}

for c in defaults every_stage switches all_off difference_stereo; do
    compare "stereo, $c" "$scratch/stereo.wav" "$STEREO_URI" "$cases/$c.txt"
done
for c in defaults every_stage all_off; do
    compare "mono, $c" "$scratch/mono.wav" "$MONO_URI" "$cases/$c.txt"
done
compare "stereo, every_stage, runs of 1 frame" "$scratch/stereo.wav" "$STEREO_URI" \
    "$cases/every_stage.txt" "asetnsamples=n=1:p=0"
compare "stereo, defaults, runs of 5000 frames" "$scratch/stereo.wav" "$STEREO_URI" \
    "$cases/defaults.txt" "asetnsamples=n=5000:p=0"
compare "mono, every_stage, runs of 3 frames" "$scratch/mono.wav" "$MONO_URI" \
    "$cases/every_stage.txt" "asetnsamples=n=3:p=0"
