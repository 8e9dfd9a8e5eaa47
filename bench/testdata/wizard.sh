#!/usr/bin/env bash
# Test-data wizard against the headless run: one template fills t(id integer
# primary key, code char(10) unique, name varchar(40), city varchar(40),
# amount numeric(12,2), created timestamp, parent_id references p) with ROWS
# rows in one transaction, once as "tabrix -t<template> -a" runs it (the
# engine on the calling thread) and once through the wizard's window
# (offscreen, from Generate to the end, its progress shown), on SQLite
# (StepAPI=1) and PostgreSQL, best of three each.
#
#   bench/testdata/wizard.sh [rows]   (TABRIX_BUILD_DIR: build folder, default build/;
#                                      TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                      else scripts/pg-test-server.sh starts one)
#
# Bar: the wizard takes at most 1.3 times the headless run, and both keep
# every row; the script exits 1 when that is missed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
rows=${1:-1000000}
runs=3
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
command -v psql >/dev/null || { echo "psql is missing" >&2; exit 1; }

bench_prepare testdata_wizard_bench testdata-wizard
program=$build/bench/testdata_wizard_bench

own_server=0
if [ -n "${TABRIX_PG_PORT:-}" ]; then
  port=$TABRIX_PG_PORT
  user=${TABRIX_PG_USER:-postgres}
else
  chmod 755 "$work" # the server's own user works inside it
  read -r port user < <("$top/scripts/pg-test-server.sh" start "$work/pg")
  own_server=1
fi
stop_server() {
  [ $own_server = 1 ] && "$top/scripts/pg-test-server.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop_server EXIT
pgdb=tdwizard_$$
pg() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$user" "$@"; }
pg -d postgres -c "drop database if exists $pgdb" -c "create database $pgdb"
cat > "$ODBCINI" <<INI
[TDLite]
Driver=SQLite3
Database=$work/lite.db
StepAPI=1
Timeout=5000

[TDPg]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$port
Username=$user
Database=$pgdb
UseDeclareFetch=1
INI

awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "%d|City %05d|region %d\n", i, i, i % 97 }' > "$work/cities.txt"
ddl="create table p(id integer primary key);
create table t(id integer primary key, code char(10) unique, name varchar(40), city varchar(40),
               amount numeric(12,2), created timestamp, parent_id integer references p(id));"
reset_lite() {
  rm -f "$work/lite.db"
  sqlite3 "$work/lite.db" "$ddl with recursive g(n) as (select 1 union all select n + 1 from g where n < 1000) insert into p select n from g;"
}
reset_pg() {
  pg -d "$pgdb" -c "drop table if exists t" -c "drop table if exists p" -c "$ddl" \
     -c "insert into p select generate_series(1, 1000)"
}
count_lite() { sqlite3 "$work/lite.db" "select count(*) from t"; }
count_pg() { pg -d "$pgdb" -At -c "select count(*) from t"; }
run() { # backend dsn mode: prints the seconds
  reset_$1
  "$program" "$2" "$rows" "$work/cities.txt" "$work/run.tdt" "$3" > "$work/out" 2> "$work/err" \
    || { echo "failed: $3 on $1" >&2; cat "$work/err" >&2; exit 1; }
  cut -d' ' -f2 "$work/out"
}
kept() { # backend mode: the table holds every row
  [ "$(count_$1)" = "$rows" ] || { echo "$2 on $1 kept $(count_$1) of $rows rows" >&2; ok=0; }
}
best() { sort -n | head -n 1; }

ok=1
for backend in lite pg; do
  dsn=TDLite; [ $backend = pg ] && dsn=TDPg
  h_times=() w_times=()
  for _ in $(seq 1 $runs); do
    h_times+=("$(run $backend $dsn headless)"); kept $backend headless
    w_times+=("$(run $backend $dsn wizard)"); kept $backend wizard
  done
  h=$(printf '%s\n' "${h_times[@]}" | best)
  w=$(printf '%s\n' "${w_times[@]}" | best)
  awk -v b="$backend" -v rows="$rows" -v h="$h" -v w="$w" -v hs="${h_times[*]}" -v ws="${w_times[*]}" 'BEGIN {
    printf "%s, %d rows in one transaction\n", (b == "lite" ? "SQLite (StepAPI=1)" : "PostgreSQL"), rows
    printf "  headless (-t with -a)  %7.3f s   (runs: %s)\n", h, hs
    printf "  wizard                 %7.3f s   (runs: %s)\n", w, ws
    printf "  wizard / headless      %7.3f   (bar: at most 1.3)\n", w / h
  }'
  awk -v h="$h" -v w="$w" 'BEGIN { exit !(w / h <= 1.3) }' || ok=0
done
pg -d postgres -c "drop database if exists $pgdb"
if [ $ok = 1 ]; then echo "PASS"; else echo "FAIL"; exit 1; fi
