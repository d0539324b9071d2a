#!/usr/bin/env bash
# Runs windows_demo under a driver with its script, then checks what it
# printed and, with ImageMagick, the pixels of its snapshot.
#   run_windows_demo.sh headless|x11 PROGRAM WORKDIR
set -uo pipefail
driver=$1 program=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
snap="$work/windows_demo_$driver.png"
script="$work/windows_demo_$driver.script"
out="$work/windows_demo_$driver.out"
rm -f "$snap"
sed "s|@SNAP@|$snap|" "$here/windows_demo.script.in" > "$script"

export PELLORA_DRIVER=$driver PELLORA_SCRIPT=$script PELLORA_SCREEN=640x480x32
if [ "$driver" = x11 ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "SKIP: xvfb-run is not installed"; exit 77
  fi
  if ! xvfb-run -a -s "-screen 0 640x480x24" true >/dev/null 2>&1; then
    echo "SKIP: no X server can be started"; exit 77
  fi
  # A short repeat delay, well inside the second the key "h" is held.
  timeout 60 xvfb-run -a -s "-screen 0 640x480x24 -ardelay 200 -arinterval 20" "$program" > "$out" 2> "$work/windows_demo_$driver.err"
  rc=$?
else
  timeout 60 "$program" > "$out" 2> "$work/windows_demo_$driver.err"
  rc=$?
fi
cat "$work/windows_demo_$driver.err" >&2
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
check "exit status 0 (was $rc)" "[ $rc -eq 0 ]"
if [ "$driver" = x11 ] && grep -q "cannot start" "$work/windows_demo_$driver.err"; then
  echo "FAIL: the x11 driver did not start"; exit 1
fi
check "the child took the click" "grep -qx 'down 30 30' '$out'"
check "the drag ended in the child" "grep -qx 'up 150 100' '$out'"
check "the frame took the key" "grep -qx 'char 114 0' '$out'"
check "the held key came once (key $(grep -cx 'key 72 0' "$out"), char $(grep -cx 'char 104 0' "$out"))" \
  "[ \$(grep -cx 'key 72 0' '$out') -eq 1 ] && [ \$(grep -cx 'char 104 0' '$out') -eq 1 ]"
check "the program ended through WM_QUIT" "grep -qx 'quit 0 0' '$out'"
check "the background task finished before the snapshot" "grep -qx 'task 1 0' '$out'"
[ -f "$snap" ] || { echo "FAIL: no snapshot"; exit 1; }

pixel() { convert "$snap" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
expect() { local got; got=$(pixel "$2" "$3"); if [ "$got" != "$4" ]; then echo "FAIL: $1 at $2,$3 is $got, not $4"; fail=1; fi; }
expect "desktop" 5 5 "0,128,128"
expect "active caption" 300 50 "0,0,128"
expect "sizing frame" 42 150 "192,192,192"
expect "child background" 70 89 "255,255,0"
expect "click marker" 95 114 "0,160,0"
expect "drag line" 165 184 "0,0,0"
expect "frame rectangle turned red" 344 113 "255,0,0"
expect "frame background" 424 263 "255,255,255"
expect "the background task's result, waited for" 344 163 "0,128,0"
# The caption carries its title: white text pixels on the caption bar.
check "caption title drawn" "convert '$snap' -crop 90x12+62+46 +repage -format %c histogram:info:- | grep -qi 'FFFFFF'"
exit $fail
