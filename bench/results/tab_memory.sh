#!/usr/bin/env bash
# What a result tab costs: resident memory and open file handles per result
# store, per result grid and per whole result tab of "select N" on SQLite,
# measured over COUNT of each (default 2000).
#
#   bench/results/tab_memory.sh [count]     (TABRIX_BUILD_DIR: build folder, default build/)
#   bench/results/tab_memory.sh --timing    time per tab at 1,000 and at 10,000 tabs
#
# With TABRIX_PG_PORT set (scripts/pg-test-env.sh), the same runs follow on
# PostgreSQL ("select N" through psqlODBC) after SQLite.
#
# The open-file limit is raised to the hard limit for the run, so that a build
# whose stores keep handles open still finishes and shows what they cost.
# Bars: a tab holds no open handle once its rows are stored (at most 0.05 per
# tab on average: the pool's few), and a store of one row costs at most 2 KiB.
# With --timing: a tab costs as much at 10,000 tabs as at 1,000 (the time per
# tab over 10,000 at most 1.5 times that over 1,000), so that a long script
# fills in linear time; the resident memory per tab and the time to take all
# 10,000 tabs away again (what closing the window or Exit costs) are shown.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
timing=0
if [ "${1:-}" = --timing ]; then
    timing=1
    shift
fi
count=${1:-2000}

bench_prepare tab_memory_bench tabmemory
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
sqlite3 "$work/bench.db" 'create table t(a integer);'
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"

connections=("SQLite|$conn")
if [ -n "${TABRIX_PG_PORT:-}" ]; then
    connections+=("PostgreSQL|Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$TABRIX_PG_PORT;Username=${TABRIX_PG_USER:-postgres};Database=postgres;")
fi
status=0
for entry in "${connections[@]}"; do
    name=${entry%%|*}
    connection=${entry#*|}
    echo "== $name"
    if [ "$timing" = 1 ]; then
        "$build/bench/tab_memory_bench" "$connection" 1000 > "$work/small" || { cat "$work/small" >&2; exit 1; }
        "$build/bench/tab_memory_bench" "$connection" 10000 > "$work/large" || { cat "$work/large" >&2; exit 1; }
        get() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
        awk -v a="$(get "$work/small" tab_seconds)" -v b="$(get "$work/large" tab_seconds)" \
            -v f="$(get "$work/large" first_ms)" -v l="$(get "$work/large" last_ms)" \
            -v tb="$(get "$work/large" tab_bytes)" -v c="$(get "$work/large" clear_seconds)" 'BEGIN {
            printf "1,000 tabs filled in    %7.2f s  %6.2f ms per tab\n", a, a * 1000 / 1000
            printf "10,000 tabs filled in   %7.2f s  %6.2f ms per tab\n", b, b * 1000 / 10000
            printf "per tab, 10,000 vs 1,000 %6.2fx\n", (b / 10000) / (a / 1000)
            printf "within the 10,000: first tenth %.2f ms, last tenth %.2f ms per tab\n", f, l
            printf "resident memory per tab %7.1f KiB\n", tb / 1024
            printf "10,000 tabs taken away in %.2f s\n", c
            exit !((b / 10000) <= 1.5 * (a / 1000))
        }' || { echo "FAIL: a tab costs over 1.5 times as much at 10,000 tabs as at 1,000"; status=1; }
        continue
    fi
    "$build/bench/tab_memory_bench" "$connection" "$count" > "$work/out" || { cat "$work/out" >&2; exit 1; }
    field() { awk -v k="$1" '$1 == k { print $2 }' "$work/out"; }

    awk -v n="$count" -v sb="$(field store_bytes)" -v sh="$(field store_handles)" -v gb="$(field grid_bytes)" \
        -v gh="$(field grid_handles)" -v tb="$(field tab_bytes)" -v th="$(field tab_handles)" \
        -v s="$(field tab_seconds)" 'BEGIN {
        printf "items measured       %d of each\n", n
        printf "result store         %7.1f KiB  %5.2f handles\n", sb / 1024, sh
        printf "result grid          %7.1f KiB  %5.2f handles (store included)\n", gb / 1024, gh
        printf "result tab           %7.1f KiB  %5.2f handles (grid, page, fill)\n", tb / 1024, th
        printf "%d tabs filled in     %.2f s\n", n, s
    }'
    awk -v th="$(field tab_handles)" 'BEGIN { exit !(th <= 0.05) }' || { echo "FAIL: tabs keep handles open"; status=1; }
    awk -v sb="$(field store_bytes)" 'BEGIN { exit !(sb <= 2048) }' || { echo "FAIL: a store costs over 2 KiB"; status=1; }
done
exit $status
