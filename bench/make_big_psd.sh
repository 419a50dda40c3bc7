#!/usr/bin/env bash
# Prints the path of the generated benchmark PSD (4000 x 3000, 8 layers,
# 8-bit RLE, written by ImageMagick), making it once in build/bench-data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data="$root/build/bench-data"
mkdir -p "$data"
big="$data/big.psd"
if [ ! -f "$big" ]; then
  (
    cd "$data"
    convert -size 4000x3000 plasma:fractal -depth 8 bg.png
    layers=()
    for i in 1 2 3 4 5 6 7; do
      convert -size 4000x3000 xc:none -fill "rgba($((i * 30)),100,$((255 - i * 30)),0.6)" \
        -draw "circle $((i * 500)),1500 $((i * 500 + 400)),1500" "l$i.png"
      layers+=("l$i.png")
    done
    # The format is named: ImageMagick would take it from the ".partial" suffix.
    convert -limit memory 8GiB -limit map 8GiB bg.png bg.png "${layers[@]}" -depth 8 -compress RLE PSD:big.psd.partial
    mv big.psd.partial big.psd
    rm -f bg.png l?.png
  )
fi
echo "$big"
