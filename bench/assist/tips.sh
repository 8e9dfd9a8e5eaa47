#!/usr/bin/env bash
# Catalog tips benchmark: a SQLite catalog of 20,000 tables; the Tables page
# shown and narrowed per keystroke, and the word breaker on a 1 MB script
# (medians of 100 runs).
#
#   bench/assist/tips.sh [tables]      (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: showing and each narrowing under 30 ms; the word breaker under 1 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
count=${1:-20000}

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
bench_prepare tips_bench tips

echo "Making a SQLite database of $count tables ..."
{ echo "begin;"; for i in $(seq 1 "$count"); do echo "create table tbl_$i (id integer, name text);"; done; echo "commit;"; } \
    | sqlite3 "$work/tips.db"
"$build/bench/tips_bench" "Driver=SQLite3;Database=$work/tips.db;StepAPI=1;" | tee "$work/out.txt"
awk '$1 == "show_tables_ms" && $2 >= 30 { bad = 1; print "too slow: showing the Tables page" }
     $1 == "narrow_ms" && $2 >= 30 { bad = 1; print "too slow: narrowing" }
     $1 == "word_breaker_1mb_ms" && $2 >= 1 { bad = 1; print "too slow: word breaker" }
     END { exit bad }' "$work/out.txt"
