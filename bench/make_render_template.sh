#!/usr/bin/env bash
# Prints the paths of the render benchmark's inputs, one a line, making each
# once in build/bench-data (delete a file to make it again):
#   render-template.psd  4000 x 3000, six 8-bit RLE layers, one smart object
#                        in perspective (build/bin/make_render_template)
#   render-design.png    2000 x 2000 RGB design (ImageMagick)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data="$root/build/bench-data"
mkdir -p "$data"
template="$data/render-template.psd"
design="$data/render-design.png"
if [ ! -f "$template" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" --target make_render_template >/dev/null
  "$root/build/bin/make_render_template" "$template.partial"
  mv "$template.partial" "$template"
fi
if [ ! -f "$design" ]; then
  # The format is named: ImageMagick would take it from the ".partial" suffix.
  convert -seed 7 -size 2000x2000 plasma:fractal -fill white -draw "circle 1000,1000 1000,520" \
    -fill '#d01c1c' -draw "rectangle 0,0 400,400" -depth 8 "PNG24:$design.partial"
  mv "$design.partial" "$design"
fi
echo "$template"
echo "$design"
