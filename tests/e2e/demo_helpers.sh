# Shell functions of the end-to-end runs, sourced inside a run's X server.
# They use DEMO (the program), RUN_DIR (its working directory) and OUT_DIR
# (where its stdout.txt and stderr.txt go).

start_demo() { # args: program arguments; sets DEMO_PID and WIN
  cd "$RUN_DIR" || return
  # SIGINT as a terminal sends it (a background job would ignore it).
  env --default-signal=INT "$DEMO" "$@" > "$OUT_DIR/stdout.txt" 2> "$OUT_DIR/stderr.txt" &
  DEMO_PID=$!
  trap 'kill -9 $DEMO_PID 2>/dev/null' EXIT
  WIN=""
  for _ in $(seq 1 200); do
    # SDL makes short-lived windows while it sets up: take the mapped one.
    WIN=$(xdotool search --onlyvisible --class demo 2>/dev/null | tail -n 1)
    [ -n "$WIN" ] && break
    kill -0 "$DEMO_PID" 2>/dev/null || break
    sleep 0.1
  done
}
caption() { timeout -k 2 5 xdotool getwindowname "$WIN" 2>/dev/null; }
wait_for_show() { # waits until the caption shows frame times
  for _ in $(seq 1 1200); do
    case "$(caption)" in [0-9]*) return 0 ;; esac
    kill -0 "$DEMO_PID" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
