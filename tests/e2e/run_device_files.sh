#!/usr/bin/env bash
# Pellora starting over special files in the places of its own: the
# settings file, the default palette and the CMYK table as /dev/zero, as
# FIFOs nobody writes, and as sparse files of 3 GB (the settings read
# from their first lines). Each start reaches its frame and File Exit ends
# it with code 0; the settings file written at exit is a plain file again.
#   run_device_files.sh PROGRAM WORKDIR
set -uo pipefail
program=$1 work=$2/pellora_special
rm -rf "$work"
mkdir -p "$work/bin/COLORS" "$work/run"
chmod 700 "$work/run"
cp "$program" "$work/bin/pellora"
export XDG_RUNTIME_DIR=$work/run PELLORA_DRIVER=headless PELLORA_SCREEN=800x600x32
printf '%s\n' 'expect window "Pellora for Windows NT"' 'command 6013' > "$work/exit.script"
fail=0

# start NAME: one start over the files as they are placed.
start() {
  PELLORA_SCRIPT="$work/exit.script" timeout 60 "$work/bin/pellora" > "$work/$1.out" 2> "$work/$1.err"
  local rc=$?
  cat "$work/$1.err" >&2
  if [ $rc -ne 0 ]; then echo "FAIL: the start over $1 ended with $rc"; fail=1; fi
  if ! [ -f "$work/bin/zw.ini" ] || [ -L "$work/bin/zw.ini" ] || [ "$(wc -l < "$work/bin/zw.ini")" -ne 69 ]; then
    echo "FAIL: after the start over $1, zw.ini is not a settings file of 69 lines"; fail=1
  fi
}

place() { rm -f "$work/bin/zw.ini" "$work/bin/COLORS/default.pal" "$work/bin/DEFAULT.CLT"; }

place
ln -s /dev/zero "$work/bin/zw.ini"
ln -s /dev/zero "$work/bin/COLORS/default.pal"
ln -s /dev/zero "$work/bin/DEFAULT.CLT"
start devices

place
mkfifo "$work/bin/zw.ini" "$work/bin/COLORS/default.pal" "$work/bin/DEFAULT.CLT"
start fifos

place
printf 'DefaultNewImageX, 300\r\nDefaultNewImageY, 200\r\n' > "$work/bin/zw.ini"
truncate -s 3G "$work/bin/zw.ini" "$work/bin/DEFAULT.CLT"
printf '%s\n' 'expect window " (P) (untitled) (300 x 200)"' 'command 6013' > "$work/exit.script"
start sparse
exit $fail
