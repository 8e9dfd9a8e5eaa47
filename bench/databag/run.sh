#!/usr/bin/env bash
# DataBag benchmark on bench/common.sh's table (default 1,000,000 rows):
#   writing the bag (databag_bench write) beside results_minimal_fetch reading
#   the same rows; bar: at most 2 times the C loop;
#   loading it into a new SQLite table beside sqlite3 .import of the same
#   rows as CSV (bar: 5 times), and into PostgreSQL beside psql \copy when
#   TABRIX_PG_PORT names the test server (bar: 10 times);
#   the writer's peak memory at all rows within 30 MB of 10,000 rows.
#
#   bench/databag/run.sh [rows]      (TABRIX_BUILD_DIR: build folder, default build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
rows=${1:-1000000}

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
bench_prepare databag_bench databag
cmake --build "$build" --target results_minimal_fetch > /dev/null

bench_table "$work/bench.db" "$rows"
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v bar="$2" 'BEGIN { print (r <= bar ? "ok" : "OVER") }'; }

c=$("$build/bench/results_minimal_fetch" "$conn" "select * from t" getdata | awk '{ print $4 }')
"$build/bench/databag_bench" write "$conn" t "$work/t.dbag" > "$work/write.out"
w=$(field seconds < "$work/write.out")
echo "write:  bag $w s, C loop $c s, ratio $(ratio "$w" "$c") (bar 2: $(verdict "$(ratio "$w" "$c")" 2))"

bench_table "$work/small.db" 10000 > /dev/null
"$build/bench/databag_bench" write "Driver=SQLite3;Database=$work/small.db;StepAPI=1;" t "$work/small.dbag" > "$work/small.out"
m_small=$(field peak_rss_kb < "$work/small.out")
m_all=$(field peak_rss_kb < "$work/write.out")
echo "memory: 10,000 rows $m_small kB, $rows rows $m_all kB (bar +30 MB: $( [ $((m_all - m_small)) -le 30720 ] && echo ok || echo OVER))"

sqlite3 -csv "$work/bench.db" "select * from t" > "$work/t.csv"
start=$(date +%s.%N)
sqlite3 "$work/import.db" "create table t(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24));" ".mode csv" ".import $work/t.csv t"
s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
"$build/bench/databag_bench" load "Driver=SQLite3;Database=$work/load.db;" t "$work/t.dbag" > "$work/load.out"
l=$(field seconds < "$work/load.out")
echo "load SQLite: bag $l s, sqlite3 .import $s s, ratio $(ratio "$l" "$s") (bar 5: $(verdict "$(ratio "$l" "$s")" 5))"

if [ -n "${TABRIX_PG_PORT:-}" ]; then
    user=${TABRIX_PG_USER:-postgres}
    dbname="databag_bench_$$"
    psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$user" -d postgres -qc "create database $dbname" >/dev/null
    pgconn="Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$TABRIX_PG_PORT;Username=$user;Database=$dbname;UseDeclareFetch=1;"
    psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$user" -d "$dbname" -qc "create table c(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24))"
    start=$(date +%s.%N)
    psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$user" -d "$dbname" -qc "\\copy c from '$work/t.csv' csv"
    p=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    "$build/bench/databag_bench" load "$pgconn" t "$work/t.dbag" > "$work/pg.out"
    l=$(field seconds < "$work/pg.out")
    echo "load PostgreSQL: bag $l s, psql \\copy $p s, ratio $(ratio "$l" "$p") (bar 10: $(verdict "$(ratio "$l" "$p")" 10))"
    psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$user" -d postgres -qc "drop database $dbname" >/dev/null
fi
