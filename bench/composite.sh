#!/usr/bin/env bash
# Compositing a whole template to a JPEG, as whole processes, in one run:
#
#   bench/composite.sh [RUNS]
#
# `quillmere-engine composite big.psd out.jpg` beside ImageMagick
# (`convert big.psd -flatten -quality 92 out.jpg`, resource limits raised)
# and psd-tools (`composite(force=True)` saved as JPEG) on the generated
# 4000 x 3000, 8-layer PSD. Prints the best wall time and the peak resident
# memory of each (RUNS runs each, default 3; psd-tools once) and our ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
"$root/scripts/bootstrap" --bench
"$root/scripts/build" >/dev/null
big=$("$root/bench/make_big_psd.sh")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

. "$root/bench/measure.sh"

ours=$(measure "$runs" "$out/ours.jpg" "$root/build/bin/quillmere-engine" composite "$big" "$out/ours.jpg")
magick=$(measure "$runs" "$out/magick.jpg" convert -limit memory 8GiB -limit map 8GiB -limit area 1GP "$big" -flatten -quality 92 "$out/magick.jpg")
peer=$(measure 1 "$out/peer.jpg" /usr/bin/python3 "$root/bench/psd_tools_composite.py" "$big" "$out/peer.jpg")

python3 - "$ours" "$magick" "$peer" "$(nproc)" <<'PY'
import sys
rows = [("quillmere-engine composite", sys.argv[1]), ("ImageMagick convert -flatten", sys.argv[2]),
        ("psd-tools composite(force=True)", sys.argv[3])]
ours_s, ours_kb = map(float, sys.argv[1].split())
print(f"composite of the generated 4000x3000, 8-layer PSD to JPEG q92, {sys.argv[4]} hardware threads")
print(f"{'program':34} {'seconds':>8} {'peak MB':>8} {'speed-up':>9} {'memory':>7}")
for name, row in rows:
    s, kb = map(float, row.split())
    print(f"{name:34} {s:8.2f} {kb / 1024:8.0f} {s / ours_s:8.1f}x {ours_kb / kb:7.2f}")
PY
