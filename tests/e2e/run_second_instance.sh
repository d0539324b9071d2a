#!/usr/bin/env bash
# Under x11, a second start of windows_demo finds the first one's frame on
# the display (FindWindow by class and title) and raises it.
#   run_second_instance.sh PROGRAM WORKDIR
set -uo pipefail
program=$1 work=$2
mkdir -p "$work"
if ! command -v xvfb-run >/dev/null; then
  echo "SKIP: xvfb-run is not installed"; exit 77
fi
if ! xvfb-run -a -s "-screen 0 640x480x24" true >/dev/null 2>&1; then
  echo "SKIP: no X server can be started"; exit 77
fi
script="$work/second_instance.script"
printf 'expect window "Pellora Demo"\n' > "$script"
out="$work/second_instance.out"
export PELLORA_DRIVER=x11
timeout 60 xvfb-run -a -s "-screen 0 640x480x24" sh -c '
  PELLORA_SCRIPT="$1" "$2" > "$3.first" 2>&1 &
  first=$!
  for i in $(seq 1 100); do grep -q ready "$3.first" 2>/dev/null && break; sleep 0.1; done
  sleep 0.5
  "$2" --second > "$3" 2>&1
  echo "rc $?" >> "$3"
  kill $first 2>/dev/null
  wait $first 2>/dev/null
  true' sh "$script" "$program" "$out"
cat "$out"
fail=0
grep -qx "found DemoFrame Pellora Demo 1" "$out" || { echo "FAIL: the first instance was not found"; fail=1; }
grep -qx "post 0" "$out" || { echo "FAIL: a foreign window took a posted message"; fail=1; }
grep -qx "rc 0" "$out" || { echo "FAIL: the second instance failed"; fail=1; }
exit $fail
