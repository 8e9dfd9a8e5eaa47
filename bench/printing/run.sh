#!/usr/bin/env bash
# Grid printing benchmark: a 6-column SQLite result grid printed Tabular into
# PDF at 10,000 and 100,000 rows (printing_bench: the program's connection,
# result display, grid, grid printer and PDF canvas on the offscreen
# platform). Prints the best of three runs at each size, the time per row,
# their ratio and the peak memory of each. Bars: the time per row at 100,000
# rows at most 1.3 times that at 10,000; peak memory at most 60 MB above it.
#
#   bench/printing/run.sh     (TABRIX_BUILD_DIR: build folder, default build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
runs=3

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
command -v pdfinfo >/dev/null || { echo "pdfinfo is missing (poppler-utils)" >&2; exit 1; }
bench_prepare printing_bench printing

field() { awk -v k="$1" '$1 == k { print $2 }'; }
best() { sort -n | head -n 1; }

declare -A secs mem pages
for rows in 10000 100000; do
    bench_table "$work/bench$rows.db" "$rows"
    conn="Driver=SQLite3;Database=$work/bench$rows.db;StepAPI=1;"
    times=()
    for _ in $(seq 1 $runs); do
        "$build/bench/printing_bench" "$conn" "select * from t" "$work/out.pdf" > "$work/out.txt"
        [ "$(field rows < "$work/out.txt")" = "$rows" ] || { echo "the grid holds $(field rows < "$work/out.txt") rows" >&2; exit 1; }
        times+=("$(field print_seconds < "$work/out.txt")")
        mem[$rows]=$(field peak_rss_kb < "$work/out.txt")
    done
    secs[$rows]=$(printf '%s\n' "${times[@]}" | best)
    pages[$rows]=$(pdfinfo "$work/out.pdf" | awk '$1 == "Pages:" { print $2 }')
done

awk -v s1="${secs[10000]}" -v s2="${secs[100000]}" -v m1="${mem[10000]}" -v m2="${mem[100000]}" \
    -v p1="${pages[10000]}" -v p2="${pages[100000]}" -v runs="$runs" 'BEGIN {
    printf "10,000 rows    %.3f s, %.1f us per row, %d pages, peak %.1f MB (best of %d)\n", s1, s1 / 10000 * 1e6, p1, m1 / 1024, runs
    printf "100,000 rows   %.3f s, %.1f us per row, %d pages, peak %.1f MB\n", s2, s2 / 100000 * 1e6, p2, m2 / 1024
    printf "per-row ratio  %.3f   (bar: at most 1.3)\n", (s2 / 100000) / (s1 / 10000)
    printf "memory         +%.1f MB (bar: at most +60 MB)\n", (m2 - m1) / 1024
}'
ok=1
awk -v s1="${secs[10000]}" -v s2="${secs[100000]}" 'BEGIN { exit !((s2 / 100000) / (s1 / 10000) <= 1.3) }' || ok=0
[ $(( ${mem[100000]} - ${mem[10000]} )) -le $((60 * 1024)) ] || ok=0
if [ $ok = 1 ]; then echo "PASS"; else echo "FAIL"; exit 1; fi
