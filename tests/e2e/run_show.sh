#!/usr/bin/env bash
# End-to-end runs of the real program under Xvfb: the loading screen, the show,
# Escape at both stages, Space one press at a time and in a burst, bad
# arguments, and the log it writes.
# Usage: run_show.sh DEMO_BINARY DATA_DIR BENCH_BINARY
set -u
demo=$1
data=$2
bench=$3
out=${E2E_OUT:-$(mktemp -d)}
mkdir -p "$out"
rm -f "$out"/*.txt "$out"/*.png
failures=0
passes=0

pass() { echo "PASS: $*"; passes=$((passes + 1)); }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$2"; then pass "$1"; else fail "$1"; fi; }

# Runs the inner script on a fresh X server with the show's screen size.
on_display() { "$(dirname "$0")/../support/with_xvfb.sh" bash -c "$1"; }

# Inner helpers (exported to the shells that xvfb-run starts).
cat > "$out/helpers.sh" <<'INNER'
source "$E2E_DIR/demo_helpers.sh"
# import without a valid window would wait for a click: never without one.
shot() { [ -n "$WIN" ] && timeout -k 2 60 import -display "$DISPLAY" -window "$WIN" "$OUT/$1.png" 2>/dev/null; }
# A real key press (XTEST) to the focused window; there is no window manager.
key() { [ -n "$WIN" ] && timeout 60 xdotool windowfocus "$WIN" && timeout 60 xdotool key "$1"; }
wait_exit() { # args: timeout seconds, file for the exit code (no subshell: wait needs the child)
  await_exit "$1"
  echo "$END_CODE" > "$2"
  [ "$END_CODE" != timeout ] || mv "$OUT_DIR/hang.backtrace" "$2.backtrace"
}
INNER
export DEMO="$demo" DATA="$data" OUT="$out" RUN_DIR="$data" OUT_DIR="$out" E2E_DIR="$(cd "$(dirname "$0")" && pwd)"

# The scenes the show reaches (name, start and end in ms) and when to take
# each one's shot: its middle, but where a scene ends on black, a time it
# shows, the title scene once its title is in, and the short cave early.
"$bench" --show-scenes > "$out/scenes.txt"
shot_ms() { # name start end
  case $1 in
    IntroScene) echo $(($2 + 8000)) ;;
    UnfoldingScene) echo $(($2 + 6500)) ;;
    CaveScene) echo $(($2 + 1500)) ;;
    *) echo $((($2 + $3) / 2)) ;;
  esac
}
: > "$out/shots.txt"
while read -r name start end; do
  echo "$name $(shot_ms "$name" "$start" "$end") $end" >> "$out/shots.txt"
done < "$out/scenes.txt"
show_end_ms=$(tail -n 1 "$out/scenes.txt" | cut -d' ' -f3)
export SHOW_END_MS="$show_end_ms"

mean_of() { convert "$1" -colorspace Gray -format "%[fx:mean*255]" info: 2>/dev/null || echo 0; }
bright_pixels() { # fraction of pixels brighter than a level
  convert "$1" -colorspace Gray -threshold 12% -format "%[fx:mean]" info: 2>/dev/null || echo 0
}
log_ok() { # GL lines in order, no GL error line
  local log=$1
  grep -q "\*\*\* File" "$log" && return 1
  local order
  order=$(grep -o -E "^GL_(VERSION|VENDOR|RENDERER|EXTENSIONS) = '" "$log" | cut -d' ' -f1 | tr '\n' ' ')
  [ "$order" = "GL_VERSION GL_VENDOR GL_RENDERER GL_EXTENSIONS " ]
}

# 1. A whole run at 640x360: loading screen shots, a shot in every scene, the natural end.
on_display '
  source "$OUT/helpers.sh"
  start_demo 640 360
  echo "$WIN" > "$OUT/win.txt"
  start_frame_spy
  # Shots through the loading screen until the caption shows frame times.
  i=0
  while [ -z "$(caption)" ] && kill -0 "$DEMO_PID" 2>/dev/null && [ $i -lt 400 ]; do
    shot "$(printf loading_%03d $i)"; i=$((i + 1)); sleep 0.15
  done
  wait_for_show
  # The music clock starts with the first frame, and the frames follow each
  # other: it began the sum of their times ago, or later. Each shot is of a
  # frame begun once the clock reached the shot time, however long frames take.
  t0=$(($(date +%s%3N) - $(frame_times_sum)))
  while read -r name ms end; do
    now=$(($(date +%s%3N) - t0))
    [ $ms -gt $now ] && sleep "$(awk "BEGIN{print ($ms - $now) / 1000}")"
    wait_for_frame_begun_now
    shot "scene_$name"
    echo "$name shot by $(($(date +%s%3N) - t0)) ms" >> "$OUT/shot_times.txt"
    # A shot that ends past the scene may show the next one (the clock runs
    # ahead of t0 by the spy'"'"'s lag): it is left out, and said so.
    [ $(($(date +%s%3N) - t0 + 1000)) -lt $end ] || echo "$name" >> "$OUT/late.txt"
  done < "$OUT/shots.txt"
  now=$(($(date +%s%3N) - t0)); left=$(((SHOW_END_MS - now) / 1000))
  wait_exit $(((left > 0 ? left : 0) + patience)) "$OUT/full_rc.txt"
'
cp "$data/error_log.txt" "$out/full_log.txt" 2>/dev/null
cat "$out/shot_times.txt" 2>/dev/null
check "window found" '[ -s "$out/win.txt" ]'
check "full run exits with 0 at the end of the built scenes" '[ "$(cat "$out/full_rc.txt")" = 0 ]'
check "log holds the GL strings in order and no GL error" 'log_ok "$out/full_log.txt"'
# The drawing is traced while the scenes load: the shots' bright share grows
# from the fade-in to its largest value near the end.
fractions=()
for f in "$out"/loading_*.png; do [ -s "$f" ] && fractions+=("$(bright_pixels "$f")"); done
echo "loading screen bright fractions: ${fractions[*]:-none}"
early=${fractions[0]:-0}
late=$(printf '%s\n' "${fractions[@]:-0}" | sort -g | tail -n 1)
check "loading screen was captured" '[ ${#fractions[@]} -ge 5 ]'
check "loading screen shows the drawing near the end" 'awk "BEGIN{exit !($late > 0.01)}"'
check "loading screen shows more of it near the end than at first" 'awk "BEGIN{exit !($late > $early * 1.5 + 0.002)}"'
# Every scene shows something, and each differs from the one before.
spread_of() { convert "$1" -colorspace Gray -format "%[fx:standard_deviation*255]" info: 2>/dev/null || echo 0; }
difference() { compare -metric MAE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }
previous=""
shot_in_time=0
while read -r name ms end; do
  if grep -qx "$name" "$out/late.txt" 2>/dev/null; then
    echo "$name: the shot came too late to be sure it shows the scene; left out"
    previous=""
    continue
  fi
  shot_in_time=$((shot_in_time + 1))
  f="$out/scene_$name.png"
  m=$(mean_of "$f"); sd=$(spread_of "$f")
  echo "$name at ${ms} ms: mean $m, spread $sd"
  check "$name is not black" 'awk "BEGIN{exit !($m > 1.0)}"'
  check "$name is not flat" 'awk "BEGIN{exit !($sd > 2.0)}"'
  if [ -n "$previous" ]; then
    d=$(difference "$previous" "$f"); d=${d:-0}
    check "$name differs from the scene before ($d)" 'awk "BEGIN{exit !($d > 0.01)}"'
  fi
  previous=$f
done < "$out/shots.txt"
check "scenes the show reaches were shot in time" '[ $shot_in_time -ge 1 ]'

# 2. Escape during the loading screen ends at once with 0.
on_display '
  source "$OUT/helpers.sh"
  start_demo 320 180
  # Keys during the first wait are discarded: press until the program ends,
  # noting whether the show had begun.
  begin=$SECONDS
  while running && [ $((SECONDS - begin)) -lt $patience ]; do
    shows_frames && echo shown > "$OUT/esc_loading_show.txt"
    key Escape; sleep 0.2
  done
  wait_exit $patience "$OUT/esc_loading_rc.txt"
'
check "Escape while loading exits with 0" '[ "$(cat "$out/esc_loading_rc.txt")" = 0 ]'
check "Escape while loading ends the program before the show" '[ ! -e "$out/esc_loading_show.txt" ]'

# 3. Escape during the show: orderly end with 0, in the frame that reads it.
on_display '
  source "$OUT/helpers.sh"
  start_demo 320 180
  wait_for_show; start_frame_spy
  key Escape; mark
  wait_exit $patience "$OUT/esc_show_rc.txt"
  caption_sets_since_mark > "$OUT/esc_show_sets.txt"
'
check "Escape during the show ends in order with 0" '[ "$(cat "$out/esc_show_rc.txt")" = 0 ]'
# The frame under way may end; the one that reads the key draws nothing.
check "the frame that reads Escape ends the show" '[ "$(cat "$out/esc_show_sets.txt")" -le 2 ]'
check "log after Escape during the show is clean" 'log_ok "$data/error_log.txt"'

# 4. Space moves to the next entry each time: one press per scene reaches the
# end of the built scenes, which ends the show; every switch leaves a clean log.
# Each press waits until a frame has read the one before.
export NUM_SCENES=$(wc -l < "$out/scenes.txt")
on_display '
  source "$OUT/helpers.sh"
  start_demo 320 180
  wait_for_show; start_frame_spy
  presses=0
  while [ $presses -lt "$NUM_SCENES" ] && running; do
    key space; presses=$((presses + 1))
    wait_for_frame_begun_now
  done
  echo $presses > "$OUT/space_presses.txt"
  wait_exit $patience "$OUT/space_rc.txt"
  caption_sets_since_mark > "$OUT/space_sets.txt"
'
check "Space skips scene by scene to the end" '[ "$(cat "$out/space_rc.txt")" = 0 ]'
check "the show runs until the last press ($(cat "$out/space_presses.txt") of $NUM_SCENES)" \
  '[ "$(cat "$out/space_presses.txt")" = "$NUM_SCENES" ]'
check "the frame that reads the last press ends the show" '[ "$(cat "$out/space_sets.txt")" -le 2 ]'
check "log after skipping through every scene is clean" 'log_ok "$data/error_log.txt"'

# 5. Space pressed every 0.25 s from the start of the show until it ends, with
# no wait for switches: every frame that reads a press moves one entry on, so
# the presses end the show, before the music could (it runs in real time from
# the program's start at the earliest).
on_display '
  source "$OUT/helpers.sh"
  launched=$(date +%s%3N)
  start_demo 320 180
  wait_for_show
  pressed=$(date +%s%3N)
  timeout 60 xdotool windowfocus "$WIN"
  xdotool key --delay 240 --repeat $((SHOW_END_MS / 240)) space &
  keys=$!
  wait_exit $patience "$OUT/burst_rc.txt"
  ended=$(date +%s%3N)
  kill $keys 2>/dev/null
  echo "$((ended - pressed)) $((ended - launched))" > "$OUT/burst_ms.txt"
'
read -r burst_ms burst_run_ms < "$out/burst_ms.txt" || { burst_ms=none; burst_run_ms=none; }
echo "a burst of presses ended the show ${burst_ms} ms after the first press (${burst_run_ms} ms after launch)"
check "a burst of Space presses ends the show with 0" '[ "$(cat "$out/burst_rc.txt")" = 0 ]'
check "the presses end it, before the music could" '[ "$burst_run_ms" -lt "$SHOW_END_MS" ]'
check "log after the burst is clean" 'log_ok "$data/error_log.txt"'

# 6. Window sizes that are not usable are refused with a message and -1.
for args in "0 720" "1280 abc" "-5 100" "3 3"; do
  (cd "$data" && "$demo" $args > /dev/null 2> "$out/bad_args.txt"); rc=$?
  check "arguments '$args' are refused with -1" '[ $rc = 255 ] && grep -q "Window size" "$out/bad_args.txt"'
done

# A program that did not end leaves its backtrace here.
for bt in "$out"/*.backtrace; do
  [ -s "$bt" ] && { echo "== $bt"; grep -E "^#|^Thread" "$bt" | head -80; }
done
echo "screenshots in $out"
echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
