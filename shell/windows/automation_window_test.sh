#!/usr/bin/env bash
# A job from the command-line tool with a display: the tool starts the
# application, whose automation window shows the job's card until it has
# finished and then closes itself, which ends the application. Leaves the
# window's last picture in the artefacts folder. Run through under_xvfb.sh.
set -euo pipefail
bin_dir=$1; artifacts=$2
work=$(mktemp -d)
trap 'pkill -f "run-job $work" || true; rm -rf "$work"' EXIT
export QUILLMERE_APP_DATA_DIR=$work/data QUILLMERE_APP_EXE=$bin_dir/quillmere-desktop HOME=$work/home
mkdir -p "$HOME"
convert -size 64x64 xc:red "$work/design.png"

# Pictures of the window while it is there; the last one shows the finished card.
(
  for _ in $(seq 1 120); do
    id=$(xwininfo -name "Quillmere – Automation" 2>/dev/null | awk '/Window id:/ {print $4}') || true
    if [ -n "$id" ]; then
      import -window "$id" "$work/shot.png" 2>/dev/null && cp "$work/shot.png" "$work/last.png" || true
      touch "$work/seen"
    fi
    sleep 0.25
  done
) &
watcher=$!

"$bin_dir/quillmere" library add --to design-images "$work/design.png" >"$work/cli.out" 2>&1 || {
  echo "FAIL: the command-line tool failed"; cat "$work/cli.out"; exit 1; }
grep -q "Imported 1 of 1 files" "$work/cli.out" || { echo "FAIL: unexpected output"; cat "$work/cli.out"; exit 1; }

# Auto-close comes 1.4 s after the job ended; the application then ends.
for _ in $(seq 1 60); do
  pgrep -f "run-job $work" >/dev/null || break
  sleep 0.25
done
pgrep -f "run-job $work" >/dev/null && { echo "FAIL: the automation window did not close itself"; exit 1; }
kill "$watcher" 2>/dev/null || true
[ -f "$work/seen" ] || { echo "FAIL: no automation window was shown"; exit 1; }
[ -f "$work/last.png" ] && cp "$work/last.png" "$artifacts/automation-window-xvfb.png"
echo PASS
