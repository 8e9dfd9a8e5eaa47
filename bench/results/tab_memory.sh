#!/usr/bin/env bash
# What a result tab costs: resident memory and open file handles per result
# store, per result grid and per whole result tab of "select N", and the time
# per tab at COUNT tabs (default 10,000) against a tenth of them (the best of
# three runs of each), on SQLite and PostgreSQL ("select N" through psqlODBC);
# the time to take all COUNT tabs away again (what closing the window or Exit
# costs) is shown.
#
#   bench/results/tab_memory.sh [count]     (TABRIX_BUILD_DIR: build folder, default build/;
#                                            TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                            else scripts/pg-test-server.sh starts one)
#
# The open-file limit is raised to the hard limit for the run, so that a build
# whose stores keep handles open still finishes and shows what they cost.
# Bars, for each database: a tab holds no open handle once its rows are stored
# (at most 0.05 per tab on average: the pool's few; TABRIX_BAR_TAB_HANDLES_<DB>),
# a store of one row costs at most 2 KiB (TABRIX_BAR_STORE_BYTES_<DB>, bytes),
# and a tab costs as much at COUNT tabs as at a tenth of them (at most 1.5
# times the time per tab, TABRIX_BAR_TAB_TIME_GROWTH_<DB>), so that a long
# script fills in linear time. <DB> is SQLITE or POSTGRES.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
count=$(bench_rows 10000 "${1:-}")
small=$((count / 10))

bench_need sqlite3
bench_prepare tab_memory_bench tabmemory
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
sqlite3 "$work/bench.db" 'create table t(a integer);'
bench_pg
connections=("sqlite|Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"
             "postgres|Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$pg_port;Username=$pg_user;Database=postgres;")

for entry in "${connections[@]}"; do
  name=${entry%%|*}
  connection=${entry#*|}
  get() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
  # The best of three runs of each count: a shared machine slows whole runs
  # by more than the bar allows for, now and then.
  for size in large small; do
    n=$count
    [ "$size" = small ] && n=$small
    rm -f "$work/$size"
    for _ in 1 2 3; do
      "$build/bench/tab_memory_bench" "$connection" "$n" > "$work/run" || { cat "$work/run" >&2; exit 1; }
      if [ ! -s "$work/$size" ] || awk -v a="$(get "$work/run" tab_seconds)" -v b="$(get "$work/$size" tab_seconds)" \
          'BEGIN { exit !(a < b) }'; then
        cp "$work/run" "$work/$size"
      fi
    done
  done
  echo "== $name"
  awk -v n="$count" -v sb="$(get "$work/large" store_bytes)" -v sh="$(get "$work/large" store_handles)" \
      -v gb="$(get "$work/large" grid_bytes)" -v gh="$(get "$work/large" grid_handles)" \
      -v tb="$(get "$work/large" tab_bytes)" -v th="$(get "$work/large" tab_handles)" \
      -v s="$(get "$work/large" tab_seconds)" -v f="$(get "$work/large" first_ms)" -v l="$(get "$work/large" last_ms)" \
      -v c="$(get "$work/large" clear_seconds)" 'BEGIN {
      printf "items measured       %d of each\n", n
      printf "result store         %7.1f KiB  %5.2f handles\n", sb / 1024, sh
      printf "result grid          %7.1f KiB  %5.2f handles (store included)\n", gb / 1024, gh
      printf "result tab           %7.1f KiB  %5.2f handles (grid, page, fill)\n", tb / 1024, th
      printf "%d tabs filled in     %.2f s; first tenth %.2f ms, last tenth %.2f ms per tab\n", n, s, f, l
      printf "%d tabs taken away in %.2f s\n", n, c
  }'
  bench_limit "tab_handles_$name" "$(get "$work/large" tab_handles)" "" 0.05
  bench_limit "store_bytes_$name" "$(get "$work/large" store_bytes)" bytes 2048
  bench_ratio "tab_time_growth_$name" \
      "$(awk -v s="$(get "$work/large" tab_seconds)" -v n="$count" 'BEGIN { print s * 1000 / n }')" \
      "$(awk -v s="$(get "$work/small" tab_seconds)" -v n="$small" 'BEGIN { print s * 1000 / n }')" "ms per tab" 1.5
done
bench_finish
