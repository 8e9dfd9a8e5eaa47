#!/usr/bin/env bash
# Test-data benchmark: the engine fills t(id integer primary key, code
# char(10) unique, name varchar(40), city varchar(40), amount numeric(12,2),
# created timestamp, parent_id references p) with 1,000,000 rows in one
# transaction and a fixed seed (a sequence, a padded key, a mask, a field of a
# 10,000-line file, a range with decimals, a date range, p's 1,000 ids), side
# by side with a hand-written C loop (insert_loop.c, row by row and with
# parameter arrays of 100) on SQLite (StepAPI=1) and PostgreSQL; sqlite3's
# .import and psql's \copy are printed as the floor.
#
#   bench/testdata/run.sh [rows]   (TABRIX_BUILD_DIR: build folder, default build/;
#                                   TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                   else scripts/pg-test-server.sh starts one)
#
# Bars: the engine takes at most 1.5 times the faster C loop on PostgreSQL and
# 2 times on SQLite, every run keeps the same row count, and the engine's peak
# memory at all rows is within 10 MB of that at a tenth of them.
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

bench_prepare testdata_bench testdata
cc -O2 -o "$work/insert_loop" "$here/insert_loop.c" -lodbc
cc -O2 -o "$work/measure" "$top/bench/batchfetch/measure.c"
engine=$build/bench/testdata_bench

pgdb_name=bench
# shellcheck source=backends.sh
. "$here/backends.sh"
awk -v n="$rows" 'BEGIN { for (i = 1; i <= n; i++)
  printf "%d,%010d,Name %d,City %05d,%d.%02d,2020-01-%02d 10:00:00,%d\n", i, i, i, i % 10000 + 1, i % 20000, i % 100, i % 28 + 1, i % 1000 + 1 }' > "$work/rows.csv"
measure() { "$work/measure" "$@" || { echo "failed: $*" >&2; exit 1; }; }
best() { sort -n | head -n 1; }

ok=1
for backend in lite pg; do
  dsn=TDLite; [ $backend = pg ] && dsn=TDPg
  e_times=() c1_times=() c100_times=() counts=()
  for _ in $(seq 1 $runs); do
    reset_$backend; e_times+=("$(measure "$engine" "$dsn" "$rows" "$work/cities.txt" > "$work/m" 2>&1; tail -n 1 "$work/m" | cut -d' ' -f1)"); counts+=("$(count_$backend)")
    reset_$backend; c1_times+=("$(measure "$work/insert_loop" "$dsn" "$rows" "$work/cities.txt" 1 | tail -n 1 | cut -d' ' -f1)"); counts+=("$(count_$backend)")
    reset_$backend; c100_times+=("$(measure "$work/insert_loop" "$dsn" "$rows" "$work/cities.txt" 100 | tail -n 1 | cut -d' ' -f1)"); counts+=("$(count_$backend)")
  done
  reset_$backend
  if [ $backend = lite ]; then
    floor=$(measure sqlite3 "$work/lite.db" ".mode csv" ".import $work/rows.csv t" | cut -d' ' -f1)
  else
    floor=$(measure psql -X -q -h 127.0.0.1 -p "$port" -U "$user" -d "$pgdb" -c "\\copy t from '$work/rows.csv' csv" | cut -d' ' -f1)
  fi
  reset_$backend; m10=$("$work/measure" "$engine" "$dsn" "$((rows / 10))" "$work/cities.txt" | tail -n 1 | cut -d' ' -f2)
  reset_$backend; m100=$("$work/measure" "$engine" "$dsn" "$rows" "$work/cities.txt" | tail -n 1 | cut -d' ' -f2)
  e=$(printf '%s\n' "${e_times[@]}" | best)
  c1=$(printf '%s\n' "${c1_times[@]}" | best)
  c100=$(printf '%s\n' "${c100_times[@]}" | best)
  bar=2; [ $backend = pg ] && bar=1.5
  distinct=$(printf '%s\n' "${counts[@]}" | sort -u | tr '\n' ' ')
  awk -v b="$backend" -v rows="$rows" -v e="$e" -v c1="$c1" -v c100="$c100" -v f="$floor" -v bar="$bar" \
      -v counts="$distinct" -v m10="$m10" -v m100="$m100" 'BEGIN {
    fast = c1 < c100 ? c1 : c100
    printf "%s, %d rows\n", (b == "lite" ? "SQLite (StepAPI=1)" : "PostgreSQL"), rows
    printf "  engine                 %7.3f s\n", e
    printf "  C loop, row by row     %7.3f s\n", c1
    printf "  C loop, arrays of 100  %7.3f s\n", c100
    printf "  bulk load (floor)      %7.3f s\n", f
    printf "  engine / faster loop   %7.3f   (bar: at most %s)\n", e / fast, bar
    printf "  rows kept              %s\n", counts
    printf "  engine peak memory     %d KB at %d rows, %d KB at %d rows\n", m10, rows / 10, m100, rows
  }'
  fast=$(awk -v a="$c1" -v b="$c100" 'BEGIN { print (a < b ? a : b) }')
  awk -v e="$e" -v f="$fast" -v bar="$bar" 'BEGIN { exit !(e / f <= bar) }' || ok=0
  [ "$(printf '%s\n' "${counts[@]}" | sort -u)" = "$rows" ] || ok=0
  [ "$m100" -le $((m10 + 10240)) ] || ok=0
done
pg -d postgres -c "drop database if exists $pgdb"
if [ $ok = 1 ]; then echo "PASS"; else echo "FAIL"; exit 1; fi
