#!/usr/bin/env bash
# Seeds for the fuzz targets: the test fixtures, and small files made here.
# Usage: make_seeds.sh OUT_DIR FFMPEG FIXTURE_DIR
set -eu
out=$1
ffmpeg=$2
fixtures=$3
rm -rf "$out"
mkdir -p "$out"/{obj,mtl,off,ac3,a52,png}
cp "$fixtures"/models/*.obj "$out/obj/"
cp "$fixtures"/models/*.mtl "$out/mtl/"
cp "$fixtures"/models/*.off "$out/off/"
cp "$fixtures"/images/*.png "$out/png/"

# A few frames each: stereo, mono, 5.1 with its low-frequency channel, and
# the three sample rates.
ac3() { # name, lavfi source, channels, bit rate
  "$ffmpeg" -v error -y -f lavfi -i "$2" -ac "$3" -c:a ac3 -b:a "$4" -t 0.07 "$out/ac3/$1.ac3"
}
ac3 stereo_44k "sine=frequency=440:sample_rate=44100" 2 128k
ac3 mono_48k "sine=frequency=1000:sample_rate=48000" 1 64k
ac3 surround_48k "anoisesrc=r=48000:a=0.3" 6 448k
ac3 stereo_32k "anoisesrc=r=32000:a=0.5" 2 96k
cp "$out"/ac3/*.ac3 "$out/a52/"

# Every PNG colour type, 16-bit, interlaced, with transparency.
png() { convert "$@" 2> /dev/null; }
png -size 5x3 gradient:white-black -colorspace Gray -depth 8 "PNG8:$out/png/grey.png"
png -size 5x3 gradient:red-blue -depth 8 "PNG24:$out/png/rgb.png"
png -size 4x4 xc:none -fill "#f008" -draw "point 1,1" -depth 8 "PNG32:$out/png/rgba.png"
png -size 6x2 gradient:yellow-green -colors 4 "PNG8:$out/png/palette.png"
png -size 3x3 gradient:red-blue -depth 16 "PNG48:$out/png/rgb16.png"
png -size 9x7 plasma:fractal -seed 1 -interlace PNG -depth 8 "PNG24:$out/png/interlaced.png"
png -size 4x4 xc:white -alpha set -channel A -fx "i/w" -colorspace Gray "$out/png/grey_alpha.png"
ls "$out"/png/*.png > /dev/null

# The AC3 and PNG targets read a mode byte first (odd: CRCs made to hold).
for f in "$out"/ac3/* "$out"/png/*; do
  { printf '\0'; cat "$f"; } > "$f.0"
  { printf '\1'; cat "$f"; } > "$f.1"
  rm "$f"
done
