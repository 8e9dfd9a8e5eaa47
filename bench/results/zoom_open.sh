#!/usr/bin/env bash
# Zoom window benchmark: the time from handing the window one value to its
# first paint, for a value of 1 MB and one of 100 MB (one line of "x"), and
# the time Save takes to write the whole value.
#
#   bench/results/zoom_open.sh     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: each opens within 2 seconds (TABRIX_BAR_ZOOM_OPEN_1MB,
# TABRIX_BAR_ZOOM_OPEN_100MB, s; the window shows a preview of the first part,
# so the open time hardly grows with the value), and Save writes the whole value.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
bench_prepare zoom_open_bench zoomopen

"$build/bench/zoom_open_bench" 1000000 100000000 | tee "$work/out"
for size in 1000000 100000000; do
    name=$((size / 1000000))mb
    bench_limit "zoom_open_$name" "$(field "open_${size}_seconds" < "$work/out")" s 2
    bench_check "zoom_save_$name" "$(field "saved_${size}" < "$work/out")" 1
done
bench_finish
