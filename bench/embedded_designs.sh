#!/usr/bin/env bash
# Every fixture template that renders, rendered with its own embedded
# designs (`quillmere-engine render --embedded-designs`) and scored against
# its merged image by merged_closeness: one line a template (the share of
# pixels within ±2 levels), then how many reach 99 %.
#
#   bench/embedded_designs.sh [FOLDER]   (default ../shared/fixtures/psd)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="${QUILLMERE_BIN_DIR:-$root/build/bin}"
folder="${1:-$root/../shared/fixtures/psd}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
rendered=0 close=0
while IFS= read -r -d '' file; do
  scan=$("$bin/quillmere-engine" scan "$file" 2>/dev/null) || continue
  case "$scan" in *'"status": "usable"'*) ;; *) continue ;; esac
  image="$out/render.png"
  rm -f "$image"
  "$bin/quillmere-engine" render "$file" "$image" --embedded-designs >/dev/null 2>"$out/err" || {
    echo "refused  ${file#"$folder"/}: $(head -c 200 "$out/err")"
    continue
  }
  line=$("$bin/merged_closeness" "$file" "$image" 2>&1 | tail -1)
  [ "${PIPESTATUS[0]}" = 3 ] && continue  # no merged image of its own to judge by
  share=$(sed -n 's/.*: \([0-9.]*\)% within.*/\1/p' <<<"$line")
  rendered=$((rendered + 1))
  if [ -n "$share" ] && awk "BEGIN{exit !($share >= 99)}"; then close=$((close + 1)); fi
  printf '%8s%%  %s\n' "${share:-?}" "${file#"$folder"/}"
done < <(find "$folder" \( -name '*.psd' -o -name '*.psb' \) -print0 | sort -z)
echo "rendered $rendered templates with their embedded designs; $close with at least 99% of pixels within 2 levels"
