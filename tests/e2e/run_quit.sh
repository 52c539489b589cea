#!/usr/bin/env bash
# End-to-end runs of the program's other ends: termination (SIGTERM, SIGINT,
# the window's close button) while loading and during the show, missing and
# damaged files, a log that cannot be written, a window SDL refuses. Each run
# is short and works in its own copy of the data directory (links to its
# files), so it can run beside the full show.
# Usage: run_quit.sh DEMO_BINARY DATA_DIR CLOSE_WINDOW_BINARY
set -u
demo=$1
data=$(cd "$2" && pwd)
close_window=$3
out=$(mktemp -d)
failures=0
passes=0

pass() { echo "PASS: $*"; passes=$((passes + 1)); }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { if eval "$2"; then pass "$1"; else fail "$1"; fi; }

# A fresh copy of the data directory for one run: links to every file.
sandbox() {
  rm -rf "$out/$1"
  cp -rs "$data" "$out/$1"
  rm -f "$out/$1/error_log.txt"
  echo "$out/$1"
}

cat > "$out/helpers.sh" <<'INNER'
source "$E2E_DIR/demo_helpers.sh"
RUN_DIR=$RUN OUT_DIR=$RUN
now_ms() { date +%s%3N; }
# Waits up to $1 s for the program to end; writes its exit code and the
# milliseconds it took to "$RUN/end.txt".
wait_end() {
  local begin; begin=$(now_ms)
  for _ in $(seq 1 $(($1 * 50))); do
    if ! kill -0 "$DEMO_PID" 2>/dev/null; then
      wait "$DEMO_PID"; echo "$? $(($(now_ms) - begin))" > "$RUN/end.txt"; return
    fi
    sleep 0.02
  done
  kill -9 "$DEMO_PID"; echo "timeout $(($(now_ms) - begin))" > "$RUN/end.txt"
}
# Ends the program with a signal or the close button at the right moment.
stop_with() {
  case $1 in
    TERM | INT) kill -"$1" "$DEMO_PID" ;;
    close) "$CLOSE_WINDOW" "$WIN" ;;
  esac
}
INNER
export DEMO="$demo" CLOSE_WINDOW="$close_window" HELPERS="$out/helpers.sh" E2E_DIR="$(cd "$(dirname "$0")" && pwd)"
on_display() { "$(dirname "$0")/../support/with_xvfb.sh" bash -c "source \"\$HELPERS\"; $1"; }
end_code() { cut -d' ' -f1 "$1/end.txt" 2>/dev/null; }
end_ms() { cut -d' ' -f2 "$1/end.txt" 2>/dev/null; }
quick_clean_end() { # run dir: exit code 0 within a second
  [ "$(end_code "$1")" = 0 ] && [ "$(end_ms "$1")" -le 1000 ]
}

# 1. Termination while loading: in the first wait (with a log that cannot be
# written), and in the fade-in of the drawing; and during the show. (During a
# scene's load no events are read: a quit then counts once the load is done.)
for how in TERM INT close; do
  for stage in wait loading show; do
    [ $stage = wait ] && [ $how != TERM ] && continue
    RUN=$(sandbox "${how}_$stage")
    [ $stage = wait ] && mkdir "$RUN/error_log.txt"
    export RUN STAGE=$stage HOW=$how
    on_display '
      start_demo 320 180
      case $STAGE in
        wait) sleep 1 ;;
        loading) sleep 3.6 ;; # the fade-in
        show) wait_for_show; sleep 1 ;;
      esac
      caption > "$RUN/caption.txt"
      stop_with "$HOW"
      wait_end 10'
    echo "$how during $stage: $(cat "$RUN/end.txt"), caption '$(cat "$RUN/caption.txt")'"
    check "$how during $stage ends within a second with 0" 'quick_clean_end "$RUN"'
    if [ $stage = show ]; then
      check "$how came during the show" 'grep -q "^[0-9]" "$RUN/caption.txt"'
      check "log after $how during the show has no GL error" '[ -s "$RUN/error_log.txt" ] && ! grep -q "\*\*\* File" "$RUN/error_log.txt"'
    else
      check "$how came before the show" '! grep -q "^[0-9]" "$RUN/caption.txt"'
    fi
    if [ $stage = wait ]; then
      check "a log that cannot be written is reported once on stderr" \
        '[ "$(grep -c "Could not write the log file" "$RUN/stderr.txt")" = 1 ] &&
         grep -qx "Could not write the log file '"'"'error_log.txt'"'"': Is a directory; going on without it." "$RUN/stderr.txt"'
    fi
  done
done

# 2. Missing and damaged files name themselves on stderr and in the log.
has_line() { grep -qxF "$2" "$1/stderr.txt" && grep -qxF "$2" "$1/error_log.txt"; }

RUN=$(sandbox no_drawing); export RUN
rm "$RUN/images/lines2.png"
on_display 'start_demo 320 180; wait_end 30'
check "a missing drawing is named" 'has_line "$RUN" "Could not load image '"'"'images/lines2.png'"'"': No such file or directory."'
check "and the program stops at its assertion" 'grep -q "Assertion failed: loading_bar_texture != 0" "$RUN/stderr.txt" && [ "$(end_code "$RUN")" = 134 ]'

RUN=$(sandbox damaged_background); export RUN
rm "$RUN/images/stone.png"
cp "$(dirname "$0")/../fixtures/images/trns_past_end.png" "$RUN/images/stone.png"
on_display 'start_demo 320 180; wait_end 30'
check "a damaged background is named with what is wrong" \
  'has_line "$RUN" "Could not load image '"'"'images/stone.png'"'"': truncated: chunk tRNS at byte 33 runs past the end."'
check "and the program stops at its assertion" \
  'grep -q "Assertion failed: loading_bar_bg_texture!=0" "$RUN/stderr.txt" && [ "$(end_code "$RUN")" = 134 ]'

RUN=$(sandbox no_texture_no_shader); export RUN
rm "$RUN/images/tet.png" "$RUN/shaders/creature_f.glsl"
on_display '
  start_demo 320 180
  for _ in $(seq 1 600); do
    grep -q "images/tet.png" "$RUN/stderr.txt" 2>/dev/null && break
    sleep 0.05
  done
  sleep 0.5; stop_with TERM; wait_end 10'
check "a missing image no assertion checks is named" 'has_line "$RUN" "Could not load image '"'"'images/tet.png'"'"': No such file or directory."'
check "a missing shader's message ends its line" 'grep -qx "Could not open shader file '"'"'shaders/creature_f.glsl'"'"'." "$RUN/error_log.txt"'
check "the program runs on and ends with 0" '[ "$(end_code "$RUN")" = 0 ]'

RUN=$(sandbox no_music); export RUN
rm "$RUN/music/morvadel_-_kestromel.ac3"
on_display 'start_demo 320 180; wait_end 120'
check "a missing music file is named" \
  'has_line "$RUN" "Could not open music file '"'"'music/morvadel_-_kestromel.ac3'"'"': No such file or directory."'
check "and the program stops at its assertion" 'grep -q "Assertion failed: audio_stream != 0" "$RUN/stderr.txt" && [ "$(end_code "$RUN")" = 134 ]'

RUN=$(sandbox no_credit); export RUN
rm "$RUN/images/gfx.png"
on_display 'start_demo 320 180; wait_for_show; stop_with TERM; wait_end 10'
check "a missing credit image is named" 'has_line "$RUN" "Could not load image '"'"'images/gfx.png'"'"': No such file or directory."'
check "once, by the loader" '[ "$(grep -c "images/gfx.png" "$RUN/error_log.txt")" = 1 ] && [ "$(grep -c "images/gfx.png" "$RUN/stderr.txt")" = 1 ]'
check "the show runs on and ends with 0" '[ "$(end_code "$RUN")" = 0 ]'

# 3. A window SDL refuses: the log line, and on stderr with SDL's reason.
RUN=$(sandbox huge_window); export RUN
on_display 'start_demo 16384 16384; wait_end 30'
check "a refused window fails with -1" '[ "$(end_code "$RUN")" = 255 ]'
check "its log line stands alone" '[ "$(cat "$RUN/error_log.txt")" = "SDL_SetVideoMode failed." ]'
check "stderr gives SDL's reason" 'grep -qE "^SDL_SetVideoMode failed\. \(.+\)$" "$RUN/stderr.txt"'

# 4. An OpenGL without what the shaders need: the log line, and on stderr
# with the version the context has.
RUN=$(sandbox old_glsl); export RUN
MESA_GL_VERSION_OVERRIDE=3.2COMPAT MESA_GLSL_VERSION_OVERRIDE=150 on_display 'start_demo 320 180; wait_end 30'
check "a context without GLSL 3.30 fails with -1" '[ "$(end_code "$RUN")" = 255 ]'
check "its log line stands alone" '[ "$(cat "$RUN/error_log.txt")" = "GLSL 3.30 is not supported." ]'
check "stderr gives the version there is" 'grep -qx "GLSL 3.30 is not supported. (1.50)" "$RUN/stderr.txt"'

echo "$passes passed, $failures failed"
if [ $failures -eq 0 ]; then rm -rf "$out"; else echo "runs kept in $out"; fi
[ $failures -eq 0 ]
