#!/usr/bin/env bash
# INSERT scripts written headless from a 1,000,000-row SQLite table (the
# shared bench_table) against a minimal C loop that reads every value with
# SQLGetData as wide text on the same driver; and the peak memory of the
# script and of a publish of all rows on one HTML page, at 1,000,000 rows
# against 1,000 rows.
#
#   bench/transfer/insert_script.sh        (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: the script in at most 4 times the loop's time; each peak within 50 MB
# of the same run on 1,000 rows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
bench_prepare insert_script_bench insertscript
cmake --build "$build" --target results_minimal_fetch > /dev/null
bench_table "$work/big.db" 1000000
bench_table "$work/small.db" 1000
query="select a, b, c, d, e, f from t"
conn() { echo "Driver=SQLite3;Database=$1;StepAPI=1;"; }

loop=$("$build/bench/results_minimal_fetch" "$(conn "$work/big.db")" "$query" getdata)
script=$("$build/bench/insert_script_bench" "$(conn "$work/big.db")" "$query" "$work/big.sql" script)
small=$("$build/bench/insert_script_bench" "$(conn "$work/small.db")" "$query" "$work/small.sql" script)
mkdir -p "$work/pages-big" "$work/pages-small"
html=$("$build/bench/insert_script_bench" "$(conn "$work/big.db")" "$query" "$work/pages-big" html)
htmlsmall=$("$build/bench/insert_script_bench" "$(conn "$work/small.db")" "$query" "$work/pages-small" html)
echo "C loop:            $loop"
echo "script 1,000,000:  $script"
echo "script 1,000:      $small"
echo "page 1,000,000:    $html"
echo "page 1,000:        $htmlsmall"

secs() { echo "$1" | awk '{ for (i = 1; i < NF; ++i) if ($i == "seconds") print $(i + 1) }'; }
peak() { echo "$1" | awk '{ for (i = 1; i < NF; ++i) if ($i == "peak_kb") print $(i + 1) }'; }
ratio=$(awk -v a="$(secs "$script")" -v b="$(secs "$loop")" 'BEGIN { printf "%.2f", a / b }')
grow=$(( ($(peak "$script") - $(peak "$small")) / 1024 ))
growhtml=$(( ($(peak "$html") - $(peak "$htmlsmall")) / 1024 ))
echo "script / loop: $ratio; memory growth: script $grow MB, page $growhtml MB"
fail=0
awk -v r="$ratio" 'BEGIN { exit !(r <= 4.0) }' || { echo "FAIL: the script takes more than 4 times the loop"; fail=1; }
[ "$grow" -le 50 ] || { echo "FAIL: the script's peak memory grows by more than 50 MB"; fail=1; }
[ "$growhtml" -le 50 ] || { echo "FAIL: the page's peak memory grows by more than 50 MB"; fail=1; }
[ $fail -eq 0 ] && echo "PASS: script within 4 times the loop, memory within 50 MB"
exit $fail
