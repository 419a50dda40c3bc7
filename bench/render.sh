#!/usr/bin/env bash
# Rendering a mockup end to end, as whole processes, in one run:
#
#   bench/render.sh [RUNS]
#
# `quillmere-engine render template.psd out.jpg --design design.png` and the
# same to out.png, on the generated template (bench/make_render_template.sh:
# 4000 x 3000, six 8-bit RLE layers with multiply, screen, a mask and a
# clipped layer, one smart object in perspective, merged image) with a
# 2000 x 2000 PNG design, beside ImageMagick flattening the same file
# (`convert template.psd -flatten -quality 92 out.jpg`, and to PNG, resource
# limits raised). ImageMagick reads this file as it is, so it is the
# baseline itself: the merged image and the same six layers at the same
# sizes. It does less than a render: it draws the smart object's stored
# pixels instead of a design and does not clip "Shading" to it.
# Prints the best wall time and the peak resident memory of each (RUNS runs
# each, default 3), output megapixels per second and our ratios beside
# ImageMagick writing the same format.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
"$root/scripts/bootstrap"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target quillmere-engine make_render_template >/dev/null
inputs=$("$root/bench/make_render_template.sh")
template=$(sed -n 1p <<<"$inputs")
design=$(sed -n 2p <<<"$inputs")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

. "$root/bench/measure.sh"

engine="$root/build/bin/quillmere-engine"
magick=(convert -limit memory 8GiB -limit map 8GiB -limit area 4GP "$template" -flatten)
ours_jpg=$(measure "$runs" "$out/ours.jpg" "$engine" render "$template" "$out/ours.jpg" --design "$design")
ours_png=$(measure "$runs" "$out/ours.png" "$engine" render "$template" "$out/ours.png" --design "$design")
magick_jpg=$(measure "$runs" "$out/magick.jpg" "${magick[@]}" -quality 92 "$out/magick.jpg")
magick_png=$(measure "$runs" "$out/magick.png" "${magick[@]}" "$out/magick.png")
size=$(identify -format "%w %h" "$out/ours.jpg")

python3 - "$size" "$(nproc)" "$ours_jpg" "$magick_jpg" "$ours_png" "$magick_png" <<'PY'
import sys
width, height = map(int, sys.argv[1].split())
mpx = width * height / 1e6
ours_jpg, magick_jpg, ours_png, magick_png = ([float(v) for v in row.split()] for row in sys.argv[3:7])
rows = [("quillmere-engine render -> JPEG q92", ours_jpg, magick_jpg),
        ("ImageMagick convert -flatten -> JPEG q92", magick_jpg, magick_jpg),
        ("quillmere-engine render -> PNG", ours_png, magick_png),
        ("ImageMagick convert -flatten -> PNG", magick_png, magick_png)]
print(f"render of the generated {width}x{height} template (6 layers, one smart object in perspective)"
      f" with a 2000x2000 PNG design, {sys.argv[2]} hardware threads")
print(f"{'program':42} {'seconds':>8} {'peak MB':>8} {'Mpx/s':>7} {'speed-up':>9} {'memory':>7}")
for name, (s, kb), (base_s, base_kb) in rows:
    print(f"{name:42} {s:8.2f} {kb / 1024:8.0f} {mpx / s:7.1f} {base_s / s:8.2f}x {kb / base_kb:7.2f}")
print(f"aim: 30 Mpx/s end to end to JPEG; measured {mpx / ours_jpg[0]:.1f} Mpx/s")
PY
