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
# Waits up to $1 s for the program to end; writes its exit code and the
# milliseconds it took to "$RUN/end.txt".
wait_end() {
  await_exit "$1"
  echo "$END_CODE $END_MS" > "$RUN/end.txt"
}
# The loading screen's drawing has faded in far enough to show.
drawing_shows() {
  local mean
  mean=$(timeout -k 2 60 import -display "$DISPLAY" -window "$WIN" -colorspace Gray -format "%[fx:mean*255]" info: 2>/dev/null)
  awk "BEGIN{exit !(${mean:-0} > 1)}"
}
# The messages of a load are all written: a quit is read after it.
logged() { grep -q "$2" "$RUN/$1" 2>/dev/null; }
# Ends the program with a signal or the close button at the right moment.
stop_with() {
  case $1 in
    TERM | INT) kill -"$1" "$DEMO_PID" ;;
    close) "$CLOSE_WINDOW" "$WIN" ;;
  esac
}
# The same, marking the moment in the frame spy's record: before a signal,
# which arrives at once; after the close button's message, which the server
# holds once the sender returns.
stop_marked() {
  [ "$1" = close ] || mark
  stop_with "$1"
  [ "$1" != close ] || mark
}
INNER
export DEMO="$demo" CLOSE_WINDOW="$close_window" HELPERS="$out/helpers.sh" E2E_DIR="$(cd "$(dirname "$0")" && pwd)"
on_display() { "$(dirname "$0")/../support/with_xvfb.sh" bash -c "source \"\$HELPERS\"; $1"; }
end_code() { cut -d' ' -f1 "$1/end.txt" 2>/dev/null; }
end_ms() { cut -d' ' -f2 "$1/end.txt" 2>/dev/null; }
# Exit code 0, and no frame begun after the quit ended (the one under way
# sets the caption at most twice).
prompt_clean_end() { # run dir
  [ "$(end_code "$1")" = 0 ] && [ "$(cat "$1/sets.txt")" -le 2 ]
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
        wait) ;; # the window is up, so SDL handles the signals, and the first wait is to come or under way
        loading) wait_until $patience drawing_shows ;; # the fade-in
        show) wait_for_show ;;
      esac
      start_frame_spy
      # Each frame sets the caption empty, then to its time: read past the gap.
      for _ in $(seq 1 20); do c=$(caption); [ -n "$c" ] || [ $STAGE != show ] && break; done
      echo "$c" > "$RUN/caption.txt"
      stop_marked "$HOW"
      wait_end $patience
      caption_sets_since_mark > "$RUN/sets.txt"'
    echo "$how during $stage: $(cat "$RUN/end.txt"), caption '$(cat "$RUN/caption.txt")', $(cat "$RUN/sets.txt") caption sets after it"
    check "$how during $stage ends with 0 before another frame" 'prompt_clean_end "$RUN"'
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
on_display 'start_demo 320 180; wait_end $patience'
check "a missing drawing is named" 'has_line "$RUN" "Could not load image '"'"'images/lines2.png'"'"': No such file or directory."'
check "and the program stops at its assertion" 'grep -q "Assertion failed: loading_bar_texture != 0" "$RUN/stderr.txt" && [ "$(end_code "$RUN")" = 134 ]'

RUN=$(sandbox damaged_background); export RUN
rm "$RUN/images/stone.png"
cp "$(dirname "$0")/../fixtures/images/trns_past_end.png" "$RUN/images/stone.png"
on_display 'start_demo 320 180; wait_end $patience'
check "a damaged background is named with what is wrong" \
  'has_line "$RUN" "Could not load image '"'"'images/stone.png'"'"': truncated: chunk tRNS at byte 33 runs past the end."'
check "and the program stops at its assertion" \
  'grep -q "Assertion failed: loading_bar_bg_texture!=0" "$RUN/stderr.txt" && [ "$(end_code "$RUN")" = 134 ]'

RUN=$(sandbox no_texture_no_shader); export RUN
rm "$RUN/images/tet.png" "$RUN/shaders/creature_f.glsl"
on_display '
  start_demo 320 180
  wait_until $patience logged stderr.txt "images/tet.png"
  wait_until $patience logged error_log.txt "shaders/creature_f.glsl"
  stop_with TERM; wait_end $patience'
check "a missing image no assertion checks is named" 'has_line "$RUN" "Could not load image '"'"'images/tet.png'"'"': No such file or directory."'
check "a missing shader's message ends its line" 'grep -qx "Could not open shader file '"'"'shaders/creature_f.glsl'"'"'." "$RUN/error_log.txt"'
check "the program runs on and ends with 0" '[ "$(end_code "$RUN")" = 0 ]'

RUN=$(sandbox no_music); export RUN
rm "$RUN/music/morvadel_-_kestromel.ac3"
on_display 'start_demo 320 180; wait_end $patience'
check "a missing music file is named" \
  'has_line "$RUN" "Could not open music file '"'"'music/morvadel_-_kestromel.ac3'"'"': No such file or directory."'
check "and the program stops at its assertion" 'grep -q "Assertion failed: audio_stream != 0" "$RUN/stderr.txt" && [ "$(end_code "$RUN")" = 134 ]'

# Files of every kind with faults (empty, huge, FIFOs, devices, damaged,
# cut short, a link in place of the log), one case a line: its name, how the
# run ends, the setup in the run's copy of data/ (remove a file's link before
# writing it), and the lines that name the file, on stderr and in the log
# ("stderr: " before a line that only stderr can show; "#" stands for a
# number). "abort CONDITION": the assertion stops the program (134). "runs":
# the show goes on, and is stopped with SIGTERM once the last line is written
# (0). The runs go four at a time; each waits for its lines or its end.
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
music=music/morvadel_-_kestromel.ac3
case_names=() case_ends=() case_setups=() case_lines=()
bad_case() { # name, ending, setup, lines...
  case_names+=("$1") case_ends+=("$2") case_setups+=("$3")
  shift 3
  case_lines+=("$(printf '%s\n' "$@")")
}
bad_case image_fifo "abort loading_bar_bg_texture!=0" 'rm images/stone.png; mkfifo images/stone.png' \
  "Could not load image 'images/stone.png': not a regular file (a FIFO)."
bad_case image_huge "abort loading_bar_bg_texture!=0" 'rm images/stone.png; truncate -s 6G images/stone.png' \
  "Could not load image 'images/stone.png': the file is 6442450944 bytes, more than 67108864."
bad_case image_16384 runs "rm images/tet.png; cp '$fixtures/images/side_16384.png' images/tet.png" \
  "Could not load image 'images/tet.png': image size 16384x16384 takes 1073741824 bytes as RGBA, more than 67108864."
bad_case texture_device_and_fifo runs "rm meshes/cube.mtl; mkfifo images/fifo.png
  { cat '$data/meshes/cube.mtl'; printf 'newmtl unused\nmap_Kd /dev/zero\nmap_Ks images/fifo.png\n'; } > meshes/cube.mtl" \
  "Could not load image '/dev/zero': not a regular file (a character device)." \
  "Could not load image 'images/fifo.png': not a regular file (a FIFO)."
bad_case music_fifo "abort audio_stream != 0" "rm $music; mkfifo $music" \
  "Could not open music file '$music': not a regular file (a FIFO)."
bad_case music_huge "abort audio_stream != 0" "rm $music; truncate -s 8G $music" \
  "Could not open music file '$music': the file is 8589934592 bytes, more than 67108864."
# The byte before each syncword ends the frame before it (its CRC), and so
# does the file's last byte.
bad_case music_damaged runs \
  "rm $music; perl -0777 -pe 's/.(?=\x0b\x77)/chr(ord(\$&) ^ 1)/gse; substr(\$_, -1) = chr(ord(substr(\$_, -1)) ^ 1)' \
     '$data/$music' > $music" \
  "Music file '$music': no frame decodes (every frame fails its CRC check); the show plays silent."
bad_case music_cut runs "rm $music; head -c \$((\$(stat -L -c %s '$data/$music') / 10)) '$data/$music' > $music" \
  "Music file '$music' lasts # ms, shorter than the show's end at 383686 ms; the show ends with it."
bad_case text_mesh_empty "abort text_mesh.subobjects.size() > 5" \
  'rm meshes/kestromel_text.obj; : > meshes/kestromel_text.obj' \
  "Could not use model 'meshes/kestromel_text.obj': it has 0 objects (\"o\" lines), fewer than the 6 the text needs."
bad_case room_empty "abort volume_box_size.x>0" 'rm meshes/cube.obj; : > meshes/cube.obj' \
  "Could not use model 'meshes/cube.obj': it has no vertices."
bad_case materials_empty "abort err==0" 'rm meshes/cube.mtl; : > meshes/cube.mtl' \
  "Could not load model 'meshes/cube.obj': line #: no material 'floor_warm' in the library 'meshes/cube.mtl', which holds none."
bad_case materials_garbled "abort err==0" \
  "rm meshes/cube.mtl; sed 's/^newmtl /newmtl x/' '$data/meshes/cube.mtl' > meshes/cube.mtl" \
  "Could not load model 'meshes/cube.obj': line #: no material 'floor_warm' in the library 'meshes/cube.mtl'."
bad_case shaders_missing_and_empty runs \
  'rm shaders/creature_f.glsl shaders/creature_v.glsl; : > shaders/creature_v.glsl' \
  "Could not open shader file 'shaders/creature_v.glsl': empty." \
  "Could not open shader file 'shaders/creature_f.glsl'."
bad_case log_link runs "echo 'not the log' > '$out/outside.txt'; ln -s '$out/outside.txt' error_log.txt" \
  "stderr: Could not write the log file 'error_log.txt': it is a symbolic link; going on without it."
bad_case credit_missing runs 'rm images/gfx.png' \
  "Could not load image 'images/gfx.png': No such file or directory."

# A whole line, "#" standing for a number.
line_pattern() { printf '%s' "$1" | sed -e 's/[][\.^$*+?(){}|/]/\\&/g' -e 's/#/[0-9]+/g'; }
all_hold_line() { # pattern, files
  local pattern=$1 f
  shift
  for f; do grep -qxE "$pattern" "$f" 2>/dev/null || return 1; done
}
run_bad_case() { # index
  RUN=$(sandbox "bad_${case_names[$1]}")
  (cd "$RUN" && eval "${case_setups[$1]}")
  LAST=$(line_pattern "$(printf '%s\n' "${case_lines[$1]}" | tail -n 1 | sed 's/^stderr: //')")
  ENDING=${case_ends[$1]}
  export RUN LAST ENDING
  on_display '
    start_demo 320 180
    if [ "$ENDING" = runs ]; then
      wait_until $patience grep -sqxE "$LAST" "$RUN/stderr.txt" && stop_with TERM
    fi
    wait_end $patience'
}
for i in "${!case_names[@]}"; do
  [ "$(jobs -rp | wc -l)" -ge 4 ] && wait -n
  run_bad_case "$i" > /dev/null 2>&1 &
done
wait
for i in "${!case_names[@]}"; do
  RUN="$out/bad_${case_names[$i]}" name=${case_names[$i]} ending=${case_ends[$i]}
  echo "$name: $(cat "$RUN/end.txt" 2>/dev/null)"
  while IFS= read -r line; do
    where="$RUN/stderr.txt $RUN/error_log.txt"
    case $line in "stderr: "*) line=${line#stderr: } where="$RUN/stderr.txt" ;; esac
    pattern=$(line_pattern "$line")
    check "$name: the line '$line'" 'all_hold_line "$pattern" $where'
  done <<< "${case_lines[$i]}"
  if [ "$ending" = runs ]; then
    check "$name: the show runs on and ends with 0" '[ "$(end_code "$RUN")" = 0 ]'
  else
    condition=${ending#abort }
    check "$name: the program stops at its assertion" \
      'grep -qF "Assertion failed: $condition," "$RUN/stderr.txt" && [ "$(end_code "$RUN")" = 134 ]'
  fi
done
check "log_link: the file the link names is left as it was" '[ "$(cat "$out/outside.txt")" = "not the log" ]'
check "the whole music file is neither silent nor short" \
  '[ -s "$out/TERM_show/error_log.txt" ] && ! grep -q "^Music file" "$out/TERM_show/stderr.txt" "$out/TERM_show/error_log.txt"'
# The quit counts once the closing scene's load is done: by then every line
# about the image is written.
check "credit_missing: the image is named once, by the loader" \
  '[ "$(grep -c "images/gfx.png" "$out/bad_credit_missing/error_log.txt")" = 1 ] &&
   [ "$(grep -c "images/gfx.png" "$out/bad_credit_missing/stderr.txt")" = 1 ]'

# 3. A window SDL refuses: the log line, and on stderr with SDL's reason.
RUN=$(sandbox huge_window); export RUN
on_display 'start_demo 16384 16384; wait_end $patience'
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
