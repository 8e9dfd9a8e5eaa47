#!/usr/bin/env bash
# Result log benchmark: a 1,000,000-row SQLite result filled into a result
# grid without and with the result log (LogQueriesAndResults on).
#
#   bench/query/log_fill.sh [rows]     (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: the logged fill takes at most 1.5 times the plain fill (best of 3
# each), and the log holds the column line and every row.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
rows=${1:-1000000}
runs=3

command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target log_fill_bench > /dev/null
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }

work=$(mktemp -d /tmp/tabrix-logfill-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/tmp" "$work/logs"
mkdir -p -m 700 "$work/runtime"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export TMPDIR=$work/tmp ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
: > "$ODBCINI"

bench_table "$work/bench.db" "$rows"
conn="Driver=SQLite3;Database=$work/bench.db;StepAPI=1;"
field() { awk -v k="$1" '$1 == k { print $2 }' "$work/out"; }
best() { sort -n | head -n 1; }

plain=() logged=()
for _ in $(seq 1 $runs); do
    rm -f "$work/logs/"*
    "$build/bench/log_fill_bench" "$conn" "select * from t" "$work/logs/" > "$work/out"
    plain+=("$(field plain_seconds)")
    logged+=("$(field logged_seconds)")
    [ "$(field rows)" = "$rows" ] && [ "$(field logged_rows)" = "$rows" ] || { cat "$work/out" >&2; exit 1; }
done
p=$(printf '%s\n' "${plain[@]}" | best)
l=$(printf '%s\n' "${logged[@]}" | best)
lines=$(field log_lines)
bytes=$(field log_bytes)

awk -v rows="$rows" -v p="$p" -v l="$l" -v lines="$lines" -v bytes="$bytes" -v runs="$runs" 'BEGIN {
    printf "rows                 %d (6 columns, SQLite3 driver, StepAPI=1)\n", rows
    printf "fill without log     %.3f s   best of %d\n", p, runs
    printf "fill with log        %.3f s   best of %d\n", l, runs
    printf "logged / plain       %.3f   (bar: at most 1.5)\n", l / p
    printf "log                  %d lines, %.1f MB (bar: %d lines: the columns and every row)\n", lines, bytes / 1048576, rows + 1
}'
status=0
awk -v p="$p" -v l="$l" 'BEGIN { exit !(l <= 1.5 * p) }' || { echo "FAIL: the logged fill is over 1.5 times the plain one"; status=1; }
[ "$lines" = "$((rows + 1))" ] || { echo "FAIL: the log holds $lines lines"; status=1; }
exit $status
