#!/usr/bin/env bash
# The benchmark's frame mode writes the frames it names, at the window size,
# showing the scene; an unknown scene, a time that is not one or lies outside
# the scene is refused; a GL error is named on stderr.
# Usage: bench_frames.sh BENCH_BINARY DATA_DIR
set -u
bench=$1
data=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
xvfb="$(dirname "$0")/../support/with_xvfb.sh"
failures=0
check() { if eval "$2"; then echo "PASS: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi; }

cd "$data" || exit 1
printed=$("$xvfb" "$bench" 160x90 PreIntroScene --frames "$out" 20 50.5); rc=$?
echo "$printed"
check "frame mode exits with 0" '[ $rc = 0 ]'
check "it prints each file it wrote" '[ "$printed" = "$out/PreIntroScene_020.000.png
$out/PreIntroScene_050.500.png" ]'
for f in "$out"/PreIntroScene_020.000.png "$out"/PreIntroScene_050.500.png; do
  size=$(identify -format "%wx%h" "$f" 2>/dev/null)
  check "$(basename "$f") is 160x90" '[ "$size" = 160x90 ]'
  spread=$(convert "$f" -colorspace Gray -format "%[fx:standard_deviation*255]" info: 2>/dev/null || echo 0)
  check "$(basename "$f") is not flat (spread $spread)" 'awk "BEGIN{exit !($spread > 2)}"'
done

"$bench" 160x90 NoSuchScene --frames "$out" 1 2> "$out/err.txt"; rc=$?
check "an unknown scene is refused" '[ $rc = 2 ] && grep -q "no scene named '"'"'NoSuchScene'"'"'" "$out/err.txt"'
"$bench" 160x90 PreIntroScene --frames "$out" soon 2> "$out/err.txt"; rc=$?
check "a time that is not a number is refused" '[ $rc = 2 ] && grep -q "'"'"'soon'"'"' is not a scene time" "$out/err.txt"'
for t in 996 -0.5; do
  "$bench" 160x90 TunnelScene --frames "$out" 1 "$t" 2> "$out/err.txt"; rc=$?
  check "a time outside the scene ($t s) is refused, naming the span" \
    '[ $rc = 2 ] && grep -qx "bench: $t s is outside TunnelScene, which spans 0 to 41.508 s" "$out/err.txt"'
done
check "and nothing is written" '[ ! -e "$out/TunnelScene_001.000.png" ]'
"$xvfb" "$bench" 160x90 CaveScene --frames "$out" 0 5 > /dev/null; rc=$?
check "the span's ends are drawn" '[ $rc = 0 ] && [ -s "$out/CaveScene_000.000.png" ] && [ -s "$out/CaveScene_005.000.png" ]'

# A GL error (here: the anisotropic filter of a driver without it) is named on stderr.
MESA_EXTENSION_OVERRIDE="-GL_EXT_texture_filter_anisotropic" "$xvfb" "$bench" 160x90 PreIntroScene --frames "$out" 1 \
  2> "$out/err.txt"; rc=$?
check "a GL error ends the frame mode with 3 and is named" \
  '[ $rc = 3 ] && grep -qE "^\*\*\* File '"'"'[A-Za-z0-9_]+\.cpp'"'"', Line [0-9]{5}: OpenGL Error Code 0x00000500 \*\*\*$" "$out/err.txt"'
[ $failures -eq 0 ]
