#!/usr/bin/env bash
# E/R diagram benchmark on PostgreSQL: tables t001 ... of 20 columns each,
# every table referencing the one before it and every odd one also the one
# two before (key chains: about 1.5 relations per table).
#
#   bench/design/er_diagram.sh [tables]     (default 500; TABRIX_BUILD_DIR: build folder, default build/;
#                                            TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                            else scripts/pg-test-server.sh starts one)
#
# Bars: "Add All" of 300 tables (one message per table, as the picker sends)
# within 2 times opening the same tables with their details
# (TABRIX_BAR_ER_ADD_ALL); a frame of 200 boxes and about 300 relations at
# most 30 ms median (TABRIX_BAR_ER_FRAME, ms), one of 500 boxes within 3 times
# that (TABRIX_BAR_ER_FRAME_GROWTH); save and open of the 500-table diagram
# each at most 1 s (TABRIX_BAR_ER_SAVE, TABRIX_BAR_ER_OPEN, ms; the open reads
# the file only).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
tables=${1:-500}

bench_prepare er_diagram_bench er-diagram
bench_pg
bench_pg_db erdiagram_bench

echo "Making $tables tables ..."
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
} | pg -d "$pg_db" > /dev/null

${TABRIX_BENCH_WRAP:-} "$build/bench/er_diagram_bench" \
  "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$pg_port;Database=$pg_db;Uid=$pg_user;UseDeclareFetch=1;Fetch=1000;" \
  "$tables" | tee "$work/out"
bench_ratio er_add_all "$(field add_all_ms < "$work/out")" "$(field reference_ms < "$work/out")" ms 2
bench_limit er_frame "$(field frame_200_ms < "$work/out")" ms 30
bench_ratio er_frame_growth "$(field frame_all_ms < "$work/out")" "$(field frame_200_ms < "$work/out")" ms 3
bench_limit er_save "$(field save_ms < "$work/out")" ms 1000
bench_limit er_open "$(field open_ms < "$work/out")" ms 1000
bench_finish
