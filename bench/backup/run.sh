#!/usr/bin/env bash
# Offline backup benchmark on bench/common.sh's table (default 1,000,000 rows):
#   the backup of the database (backup_bench backup, StepAPI=1) beside
#   results_minimal_fetch reading the same rows (bar: 2.5 times,
#   TABRIX_BAR_BACKUP);
#   the restore into an empty SQLite database beside sqlite3 .import of the
#   same rows as CSV (bar: 5 times, TABRIX_BAR_RESTORE_SQLITE), and into an
#   empty PostgreSQL database (UseDeclareFetch=1) beside psql \copy (bar: 10
#   times, TABRIX_BAR_RESTORE_POSTGRES);
#   peak memory of backup and restore at all rows within 30 MB of 10,000 rows
#   (TABRIX_BAR_BACKUP_MEMORY, TABRIX_BAR_RESTORE_MEMORY).
#
#   bench/backup/run.sh [rows]      (TABRIX_BUILD_DIR: build folder, default build/;
#                                    TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                    else scripts/pg-test-server.sh starts one)
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")

bench_need sqlite3
bench_prepare "backup_bench results_minimal_fetch" backup
bench_pg

bench_table "$work/bench.db" "$rows"
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"
c=$("$build/bench/results_minimal_fetch" "$conn" "select * from t" getdata | awk '{ print $4 }')
"$build/bench/backup_bench" backup "$conn" "$work/all.obak" > "$work/backup.out"
bench_ratio backup "$(field seconds < "$work/backup.out")" "$c" s 2.5

bench_table "$work/small.db" 10000 > /dev/null
"$build/bench/backup_bench" backup "Driver=SQLite3;Database=$work/small.db;StepAPI=1;" "$work/small.obak" > "$work/small.out"
"$build/bench/backup_bench" restore "Driver=SQLite3;Database=$work/small_restored.db;" "$work/small.obak" > "$work/small_restore.out"

sqlite3 -csv "$work/bench.db" "select * from t" > "$work/t.csv"
s=$(bench_sqlite_import "$work/import.db" "$work/t.csv")
"$build/bench/backup_bench" restore "Driver=SQLite3;Database=$work/restored.db;" "$work/all.obak" > "$work/restore.out"
bench_ratio restore_sqlite "$(field seconds < "$work/restore.out")" "$s" s 5
bench_check restore_sqlite_rows "$(sqlite3 "$work/restored.db" "select count(*) from t")" "$rows"

bench_growth backup_memory "$(mb "$(field peak_rss_kb < "$work/backup.out")")" \
    "$(mb "$(field peak_rss_kb < "$work/small.out")")" MB 30
bench_growth restore_memory "$(mb "$(field peak_rss_kb < "$work/restore.out")")" \
    "$(mb "$(field peak_rss_kb < "$work/small_restore.out")")" MB 30

bench_pg_db backup_bench
p=$(bench_pg_copy "$work/t.csv")
pgconn="Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$pg_port;Username=$pg_user;Database=$pg_db;UseDeclareFetch=1;"
"$build/bench/backup_bench" restore "$pgconn" "$work/all.obak" > "$work/pg.out"
bench_ratio restore_postgres "$(field seconds < "$work/pg.out")" "$p" s 10
bench_finish
