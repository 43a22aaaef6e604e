#!/usr/bin/env bash
# Draws Quiventhalmor.ico: a clock face with a crescent moon over its upper right,
# for "the hours stay active, the night passes without a restart". Only needed when
# the picture changes: the .ico is committed, so the build needs no ImageMagick.
# Usage: assets/make-icon.sh   (writes assets/Quiventhalmor.ico next to this script)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

night='#1d3557'
face='#f1faee'
accent='#e63946'
moon='#ffd166'

# The clock: dark rim, light face, four hour marks, two hands, a red hub.
convert -size 256x256 xc:none \
  -fill "$night" -draw 'circle 120,136 120,16' \
  -fill "$face" -draw 'circle 120,136 120,38' \
  -stroke "$night" -strokewidth 12 \
  -draw 'stroke-linecap round line 120,58 120,74' \
  -draw 'stroke-linecap round line 198,136 182,136' \
  -draw 'stroke-linecap round line 120,214 120,198' \
  -draw 'stroke-linecap round line 42,136 58,136' \
  -strokewidth 16 -draw 'stroke-linecap round line 120,136 120,88' \
  -strokewidth 13 -draw 'stroke-linecap round line 120,136 160,160' \
  -stroke none -fill "$accent" -draw 'circle 120,136 120,148' \
  "$work/clock.png"

# The crescent: a disc with an offset disc taken out of it, outlined in the night
# colour so it stays apart from the light face it overlaps.
convert -size 256x256 xc:none -fill "$night" -draw 'circle 200,58 200,4' "$work/moon-outline.png"
convert -size 256x256 xc:none -fill "$moon" -draw 'circle 200,58 200,12' "$work/moon-disc.png"
convert -size 256x256 xc:none -fill black -draw 'circle 222,40 222,2' "$work/moon-bite.png"
convert -size 256x256 xc:none -fill black -draw 'circle 222,40 222,10' "$work/moon-bite-inner.png"
convert "$work/moon-outline.png" "$work/moon-bite-inner.png" -compose DstOut -composite \
  "$work/moon-ring.png"
convert "$work/moon-disc.png" "$work/moon-bite.png" -compose DstOut -composite \
  "$work/moon-fill.png"

convert "$work/clock.png" "$work/moon-ring.png" -compose Over -composite \
  "$work/moon-fill.png" -compose Over -composite "$work/icon-256.png"

# The smaller sizes are scaled from the 256 px master.
for size in 16 32 48; do
  convert "$work/icon-256.png" -filter Lanczos -resize "${size}x${size}" "$work/icon-$size.png"
done

# 8 bits a channel, as Windows reads icons; -strip drops time stamps, so the same
# drawing gives the same bytes.
convert "$work/icon-16.png" "$work/icon-32.png" "$work/icon-48.png" "$work/icon-256.png" \
  -depth 8 -strip "$here/Quiventhalmor.ico"
echo "wrote $here/Quiventhalmor.ico"
