#!/usr/bin/env bash
# Writes the real WAV and RF64 files of the decoding tests into the folder given as $1, made
# by sox, ffmpeg and sndfile-convert as users' tools make them: every sample width, float and
# integer, the extensible format chunk, one to six channels, extra chunks (bext, LIST, fact,
# PEAK, JUNK), RF64, files written to a pipe (unknown sizes in the header) and truncated ones.
set -euo pipefail
out=${1:?usage: make-test-files.sh <folder>}
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -nostdin -v error -y "$@"; }
# A sweep with noise on top, loud enough to use the upper bits of every width.
tone() { echo "synth $1 sine 200-5000 synth $1 whitenoise mix vol 0.7"; }

# sox: its own header layout; extensible for more than two channels.
sox -n -r 8000 -c 1 -b 8 -e unsigned-integer sox-u8-mono.wav $(tone 0.7)
sox -n -r 44100 -c 2 -b 16 sox-s16-stereo.wav $(tone 0.9)
sox -n -r 48000 -c 2 -b 24 sox-s24-stereo.wav $(tone 0.6)
sox -n -r 48000 -c 1 -b 32 -e signed-integer sox-s32-mono.wav $(tone 0.5)
sox -n -r 48000 -c 2 -b 32 -e floating-point sox-f32-stereo.wav $(tone 0.5)
sox -n -r 96000 -c 1 -b 64 -e floating-point sox-f64-mono.wav $(tone 0.3)
sox -n -r 44100 -c 3 -b 16 sox-s16-3ch-extensible.wav $(tone 0.4)
sox -n -r 48000 -c 6 -b 24 sox-s24-6ch-extensible.wav $(tone 0.4)
sox -n -r 22050 -c 1 -b 16 --comment "an odd-sized comment" sox-s16-list.wav $(tone 0.3)
# Written to a pipe: sox cannot seek back and leaves 0x7FFFF000 in the data size.
sox -n -r 48000 -c 2 -b 16 -t wav - $(tone 0.5) | cat > sox-s16-pipe.wav

# ffmpeg: a LIST chunk with the encoder name; extensible for float and more than two channels.
src="sine=f=330:d=0.8:sample_rate=48000"
ff -f lavfi -i "$src" -c:a pcm_u8 ff-u8-mono.wav
ff -f lavfi -i "$src" -ac 2 -c:a pcm_s16le ff-s16-stereo.wav
ff -f lavfi -i "anoisesrc=d=0.5:c=pink:r=44100:a=0.8" -ac 6 -c:a pcm_s24le ff-s24-6ch.wav
ff -f lavfi -i "anoisesrc=d=0.5:c=white:r=48000:a=0.9" -ac 5 -c:a pcm_s32le ff-s32-5ch.wav
ff -f lavfi -i "anoisesrc=d=0.5:c=white:r=48000:a=0.9" -ac 2 -c:a pcm_f32le ff-f32-stereo-fact.wav
ff -f lavfi -i "anoisesrc=d=0.5:c=brown:r=48000:a=0.9" -ac 4 -c:a pcm_f64le ff-f64-4ch.wav
ff -f lavfi -i "$src" -c:a pcm_s16le -write_bext 1 -metadata description=take ff-s16-bext.wav
ff -f lavfi -i "$src" -ac 2 -c:a pcm_s24le -rf64 auto ff-s24-junk.wav
ff -f lavfi -i "$src" -ac 2 -c:a pcm_s16le -rf64 always ff-s16-rf64.wav
# Written to a pipe: ffmpeg leaves 0xFFFFFFFF in the RIFF and data sizes.
ff -f lavfi -i "$src" -ac 2 -c:a pcm_s16le -f wav - | cat > ff-s16-pipe.wav
ff -f lavfi -i "$src" -ac 2 -c:a pcm_f32le -rf64 always -f wav - | cat > ff-f32-rf64-pipe.wav

# libsndfile: PEAK and fact chunks for float, its own RF64 writer.
sndfile-convert -pcm16 sox-s24-stereo.wav snd-s16-stereo.wav
sndfile-convert -float32 sox-s16-stereo.wav snd-f32-peak.wav
sndfile-convert -float64 sox-s24-6ch-extensible.wav snd-f64-6ch.wav
sndfile-convert -pcm24 sox-s16-stereo.wav snd-s24-stereo.rf64
sndfile-convert -pcm32 ff-s24-6ch.wav snd-s32-6ch.rf64

# Truncated in the middle of a frame: the header claims more than the file holds.
head -c 20001 sox-s24-stereo.wav > cut-s24-stereo.wav
head -c 30003 ff-s16-rf64.wav > cut-s16-rf64.wav
