#!/usr/bin/env bash
# Text import benchmark on bench/common.sh's table (default 1,000,000 rows),
# exported to CSV and loaded by a ".qte" template (import_csv_bench, the
# ImportWithTemplate run) beside the databases' own loaders:
#   SQLite: beside sqlite3 .import --csv (bar: 3 times);
#   PostgreSQL (when TABRIX_PG_PORT names the test server): beside
#   psql \copy (bar: 10 times);
#   the run's peak memory at all rows within 30 MB of 10,000 rows.
#
#   bench/transfer/import_csv.sh [rows]   (TABRIX_BUILD_DIR: build folder, default build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
rows=${1:-1000000}

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
bench_prepare import_csv_bench import-csv

table_sql="create table t(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24));"
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v bar="$2" 'BEGIN { print (r <= bar ? "ok" : "OVER") }'; }
since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { print b - a }'; }

bench_table "$work/bench.db" "$rows"
sqlite3 -csv "$work/bench.db" "select * from t" > "$work/t.csv"
bench_table "$work/small.db" 10000 > /dev/null
sqlite3 -csv "$work/small.db" "select * from t" > "$work/small.csv"

start=$(date +%s.%N)
sqlite3 "$work/native.db" "$table_sql" ".import --csv $work/t.csv t"
s=$(since "$start")
sqlite3 "$work/import.db" "$table_sql"
"$build/bench/import_csv_bench" "Driver=SQLite3;Database=$work/import.db;" t "$work/t.csv" > "$work/lite.out"
l=$(field seconds < "$work/lite.out")
n=$(sqlite3 "$work/import.db" "select count(*) from t")
echo "SQLite: template $l s ($n rows), sqlite3 .import $s s, ratio $(ratio "$l" "$s") (bar 3: $(verdict "$(ratio "$l" "$s")" 3))"

sqlite3 "$work/small_import.db" "$table_sql"
"$build/bench/import_csv_bench" "Driver=SQLite3;Database=$work/small_import.db;" t "$work/small.csv" > "$work/small.out"
m_small=$(field peak_rss_kb < "$work/small.out")
m_all=$(field peak_rss_kb < "$work/lite.out")
echo "memory: 10,000 rows $m_small kB, $rows rows $m_all kB (bar +30 MB: $( [ $((m_all - m_small)) -le 30720 ] && echo ok || echo OVER))"

if [ -n "${TABRIX_PG_PORT:-}" ]; then
    user=${TABRIX_PG_USER:-postgres}
    dbname="import_csv_bench_$$"
    pg() { psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$user" "$@"; }
    pg -d postgres -qc "create database $dbname" >/dev/null
    trap 'pg -d postgres -qc "drop database if exists $dbname" >/dev/null 2>&1; rm -rf "$work"' EXIT
    pg -d "$dbname" -qc "create table c(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24))"
    pg -d "$dbname" -qc "$table_sql"
    start=$(date +%s.%N)
    pg -d "$dbname" -qc "\\copy c from '$work/t.csv' csv"
    p=$(since "$start")
    pgconn="Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$TABRIX_PG_PORT;Username=$user;Database=$dbname;"
    "$build/bench/import_csv_bench" "$pgconn" t "$work/t.csv" > "$work/pg.out"
    l=$(field seconds < "$work/pg.out")
    n=$(pg -d "$dbname" -tAc "select count(*) from t")
    echo "PostgreSQL: template $l s ($n rows), psql \\copy $p s, ratio $(ratio "$l" "$p") (bar 10: $(verdict "$(ratio "$l" "$p")" 10))"
fi
