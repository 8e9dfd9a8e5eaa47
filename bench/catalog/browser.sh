#!/usr/bin/env bash
# Catalog browser benchmark on PostgreSQL: 5,000 tables (a key and four
# columns each) and 200 views.
#
#   bench/catalog/browser.sh [tables] [views]     (TABRIX_BUILD_DIR: build folder, default build/;
#                                                   TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                                   else scripts/pg-test-server.sh starts one)
#
# Bars: first refresh 5 s (TABRIX_BAR_BROWSER_FIRST_REFRESH, ms); refresh from
# the cache 3 s (TABRIX_BAR_BROWSER_CACHED_REFRESH, ms) with no listing call and
# at most three table lists; expanding "Tables" and scrolling to its end 1 s
# (TABRIX_BAR_BROWSER_EXPAND, ms); no event-loop gap over 500 ms
# (TABRIX_BAR_BROWSER_GAP, ms).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
tables=${1:-5000}
views=${2:-200}

bench_prepare browser_bench browser
bench_pg
bench_pg_db browser_bench

echo "Making $tables tables and $views views ..."
{
  echo "begin;"
  for i in $(seq 1 "$tables"); do
    echo "create table tbl_$i (id integer primary key, a integer, b varchar(20), c numeric(10,2), d timestamp);"
  done
  for i in $(seq 1 "$views"); do echo "create view view_$i as select id, b from tbl_$i;"; done
  echo "commit;"
} | pg -d "$pg_db" > /dev/null

"$build/bench/browser_bench" \
  "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=$pg_port;Database=$pg_db;Uid=$pg_user;UseDeclareFetch=1;Fetch=1000;" \
  | tee "$work/out"
bench_limit browser_first_refresh "$(field first_refresh_ms < "$work/out")" ms 5000
bench_limit browser_cached_refresh "$(field cached_refresh_ms < "$work/out")" ms 3000
bench_check browser_cache_listing_calls \
  "$(field from_cache < "$work/out") $(field listing_calls < "$work/out") $(awk '$1 == "tables_calls" { print ($2 <= 3) ? "few" : "many" }' "$work/out")" \
  "yes 0 few"
bench_limit browser_expand "$(field expand_ms < "$work/out")" ms 1000
bench_limit browser_gap "$(field longest_gap_ms < "$work/out")" ms 500
bench_finish
