#!/usr/bin/env bash
# Result fetch benchmark: a 1,000,000-row, 6-column SQLite result fetched into
# the result store and grid (results_bench: the program's connection, result
# display, disk store and grid on the offscreen platform), side by side with a
# minimal C loop that fetches the same rows through the same driver and reads
# every value as wide text (results_minimal_fetch, SQLGetData; its SQLBindCol
# variant is shown too).
#
#   bench/results/results_fetch.sh [rows]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# The driver streams (StepAPI=1). Prints the best of five runs of each, the
# ratio, the peak memory at 1,000 rows and at all rows, the time to the first
# rows on screen and the redraw time of jumps to random rows. Bars: at most
# 1.5 times the C loop, at most 50 MB more memory than for 1,000 rows, the
# first rows painted while the fetch goes on, every jump redrawn in under 50 ms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
rows=${1:-1000000}
runs=5

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target results_bench results_minimal_fetch > /dev/null
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }

work=$(mktemp -d /tmp/tabrix-results-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/tmp"
mkdir -p -m 700 "$work/runtime"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export TMPDIR=$work/tmp ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
: > "$ODBCINI"

bench_table "$work/bench.db" "$rows"
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"
query="select * from t"

field() { awk -v k="$1" '$1 == k { print $2 }'; }
best() { sort -n | head -n 1; }

c_times=() bound_times=() grid_times=()
for _ in $(seq 1 $runs); do
    c_times+=("$("$build/bench/results_minimal_fetch" "$conn" "$query" getdata | awk '{ print $4 }')")
    bound_times+=("$("$build/bench/results_minimal_fetch" "$conn" "$query" bound | awk '{ print $4 }')")
    "$build/bench/results_bench" "$conn" "$query" 20 > "$work/grid.out"
    grid_times+=("$(field fill_seconds < "$work/grid.out")")
    [ "$(field rows < "$work/grid.out")" = "$rows" ] || { echo "the grid holds $(field rows < "$work/grid.out") rows" >&2; exit 1; }
done
c=$(printf '%s\n' "${c_times[@]}" | best)
b=$(printf '%s\n' "${bound_times[@]}" | best)
g=$(printf '%s\n' "${grid_times[@]}" | best)

small=$((rows < 1000 ? rows : 1000))
"$build/bench/results_bench" "$conn" "select * from t where a < $small" 0 > "$work/small.out"
m_small=$(field peak_rss_kb < "$work/small.out")
m_all=$(field peak_rss_kb < "$work/grid.out")
first_ms=$(field first_paint_ms < "$work/grid.out")
first_rows=$(field first_paint_rows < "$work/grid.out")
jump_median=$(field jump_ms_median < "$work/grid.out")
jump_max=$(field jump_ms_max < "$work/grid.out")
loads=$(field cache_loads < "$work/grid.out")
left=$(find "$work/tmp" -name 'qz*' | wc -l)

awk -v rows="$rows" -v runs="$runs" -v g="$g" -v c="$c" -v b="$b" -v ms="$m_small" -v ma="$m_all" -v small="$small" \
    -v fm="$first_ms" -v fr="$first_rows" -v jmed="$jump_median" -v jmax="$jump_max" -v loads="$loads" -v left="$left" 'BEGIN {
    printf "rows                          %d (6 columns, SQLite3 driver, StepAPI=1)\n", rows
    printf "store and grid (results_bench) %.3f s   execute to the end of the fill, best of %d\n", g, runs
    printf "C loop, SQLGetData (wide)     %.3f s\n", c
    printf "C loop, SQLBindCol (wide)     %.3f s\n", b
    printf "grid / C loop (SQLGetData)    %.3f   (bar: at most 1.5)\n", g / c
    printf "grid / C loop (SQLBindCol)    %.3f\n", g / b
    printf "peak memory                   %.1f MB at %d rows, %.1f MB at %d rows (+%.1f MB; bar: at most +50 MB)\n", ms / 1024, small, ma / 1024, rows, (ma - ms) / 1024
    printf "first rows on screen          after %d ms, with %d of %d rows fetched\n", fm, fr, rows
    printf "jump to a random row          median %.2f ms, max %.2f ms over 20 jumps, %d cache loads (bar: under 50 ms)\n", jmed, jmax, loads
    printf "store files left behind       %d\n", left
}'
ok=1
awk -v g="$g" -v c="$c" 'BEGIN { exit !(g / c <= 1.5) }' || ok=0
[ $((m_all - m_small)) -le $((50 * 1024)) ] || ok=0
[ "$first_ms" -ge 0 ] && [ "$first_rows" -lt "$rows" ] || ok=0
awk -v j="$jump_max" 'BEGIN { exit !(j < 50) }' || ok=0
[ "$left" -eq 0 ] || ok=0
if [ $ok = 1 ]; then echo "PASS"; else echo "FAIL"; exit 1; fi
