#!/usr/bin/env bash
# Catalog tips benchmark: a SQLite catalog of 20,000 tables; the Tables page
# shown and narrowed per keystroke, and the word breaker on a 1 MB script
# (medians of 100 runs).
#
#   bench/assist/tips.sh [tables]      (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: showing (TABRIX_BAR_TIPS_SHOW) and each narrowing (TABRIX_BAR_TIPS_NARROW)
# at most 30 ms; the word breaker at most 1 ms (TABRIX_BAR_TIPS_WORD_BREAKER).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
count=${1:-20000}

bench_need sqlite3
bench_prepare tips_bench tips

echo "Making a SQLite database of $count tables ..."
{ echo "begin;"; for i in $(seq 1 "$count"); do echo "create table tbl_$i (id integer, name text);"; done; echo "commit;"; } \
    | sqlite3 "$work/tips.db"
"$build/bench/tips_bench" "Driver=SQLite3;Database=$work/tips.db;StepAPI=1;" | tee "$work/out.txt"
bench_limit tips_show "$(field show_tables_ms < "$work/out.txt")" ms 30
bench_limit tips_narrow "$(field narrow_ms < "$work/out.txt")" ms 30
bench_limit tips_word_breaker "$(field word_breaker_1mb_ms < "$work/out.txt")" ms 1
bench_finish
