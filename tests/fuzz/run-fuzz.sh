#!/usr/bin/env bash
# Runs one fuzz target for a bounded time from a fixed seed, over seeds
# made by ImageMagick, libtiff's and libjpeg's tools, the files of
# seeds/FORMAT and what the target writes into its corpus itself.
#   run-fuzz.sh FUZZER FORMAT SECONDS WORKDIR
set -euo pipefail
fuzzer=$1 format=$2 seconds=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
# A fresh corpus every run, so that each run starts from the same inputs.
rm -rf "$work/corpus" "$work/seeds"
mkdir -p "$work/corpus" "$work/seeds"
cd "$work/seeds"
convert -size 23x17 gradient:red-blue -depth 8 rgb.ppm
convert -size 23x17 pattern:checkerboard -depth 8 -colors 16 p16.ppm
convert -seed 1 -size 23x17 plasma:fractal -depth 8 plasma.ppm
case "$format" in
  bmp)
    convert p16.ppm -type palette -compress none BMP3:s1.bmp
    convert p16.ppm -type palette -compress RLE BMP3:s2.bmp
    convert rgb.ppm -define bmp:subtype=RGB565 BMP:s3.bmp
    convert plasma.ppm -alpha set BMP:s4.bmp
    convert plasma.ppm BMP2:s5.bmp
    convert p16.ppm -type bilevel BMP3:s6.bmp ;;
  gif)
    convert p16.ppm rgb.ppm -interlace GIF s1.gif
    convert plasma.ppm s2.gif ;;
  jpeg)
    cjpeg -outfile s1.jpg plasma.ppm
    cjpeg -progressive -outfile s2.jpg plasma.ppm
    cjpeg -grayscale -outfile s3.jpg rgb.ppm ;;
  pcx)
    convert p16.ppm -type palette s1.pcx
    convert plasma.ppm s2.pcx ;;
  tiff)
    convert p16.ppm -type palette -depth 4 -compress LZW s1.tif
    convert plasma.ppm rgb.ppm -depth 8 s2.tif
    convert p16.ppm -type bilevel -compress Group4 s3.tif
    convert plasma.ppm -depth 8 -compress LZW s4.tif && tiffcp -t -w 16 -l 16 s4.tif s5.tif ;;
  tgadriver)
    convert p16.ppm -type palette s1.tga
    convert plasma.ppm -compress RLE s2.tga
    convert plasma.ppm -alpha set -orient TopLeft s3.tga
    convert rgb.ppm -colorspace Gray -compress RLE s4.tga ;;
  tiffdriver)
    convert plasma.ppm -depth 8 -compress LZW -define tiff:predictor=2 s1.tif
    convert rgb.ppm -depth 8 -colorspace Gray -compress RLE s2.tif
    convert plasma.ppm -depth 8 -compress None t.tif && tiffcp -p separate -r 3 t.tif s3.tif && rm t.tif
    convert p16.ppm -depth 8 -compress None t.tif && tiffcp -B -c lzw -r 2 t.tif s4.tif && rm t.tif ;;
  imagefmt)
    convert p16.ppm -type palette -compress RLE BMP3:s1.bmp
    convert p16.ppm rgb.ppm -interlace GIF s2.gif
    cjpeg -outfile s3.jpg plasma.ppm
    convert plasma.ppm s4.pcx
    convert p16.ppm plasma.ppm -depth 8 -compress LZW s5.tif ;;
  clipboard)
    # Offered as image/png and image/bmp by another program (bits 5, 6),
    # and a packed DIB the program puts there itself (bit 7).
    convert p16.ppm PNG24:p.png && { printf '\x20'; cat p.png; } > s1 && rm p.png
    convert plasma.ppm BMP3:p.bmp && { printf '\x40'; cat p.bmp; } > s2 &&
      { printf '\x80'; tail -c +15 p.bmp; } > s3 && rm p.bmp
    printf '\x01caf\xc3\xa9\nline\n' > s4
    printf '\xc0caf\xe9\r\nline\r\n' > s5 ;;
  x11select)
    # TARGETS as ATOMs, then text in one piece, a PNG and a BMP in INCR pieces.
    printf '\x00\x00\x00\x03\x04\xff\xff\xff\xff\xffcaf\xc3\xa9\nline\n' > s1
    convert p16.ppm PNG24:p.png && { printf '\x08\x05\x05\xff\xff\xff\xff\xff\xff\xff'; cat p.png; } > s2 && rm p.png
    convert plasma.ppm BMP3:p.bmp && { printf '\x08\x3f\x06\x07\xff\xff\xff\xff\xff\xff'; cat p.bmp; } > s3 && rm p.bmp
    # Drops: text/uri-list in the message, then in XdndTypeList.
    printf '\x80\x05\x0a\xff\xff\xff\xff\xff\xff\xfffile:///tmp/a%%20b.tga\r\nfile:///tmp/c.gif\r\n' > s4
    printf '\x80\x0d\x01\x0a\x05\x05\x05\x05\x05\x05file://localhost/tmp/x.tif\n' > s5 ;;
  photocd)
    convert -seed 1 -size 768x512 plasma:fractal -depth 8 s1.pcd || true ;;
esac
if [ -d "$here/seeds/$format" ]; then
  cp "$here/seeds/$format"/* .
fi
cp -n ./* "$work/corpus/" 2>/dev/null || true
cd "$work"
# Always from the same seed; FUZZ_RUNS, when set, makes the run repeatable
# to the input: that many inputs instead of the time budget.
if [ -n "${FUZZ_RUNS:-}" ]; then
  limit=(-runs="$FUZZ_RUNS")
else
  limit=(-max_total_time="$seconds")
fi
exec "$fuzzer" "${limit[@]}" -seed=1 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
  -print_final_stats=1 corpus
