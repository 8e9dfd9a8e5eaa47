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
# every row; the script exits 1 when that is missed. The wizard's fixed cost
# (about a tenth of a second: the window's turns around the run) counts
# against small runs; the bar is meant for the default size.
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

pgdb_name=wizard
# shellcheck source=backends.sh
. "$here/backends.sh"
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
