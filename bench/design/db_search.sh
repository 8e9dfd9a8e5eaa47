#!/usr/bin/env bash
# Database search and DDL scripting benchmark on the throwaway PostgreSQL
# server: 1,000 tables of 10 columns with 2 indexes each, Generic ODBC (no
# plug-in).
#
#   bench/design/db_search.sh [tables]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: the own search of Tables and Indexes, and the DDL script of all
# tables, each within 1.5 times loading the tables' details plus their
# CREATE TABLE and index scripts; no event-loop gap over 200 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
tables=${1:-1000}

cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target db_search_bench > /dev/null
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }

work=$(mktemp -d /tmp/tabrix-dbsearch-bench.XXXXXX)
pgdir=$work/pg
cleanup() { bash "$top/scripts/pg-test-server.sh" stop "$pgdir" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/tmp"
mkdir -p -m 700 "$work/runtime"
chmod 755 "$work"
read -r port user < <(bash "$top/scripts/pg-test-server.sh" start "$pgdir")
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export TMPDIR=$work/tmp ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
: > "$ODBCINI"

echo "Making $tables tables ..."
psql -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres -c "create database bench" >/dev/null
{
  echo "begin;"
  for i in $(seq 1 "$tables"); do
    echo "create table tbl_$i (id integer primary key, a integer, b varchar(20), c numeric(10,2), d timestamp,"
    echo "  e integer, f varchar(40), g date, h text, k bigint);"
    echo "create index ix_${i}_a on tbl_$i (a); create index ix_${i}_bf on tbl_$i (b, f);"
  done
  echo "commit;"
} | psql -q -h 127.0.0.1 -p "$port" -U "$user" -d bench >/dev/null

"$build/bench/db_search_bench" \
  "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$port;Database=bench;Uid=$user;UseDeclareFetch=1;Fetch=1000;"
