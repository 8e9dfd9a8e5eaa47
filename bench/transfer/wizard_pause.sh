#!/usr/bin/env bash
# Export wizard responsiveness: 300,000 SQLite rows sent into a PostgreSQL
# table by the wizard; the longest pause of the window while rows go, and
# the time from Stop (pressed after two seconds) to the end of the run.
#
#   bench/transfer/wizard_pause.sh      (TABRIX_BUILD_DIR: build folder, default build/;
#                                        TABRIX_PG_PORT, TABRIX_PG_USER: the PostgreSQL server)
#
# Bars: the longest pause under 200 ms; Stop takes effect within 1 s.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
: "${TABRIX_PG_PORT:?set TABRIX_PG_PORT to the port of the PostgreSQL server}"
pguser=${TABRIX_PG_USER:-postgres}

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
command -v psql >/dev/null || { echo "psql is missing" >&2; exit 1; }
bench_prepare wizard_pause_bench wizardpause

sqlite3 "$work/src.db" <<SQL
create table big (id integer primary key, v varchar(20));
with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000)
insert into big select i, 'value ' || i from n;
SQL
db="tabrix_wizard_bench_$$"
psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$pguser" -d postgres -qc "create database $db" >/dev/null
trap 'psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$pguser" -d postgres -qc "drop database if exists $db" >/dev/null; rm -rf "$work"' EXIT
psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$pguser" -d "$db" -qc "create table dst (id int primary key, v varchar(20))"
cat > "$ODBCINI" <<INI
[benchlite]
Driver=SQLite3
Database=$work/src.db
StepAPI=1
[benchpg]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$TABRIX_PG_PORT
Username=$pguser
Database=$db
INI
"$build/bench/wizard_pause_bench" benchlite benchpg public.dst | tee "$work/out.txt"
echo "rows in the target: $(psql -h 127.0.0.1 -p "$TABRIX_PG_PORT" -U "$pguser" -d "$db" -tAc 'select count(*) from dst')"
awk '$1 == "longest_pause_ms" && $2 >= 200 { bad = 1; print "too slow: the window paused " $2 " ms" }
     $1 == "stop_latency_ms" && ($2 < 0 || $2 >= 1000) { bad = 1; print "too slow: Stop took " $2 " ms" }
     END { exit bad }' "$work/out.txt"
