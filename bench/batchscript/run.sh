#!/usr/bin/env bash
# Batch script benchmark: the command-line script run on scripts of many small
# statements and on a query file of one long line.
#
#   bench/batchscript/run.sh [statements] [line-MB]   (TABRIX_BUILD_DIR: the build folder, default build/)
#
# 1. Scripts of "select 1" / "GO" lines, of a tenth of the statements and of
#    all of them (default 40,000), on an empty SQLite database. The time of a
#    run of an empty script (start-up and the start-up tick) is taken off both;
#    the bar: a statement of the long script costs at most 1.5 times one of the
#    short script (TABRIX_BAR_BATCH_PER_STATEMENT).
# 2. A query file of one line of line-MB megabytes (default 50) holding
#    statements of about 1 KB, each a select of the length of a literal, cut at
#    "GO" ("TermOnNewLine" off). The bar: peak memory of the whole process at
#    most 300 MB (TABRIX_BAR_BATCH_LONG_LINE_MEMORY, MB).
# 3. For comparison, no bar: a query file of one line that is one statement of
#    line-MB megabytes, and the same statement run by a minimal C program
#    (onestatement.c) through the same driver: the driver's own copies of the
#    statement set the floor there.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
statements=${1:-40000}
megabytes=${2:-50}
runs=5

bench_need sqlite3
bench_prepare tabrix batchscript
sqlite3 "$work/bench.db" "create table t(a integer);"
bench_sqlite_dsn TabrixBench "$work/bench.db"

batch() { rm -f "$work/out.log"; measure "$tabrix" -dTabrixBench -q"$1" -o"$work/out.log" -a; }
script() { awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "select 1\nGO\n" }' > "$1"; }
counted() { grep -c "Row(s) affected" "$work/out.log" || true; }

small=$((statements / 10))
: > "$work/empty.sql"
script "$work/small.sql" "$small"
script "$work/large.sql" "$statements"

t0=() ts=() tl=()
for _ in $(seq 1 $runs); do
    t0+=("$(batch "$work/empty.sql" | cut -d' ' -f1)")
    ts+=("$(batch "$work/small.sql" | cut -d' ' -f1)")
done
small_count=$(counted)
for _ in $(seq 1 2); do
    tl+=("$(batch "$work/large.sql" | cut -d' ' -f1)")
done
large_count=$(counted)
e=$(printf '%s\n' "${t0[@]}" | best)
s=$(printf '%s\n' "${ts[@]}" | best)
l=$(printf '%s\n' "${tl[@]}" | best)

echo "Making query files of one line of $megabytes MB ..."
bytes=$((megabytes * 1024 * 1024))
filler=$(head -c 1000 /dev/zero | tr '\0' x)
awk -v bytes="$bytes" -v filler="$filler" -v counted="$work/many.count" 'BEGIN {
    s = "select length(\047" filler "\047) as n GO "
    for (written = 0; written + length(s) <= bytes; written += length(s)) { printf "%s", s; n++ }
    print n > counted
}' > "$work/many.sql"
lineStatements=$(cat "$work/many.count")
mkdir -p "$XDG_DATA_HOME/tabrix"
printf '[Tabrix_Configuration_Section]\nTermOnNewLine=0\n' > "$XDG_DATA_HOME/tabrix/Tabrix.conf"
read -r mt mm < <(batch "$work/many.sql")
line_count=$(counted)
rm -f "$XDG_DATA_HOME/tabrix/Tabrix.conf"

{ printf "select length('"; head -c "$bytes" /dev/zero | tr '\0' x; printf "') as n"; } > "$work/line.sql"
read -r lt lm < <(batch "$work/line.sql")
cc -O2 -o "$work/onestatement" "$here/onestatement.c" -lodbc
read -r ct cm < <(measure "$work/onestatement" TabrixBench "$work/line.sql" | tail -n 1)
if tr -d '\r' < "$work/out.log" | grep -q "^$bytes *$"; then length=given; else length=missing; fi
read -r _ em < <(batch "$work/empty.sql")

awk -v e="$e" -v em="$em" -v mb="$megabytes" -v lt="$lt" -v lm="$lm" -v ct="$ct" -v cm="$cm" -v ms="$lineStatements" -v mt="$mt" 'BEGIN {
    printf "empty script (start-up)      %.3f s, peak memory %.1f MB\n", e, em / 1024
    printf "one line of %d MB, %d statements: %.3f s\n", mb, ms, mt
    printf "one line of %d MB, one statement: %.3f s, peak memory %.1f MB\n", mb, lt, lm / 1024
    printf "  the same statement, minimal C program: %.3f s, peak memory %.1f MB (the driver'"'"'s floor)\n", ct, cm / 1024
}'
bench_check batch_statements_run "$small_count $large_count $line_count" "$small $statements $lineStatements"
bench_check batch_long_statement_length "$length" given
bench_ratio batch_per_statement "$(awk -v l="$l" -v e="$e" -v n="$statements" 'BEGIN { print (l - e) / n * 1e6 }')" \
    "$(awk -v s="$s" -v e="$e" -v k="$small" 'BEGIN { print (s - e) / k * 1e6 }')" us 1.5
bench_limit batch_long_line_memory "$(mb "$mm")" MB 300
bench_finish
