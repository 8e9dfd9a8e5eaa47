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
# Bars: the engine takes at most 1.5 times the faster C loop on PostgreSQL
# (TABRIX_BAR_TESTDATA_POSTGRES) and 2 times on SQLite
# (TABRIX_BAR_TESTDATA_SQLITE), every run keeps the same row count, and the
# engine's peak memory at all rows is within 10 MB of that at a tenth of them
# (TABRIX_BAR_TESTDATA_SQLITE_MEMORY, TABRIX_BAR_TESTDATA_POSTGRES_MEMORY, MB).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")
runs=3

bench_need sqlite3
bench_prepare testdata_bench testdata
cc -O2 -o "$work/insert_loop" "$here/insert_loop.c" -lodbc
engine=$build/bench/testdata_bench
pgdb_name=bench
# shellcheck source=backends.sh
. "$here/backends.sh"
awk -v n="$rows" 'BEGIN { for (i = 1; i <= n; i++)
  printf "%d,%010d,Name %d,City %05d,%d.%02d,2020-01-%02d 10:00:00,%d\n", i, i, i, i % 10000 + 1, i % 20000, i % 100, i % 28 + 1, i % 1000 + 1 }' > "$work/rows.csv"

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
    floor=$(measure psql -X -q -h 127.0.0.1 -p "$pg_port" -U "$pg_user" -d "$pgdb" -c "\\copy t from '$work/rows.csv' csv" | cut -d' ' -f1)
  fi
  reset_$backend; m10=$("$work/measure" "$engine" "$dsn" "$((rows / 10))" "$work/cities.txt" | tail -n 1 | cut -d' ' -f2)
  reset_$backend; m100=$("$work/measure" "$engine" "$dsn" "$rows" "$work/cities.txt" | tail -n 1 | cut -d' ' -f2)
  e=$(printf '%s\n' "${e_times[@]}" | best)
  c1=$(printf '%s\n' "${c1_times[@]}" | best)
  c100=$(printf '%s\n' "${c100_times[@]}" | best)
  name=sqlite; bar=2
  [ $backend = pg ] && { name=postgres; bar=1.5; }
  awk -v b="$backend" -v rows="$rows" -v c1="$c1" -v c100="$c100" -v f="$floor" 'BEGIN {
    printf "%s, %d rows: C loop row by row %.3f s, with arrays of 100 %.3f s, bulk load (floor) %.3f s\n",
           (b == "lite" ? "SQLite (StepAPI=1)" : "PostgreSQL"), rows, c1, c100, f
  }'
  bench_check "testdata_${name}_rows" "$(printf '%s\n' "${counts[@]}" | sort -u | tr '\n' ' ')" "$rows "
  bench_ratio "testdata_$name" "$e" "$(awk -v a="$c1" -v b="$c100" 'BEGIN { print (a < b ? a : b) }')" s "$bar"
  bench_growth "testdata_${name}_memory" "$(mb "$m100")" "$(mb "$m10")" MB 10
done
bench_finish
