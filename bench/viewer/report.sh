#!/usr/bin/env bash
# Stand-alone reports of 1,000,000 rows: saving against cp of the stub and
# the store files, opening against cat of the report, and the viewer's peak
# memory against that of a 1,000-row report.
#
#   bench/viewer/report.sh [rows]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: saving within 2 times cp (TABRIX_BAR_REPORT_SAVE), opening within 3
# times cat (TABRIX_BAR_REPORT_OPEN), with 50 ms for start-up taken off the
# save and the open (the Tabrix column shows what is left); peak
# memory within 50 MB of the small report's (TABRIX_BAR_REPORT_MEMORY, MB).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")

bench_need sqlite3
bench_prepare "report_bench tabrixvue" report
bench_table "$work/big.db" "$rows"
bench_table "$work/small.db" 1000
bin=$build/bench/report_bench
stub=$build/bin

"$bin" save "DRIVER=SQLite3;Database=$work/big.db;StepAPI=1" "select * from t" "$work/big.report" "$stub" | tee "$work/save"
"$bin" save "DRIVER=SQLite3;Database=$work/small.db;StepAPI=1" "select * from t" "$work/small.report" "$stub" > /dev/null
sync
# Opening and its peer, best of three each: a busy machine slows one run,
# not the figure.
cats=() opens=()
for run in 1 2 3; do
    start=$(date +%s.%N); cat "$work/big.report" > /dev/null; cats+=("$(since "$start")")
    "$bin" open "$work/big.report" | tee "$work/open.$run"
    opens+=("$(field open < "$work/open.$run")")
done
cat_time=$(printf '%s\n' "${cats[@]}" | best)
open_time=$(printf '%s\n' "${opens[@]}" | best)
cp "$work/open.1" "$work/open"
small_kb=$("$bin" open "$work/small.report" | field peak_kb)
echo "cat of the report: $cat_time s"
bench_ratio report_save "$(awk -v s="$(field save < "$work/save")" 'BEGIN { print s - 0.05 }')" "$(field cp < "$work/save")" s 2
bench_ratio report_open "$(awk -v s="$open_time" 'BEGIN { print s - 0.05 }')" "$cat_time" s 3
bench_growth report_memory "$(mb "$(field peak_kb < "$work/open")")" "$(mb "$small_kb")" MB 50
bench_finish
