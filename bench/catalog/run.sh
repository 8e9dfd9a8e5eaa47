#!/usr/bin/env bash
# Catalog listing benchmark: 5,000 and 10,000 SQLite tables listed into a
# table collection, each then found by qualified name and by editor word.
#
#   bench/catalog/run.sh [small] [large]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bar: the large catalog in under 3 s, at most 2.5 times the time of the small one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
small=${1:-5000}
large=${2:-10000}
runs=3

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
bench_prepare catalog_bench catalog

make_db() { # FILE COUNT
    echo "Making a SQLite database of $2 tables ..."
    { echo "begin;"; for i in $(seq 1 "$2"); do echo "create table tbl_$i (id integer, name text);"; done; echo "commit;"; } \
        | sqlite3 "$1"
}
best_total() { # FILE
    local conn="Driver=SQLite3;Database=$1;StepAPI=1;" best=""
    for _ in $(seq 1 $runs); do
        local t
        t=$("$build/bench/catalog_bench" "$conn" | awk '$1 == "total_seconds" { print $2 }')
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best"
}

make_db "$work/small.db" "$small"
make_db "$work/large.db" "$large"
"$build/bench/catalog_bench" "Driver=SQLite3;Database=$work/large.db;StepAPI=1;"
s=$(best_total "$work/small.db")
l=$(best_total "$work/large.db")
ratio=$(awk -v a="$l" -v b="$s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
echo "small ($small tables): $s s   large ($large tables): $l s   ratio: $ratio"
if awk -v l="$l" -v r="$ratio" 'BEGIN { exit !(l < 3.0 && r <= 2.5) }'; then
    echo "PASS: under 3 s and at most 2.5 times the small catalog"
else
    echo "FAIL: the bar is under 3 s and at most 2.5 times the small catalog"
    exit 1
fi
