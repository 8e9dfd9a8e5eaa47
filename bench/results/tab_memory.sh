#!/usr/bin/env bash
# What a result tab costs: resident memory and open file handles per result
# store, per result grid and per whole result tab of "select N" on SQLite,
# measured over COUNT of each (default 2000), and the time per tab at COUNT
# tabs and at a quarter of them.
#
#   bench/results/tab_memory.sh [count]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# The open-file limit is raised to the hard limit for the run, so that a build
# whose stores keep handles open still finishes and shows what they cost.
# Bars: a tab holds no open handle once its rows are stored (at most 0.05 per
# tab on average: the pool's few; TABRIX_BAR_TAB_HANDLES), a store of one row
# costs at most 2 KiB (TABRIX_BAR_STORE_BYTES, bytes), and a tab costs as much
# at COUNT tabs as at a quarter of them (at most twice the time per tab,
# TABRIX_BAR_TAB_TIME_GROWTH), so that a long script fills in linear time.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
count=${1:-2000}

bench_need sqlite3
bench_prepare tab_memory_bench tabmemory
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
sqlite3 "$work/bench.db" 'create table t(a integer);'
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"

"$build/bench/tab_memory_bench" "$conn" "$count" > "$work/out" || { cat "$work/out" >&2; exit 1; }
awk -v n="$count" '{ v[$1] = $2 } END {
    printf "items measured       %d of each\n", n
    printf "result store         %7.1f KiB  %5.2f handles\n", v["store_bytes"] / 1024, v["store_handles"]
    printf "result grid          %7.1f KiB  %5.2f handles (store included)\n", v["grid_bytes"] / 1024, v["grid_handles"]
    printf "result tab           %7.1f KiB  %5.2f handles (grid, page, fill)\n", v["tab_bytes"] / 1024, v["tab_handles"]
    printf "%d tabs filled in     %.2f s\n", n, v["tab_seconds"]
}' "$work/out"
bench_limit tab_handles "$(field tab_handles < "$work/out")" "" 0.05
bench_limit store_bytes "$(field store_bytes < "$work/out")" bytes 2048

large=$(field tab_seconds < "$work/out")
quarter=$((count / 4))
"$build/bench/tab_memory_bench" "$conn" "$quarter" > "$work/out" || { cat "$work/out" >&2; exit 1; }
small=$(field tab_seconds < "$work/out")
bench_ratio tab_time_growth "$(awk -v s="$large" -v n="$count" 'BEGIN { print s * 1000 / n }')" \
    "$(awk -v s="$small" -v n="$quarter" 'BEGIN { print s * 1000 / n }')" "ms per tab" 2
bench_finish
