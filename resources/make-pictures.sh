#!/bin/sh
# Regenerates Quillon's pictures in this folder from one large master drawing:
#
#   qlon152.png, qlon152@2x.png, qlon152@3x.png   152, 304, 456 px
#   qlon064.png, qlon064@2x.png, qlon064@3x.png    64, 128, 192 px
#   quillon.png                                   256 px window icon (Linux)
#   quillon.ico                                   16/32/48 px in 256 colours,
#                                                 16/32/48/256 px in 32-bit colour
#
# Needs ImageMagick (convert) and icotool (Debian package icoutils).
# Usage: sh make-pictures.sh            (run from anywhere)
#        CONVERT=/path/to/convert sh make-pictures.sh

set -eu

CONVERT=${CONVERT:-convert}
ICOTOOL=${ICOTOOL:-icotool}

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

S=1024                      # master size; every coordinate below is in this space

# --- master drawing -------------------------------------------------------

# Background: diagonal teal-to-deep-blue gradient.
"$CONVERT" -size ${S}x${S} -define gradient:angle=135 \
    gradient:'#17a2a8'-'#0c2a63' "$work/bg.png"

# Rounded square that clips the whole picture.
"$CONVERT" -size ${S}x${S} xc:none -fill white \
    -draw "roundrectangle 40,40 983,983 210,210" "$work/mask.png"

# Feather: vane (a curved leaf) plus the quill's shaft ending in the nib.
"$CONVERT" -size ${S}x${S} xc:none \
    -fill white -stroke none \
    -draw "path 'M 330,735 C 300,520 500,290 800,205 C 760,470 580,690 330,735 Z'" \
    -fill none -stroke white -strokewidth 30 \
    -draw "stroke-linecap round path 'M 235,830 C 290,770 340,715 390,660'" \
    "$work/vane.png"

# What is cut out of the vane: the rachis line and three notches in the edges.
"$CONVERT" -size ${S}x${S} xc:none \
    -fill white -stroke none \
    -draw "polygon 700,480 693,512 622,506" \
    -draw "polygon 577,610 566,642 498,626" \
    -draw "polygon 433,433 449,410 457,497" \
    -fill none -stroke white -strokewidth 16 \
    -draw "stroke-linecap round path 'M 370,690 C 480,540 620,370 770,235'" \
    "$work/cuts.png"

"$CONVERT" "$work/vane.png" "$work/cuts.png" -compose DstOut -composite \
    "$work/feather.png"

# Background + soft shadow + feather, then clipped to the rounded square.
"$CONVERT" "$work/bg.png" \
    \( "$work/feather.png" -background '#06183a' -shadow 45x14+10+14 \) \
    "$work/feather.png" \
    -background none -flatten \
    "$work/mask.png" -compose DstIn -composite \
    "$work/master.png"

# --- renderings -----------------------------------------------------------

# render SIZE FILE: downscale the master to SIZE x SIZE, 32-bit RGBA PNG.
render() {
    sharpen=""
    if [ "$1" -le 64 ]; then
        sharpen="-unsharp 0x0.6+0.6+0"
    fi
    # shellcheck disable=SC2086
    "$CONVERT" "$work/master.png" -filter Lanczos -resize "$1x$1" $sharpen \
        -strip -define png:exclude-chunk=date,time "PNG32:$2"
}

render 152 "$here/qlon152.png"
render 304 "$here/qlon152@2x.png"
render 456 "$here/qlon152@3x.png"
render 64  "$here/qlon064.png"
render 128 "$here/qlon064@2x.png"
render 192 "$here/qlon064@3x.png"
render 256 "$here/quillon.png"

# --- Windows icon ---------------------------------------------------------

for n in 16 32 48 256; do
    render "$n" "$work/ico$n.png"
done

# 256-colour versions: on/off transparency (the icon's mask) and at most 255
# colours, leaving a palette entry for the transparent colour.
for n in 16 32 48; do
    "$CONVERT" "$work/ico$n.png" -channel A -threshold 50% +channel \
        +dither -colors 255 \
        -strip -define png:exclude-chunk=date,time "PNG8:$work/pal$n.png"
done

# The 256 px image is stored as PNG inside the icon to keep the file small.
"$ICOTOOL" -c -o "$here/quillon.ico" \
    -b 8  "$work/pal16.png" "$work/pal32.png" "$work/pal48.png" \
    -b 32 "$work/ico16.png" "$work/ico32.png" "$work/ico48.png" \
    -r "$work/ico256.png"

"$ICOTOOL" -l "$here/quillon.ico"
