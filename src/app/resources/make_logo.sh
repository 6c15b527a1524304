#!/bin/sh
# Draws the window's logo, logo.jpg, with ImageMagick. Run once by hand after changing the
# drawing; the JPEG is kept in the repository so that builds need no ImageMagick.
# The picture is drawn at twice the 161 x 105 frame; the window stretches it to fit.
set -eu
cd "$(dirname "$0")"
convert -size 322x210 gradient:'#18324f'-'#2f6d8f' \
  -stroke '#9fd3e8' -strokewidth 3 -fill none \
  -draw "polyline 24,172 70,172 70,140 128,140 128,172 298,172" \
  -stroke none -fill '#f2c14e' \
  -draw "circle 24,172 31,172" -draw "circle 128,140 135,140" -draw "circle 298,172 305,172" \
  -fill '#dfe9ee' -draw "circle 210,172 216,172" -draw "circle 250,172 256,172" \
  -font DejaVu-Sans-Bold -pointsize 58 -fill white -gravity north -annotate +0+28 'Velkaro' \
  -font DejaVu-Sans -pointsize 19 -fill '#cfe4ee' -gravity north -annotate +0+100 'drill  -  engrave  -  mill' \
  -quality 90 -strip logo.jpg
