#!/bin/sh
# Draws Tunebridge.ico: a computer (blue) and a device (green) joined by an
# orange bridge that carries a music note. Needs ImageMagick's convert.
# Run from anywhere; writes next to this script.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

# This convert closes every stroked path, so the bridge's curve is laid as a
# row of overlapping discs along a quadratic Bezier instead.
bridge=$(awk 'BEGIN {
    for (i = 0; i <= 80; i++) {
        t = i / 80
        x = (1 - t) ^ 2 * 68 + 2 * (1 - t) * t * 136 + t ^ 2 * 202
        y = (1 - t) ^ 2 * 112 + 2 * (1 - t) * t * 8 + t ^ 2 * 96
        printf "circle %.1f,%.1f %.1f,%.1f ", x, y, x + 7, y
    }
}')

convert -size 256x256 xc:none \
    -fill '#2E86DE' -stroke '#1B4F8A' -strokewidth 6 \
    -draw 'roundrectangle 12,112 124,212 18,18' \
    -fill '#EAF2FB' -stroke none \
    -draw 'roundrectangle 28,128 108,184 6,6' \
    -fill '#1B4F8A' -draw 'rectangle 52,212 84,230' \
    -draw 'roundrectangle 36,226 100,238 4,4' \
    -fill '#10AC84' -stroke '#0A6B52' -strokewidth 6 \
    -draw 'roundrectangle 168,96 236,228 16,16' \
    -fill '#E8F8F3' -stroke none \
    -draw 'roundrectangle 180,112 224,196 5,5' \
    -fill '#0A6B52' -draw 'circle 202,212 202,206' \
    -fill '#F39C12' -stroke none -draw "$bridge" \
    -fill '#222F3E' -stroke none \
    -draw 'ellipse 118,86 20,15 0,360' \
    -draw 'rectangle 132,26 141,86' \
    -draw 'polygon 141,26 168,40 168,56 141,44' \
    "$master"

convert "$master" -define icon:auto-resize=256,128,64,48,32,24,16 "$here/Tunebridge.ico"
