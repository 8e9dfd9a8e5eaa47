#!/usr/bin/env bash
# E/R diagram benchmark on a throwaway PostgreSQL server: tables t001 ... of
# 20 columns each, every table referencing the one before it and every odd
# one also the one two before (key chains: about 1.5 relations per table).
#
#   bench/design/er_diagram.sh [tables]     (default 500; TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: "Add All" of 300 tables (one message per table, as the picker sends)
# within 2 times opening the same tables with their details; a frame of 200
# boxes and about 300 relations under 30 ms median, one of 500 boxes within
# 3 times that; save and open of the 500-table diagram each under 1 s (the
# open reads the file only).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
tables=${1:-500}
. "$top/bench/common.sh"

bench_prepare er_diagram_bench er-diagram
pgdir=$work/pg
chmod 755 "$work"  # the server runs as its own user
trap 'bash "$top/scripts/pg-test-server.sh" stop "$pgdir" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
read -r port user < <(bash "$top/scripts/pg-test-server.sh" start "$pgdir")

echo "Making $tables tables ..."
psql -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres -c "create database bench" >/dev/null
{
  echo "begin;"
  for i in $(seq 1 "$tables"); do
    name=$(printf 't%03d' "$i")
    cols="id integer primary key, name varchar(40), code char(8), amount numeric(12,2), qty integer, price numeric(10,2),"
    cols="$cols created timestamp, updated timestamp, note text, flag boolean, a integer, b integer, c varchar(20),"
    cols="$cols d date, e bigint, f smallint, g varchar(60)"
    if [ "$i" -gt 1 ]; then
      cols="$cols, prev_id integer references $(printf 't%03d' $((i - 1))) (id)"
    else
      cols="$cols, prev_id integer"
    fi
    if [ "$i" -gt 2 ] && [ $((i % 2)) -eq 1 ]; then
      cols="$cols, prev2_id integer references $(printf 't%03d' $((i - 2))) (id)"
    else
      cols="$cols, prev2_id integer"
    fi
    echo "create table $name ($cols, extra integer);"
  done
  echo "commit;"
} | psql -q -h 127.0.0.1 -p "$port" -U "$user" -d bench >/dev/null

${TABRIX_BENCH_WRAP:-} "$build/bench/er_diagram_bench" \
  "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$port;Database=bench;Uid=$user;UseDeclareFetch=1;Fetch=1000;" "$tables"
