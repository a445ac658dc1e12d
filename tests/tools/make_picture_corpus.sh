#!/usr/bin/env bash
# Writes pictures as the tools people use write them, for tests/test_picture_corpus.cpp: ImageMagick's
# convert (BMP of every depth and header, RLE8, GIF, PNG, JPEG, icons), cjpeg and jpegtran from
# libjpeg-turbo-progs (restart intervals, arithmetic coding, progressive and optimised files, scan scripts
# that leave coefficients out), gifsicle and icotool. Every file is whole as its tool wrote it.
#   tests/tools/make_picture_corpus.sh OUT [small|full]
# small (the test suite's) makes about 1,500 files in a few seconds; full, about 9,800 from more sizes, and
# GIMP's bitmaps too where GIMP is installed.
# OUT/<format>/<tool and variant>-<width>x<height>.<ext>; a run-length bitmap comes with the same picture
# uncompressed beside it, named <file>.plain.bmp, which Qt's reader reads without a run-length decoder.
set -euo pipefail
# One thread for each of ImageMagick's many small jobs, which run side by side, and colours chosen without
# dithering (which costs ImageMagick some 60 ms a picture, however small).
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1

if (($# == 3)) && [[ $1 == --one ]]; then
    mode=one
else
    mode=all
fi

# ---- one size: every variant of one source picture ----
one_size() {
    local out=$1 width=$2 height=$3
    local name=${width}x${height}
    local work=$out/.work/$name
    mkdir -p "$work"
    local seed=$((width * 131 + height))
    # The source: a plasma (smooth, like a photograph) with some hard-edged rectangles, as drawings have.
    convert -seed "$seed" -size "${width}x${height}" plasma:fractal \
        -fill '#c03020' -draw "rectangle 0,0 $((width / 3)),$((height / 2))" \
        -fill '#2040d0' -draw "rectangle $((width / 2)),$((height / 3)) $((width - 1)),$((height - 1))" \
        "$work/source.png"
    local source=$work/source.png

    # Bitmaps: every depth and header ImageMagick writes; run-length ones with their uncompressed twin.
    local b=$out/bmp/im
    convert "$source" +dither \
        \( +clone -type truecolor -compress none -write "BMP3:$b-24bit-$name.bmp" +delete \) \
        \( +clone -type truecolor -compress none -write "BMP:$b-24bit-v5-$name.bmp" +delete \) \
        \( +clone -type truecolor -compress none -write "BMP2:$b-24bit-os2-$name.bmp" +delete \) \
        \( +clone -colors 256 -compress none -write "BMP3:$b-8bit-$name.bmp" +delete \) \
        \( +clone -colors 256 -compress none -write "BMP2:$b-8bit-os2-$name.bmp" +delete \) \
        \( +clone -colors 256 -compress RLE -write "BMP3:$b-rle8-$name.bmp" +delete \) \
        \( +clone -colors 256 -compress none -write "BMP3:$b-rle8-$name.bmp.plain.bmp" +delete \) \
        \( +clone -colors 16 -compress RLE -write "BMP3:$b-rle8-16colours-$name.bmp" +delete \) \
        \( +clone -colors 16 -compress none -write "BMP3:$b-rle8-16colours-$name.bmp.plain.bmp" +delete \) \
        \( +clone -colors 2 -compress RLE -write "BMP3:$b-rle8-2colours-$name.bmp" +delete \) \
        \( +clone -colors 2 -compress none -write "BMP3:$b-rle8-2colours-$name.bmp.plain.bmp" +delete \) \
        \( +clone -colors 16 -compress none -write "BMP3:$b-4bit-$name.bmp" +delete \) \
        \( +clone -monochrome -compress none -write "BMP3:$b-1bit-$name.bmp" +delete \) \
        \( +clone -define bmp:subtype=RGB565 -write "BMP:$b-16bit-rgb565-$name.bmp" +define bmp:subtype +delete \) \
        \( +clone -define bmp:subtype=RGB555 -write "BMP:$b-16bit-rgb555-$name.bmp" +define bmp:subtype +delete \) \
        \( +clone -define bmp:subtype=ARGB1555 -write "BMP:$b-16bit-argb1555-$name.bmp" +define bmp:subtype +delete \) \
        \( +clone -alpha set -channel A -evaluate set 60% +channel -write "BMP:$b-32bit-alpha-$name.bmp" +delete \) \
        null:

    # GIF: ImageMagick's, then gifsicle's from it.
    local g=$out/gif
    convert "$source" +dither \
        \( +clone -colors 256 -write "GIF:$g/im-256colours-$name.gif" +delete \) \
        \( +clone -colors 16 -write "GIF:$g/im-16colours-$name.gif" +delete \) \
        \( +clone -colors 2 -write "GIF:$g/im-2colours-$name.gif" +delete \) \
        \( +clone -colors 64 -interlace GIF -write "GIF:$g/im-interlaced-$name.gif" +interlace +delete \) \
        \( +clone -colors 64 -transparent '#c03020' -write "GIF:$g/im-transparent-$name.gif" +delete \) \
        null:
    convert "$g/im-16colours-$name.gif" \( +clone -negate \) +dither -loop 0 "GIF:$g/im-two-frames-$name.gif"
    local gs=$g/im-256colours-$name.gif
    gifsicle -O3 "$gs" -o "$g/gifsicle-O3-$name.gif"
    gifsicle --interlace "$gs" -o "$g/gifsicle-interlaced-$name.gif"
    gifsicle --colors 4 "$gs" -o "$g/gifsicle-4colours-$name.gif" 2>/dev/null
    gifsicle --careful "$gs" -o "$g/gifsicle-careful-$name.gif"
    gifsicle --no-extensions -O2 "$g/im-transparent-$name.gif" -o "$g/gifsicle-no-extensions-$name.gif"

    # PNG: ImageMagick's kinds.
    local p=$out/png/im
    convert "$source" +dither \
        \( +clone -write "PNG24:$p-rgb-$name.png" +delete \) \
        \( +clone -colors 200 -write "PNG8:$p-palette-$name.png" +delete \) \
        \( +clone -alpha set -channel A -evaluate set 70% +channel -write "PNG32:$p-rgba-$name.png" +delete \) \
        \( +clone -depth 16 -write "PNG48:$p-rgb16-$name.png" +delete \) \
        \( +clone -colorspace gray -write "PNG:$p-grey-$name.png" +delete \) \
        \( +clone -interlace PNG -write "PNG24:$p-interlaced-$name.png" +interlace +delete \) \
        \( +clone -define png:compression-level=0 -write "PNG24:$p-stored-$name.png" +delete \) \
        null:

    # JPEG: cjpeg from the same pixels, then jpegtran from its baseline file; ImageMagick's own.
    convert "$source" "$work/source.ppm"
    local j=$out/jpeg
    local ppm=$work/source.ppm
    local std=$j/cjpeg-std-tables-$name.jpg # cjpeg's own tables: motion-JPEG frames leave them out
    cjpeg "$ppm" >"$std"
    cjpeg -restart 1B -sample 2x1 "$ppm" >"$j/cjpeg-std-tables-restart-1B-422-$name.jpg"
    cjpeg -quality 95 -sample 1x1 "$ppm" >"$j/cjpeg-q95-444-$name.jpg"
    cjpeg -quality 30 -sample 2x2 -smooth 20 "$ppm" >"$j/cjpeg-q30-smooth-$name.jpg"
    cjpeg -grayscale "$ppm" >"$j/cjpeg-grey-$name.jpg"
    cjpeg -rgb "$ppm" >"$j/cjpeg-rgb-$name.jpg"
    cjpeg -optimize "$ppm" >"$j/cjpeg-optimize-$name.jpg"
    cjpeg -dct float "$ppm" >"$j/cjpeg-float-$name.jpg"
    cjpeg -progressive "$ppm" >"$j/cjpeg-progressive-$name.jpg"
    cjpeg -progressive -grayscale "$ppm" >"$j/cjpeg-progressive-grey-$name.jpg"
    cjpeg -restart 1 "$ppm" >"$j/cjpeg-restart-1row-$name.jpg"
    cjpeg -restart 1B "$ppm" >"$j/cjpeg-restart-1B-$name.jpg"
    cjpeg -restart 3B -optimize "$ppm" >"$j/cjpeg-restart-3B-optimize-$name.jpg"
    cjpeg -restart 2B -progressive "$ppm" >"$j/cjpeg-restart-2B-progressive-$name.jpg"
    cjpeg -arithmetic "$ppm" >"$j/cjpeg-arithmetic-$name.jpg"
    cjpeg -arithmetic -restart 1B "$ppm" >"$j/cjpeg-arithmetic-restart-1B-$name.jpg"
    cjpeg -arithmetic -progressive "$ppm" >"$j/cjpeg-arithmetic-progressive-$name.jpg"
    cjpeg -arithmetic -grayscale -restart 2B "$ppm" >"$j/cjpeg-arithmetic-grey-restart-2B-$name.jpg"
    jpegtran -progressive "$std" >"$j/jpegtran-progressive-$name.jpg"
    jpegtran -optimize -copy none "$std" >"$j/jpegtran-optimize-$name.jpg"
    jpegtran -restart 2B "$std" >"$j/jpegtran-restart-2B-$name.jpg"
    jpegtran -arithmetic "$std" >"$j/jpegtran-arithmetic-$name.jpg"
    jpegtran -grayscale "$std" >"$j/jpegtran-grey-$name.jpg"
    jpegtran -flip horizontal -trim "$std" >"$j/jpegtran-flipped-$name.jpg" 2>/dev/null || true
    local scripts=$out/.work/scripts
    for script in "$scripts"/*.txt; do
        local label
        label=$(basename "$script" .txt)
        jpegtran -scans "$script" "$std" >"$j/jpegtran-scans-$label-$name.jpg"
    done
    jpegtran -arithmetic -scans "$scripts/dc-only.txt" "$std" >"$j/jpegtran-arithmetic-scans-dc-only-$name.jpg"
    convert "$source" +dither \
        \( +clone -quality 85 -sampling-factor 4:4:4 -write "JPEG:$j/im-444-$name.jpg" +delete \) \
        \( +clone -quality 80 -interlace JPEG -write "JPEG:$j/im-progressive-$name.jpg" +interlace +delete \) \
        \( +clone -colorspace CMYK -quality 90 -write "JPEG:$j/im-cmyk-$name.jpg" +delete \) \
        \( +clone -colorspace gray -write "JPEG:$j/im-grey-$name.jpg" +delete \) \
        null:

    # Icons: icotool's of three depths, and ImageMagick's.
    if ((width <= 256 && height <= 256)); then
        local i=$out/ico
        convert "$source" -alpha set "PNG32:$work/rgba.png"
        convert "$source" +dither -colors 200 "PNG8:$work/palette.png"
        icotool -c -o "$i/icotool-32bit-$name.ico" "$work/rgba.png"
        icotool -c -b 8 -o "$i/icotool-8bit-$name.ico" "$work/palette.png" 2>/dev/null || true
        icotool -c -r "$work/rgba.png" -o "$i/icotool-png-inside-$name.ico"
        convert "$source" "ICO:$i/im-$name.ico"
    fi
    rm -rf "$work"
}

if [[ $mode == one ]]; then
    one_size "$2" "${3%x*}" "${3#*x}"
    exit 0
fi

if (($# < 1 || $# > 2)); then
    echo "usage: $0 OUT [small|full]" >&2
    exit 2
fi
out=$1
kind=${2:-small}
mkdir -p "$out"/{bmp,gif,png,jpeg,ico} "$out/.work/scripts"

# Scan scripts that leave coefficients uncoded, or code the components one scan each.
scripts=$out/.work/scripts
echo "0,1,2: 0-0, 0, 0;" >"$scripts/dc-only.txt"
echo "0,1,2: 0-0, 0, 0; 0: 1-5, 0, 0; 1: 1-5, 0, 0; 2: 1-5, 0, 0;" >"$scripts/ac-1-5-only.txt"
echo "0,1,2: 0-0, 0, 1; 0: 1-63, 0, 1; 1: 1-63, 0, 1; 2: 1-63, 0, 1;" >"$scripts/no-final-refinement.txt"
echo "0,1,2: 0-0, 0, 0; 0: 1-1, 0, 0; 0: 2-63, 0, 0; 1: 1-63, 0, 0; 2: 1-63, 0, 0;" >"$scripts/bands.txt"
echo "0: 0-63, 0, 0; 1: 0-63, 0, 0; 2: 0-63, 0, 0;" >"$scripts/sequential-one-component-each.txt"
echo "0: 0-63, 0, 0; 1, 2: 0-63, 0, 0;" >"$scripts/sequential-two-scans.txt"

sizes=()
case $kind in
small)
    for w in $(seq 1 17); do sizes+=("${w}x3"); done
    sizes+=(257x2 333x3 64x48 31x33)
    ;;
full)
    for w in $(seq 1 17); do
        for h in 1 2 5 8 9 16 17; do sizes+=("${w}x$h"); done
    done
    sizes+=(257x3 333x5 511x2 1000x1 97x61 640x480 1023x7 31x33 64x48 129x65 255x17 256x256 300x200 3x300)
    ;;
*)
    echo "usage: $0 OUT [small|full]" >&2
    exit 2
    ;;
esac
printf '%s\n' "${sizes[@]}" | xargs -P "$(nproc)" -I{} "$0" --one "$out" {}

# GIMP's bitmaps, in the full corpus where GIMP is installed (a few minutes for its 250 files): RLE4 where
# the picture has at most 16 colours, RLE8 else, and uncompressed 4-bit ones, widths 1 to 17 and odd
# large ones, from one batch of GIMP's own (with a home of its own).
if [[ $kind == full ]] && command -v gimp >/dev/null; then
    gimp_work=$out/.work/gimp
    mkdir -p "$gimp_work/home" "$out/bmp/gimp"
    batch=$gimp_work/batch.scm
    cat >"$batch" <<'SCHEME'
(define (murivo-bmp in out colours rle)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE in in))))
    (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE colours FALSE FALSE "")
    (file-bmp-save2 RUN-NONINTERACTIVE image (car (gimp-image-get-active-layer image)) out out rle 1 0)
    (gimp-image-delete image)))
SCHEME
    for w in $(seq 1 17) 31 33 257 333; do
        for h in 1 2 3 5; do
            source=$gimp_work/p-${w}x$h.png
            convert -seed $((w * 7 + h)) -size "${w}x$h" plasma:fractal +dither -depth 8 "PNG24:$source"
            echo "(murivo-bmp \"$source\" \"$out/bmp/gimp/rle-16colours-${w}x$h.bmp\" 16 1)"
            echo "(murivo-bmp \"$source\" \"$out/bmp/gimp/rle-256colours-${w}x$h.bmp\" 256 1)"
            echo "(murivo-bmp \"$source\" \"$out/bmp/gimp/4bit-${w}x$h.bmp\" 16 0)"
        done
    done >>"$batch"
    echo "(gimp-quit 0)" >>"$batch"
    HOME=$gimp_work/home XDG_CONFIG_HOME=$gimp_work/home/.config gimp -i -d -f -b - <"$batch" >"$gimp_work/log" 2>&1 ||
        { cat "$gimp_work/log"; exit 1; }
fi
rm -rf "$out/.work"
find "$out" -type f | wc -l
