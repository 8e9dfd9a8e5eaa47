#!/usr/bin/env bash
# Catalog browser benchmark on the throwaway PostgreSQL server: 5,000 tables
# (a key and four columns each) and 200 views.
#
#   bench/catalog/browser.sh [tables] [views]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: first refresh 5 s, refresh from the cache 3 s with no listing call,
# expanding "Tables" and scrolling to its end 1 s, no event-loop gap over 500 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
tables=${1:-5000}
views=${2:-200}

cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target browser_bench > /dev/null
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }

work=$(mktemp -d /tmp/tabrix-browser-bench.XXXXXX)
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

echo "Making $tables tables and $views views ..."
psql -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres -c "create database bench" >/dev/null
{
  echo "begin;"
  for i in $(seq 1 "$tables"); do
    echo "create table tbl_$i (id integer primary key, a integer, b varchar(20), c numeric(10,2), d timestamp);"
  done
  for i in $(seq 1 "$views"); do echo "create view view_$i as select id, b from tbl_$i;"; done
  echo "commit;"
} | psql -q -h 127.0.0.1 -p "$port" -U "$user" -d bench >/dev/null

"$build/bench/browser_bench" \
  "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$port;Database=bench;Uid=$user;UseDeclareFetch=1;Fetch=1000;"
