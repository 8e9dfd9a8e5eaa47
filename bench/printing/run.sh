#!/usr/bin/env bash
# Grid printing benchmark: a 6-column SQLite result grid printed Tabular into
# PDF at 10,000 and 100,000 rows (printing_bench: the program's connection,
# result display, grid, grid printer and PDF canvas on the offscreen
# platform). Prints the best of three runs at each size, the time per row,
# their ratio and the peak memory of each. Bars: the time per row at 100,000
# rows at most 1.3 times that at 10,000 (TABRIX_BAR_PRINT_PER_ROW); peak
# memory at most 60 MB above it (TABRIX_BAR_PRINT_MEMORY, MB).
#
#   bench/printing/run.sh     (TABRIX_BUILD_DIR: build folder, default build/)
set -euo pipefail
. "$(dirname "$0")/../common.sh"
runs=3

bench_need sqlite3 pdfinfo
bench_prepare printing_bench printing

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
    pages[$rows]=$(pdfinfo "$work/out.pdf" | field Pages:)
    echo "$rows rows: ${secs[$rows]} s, ${pages[$rows]} pages (best of $runs)"
done
bench_ratio print_per_row "$(awk -v s="${secs[100000]}" 'BEGIN { print s / 100000 * 1e6 }')" \
    "$(awk -v s="${secs[10000]}" 'BEGIN { print s / 10000 * 1e6 }')" us 1.3
bench_growth print_memory "$(mb "${mem[100000]}")" "$(mb "${mem[10000]}")" MB 60
bench_finish
