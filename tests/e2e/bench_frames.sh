#!/usr/bin/env bash
# The benchmark's frame mode writes the frames it names, at the window size,
# showing the scene; an unknown scene or time is refused.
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
[ $failures -eq 0 ]
