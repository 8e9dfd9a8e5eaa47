#!/usr/bin/env bash
# Batch fetch benchmark: the command-line script run writing the text table of
# a 1,000,000-row, 6-column SQLite table, side by side with a minimal C loop
# over the same driver (fixedwidth.c) and with unixODBC's "isql -b".
#
#   bench/batchfetch/run.sh [rows]      (TABRIX_BUILD_DIR: the build folder, default build/)
#
# Prints the best of three wall times of each, the ratios, and the peak memory
# of the batch run at a tenth of the rows and at all of them. The bars: the
# batch run takes at most 1.3 times the C loop (TABRIX_BAR_BATCH_FETCH), at
# most as long as isql (TABRIX_BAR_BATCH_FETCH_ISQL), writes the C loop's text
# table, and its memory grows by at most 8 MB from a tenth of the rows to all
# of them (TABRIX_BAR_BATCH_FETCH_MEMORY).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")
runs=3

bench_need isql sqlite3
bench_prepare tabrix batchfetch
bench_table "$work/bench.db" "$rows"
bench_sqlite_dsn TabrixBench "$work/bench.db"

cc -O2 -o "$work/fixedwidth" "$here/fixedwidth.c" -lodbc
echo "select * from t" > "$work/all.sql"
echo "select * from t where a < $((rows / 10))" > "$work/tenth.sql"
batch() { rm -f "$work/tabrix.out"; measure "$tabrix" -dTabrixBench -ubench -q"$1" -o"$work/tabrix.out" -a; }

tabrix_times=() c_times=() isql_times=()
for _ in $(seq 1 $runs); do
    tabrix_times+=("$(batch "$work/all.sql" | cut -d' ' -f1)")
    c_times+=("$(measure "$work/fixedwidth" TabrixBench "select * from t" "$work/c.out" | cut -d' ' -f1)")
    isql_times+=("$(measure sh -c "echo 'select * from t' | isql -b TabrixBench > '$work/isql.out'" | cut -d' ' -f1)")
done
t=$(printf '%s\n' "${tabrix_times[@]}" | best)
c=$(printf '%s\n' "${c_times[@]}" | best)
i=$(printf '%s\n' "${isql_times[@]}" | best)
if cmp -s "$work/tabrix.out" "$work/c.out"; then same="identical"; else same="different"; fi
m10=$(batch "$work/tenth.sql" | cut -d' ' -f2)
m100=$(batch "$work/all.sql" | cut -d' ' -f2)

echo "rows $rows (the batch run includes start-up and the 500 ms start-up tick)"
bench_ratio batch_fetch "$t" "$c" s 1.3
bench_ratio batch_fetch_isql "$t" "$i" s 1
bench_check batch_fetch_text_table "$same" identical
bench_growth batch_fetch_memory "$(mb "$m100")" "$(mb "$m10")" MB 8
bench_finish
