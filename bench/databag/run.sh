#!/usr/bin/env bash
# DataBag benchmark on bench/common.sh's table (default 1,000,000 rows):
#   writing the bag (databag_bench write) beside results_minimal_fetch reading
#   the same rows (bar: 2 times, TABRIX_BAR_DATABAG_WRITE);
#   loading it into a new SQLite table beside sqlite3 .import of the same
#   rows as CSV (bar: 5 times, TABRIX_BAR_DATABAG_LOAD_SQLITE), and into
#   PostgreSQL beside psql \copy (bar: 10 times, TABRIX_BAR_DATABAG_LOAD_POSTGRES);
#   the writer's peak memory at all rows within 30 MB of 10,000 rows
#   (TABRIX_BAR_DATABAG_MEMORY, MB).
#
#   bench/databag/run.sh [rows]      (TABRIX_BUILD_DIR: build folder, default build/;
#                                     TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                     else scripts/pg-test-server.sh starts one)
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")

bench_need sqlite3
bench_prepare "databag_bench results_minimal_fetch" databag
bench_pg

bench_table "$work/bench.db" "$rows"
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"
c=$("$build/bench/results_minimal_fetch" "$conn" "select * from t" getdata | awk '{ print $4 }')
"$build/bench/databag_bench" write "$conn" t "$work/t.dbag" > "$work/write.out"
bench_ratio databag_write "$(field seconds < "$work/write.out")" "$c" s 2

bench_table "$work/small.db" 10000 > /dev/null
"$build/bench/databag_bench" write "Driver=SQLite3;Database=$work/small.db;StepAPI=1;" t "$work/small.dbag" > "$work/small.out"
bench_growth databag_memory "$(mb "$(field peak_rss_kb < "$work/write.out")")" \
    "$(mb "$(field peak_rss_kb < "$work/small.out")")" MB 30

sqlite3 -csv "$work/bench.db" "select * from t" > "$work/t.csv"
s=$(bench_sqlite_import "$work/import.db" "$work/t.csv")
"$build/bench/databag_bench" load "Driver=SQLite3;Database=$work/load.db;" t "$work/t.dbag" > "$work/load.out"
bench_ratio databag_load_sqlite "$(field seconds < "$work/load.out")" "$s" s 5

bench_pg_db databag_bench
p=$(bench_pg_copy "$work/t.csv")
pgconn="Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$pg_port;Username=$pg_user;Database=$pg_db;UseDeclareFetch=1;"
"$build/bench/databag_bench" load "$pgconn" t "$work/t.dbag" > "$work/pg.out"
bench_ratio databag_load_postgres "$(field seconds < "$work/pg.out")" "$p" s 10
bench_finish
