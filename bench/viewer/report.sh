#!/bin/bash
# Stand-alone reports of 1,000,000 rows: saving against cp of the stub and
# the store files, opening against cat of the report, and the viewer's peak
# memory against that of a 1,000-row report.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$top/build-bench}
. "$top/bench/common.sh"
bench_prepare report_bench report
bench_table "$work/big.db" 1000000
bench_table "$work/small.db" 1000
bin=$build/bench/report_bench
stub=$build/bin

now() { date +%s.%N; }
secs() { echo "$2 - $1" | bc; }

save_out=$("$bin" save "DRIVER=SQLite3;Database=$work/big.db;StepAPI=1" "select * from t" "$work/big.report" "$stub")
echo "$save_out"
save=$(echo "$save_out" | awk '/^save/ {print $2}')
cp_time=$(echo "$save_out" | awk '/^cp/ {print $2}')

"$bin" save "DRIVER=SQLite3;Database=$work/small.db;StepAPI=1" "select * from t" "$work/small.report" "$stub" > /dev/null
sync
t0=$(now); cat "$work/big.report" > /dev/null; t1=$(now)
cat_time=$(secs "$t0" "$t1")
open_out=$("$bin" open "$work/big.report")
echo "$open_out"
open=$(echo "$open_out" | awk '/^open/ {print $2}')
big_kb=$(echo "$open_out" | awk '/^peak_kb/ {print $2}')
small_kb=$("$bin" open "$work/small.report" | awk '/^peak_kb/ {print $2}')
echo "cat of the report: $cat_time s; peak RSS 1,000,000 rows: $big_kb kB, 1,000 rows: $small_kb kB"

fail=0
[ "$(echo "$save <= 2 * $cp_time + 0.05" | bc)" = 1 ] || { echo "FAIL: saving took more than 2 x cp"; fail=1; }
[ "$(echo "$open <= 3 * $cat_time + 0.05" | bc)" = 1 ] || { echo "FAIL: opening took more than 3 x cat"; fail=1; }
[ $((big_kb - small_kb)) -le 51200 ] || { echo "FAIL: peak RSS grew by more than 50 MB"; fail=1; }
[ $fail = 0 ] && echo "all bars met"
exit $fail
