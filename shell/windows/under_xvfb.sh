#!/usr/bin/env bash
# Runs a window test script on a display of its own:
#   under_xvfb.sh SCRIPT
# SCRIPT gets the binaries' folder and the artefacts' folder as $1 and $2
# ($QUILLMERE_BIN_DIR, default build/bin; $QUILLMERE_ARTIFACTS, default
# build/test-artifacts). Exits 77 (skipped) when a tool is missing.
set -euo pipefail

script=$1
bin_dir=${QUILLMERE_BIN_DIR:-build/bin}
artifacts=${QUILLMERE_ARTIFACTS:-$(dirname "$bin_dir")/test-artifacts}
for tool in xvfb-run import xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$artifacts"
xvfb-run -a -s "-screen 0 1600x1000x24" bash "$script" "$bin_dir" "$artifacts"
