#!/usr/bin/env bash
# Result log benchmark: a 1,000,000-row SQLite result filled into a result
# grid without and with the result log (LogQueriesAndResults on).
#
#   bench/query/log_fill.sh [rows]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: the logged fill takes at most 1.5 times the plain fill (best of 3
# each; TABRIX_BAR_LOG_FILL), and the log holds the column line and every row.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")
runs=3

bench_need sqlite3
bench_prepare log_fill_bench logfill
mkdir -p "$work/logs"
bench_table "$work/bench.db" "$rows"
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"

plain=() logged=() counts=()
for _ in $(seq 1 $runs); do
    rm -f "$work/logs/"*
    "$build/bench/log_fill_bench" "$conn" "select * from t" "$work/logs/" > "$work/out"
    plain+=("$(field plain_seconds < "$work/out")")
    logged+=("$(field logged_seconds < "$work/out")")
    counts+=("$(field rows < "$work/out") $(field logged_rows < "$work/out")")
done
echo "rows $rows (6 columns, SQLite3 driver, StepAPI=1); log $(field log_bytes < "$work/out") bytes"
bench_check log_fill_rows "$(printf '%s\n' "${counts[@]}" | sort -u | tr '\n' ' ')$(field log_lines < "$work/out") lines" \
    "$rows $rows $((rows + 1)) lines"
bench_ratio log_fill "$(printf '%s\n' "${logged[@]}" | best)" "$(printf '%s\n' "${plain[@]}" | best)" s 1.5
bench_finish
