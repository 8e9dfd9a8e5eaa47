#!/usr/bin/env bash
# Catalog listing benchmark: 5,000 and 10,000 SQLite tables listed into a
# table collection, each then found by qualified name and by editor word.
#
#   bench/catalog/run.sh [small] [large]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: the large catalog in at most 3 s (TABRIX_BAR_CATALOG_LIST, s), at most
# 2.5 times the time of the small one (TABRIX_BAR_CATALOG_GROWTH).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
small=${1:-5000}
large=${2:-10000}
runs=3

bench_need sqlite3
bench_prepare catalog_bench catalog

make_db() { # FILE COUNT
    echo "Making a SQLite database of $2 tables ..."
    { echo "begin;"; for i in $(seq 1 "$2"); do echo "create table tbl_$i (id integer, name text);"; done; echo "commit;"; } \
        | sqlite3 "$1"
}
best_total() { # FILE
    for _ in $(seq 1 $runs); do
        "$build/bench/catalog_bench" "Driver=SQLite3;Database=$1;StepAPI=1;" | field total_seconds
    done | best
}

make_db "$work/small.db" "$small"
make_db "$work/large.db" "$large"
"$build/bench/catalog_bench" "Driver=SQLite3;Database=$work/large.db;StepAPI=1;"
s=$(best_total "$work/small.db")
l=$(best_total "$work/large.db")
echo "small: $small tables, large: $large tables"
bench_limit catalog_list "$l" s 3
bench_ratio catalog_growth "$l" "$s" s 2.5
bench_finish
