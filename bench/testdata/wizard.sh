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
# Bars: the wizard takes at most 1.3 times the headless run
# (TABRIX_BAR_TESTDATA_WIZARD_SQLITE, TABRIX_BAR_TESTDATA_WIZARD_POSTGRES), and
# both keep every row. The wizard's fixed cost (about a tenth of a second: the
# window's turns around the run) counts against small runs; the bar is meant
# for the default size.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")
runs=3

bench_need sqlite3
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

for backend in lite pg; do
  dsn=TDLite name=sqlite
  [ $backend = pg ] && { dsn=TDPg; name=postgres; }
  h_times=() w_times=() kept=()
  for _ in $(seq 1 $runs); do
    h_times+=("$(run $backend $dsn headless)"); kept+=("$(count_$backend)")
    w_times+=("$(run $backend $dsn wizard)"); kept+=("$(count_$backend)")
  done
  h=$(printf '%s\n' "${h_times[@]}" | best)
  w=$(printf '%s\n' "${w_times[@]}" | best)
  echo "$name, $rows rows in one transaction: headless (-t with -a) runs ${h_times[*]} s, wizard runs ${w_times[*]} s"
  bench_ratio "testdata_wizard_$name" "$w" "$h" s 1.3
  bench_check "testdata_wizard_${name}_rows" "$(printf '%s\n' "${kept[@]}" | sort -u | tr '\n' ' ' | sed 's/ $//')" "$rows"
done
bench_finish
