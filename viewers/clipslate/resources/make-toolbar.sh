#!/bin/sh
# Draws the tool buttons of tool bar 136 (select, pen, highlight, zoom in,
# zoom out) with ImageMagick and puts them after the first seven images of
# bitmap/toolbar136.png (open, save, copy, paste, colour, width, help; the
# colour and width images are replaced while the program runs). Run it from
# anywhere after changing a drawing; the result is committed.
set -e
here=$(cd "$(dirname "$0")" && pwd)
strip="$here/bitmap/toolbar136.png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
canvas="-size 18x18 xc:none -antialias"
convert $canvas -fill white -stroke black -strokewidth 1 \
    -draw "polygon 4.5,1.5 4.5,14.5 7.5,11.5 10,16.5 12,15.5 9.5,10.5 13.5,10.5" select.png
convert $canvas -stroke black -strokewidth 1 -fill '#2b50a8' \
    -draw "polygon 12.5,1.5 16.5,5.5 7.5,14.5 3.5,10.5" \
    -fill '#e8c040' -draw "polygon 3.5,10.5 7.5,14.5 1.5,16.5" pen.png
convert $canvas -stroke none -fill '#f5e642' -draw "rectangle 1,8 16,15" \
    -stroke black -strokewidth 1.5 -fill none \
    -draw "path 'M 3,13 C 6,8 8,14 11,10 S 14,11 15,10'" highlight.png
for kind in in out; do
    sign="line 5,7 9,7"
    [ "$kind" = in ] && sign="line 5,7 9,7 line 7,5 7,9"
    convert $canvas -stroke black -strokewidth 3 -draw "line 11,11 16,16" \
        -strokewidth 1.5 -fill white -draw "circle 7,7 7,2" -draw "$sign" "zoom$kind.png"
done
convert "$strip" -crop 126x18+0+0 +repage first.png
convert first.png select.png pen.png highlight.png zoomin.png zoomout.png +append +repage \
    -depth 8 -define png:color-type=6 -strip "$strip"
