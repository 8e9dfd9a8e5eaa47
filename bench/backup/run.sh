#!/usr/bin/env bash
# Offline backup benchmark on bench/common.sh's table (default 1,000,000 rows):
#   the backup of the database (backup_bench backup, StepAPI=1) beside
#   results_minimal_fetch reading the same rows; bar: at most 2.5 times;
#   the restore into an empty SQLite database beside sqlite3 .import of the
#   same rows as CSV (bar: 5 times), and into an empty PostgreSQL database
#   (UseDeclareFetch=1) beside psql \copy when TABRIX_PG_PORT names the test
#   server (bar: 10 times);
#   peak memory of backup and restore at all rows within 30 MB of 10,000 rows.
#
#   bench/backup/run.sh [rows]      (TABRIX_BUILD_DIR: build folder, default build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
rows=${1:-1000000}

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
bench_prepare backup_bench backup
cmake --build "$build" --target results_minimal_fetch > /dev/null

field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v bar="$2" 'BEGIN { print (r <= bar ? "ok" : "OVER") }'; }
memory() { [ $(($2 - $1)) -le 30720 ] && echo ok || echo OVER; }

bench_table "$work/bench.db" "$rows"
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"
c=$("$build/bench/results_minimal_fetch" "$conn" "select * from t" getdata | awk '{ print $4 }')
"$build/bench/backup_bench" backup "$conn" "$work/all.obak" > "$work/backup.out"
b=$(field seconds < "$work/backup.out")
echo "backup: $b s, C loop $c s, ratio $(ratio "$b" "$c") (bar 2.5: $(verdict "$(ratio "$b" "$c")" 2.5))"

bench_table "$work/small.db" 10000 > /dev/null
"$build/bench/backup_bench" backup "Driver=SQLite3;Database=$work/small.db;StepAPI=1;" "$work/small.obak" > "$work/small.out"
"$build/bench/backup_bench" restore "Driver=SQLite3;Database=$work/small_restored.db;" "$work/small.obak" > "$work/small_restore.out"

sqlite3 -csv "$work/bench.db" "select * from t" > "$work/t.csv"
start=$(date +%s.%N)
sqlite3 "$work/import.db" "create table t(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24));" ".mode csv" ".import $work/t.csv t"
s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
"$build/bench/backup_bench" restore "Driver=SQLite3;Database=$work/restored.db;" "$work/all.obak" > "$work/restore.out"
r=$(field seconds < "$work/restore.out")
echo "restore SQLite: $r s, sqlite3 .import $s s, ratio $(ratio "$r" "$s") (bar 5: $(verdict "$(ratio "$r" "$s")" 5))"
n=$(sqlite3 "$work/restored.db" "select count(*) from t")
[ "$n" = "$rows" ] || echo "restore SQLite: $n rows restored of $rows"

mb_small=$(field peak_rss_kb < "$work/small.out"); mb_all=$(field peak_rss_kb < "$work/backup.out")
mr_small=$(field peak_rss_kb < "$work/small_restore.out"); mr_all=$(field peak_rss_kb < "$work/restore.out")
echo "memory: backup 10,000 rows $mb_small kB, $rows rows $mb_all kB (bar +30 MB: $(memory "$mb_small" "$mb_all"))"
echo "memory: restore 10,000 rows $mr_small kB, $rows rows $mr_all kB (bar +30 MB: $(memory "$mr_small" "$mr_all"))"

if [ -n "${TABRIX_PG_PORT:-}" ]; then
    user=${TABRIX_PG_USER:-postgres}
    dbname="backup_bench_$$"
    psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$user" -d postgres -qc "create database $dbname" >/dev/null
    trap 'psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$user" -d postgres -qc "drop database if exists $dbname" >/dev/null; rm -rf "$work"' EXIT
    pgconn="Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$TABRIX_PG_PORT;Username=$user;Database=$dbname;UseDeclareFetch=1;"
    psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$user" -d "$dbname" -qc "create table c(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24))"
    start=$(date +%s.%N)
    psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$user" -d "$dbname" -qc "\\copy c from '$work/t.csv' csv"
    p=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    "$build/bench/backup_bench" restore "$pgconn" "$work/all.obak" > "$work/pg.out"
    l=$(field seconds < "$work/pg.out")
    echo "restore PostgreSQL: $l s, psql \\copy $p s, ratio $(ratio "$l" "$p") (bar 10: $(verdict "$(ratio "$l" "$p")" 10))"
fi
