#!/usr/bin/env bash
# Two instances in one host process: one ffmpeg filter graph runs two streams,
# each through its own instance with its own settings, and each result equals
# what one instance alone gives (which the other test holds to the player's
# stream).
. "$(dirname "$0")/lv2_test_lib.sh"

make_input "$scratch/a.wav" 2 4
make_input "$scratch/b.wav" 2 3
ff -i "$scratch/b.wav" -af volume=0.7 -c:a pcm_s16le "$scratch/b-quiet.wav"

alone() {  # alone INPUT CASE OUT
    ff_strict -i "$1" -af "$(lv2_filter "$STEREO_URI" "$2")" -f s16le "$3"
}
alone "$scratch/a.wav" "$cases/defaults.txt" "$scratch/a-alone.raw"
alone "$scratch/b-quiet.wav" "$cases/every_stage.txt" "$scratch/b-alone.raw"

ff_strict -i "$scratch/a.wav" -i "$scratch/b-quiet.wav" -filter_complex \
    "[0:a]$(lv2_filter "$STEREO_URI" "$cases/defaults.txt")[a];[1:a]$(lv2_filter "$STEREO_URI" "$cases/every_stage.txt")[b]" \
    -map '[a]' -f s16le "$scratch/a-together.raw" -map '[b]' -f s16le "$scratch/b-together.raw"

same_samples "$scratch/a-together.raw" "$scratch/a-alone.raw" "first instance, defaults"
same_samples "$scratch/b-together.raw" "$scratch/b-alone.raw" "second instance, every stage moved"
