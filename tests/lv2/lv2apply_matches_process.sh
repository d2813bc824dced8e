#!/usr/bin/env bash
# lilv's own file host, lv2apply (libsndfile in and out), runs the plug-in on
# a 16-bit file's samples; what it writes must equal, sample for sample, what
# `aurelune process` writes for the same file and settings. lv2apply writes
# the input's format, and libsndfile reads 16 bits as k / 32768 but writes
# floats back as x * 32767, so the file goes in (exactly) as 32-bit floats
# and comes out as floats, which ffmpeg turns back into 16 bits exactly.
. "$(dirname "$0")/lv2_test_lib.sh"

make_input "$scratch/stereo.wav" 2 3
make_input "$scratch/mono.wav" 1 3

# apply URI INPUT CASE OUT-RAW
apply() {
    # "16-bit, dithered", the player's bits (the default is float, unclipped).
    local uri=$1 input=$2 case_file=$3 out=$4 controls=(-c output_stage 0)
    while IFS='|' read -r _ _ symbol value; do
        controls+=(-c "$symbol" "$value")
    done < <(grep -v '^#' "$case_file" || true)
    rm -f "$scratch/applied.wav"
    ff -i "$input" -c:a pcm_f32le "$scratch/float-input.wav"
    lv2apply "${controls[@]}" -i "$scratch/float-input.wav" -o "$scratch/applied.wav" "$uri" \
        >"$scratch/lv2apply.log" 2>&1 ||
        { cat "$scratch/lv2apply.log"; fail "lv2apply"; }
    ff -i "$scratch/applied.wav" -f s16le "$out"
}

for c in defaults every_stage; do
    process_raw "$scratch/stereo.wav" "$cases/$c.txt" "$scratch/expected.raw"
    apply "$STEREO_URI" "$scratch/stereo.wav" "$cases/$c.txt" "$scratch/applied.raw"
    same_samples "$scratch/applied.raw" "$scratch/expected.raw" "lv2apply, stereo, $c"
done
process_raw "$scratch/mono.wav" "$cases/every_stage.txt" "$scratch/expected.raw"
apply "$MONO_URI" "$scratch/mono.wav" "$cases/every_stage.txt" "$scratch/applied.raw"
same_samples "$scratch/applied.raw" "$scratch/expected.raw" "lv2apply, mono, every_stage"
