#!/usr/bin/env bash
# Database search and DDL scripting benchmark on PostgreSQL: 1,000 tables of
# 10 columns with 2 indexes each, Generic ODBC (no plug-in).
#
#   bench/design/db_search.sh [tables]     (TABRIX_BUILD_DIR: build folder, default build/;
#                                           TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                           else scripts/pg-test-server.sh starts one)
#
# Bars: the own search of Tables and Indexes (TABRIX_BAR_DB_SEARCH), and the
# DDL script of all tables (TABRIX_BAR_DDL_SCRIPT), each within 1.5 times
# loading the tables' details plus their CREATE TABLE and index scripts; no
# event-loop gap over 200 ms (TABRIX_BAR_DB_SEARCH_GAP, ms).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
tables=${1:-1000}

bench_prepare db_search_bench dbsearch
bench_pg
bench_pg_db dbsearch_bench

echo "Making $tables tables ..."
{
  echo "begin;"
  for i in $(seq 1 "$tables"); do
    echo "create table tbl_$i (id integer primary key, a integer, b varchar(20), c numeric(10,2), d timestamp,"
    echo "  e integer, f varchar(40), g date, h text, k bigint);"
    echo "create index ix_${i}_a on tbl_$i (a); create index ix_${i}_bf on tbl_$i (b, f);"
  done
  echo "commit;"
} | pg -d "$pg_db" > /dev/null

"$build/bench/db_search_bench" \
  "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$pg_port;Database=$pg_db;Uid=$pg_user;UseDeclareFetch=1;Fetch=1000;" \
  | tee "$work/out"
reference=$(field reference_ms < "$work/out")
bench_ratio db_search "$(field search_ms < "$work/out")" "$reference" ms 1.5
bench_ratio ddl_script "$(field script_ms < "$work/out")" "$reference" ms 1.5
bench_limit db_search_gap "$(field longest_gap_ms < "$work/out")" ms 200
bench_finish
