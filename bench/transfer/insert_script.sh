#!/usr/bin/env bash
# INSERT scripts written headless from a 1,000,000-row SQLite table (the
# shared bench_table) against a minimal C loop that reads every value with
# SQLGetData as wide text on the same driver; and the peak memory of the
# script and of a publish of all rows on one HTML page, at 1,000,000 rows
# against 1,000 rows.
#
#   bench/transfer/insert_script.sh [rows]  (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: the script in at most 4 times the loop's time (TABRIX_BAR_INSERT_SCRIPT);
# each peak within 50 MB of the same run on 1,000 rows
# (TABRIX_BAR_INSERT_SCRIPT_MEMORY, TABRIX_BAR_HTML_PAGE_MEMORY, MB).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")

bench_need sqlite3
bench_prepare "insert_script_bench results_minimal_fetch" insertscript
bench_table "$work/big.db" "$rows"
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
echo "script, all rows:  $script"
echo "script 1,000:      $small"
echo "page, all rows:    $html"
echo "page 1,000:        $htmlsmall"

bench_ratio insert_script "$(echo "$script" | field seconds)" "$(echo "$loop" | field seconds)" s 4
bench_growth insert_script_memory "$(mb "$(echo "$script" | field peak_kb)")" "$(mb "$(echo "$small" | field peak_kb)")" MB 50
bench_growth html_page_memory "$(mb "$(echo "$html" | field peak_kb)")" "$(mb "$(echo "$htmlsmall" | field peak_kb)")" MB 50
bench_finish
