#!/usr/bin/env bash
# Starts the real standalone program twice on a display of its own, in a throw-away home and with no
# audio device: each time its window must appear, a quit request must end it with exit code 0 within
# a few seconds, and "state.kxb" must be written. The second run reads the file back and writes the
# same settings again; the stock wrapper's own settings file (which would keep the pattern) never
# appears.
set -euo pipefail

app=$1
if [ -z "${BREVONIX_OWN_DISPLAY:-}" ]; then
  export BREVONIX_OWN_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_CONFIG_HOME
config="$home/.config"
state="$config/Halvorsteen/Brevonix 4/state.kxb"

run_once() {
  "$app" >"$home/app.log" 2>&1 &
  local pid=$! shown=0
  for _ in $(seq 1 600); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Brevonix 4"'; then shown=1; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ "$shown" -ne 1 ]; then
    echo "the window never appeared"; cat "$home/app.log"; kill -KILL "$pid" 2>/dev/null || true; return 1
  fi

  kill -TERM "$pid"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "still running 10 s after the quit request"; kill -KILL "$pid"; return 1
  fi
  local rc=0
  wait "$pid" || rc=$?
  if [ "$rc" -ne 0 ]; then echo "exit code $rc"; cat "$home/app.log"; return 1; fi
  if [ ! -s "$state" ]; then echo "state.kxb was not written"; return 1; fi
  if [ ! -s "$(dirname "$state")/MidiMappings.kxb" ]; then echo "the MIDI mappings were not written"; return 1; fi
}

run_once
cp "$state" "$home/first-state.kxb"
run_once
cmp "$home/first-state.kxb" "$state" || { echo "the second run did not keep the first run's settings"; exit 1; }

if find "$config" -name '*.settings' | grep -q .; then
  echo "a settings file of the stock wrapper was left behind:"; find "$config" -name '*.settings'; exit 1
fi
echo "standalone application: started, showed its window and quit cleanly twice"
