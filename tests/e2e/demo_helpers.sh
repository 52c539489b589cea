# Shell functions of the end-to-end runs, sourced inside a run's X server.
# They use DEMO (the program), RUN_DIR (its working directory) and OUT_DIR
# (where its stdout.txt and stderr.txt go).
#
# Every wait is for something the program shows, bounded only to catch a
# hang: a busy machine makes loading and frames many times slower.
patience=900 # seconds

start_demo() { # args: program arguments; sets DEMO_PID and WIN
  cd "$RUN_DIR" || return
  # SIGINT as a terminal sends it (a background job would ignore it).
  env --default-signal=INT "$DEMO" "$@" > "$OUT_DIR/stdout.txt" 2> "$OUT_DIR/stderr.txt" &
  DEMO_PID=$!
  SPY_PID=""
  trap 'kill -9 $DEMO_PID $SPY_PID 2>/dev/null' EXIT
  WIN=""
  # SDL makes short-lived windows while it sets up: take the mapped one.
  wait_until $patience found_window
}
found_window() {
  WIN=$(xdotool search --onlyvisible --class demo 2>/dev/null | tail -n 1)
  [ -n "$WIN" ]
}
running() { kill -0 "$DEMO_PID" 2>/dev/null; }
caption() { timeout -k 2 60 xdotool getwindowname "$WIN" 2>/dev/null; }
shows_frames() { case "$(caption)" in [0-9]*) return 0 ;; esac; return 1; }

wait_until() { # args: seconds, command; false once the program ended or the time is up
  local limit=$1 begin=$SECONDS
  shift
  until "$@"; do
    running || return 1
    [ $((SECONDS - begin)) -lt "$limit" ] || return 1
    sleep 0.05
  done
}
wait_for_show() { wait_until $patience shows_frames; } # the caption shows frame times

# Waits up to $1 s for the program to end; sets END_CODE (its exit code, or
# "timeout" once it has been killed) and END_MS (the milliseconds waited). A
# program that does not end leaves its threads' backtraces in
# $OUT_DIR/hang.backtrace.
await_exit() {
  local begin
  begin=$(date +%s%3N)
  wait_until "$1" false
  if running; then
    timeout 60 gdb -p "$DEMO_PID" -batch -ex "thread apply all bt" > "$OUT_DIR/hang.backtrace" 2>&1
    kill -9 "$DEMO_PID"
    END_CODE=timeout
  else
    wait "$DEMO_PID"
    END_CODE=$?
  fi
  END_MS=$(($(date +%s%3N) - begin))
}

# Frame ends in the X server's own order. Every frame ends by setting the
# caption twice (the empty text, then its duration), and SDL waits for the
# server to take each one. A marker property set on the window after a key
# press (xdotool too waits for the server before it exits) is ordered among
# them: once a frame has ended after the marker, the next frame begins with
# the key in its queue.
start_frame_spy() { # sets MARK
  MARK=0
  # The spy only watches properties that exist when it starts.
  set_mark
  xprop -spy -id "$WIN" WM_NAME E2E_MARK > "$OUT_DIR/frames.txt" 2>/dev/null &
  SPY_PID=$!
  # It listens once it prints a mark set after it started (frames may not run yet).
  wait_until $patience spy_heard_a_mark
}
spy_heard_a_mark() { mark; grep -q "^E2E_MARK(CARDINAL) = [1-9]" "$OUT_DIR/frames.txt"; }
set_mark() { timeout 60 xprop -id "$WIN" -f E2E_MARK 32c -set E2E_MARK "$MARK" 2>/dev/null; }
mark() { MARK=$((MARK + 1)); set_mark; }
caption_sets_since_mark() {
  awk -v m="E2E_MARK(CARDINAL) = $MARK" '$0 == m { seen = 1; n = 0; next } seen && /^WM_NAME/ { n++ }
    END { print n + 0 }' "$OUT_DIR/frames.txt"
}
# The milliseconds of every frame the spy has seen end.
frame_times_sum() {
  awk -F'"' '/^WM_NAME/ && $2 ~ /^[0-9]+$/ { s += $2 } END { print s + 0 }' "$OUT_DIR/frames.txt"
}
two_frames_ended() { [ "$(caption_sets_since_mark)" -ge 4 ]; }
# Marks the moment and waits until a frame begun after it has ended (after
# a key press: a frame that read the key).
wait_for_frame_begun_now() { mark; wait_until $patience two_frames_ended; }
