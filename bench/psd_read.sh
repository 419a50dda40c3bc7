#!/usr/bin/env bash
# PSD reading: our reader beside psd-tools on the same files, in one run.
#
#   bench/psd_read.sh
#
# Files: a generated 4000 x 3000, 8-layer, 8-bit RLE PSD (ImageMagick,
# cached in build/bench-data) and the largest shared fixtures. Prints our
# full read (MB/s, Mpx/s, single-threaded), our scan read (ms), psd-tools'
# time, and the ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap" --bench
"$root/scripts/build" >/dev/null

big=$("$root/bench/make_big_psd.sh")

files=("$big")
fixtures="$root/../shared/fixtures/psd"
if [ -d "$fixtures" ]; then
  while IFS= read -r file; do files+=("$file"); done < <(
    find "$fixtures" -name '*.psd' -size +1M -printf '%s %p\n' | sort -rn | head -n 3 | cut -d' ' -f2-)
fi

ours=$(mktemp)
"$root/build/bin/psd_read_bench" "${files[@]}" --benchmark_format=json --benchmark_min_time=1 >"$ours" 2>"$ours.cold"
cat "$ours.cold"
theirs=$(/usr/bin/python3 "$root/bench/psd_tools_read.py" "${files[@]}")

python3 - "$ours" <<PY
import json, sys, os
ours = json.load(open(sys.argv[1]))["benchmarks"]
theirs = {}
for line in """$theirs""".strip().splitlines():
    seconds, path = line.split(" ", 1)
    theirs[os.path.basename(path)] = float(seconds)
full = {b["name"].split("/")[1]: b for b in ours if b["name"].startswith("full/")}
scan = {b["name"].split("/")[1]: b for b in ours if b["name"].startswith("scan/")}
print(f"{'file':40} {'full ms':>9} {'MB/s':>8} {'Mpx/s':>8} {'scan ms':>8} {'psd-tools ms':>13} {'ratio':>7}")
for name, b in full.items():
    ms = b["real_time"]
    mbs = b["bytes_per_second"] / 1e6
    mpx = b.get("Mpx/s", 0) / 1e6 if b.get("Mpx/s", 0) > 1e4 else b.get("Mpx/s", 0)
    other = theirs.get(name)
    ratio = f"{other * 1000 / ms:.1f}x" if other else "-"
    print(f"{name[:40]:40} {ms:9.1f} {mbs:8.0f} {mpx:8.1f} {scan[name]['real_time']:8.2f} {other * 1000 if other else 0:13.0f} {ratio:>7}")
PY
rm -f "$ours" "$ours.cold"
