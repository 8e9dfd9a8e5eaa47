#!/usr/bin/env bash
# Text import benchmark on bench/common.sh's table (default 1,000,000 rows),
# exported to CSV and loaded by a ".qte" template (import_csv_bench, the
# ImportWithTemplate run) beside the databases' own loaders:
#   SQLite: beside sqlite3 .import --csv (bar: 3 times, TABRIX_BAR_IMPORT_SQLITE);
#   PostgreSQL: beside psql \copy (bar: 10 times, TABRIX_BAR_IMPORT_POSTGRES);
#   every row arrives; the run's peak memory at all rows within 30 MB of
#   10,000 rows (TABRIX_BAR_IMPORT_MEMORY, MB).
#
#   bench/transfer/import_csv.sh [rows]   (TABRIX_BUILD_DIR: build folder, default build/;
#                                          TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                          else scripts/pg-test-server.sh starts one)
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")

bench_need sqlite3
bench_prepare import_csv_bench import-csv
bench_pg

bench_table "$work/bench.db" "$rows"
sqlite3 -csv "$work/bench.db" "select * from t" > "$work/t.csv"
bench_table "$work/small.db" 10000 > /dev/null
sqlite3 -csv "$work/small.db" "select * from t" > "$work/small.csv"

s=$(bench_sqlite_import "$work/native.db" "$work/t.csv")
sqlite3 "$work/import.db" "$bench_table_sql"
"$build/bench/import_csv_bench" "Driver=SQLite3;Database=$work/import.db;" t "$work/t.csv" > "$work/lite.out"
bench_check import_sqlite_rows "$(sqlite3 "$work/import.db" "select count(*) from t")" "$rows"
bench_ratio import_sqlite "$(field seconds < "$work/lite.out")" "$s" s 3

sqlite3 "$work/small_import.db" "$bench_table_sql"
"$build/bench/import_csv_bench" "Driver=SQLite3;Database=$work/small_import.db;" t "$work/small.csv" > "$work/small.out"
bench_growth import_memory "$(mb "$(field peak_rss_kb < "$work/lite.out")")" \
    "$(mb "$(field peak_rss_kb < "$work/small.out")")" MB 30

bench_pg_db import_csv_bench
pg -d "$pg_db" -c "$bench_table_sql"
p=$(bench_pg_copy "$work/t.csv")
"$build/bench/import_csv_bench" \
    "Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$pg_port;Username=$pg_user;Database=$pg_db;" t "$work/t.csv" \
    > "$work/pg.out"
bench_check import_postgres_rows "$(pg -d "$pg_db" -tAc "select count(*) from t")" "$rows"
bench_ratio import_postgres "$(field seconds < "$work/pg.out")" "$p" s 10
bench_finish
