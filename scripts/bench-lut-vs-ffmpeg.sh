#!/usr/bin/env bash
# Compares our single-threaded 8-bit RGB LUT apply (tetrahedral) with ffmpeg's lut3d filter
# (tetrahedral, one thread) on the same image and the same 33-point .cube look. The filter time is
# ffmpeg's run with the filter minus its run without it (best of several runs each); the last lines
# give the ratio and how far the two outputs differ.
# Usage: scripts/bench-lut-vs-ffmpeg.sh [WIDTH HEIGHT]   (builds build-bench when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
W=${1:-6000}
H=${2:-4000}
RUNS=${RUNS:-5}
BUILD=${VOR_BENCH_BUILD_DIR:-build-bench}
if [ ! -x "$BUILD/bin/vor_lut_apply_tool" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_BUILD_BENCH=ON -DVOR_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j "${VOR_JOBS:-2}" --target vor_lut_apply_tool >/dev/null
fi
TOOL="$BUILD/bin/vor_lut_apply_tool"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$TOOL" gen "$W" "$H" "$WORK/img.raw" "$WORK/look.cube"

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
best_of() { # best wall time in seconds of RUNS runs of the command
  local best=""
  for _ in $(seq "$RUNS"); do
    local t0 t1 d
    t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
    d=$(calc "$t1 - $t0")
    if [ -z "$best" ] || [ "$(calc "($d < $best) ? 1 : 0")" = "1.000000" ]; then best=$d; fi
  done
  echo "$best"
}
FF=(ffmpeg -hide_banner -loglevel error -threads 1 -filter_threads 1 -f rawvideo -pix_fmt rgb24 -s "${W}x${H}" -i "$WORK/img.raw")
base=$(best_of "${FF[@]}" -f null -)
withlut=$(best_of "${FF[@]}" -vf "lut3d=file=$WORK/look.cube:interp=tetrahedral" -f null -)
ff_ms=$(calc "($withlut - $base) * 1000")
ff_mpix=$(calc "$W * $H / (($withlut - $base) * 1000000)")
ours=$("$TOOL" time "$W" "$H" "$WORK/img.raw" "$WORK/look.cube" "$RUNS")

"${FF[@]}" -vf "lut3d=file=$WORK/look.cube:interp=tetrahedral" -f rawvideo -pix_fmt rgb24 "$WORK/ff.raw"
"$TOOL" apply "$W" "$H" "$WORK/img.raw" "$WORK/look.cube" "$WORK/ours.raw"
agree=$("$TOOL" diff "$WORK/ff.raw" "$WORK/ours.raw")

printf 'image %dx%d, 8-bit RGB, 33-point look, tetrahedral, one thread\n' "$W" "$H"
printf 'ffmpeg lut3d: %.1f ms (%.1f MPix/s)   [run %.1f ms, baseline %.1f ms]\n' "$ff_ms" "$ff_mpix" \
  "$(calc "$withlut * 1000")" "$(calc "$base * 1000")"
printf 'ours:         %s\n' "$ours"
ours_ms=${ours%% ms*}
printf 'ours / ffmpeg: %.1fx faster\n' "$(calc "$ff_ms / $ours_ms")"
printf 'output difference (ours vs ffmpeg, 8-bit steps): %s\n' "$agree"
