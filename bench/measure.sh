# Sourced by the whole-process benchmarks; needs $out, a scratch folder.
#
# measure N FILE COMMAND...: the best wall seconds and the peak resident KB
# of COMMAND over N runs, as "seconds kb". FILE (what the command writes) is
# removed before each run, since the render tool never replaces a file.
measure() {
  local n=$1 file=$2; shift 2
  local best="" peak=0
  for _ in $(seq "$n"); do
    rm -f "$file"
    /usr/bin/time -f "%e %M" -o "$out/time" "$@" >/dev/null 2>"$out/err" || { cat "$out/err" >&2; exit 1; }
    read -r seconds kb <"$out/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  echo "$best $peak"
}
