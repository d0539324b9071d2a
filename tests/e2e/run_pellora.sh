#!/usr/bin/env bash
# Pellora itself under a driver: start-up with the splash's minimum, the
# frame and its drawing menu, the "(untitled)" window of the default size
# and canvas colour with its Image Information, the About box, File Exit
# and the script's quit with code 0, the settings file written at exit and
# kept by the next start, the MDI client's scroll bars, the switch between
# draw and paint mode, and a second start while the first runs.
#   run_pellora.sh headless|x11 PROGRAM WORKDIR
set -uo pipefail
driver=$1 program=$2 work=$3/pellora_$driver
rm -rf "$work"
mkdir -p "$work/bin" "$work/run" "$work/tmp"
chmod 700 "$work/run" "$work/tmp"
# The program folder holds zw.ini; the runtime folder the instance lock;
# the temporary folder, this run's alone, the spill files.
cp "$program" "$work/bin/pellora"
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp PELLORA_DRIVER=$driver PELLORA_SCREEN=800x600x32
if [ "$driver" = x11 ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "SKIP: xvfb-run is not installed"; exit 77
  fi
  if ! xvfb-run -a -s "-screen 0 800x600x24" true >/dev/null 2>&1; then
    echo "SKIP: no X server can be started"; exit 77
  fi
fi
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

# run NAME SCRIPT-TEXT [COMMAND]: runs the program (or COMMAND) with the script.
run() {
  local name=$1 text=$2 cmd=${3:-'"$0"'}
  printf '%s\n' "$text" > "$work/$name.script"
  if [ "$driver" = x11 ]; then
    PELLORA_SCRIPT="$work/$name.script" timeout 60 xvfb-run -a -s "-screen 0 800x600x24" sh -c "$cmd" "$work/bin/pellora" "$work/$name" \
      > "$work/$name.out" 2> "$work/$name.err"
  else
    PELLORA_SCRIPT="$work/$name.script" timeout 60 sh -c "$cmd" "$work/bin/pellora" "$work/$name" > "$work/$name.out" 2> "$work/$name.err"
  fi
  local rc=$?
  cat "$work/$name.err" >&2
  return $rc
}

pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
expect_pixel() { local got; got=$(pixel "$1" "$3" "$4"); [ "$got" = "$5" ] || { echo "FAIL: $2 at $3,$4 is $got, not $5"; fail=1; }; }

# 1. First start without a settings file.
# Under x11 the splash's time on the screen is read from the X server:
# each look at the server's windows is stamped with the clock before and
# after it. The splash is the 300 x 300 picture in a 3-pixel dialog frame,
# centred.
splash_geometry=" 306x306+247+147 "
watch_splash='"$0" & pid=$!
  while kill -0 $pid 2>/dev/null; do
    t1=$(date +%s.%N)
    if xwininfo -root -children 2>/dev/null | grep -q "'"$splash_geometry"'"; then seen=seen; else seen=absent; fi
    echo "$seen $t1 $(date +%s.%N)"
  done > "$1.splash"
  wait $pid'
[ "$driver" = x11 ] || watch_splash='"$0"'
launched=$(date +%s.%N)
run first "expect window \"Pellora for Windows NT\"
expect window \" (P) (untitled) (640 x 480)\"
snap $work/frame.png
command 6806
expect dialog \"About Pellora\"
expect message \"Pellora\"
snap $work/about.png
dialog ok
wait
command 6013" "$watch_splash"
rc=$?
check "File Exit ends with code 0 (was $rc)" "[ $rc -eq 0 ]"
# The splash goes once the clock's seconds field differs by 2 or more from
# its value when the splash came: 2 seconds on, or 1 when it came in second
# 59. It came after the last look that did not see it (or the launch), and
# went before the first look that found it gone for good.
splash_kept() {
  awk -v came="$launched" '
    $1 == "seen" { seen = 1; went = "" }
    $1 == "absent" && !seen { came = $2 }
    $1 == "absent" && seen && went == "" { went = $3 }
    END {
      if (!seen || went == "") { print "the splash was not seen to come and go"; exit 1 }
      s = int(came); due = s + (s % 60 == 59 ? 1 : 2)
      if (went + 0 < due) { printf "the splash came at %.3f and went at %.3f, before %d\n", came, went, due; exit 1 }
    }' "$work/first.splash"
}
[ "$driver" = x11 ] && check "the splash stays until the seconds field has moved on by 2" splash_kept
[ -f "$work/frame.png" ] || { echo "FAIL: no snapshot"; exit 1; }
# Under headless nothing outside the program sees the splash; the frame's
# snapshot, taken once the program is idle, comes after the splash went.
snapped_after_splash() {
  awk -v came="$launched" -v snapped="$(stat -c %.9Y "$work/frame.png")" 'BEGIN {
    s = int(came); due = s + (s % 60 == 59 ? 1 : 2)
    if (snapped + 0 < due) { printf "launched at %.3f, snapped at %.3f, before %d\n", came, snapped, due; exit 1 } }'
}
[ "$driver" = x11 ] || check "the splash stays until the seconds field has moved on by 2" snapped_after_splash
# The frame fills 98% of the screen from 1% of it: its caption is the
# active caption colour, the MDI client is the application workspace, and
# the splash has gone from the screen's centre: the untitled window's black
# canvas shows at the corners and the centre of the splash's rectangle.
expect_pixel "$work/frame.png" "active frame caption" 400 12 "0,0,128"
# The untitled window fits in the MDI client, which shows no scroll bars;
# the status bar runs along the frame's bottom, below the MDI client.
expect_pixel "$work/frame.png" "the status bar below the MDI client" 400 582 "192,192,192"
for xy in "750 400" "780 300" "400 560"; do
  expect_pixel "$work/frame.png" "application workspace beside the untitled window, with no scroll bars" $xy "128,128,128"
done
for xy in "248 148" "551 148" "248 451" "551 451" "400 300"; do
  expect_pixel "$work/frame.png" "the canvas where the splash was" $xy "0,0,0"
done
check "the menu bar shows its texts" \
  "convert '$work/frame.png' -crop 300x14+10+28 +repage -format %c histogram:info:- | grep -q ' #000000'"
check "the about box was shown" "[ -f '$work/about.png' ]"
ini=$work/bin/zw.ini
check "zw.ini written at exit" "[ -f '$ini' ]"
check "zw.ini has all 69 lines, each ended by CR LF" "[ \$(grep -c \$'\r\$' '$ini') -eq 69 ] && [ \$(wc -l < '$ini') -eq 69 ]"
check "the frame rectangle was kept" "grep -q '^MainWindowPosition,             8,6,792,594 ' '$ini'"
check "GridShow is written as start-up sets it" "grep -q '^GridShow,                       1 ' '$ini'"

# 2. The next start reads what was written, and a hand-made change; the
# untitled window is dragged partly out of the MDI client.
sed -i 's/^GridDpi,.*$/GridDpi, 150,120 ;changed\r/; s/^MainWindowPosition,.*$/MainWindowPos, 40,30,640,450\r/' "$ini"
run second "expect window \"Pellora for Windows NT\"
snap $work/moved.png
key alt+h
wait
snap $work/helpmenu.png
key a
expect dialog \"About Pellora\"
dialog ok
wait
drag 300 104 500 104
wait
snap $work/scrolled.png
click 628 415
wait
snap $work/scrolledleft.png
key alt+f
wait
key x"
rc=$?
check "second run ends with code 0 (was $rc)" "[ $rc -eq 0 ]"
expect_pixel "$work/moved.png" "frame placed at its saved rectangle" 300 $((30 + 12)) "0,0,128"
expect_pixel "$work/moved.png" "nothing left of the saved rectangle" 20 300 "0,128,128"
# The MDI client shows a scroll bar only once the untitled window is
# dragged past its right edge: the horizontal one, and no vertical one.
expect_pixel "$work/moved.png" "no horizontal scroll bar while the window fits" 300 415 "128,128,128"
expect_pixel "$work/moved.png" "no vertical scroll bar while the window fits" 628 300 "128,128,128"
expect_pixel "$work/scrolled.png" "a horizontal scroll bar once the window reaches past" 300 415 "192,192,192"
expect_pixel "$work/scrolled.png" "still no vertical scroll bar" 628 300 "0,0,0"
# Its right arrow clicked, the window moves a line to the left.
expect_pixel "$work/scrolled.png" "workspace left of the dragged window" 338 300 "128,128,128"
expect_pixel "$work/scrolledleft.png" "the window scrolled left over it" 338 300 "0,0,0"
# The Help menu drops down under its title over the untitled window, its
# first item highlighted and the others in black on the menu colour.
expect_pixel "$work/helpmenu.png" "the Help menu's highlighted first item" 450 84 "0,0,128"
expect_pixel "$work/helpmenu.png" "the Help menu over the untitled window" 430 140 "192,192,192"
check "the Help menu shows its items' texts" \
  "convert '$work/helpmenu.png' -crop 140x50+355+95 +repage -format %c histogram:info:- | grep -q ' #000000'"
check "changed values kept" "grep -q '^GridDpi,                        150,120 ' '$ini'"
check "the saved rectangle kept" "grep -q '^MainWindowPosition,             40,30,640,450 ' '$ini'"
check "still 69 lines" "[ \$(wc -l < '$ini') -eq 69 ]"

# 2b. A write-protected settings file: at exit a box with no owner names
# it (the frame has gone by then), and the file stays as it was.
cp "$ini" "$work/ini.before"
chmod 444 "$ini"
run readonly "expect window \"Pellora for Windows NT\"
command 6013
expect message \"Permission denied $ini\"
snap $work/readonly.png
dialog ok"
rc=$?
check "the box at exit was shown" "[ -f '$work/readonly.png' ]"
check "the run over a write-protected zw.ini ends with code 0 (was $rc)" "[ $rc -eq 0 ]"
check "the write-protected zw.ini is unchanged" "cmp -s '$ini' '$work/ini.before'"
check "and still write-protected" "[ \$(stat -c %a '$ini') = 444 ]"
chmod 600 "$ini"
# A save of the settings killed part-way by an earlier run left this.
printf 'MainWindowPos' > "$ini.999999999-0~"
run private "expect window \"Pellora for Windows NT\"
command 6013"
check "a private zw.ini stays private after the save at exit" "[ \$(stat -c %a '$ini') = 600 ]"
check "nothing is left beside zw.ini, nor what a killed save left (found: $(ls "$work/bin" | tr '\n' ' '))" \
  "[ \$(ls '$work/bin' | wc -l) -eq 2 ]"

# 2c. A temporary folder whose name is too long for the spill file: the
# start-up box names the cause, and the program ends with 0.
long=$work/tmp/$(printf 'd%.0s' $(seq 250))
mkdir -p "$long"
run longtmp "expect message \"File name too long 'XAJSPILL'\"
snap $work/longtmp.png
dialog ok" "TMPDIR='$long' \"\$0\"" 
rc=$?
check "a start with a too long temporary folder ends with 0 (was $rc)" "[ $rc -eq 0 ]"
check "its box named the cause" "[ -f '$work/longtmp.png' ]"
rm -rf "$long"

# 3. The start-up window takes the default new-image size and canvas
# colour of the settings: its title shows the fit zoom, the name and the
# size, its canvas shows the colour over exactly its width x height, and
# Image Information describes it.
sed -i 's/^CanvasColor,.*$/CanvasColor, 2040C000000000000000000000000000\r/; s/^DefaultNewImageX,.*$/DefaultNewImageX, 300\r/; s/^DefaultNewImageY,.*$/DefaultNewImageY, 200\r/' "$ini"
run untitled "expect window \"Pellora for Windows NT\"
expect window \" (P) (untitled) (300 x 200)\"
snap $work/untitled.png
command 6514
expect dialog \"Image Information\"
snap $work/imageinfo.png
dialog ok
wait
command 6013"
rc=$?
check "the untitled run ends with code 0 (was $rc)" "[ $rc -eq 0 ]"
canvas=$(convert "$work/untitled.png" -format %c histogram:info:- | awk '/#C04020/ { sub(":", "", $1); print $1 }')
check "the canvas shows the canvas colour over 300 x 200 pixels (got ${canvas:-none})" "[ '${canvas:-0}' = 60000 ]"
expect_pixel "$work/untitled.png" "canvas colour at the client's centre" 400 330 "192,64,32"
check "the information box was shown" "[ -f '$work/imageinfo.png' ]"

# 3a. Drawing with the mouse on that canvas (screen 190, 157 to 489, 356):
# the rectangle tool's drag makes a selected rectangle drawn at its box
# (Cut comes on in the Edit menu), the oval tool's an oval; the exclusive-or
# box of each drag is gone and the canvas outside the objects is as before.
run draw "expect window \" (P) (untitled) (300 x 200)\"
command 2108
down 230 189
move 280 219
move 330 249
wait
snap $work/drawreadout.png
up 330 249
wait
snap $work/drawrect.png
key alt+e
wait
menu $work/drawedit.txt
key Escape
key Escape
command 2106
drag 350 189 450 289 6
wait
snap $work/drawoval.png
command 6013"
rc=$?
check "the draw run ends with code 0 (was $rc)" "[ $rc -eq 0 ]"
# The status bar's message pane (screen 118, 428, 190 x 14) reads out the
# box while the button is held and is cleared when it is let go.
check "the drag's readout is in the status bar" \
  "convert '$work/drawreadout.png' -crop 190x14+118+428 +repage -format %c histogram:info:- | grep -q ' #000000'"
check "the readout is cleared at the button's release" \
  "! convert '$work/drawrect.png' -crop 190x14+118+428 +repage -format %c histogram:info:- | grep -q ' #000000'"
expect_pixel "$work/drawrect.png" "the rectangle's inside" 280 219 "128,128,128"
expect_pixel "$work/drawrect.png" "beside the rectangle" 340 219 "192,64,32"
expect_pixel "$work/drawoval.png" "the oval's centre" 400 239 "128,128,128"
expect_pixel "$work/drawoval.png" "the oval's box corner outside the oval" 356 195 "192,64,32"
expect_pixel "$work/drawoval.png" "the rectangle under the oval's drag" 280 219 "128,128,128"
check "Cut is enabled with the rectangle selected" "grep -q 'Cu&t.*enabled\|enabled.*Cu&t' '$work/drawedit.txt'"
# Outside each object's box grown by 3 pixels the canvas keeps its colour.
outside=$(convert "$work/drawoval.png" -crop 300x200+190+157 +repage -fill black \
  -draw "rectangle 37,29 143,95" -draw "rectangle 157,29 263,135" -format %c histogram:info:- |
  awk '/#C04020/ { sub(":", "", $1); print $1 }')
check "the canvas outside the objects is untouched (got ${outside:-none})" "[ '${outside:-0}' = $((60000 - 107 * 67 - 107 * 107)) ]"

# 3a'. The draw tool: Bezier clicks closed on the first corner make a
# filled triangle; in freehand mode a drag, a click and a press on the first
# node make another. Outside the two paths' boxes grown by 3 pixels the
# canvas keeps its colour: the rubber band and the stroke are gone.
run drawpath "expect window \" (P) (untitled) (300 x 200)\"
command 2122
click 230 189
click 330 189
click 330 289
click 232 191
wait
snap $work/drawbezier.png
command 6013"
rc=$?
check "the Bezier path run ends with code 0 (was $rc)" "[ $rc -eq 0 ]"
sed -i 's/^ObjectDrawMode,.*$/ObjectDrawMode, 0\r/' "$ini"
run drawfree "expect window \" (P) (untitled) (300 x 200)\"
command 2122
drag 230 300 330 300 5
click 330 340
click 232 301
wait
snap $work/drawfree.png
command 6013"
rc=$?
check "the freehand path run ends with code 0 (was $rc)" "[ $rc -eq 0 ]"
sed -i 's/^ObjectDrawMode,.*$/ObjectDrawMode, 1\r/' "$ini"
expect_pixel "$work/drawbezier.png" "inside the Bezier triangle" 310 200 "128,128,128"
expect_pixel "$work/drawbezier.png" "beside the Bezier triangle" 240 270 "192,64,32"
expect_pixel "$work/drawfree.png" "inside the freehand triangle" 320 310 "128,128,128"
expect_pixel "$work/drawfree.png" "beside the freehand triangle" 240 335 "192,64,32"
for f in drawbezier:37,29,143,135 drawfree:37,140,143,186; do
  IFS=, read -r x1 y1 x2 y2 <<EOF
${f#*:}
EOF
  outside=$(convert "$work/${f%%:*}.png" -crop 300x200+190+157 +repage -fill black \
    -draw "rectangle $x1,$y1 $x2,$y2" -format %c histogram:info:- | awk '/#C04020/ { sub(":", "", $1); print $1 }')
  check "${f%%:*}: the canvas outside the path is untouched (got ${outside:-none})" \
    "[ '${outside:-0}' = $((60000 - (x2 - x1 + 1) * (y2 - y1 + 1))) ]"
done

# 3b. Zoom through the View menu: zoom in, then View > Select lists the
# zoom ratios of this image (8:1, 4:1, 2:1 and PAGE, the 1:1 fit; smaller
# ones would leave it under 200 x 200), the second is chosen from the
# keyboard, and Fit to Page comes back to the fit. The script's quit closes
# the frame.
run zoom "expect window \" (P) (untitled) (300 x 200)\"
command 6235
expect window \" (2:1) (untitled) (300 x 200)\"
key alt+v
wait
key s
wait
snap $work/zoomselect.png
key Down
key Enter
expect window \" (4:1) (untitled) (300 x 200)\"
snap $work/zoom4.png
command 6200
expect window \" (P) (untitled) (300 x 200)\"
quit"
rc=$?
check "the zoom run ends by the script's quit with code 0 (was $rc)" "[ $rc -eq 0 ]"
expect_pixel "$work/zoom4.png" "the zoomed canvas fills the window with the canvas colour" 400 330 "192,64,32"

# 3c. Draw mode and paint mode from the accelerator and the File menu: the
# program starts in draw mode, where Cut needs a selected object; in paint
# mode it cuts from the image. The Edit menu is read as it opens.
edit_menu="key alt+e
wait
menu $work/modes.txt
key Escape
key Escape"
run modes "expect window \" (P) (untitled) (300 x 200)\"
$edit_menu
key ctrl+shift+p
wait
$edit_menu
key alt+f
wait
key w
wait
$edit_menu
command 6013"
rc=$?
check "the modes run ends with code 0 (was $rc)" "[ $rc -eq 0 ]"
cut=$(awk -F'\t' '$1 == 6102 { printf "%s ", $2 }' "$work/modes.txt")
check "Cut is greyed in draw mode, enabled in paint mode (got ${cut:-nothing})" "[ '$cut' = 'grayed enabled grayed ' ]"

# 4. A second start while the first runs ends at once with 0; after the
# first is killed, a new start runs.
# The first start snaps the screen once its frame is up (the instance is
# held by then); the second waits for that rather than for a fixed time.
run instances "expect window \"Pellora for Windows NT\"
snap $work/instances.ready.png" '
  "$0" > "$1.first" 2>&1 &
  first=$!
  for i in $(seq 600); do [ -f "$1.ready.png" ] && break; sleep 0.1; done
  PELLORA_SCRIPT=/dev/null timeout 20 "$0"; echo "second $?"
  kill -9 $first; wait $first 2>/dev/null
  printf "expect window \"Pellora for Windows NT\"\ncommand 6013\n" > "$1.third"
  PELLORA_SCRIPT="$1.third" timeout 30 "$0"; echo "third $?"' 
check "the second start ended with 0" "grep -qx 'second 0' '$work/instances.out'"
check "a start after the first was killed ran and ended with 0" "grep -qx 'third 0' '$work/instances.out'"
# Every start made its spill files in a folder of its own; those of the
# ended ones went with them, and the killed one's went at the next start.
check "no temporary file is left (found: $(cd "$work/tmp" && find . -mindepth 1 | head -3 | tr '\n' ' '))" \
  "[ -z \"\$(find '$work/tmp' -mindepth 2)\" ]"
exit $fail
