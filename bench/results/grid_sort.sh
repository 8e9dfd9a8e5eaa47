#!/usr/bin/env bash
# Grid sort benchmark: a 1,000,000-row SQLite result filled into a result
# grid, read once cell by cell (the baseline), then sorted by c numerically,
# by b as text and by a descending, then by c descending on the sort's own
# thread (as the window sorts) while an event loop runs: the longest the loop
# was held is printed (background_longest_pause_seconds; the new order coming
# in at once is one write of the index).
#
#   bench/results/grid_sort.sh [rows]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: each numeric sort within 3 times the sequential read
# (TABRIX_BAR_SORT_C_NUMERIC, TABRIX_BAR_SORT_A_DESC), the text sort within 5
# times (TABRIX_BAR_SORT_B_TEXT); the data file does not grow; the peak memory
# stays within 200 MB of the filled grid's (TABRIX_BAR_SORT_MEMORY, MB).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")

bench_need sqlite3
bench_prepare grid_sort_bench gridsort

bench_table "$work/bench.db" "$rows"
"$build/bench/grid_sort_bench" "Driver=SQLite3;Database=$work/bench.db;StepAPI=1;" "select a, b, c from t" | tee "$work/out"
read_s=$(field read_seconds < "$work/out")
bench_ratio sort_c_numeric "$(field sort_c_numeric_seconds < "$work/out")" "$read_s" s 3
bench_ratio sort_b_text "$(field sort_b_text_seconds < "$work/out")" "$read_s" s 5
bench_ratio sort_a_desc "$(field sort_a_desc_seconds < "$work/out")" "$read_s" s 3
bench_check sort_data_file_growth "$(field data_file_growth < "$work/out")" 0
bench_growth sort_memory "$(mb "$(field sorted_peak_rss_kb < "$work/out")")" \
    "$(mb "$(field filled_peak_rss_kb < "$work/out")")" MB 200
bench_finish
