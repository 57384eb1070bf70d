# Sourced by the drives that run the whole program inside the test machine:
# a private Xvfb display, and starting and closing the program as a user does.
# The drive sets build (its build folder), work (a folder of its own), and a
# function fail MESSAGE.

# Starts Xvfb on display :42 and waits until it answers; the drive's exit
# stops it and removes work.
start_display() {
  Xvfb :42 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
  export DISPLAY=:42
  tries=0
  until xdpyinfo >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || fail "Xvfb did not start"
    sleep 0.1
  done
}

# Starts COMMAND (the program, maybe behind a change of user) and waits for
# its main window: sets program (its pid) and window.
start_program() {  # start_program COMMAND...
  "$@" &
  program=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Pinlatch$' | head -n 1)
  [ -n "$window" ] || fail "the main window did not show"
}

# Closes the main window as a window manager does; the program must exit 0.
close_program() {
  "$build/vm_close_window" "$window"
  status=0
  wait "$program" || status=$?
  [ "$status" -eq 0 ] || fail "the program exited with $status"
}
