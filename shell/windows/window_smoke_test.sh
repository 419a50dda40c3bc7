#!/usr/bin/env bash
# Opens the real GTK/WebKit main window under Xvfb, waits until its page has
# loaded and talked to the shell, and checks a screenshot of it is not blank.
# Leaves the screenshot in the artefacts folder. Run through under_xvfb.sh.
set -euo pipefail
bin_dir=$1; artifacts=$2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
QUILLMERE_APP_DATA_DIR=$data QUILLMERE_DEBUG_LOG=1 QUILLMERE_DISABLE_SINGLE_INSTANCE=1 \
  "$bin_dir/quillmere-desktop" >"$data/stdout" 2>"$data/stderr" &
pid=$!
# The page logs app.workspace.complete once it has loaded and its first
# command came back through the bridge with the session cookie.
for _ in $(seq 1 300); do
  grep -q '"app.workspace.complete"' "$data/logs/debug.log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: quillmere-desktop ended early"; cat "$data/stderr"; exit 1; }
  sleep 0.1
done
grep -q '"app.workspace.complete"' "$data/logs/debug.log" || { echo "FAIL: the page never reached the shell"; cat "$data/stderr"; exit 1; }
sleep 1  # let the first frame paint

geometry=$(xwininfo -name Quillmere)
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
[ "$width" = 1440 ] && [ "$height" = 900 ] || { echo "FAIL: window is ${width}x${height}, expected 1440x900"; exit 1; }

import -window "$(awk '/Window id:/ {print $4}' <<<"$geometry")" "$artifacts/main-window.png"
colours=$(convert "$artifacts/main-window.png" -format '%k' info:)
deviation=$(convert "$artifacts/main-window.png" -format '%[fx:standard_deviation]' info:)
echo "screenshot: ${width}x${height}, $colours colours, standard deviation $deviation"
[ "$colours" -gt 16 ] || { echo "FAIL: the window looks blank"; exit 1; }

kill -TERM "$pid"
wait "$pid" || { echo "FAIL: quillmere-desktop did not end cleanly on SIGTERM"; exit 1; }
echo PASS
