#!/usr/bin/env bash
# The decoder fuzzer's seeds: a tenth of a second of a tone and noise in
# every format the tool reads, a few kilobytes each, made by ffmpeg and sox.
# The files are committed (fuzz/decoder-corpus/); run this again only to
# change them:   scripts/make-decoder-corpus.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/decoder-corpus
rm -rf "$out"
mkdir -p "$out"
source="aevalsrc=0.4*sin(2*PI*997*t)+0.05*random(0)|0.3*sin(2*PI*440*t):s=8000:d=0.12"
make() {  # NAME FFMPEG-OPTIONS...
  local name=$1
  shift
  ffmpeg -nostdin -v error -y -f lavfi -i "$source" -fflags +bitexact -flags:a +bitexact -map_metadata -1 "$@" "$out/$name"
}
make s16.wav -c:a pcm_s16le
make s24.wav -c:a pcm_s24le
make float.wav -c:a pcm_f32le
make mono.wav -ac 1 -c:a pcm_s16le
make rf64.wav -c:a pcm_s16le -rf64 always
make s16.flac -sample_fmt s16
make s24.flac -sample_fmt s32 -bits_per_raw_sample 24
make vorbis.ogg -ar 22050 -c:a libvorbis -q:a 0
make opus.opus -ar 48000 -c:a libopus -b:a 16k
make mp3.mp3 -ar 22050 -c:a libmp3lame -b:a 32k
make aac.m4a -c:a aac -b:a 24k
make adts.aac -c:a aac -b:a 24k -f adts
make alac.m4a -c:a alac
make wma.wma -ar 22050 -c:a wmav2 -b:a 32k
make wavpack.wv -c:a wavpack
make aiff.aiff -c:a pcm_s16be
make au.au -c:a pcm_s16be
# A low rate, where the loudness is not measurable, and one just above it.
ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=100:r=1000:d=0.5" -ac 2 -c:a pcm_s16le "$out/rate-1000.wav"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=400:r=3364:d=0.5" -ac 1 -c:a pcm_s16le "$out/rate-3364.wav"
# sox's own writers: its WAV header and its FLAC.
sox -n -r 8000 -c 2 -b 16 "$out/sox.wav" synth 0.1 sine 440 gain -6
sox -n -r 8000 -c 1 -b 16 "$out/sox.flac" synth 0.1 pinknoise gain -12
ls -l "$out"
