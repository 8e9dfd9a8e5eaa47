#!/usr/bin/env bash
# Result fetch benchmark: a 1,000,000-row, 6-column SQLite result fetched into
# the result store and grid (results_bench: the program's connection, result
# display, disk store and grid on the offscreen platform), side by side with a
# minimal C loop that fetches the same rows through the same driver and reads
# every value as wide text (results_minimal_fetch, SQLGetData; its SQLBindCol
# variant is shown too).
#
#   bench/results/results_fetch.sh [rows]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# The driver streams (StepAPI=1). Prints the best of five runs of each, the
# peak memory at 1,000 rows and at all rows, the time to the first rows on
# screen and the redraw time of jumps to random rows. Bars: at most 1.5 times
# the C loop (TABRIX_BAR_RESULT_FETCH), at most 50 MB more memory than for
# 1,000 rows (TABRIX_BAR_RESULT_FETCH_MEMORY, MB), the first rows painted while
# the fetch goes on, every jump redrawn in at most 50 ms (TABRIX_BAR_RESULT_JUMP,
# ms), no store file left behind.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")
runs=5

bench_need sqlite3
bench_prepare "results_bench results_minimal_fetch" results
bench_table "$work/bench.db" "$rows"
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"
query="select * from t"

c_times=() bound_times=() grid_times=() counts=()
for _ in $(seq 1 $runs); do
    c_times+=("$("$build/bench/results_minimal_fetch" "$conn" "$query" getdata | awk '{ print $4 }')")
    bound_times+=("$("$build/bench/results_minimal_fetch" "$conn" "$query" bound | awk '{ print $4 }')")
    "$build/bench/results_bench" "$conn" "$query" 20 > "$work/grid.out"
    grid_times+=("$(field fill_seconds < "$work/grid.out")")
    counts+=("$(field rows < "$work/grid.out")")
done
c=$(printf '%s\n' "${c_times[@]}" | best)
b=$(printf '%s\n' "${bound_times[@]}" | best)
g=$(printf '%s\n' "${grid_times[@]}" | best)

small=$((rows < 1000 ? rows : 1000))
"$build/bench/results_bench" "$conn" "select * from t where a < $small" 0 > "$work/small.out"
first_ms=$(field first_paint_ms < "$work/grid.out")
first_rows=$(field first_paint_rows < "$work/grid.out")
left=$(find "$work/tmp" -name 'qz*' | wc -l)
echo "rows $rows; C loop with SQLBindCol $b s; first rows on screen after $first_ms ms with $first_rows rows fetched;" \
    "jumps: median $(field jump_ms_median < "$work/grid.out") ms, $(field cache_loads < "$work/grid.out") cache loads"
bench_check result_fetch_rows "$(printf '%s\n' "${counts[@]}" | sort -u | tr '\n' ' ')" "$rows "
bench_ratio result_fetch "$g" "$c" s 1.5
bench_growth result_fetch_memory "$(mb "$(field peak_rss_kb < "$work/grid.out")")" \
    "$(mb "$(field peak_rss_kb < "$work/small.out")")" MB 50
bench_check result_first_paint "$( [ "$first_ms" -ge 0 ] && [ "$first_rows" -lt "$rows" ] && echo during || echo after) the fetch" \
    "during the fetch"
bench_limit result_jump "$(field jump_ms_max < "$work/grid.out")" ms 50
bench_check result_store_files_left "$left" 0
bench_finish
