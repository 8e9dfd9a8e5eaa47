#!/usr/bin/env bash
# Batch fetch benchmark: the command-line script run writing the text table of
# a 1,000,000-row, 6-column SQLite table, side by side with a minimal C loop
# over the same driver (fixedwidth.c) and with unixODBC's "isql -b".
#
#   bench/batchfetch/run.sh [rows]      (TABRIX_BUILD_DIR: the build folder, default build/)
#
# Prints the best of three wall times of each, the ratios, and the peak memory
# of the batch run at a tenth of the rows and at all of them. The bars: the
# batch run takes at most 1.3 times the C loop, less than isql, and its memory
# does not grow with the rows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
rows=${1:-1000000}
runs=3

tabrix=$build/bin/tabrix
[ -x "$tabrix" ] || { echo "build Tabrix first ($tabrix is missing)" >&2; exit 1; }
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }
command -v isql >/dev/null || { echo "isql (unixodbc) is missing" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/tabrix-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/config"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$work/runtime && mkdir -p -m 700 "$XDG_RUNTIME_DIR"

bench_table "$work/bench.db" "$rows"
cat > "$ODBCINI" <<INI
[TabrixBench]
Driver=SQLite3
Database=$work/bench.db
StepAPI=1
INI

cc -O2 -o "$work/fixedwidth" "$here/fixedwidth.c" -lodbc
cc -O2 -o "$work/measure" "$here/measure.c"
echo "select * from t" > "$work/all.sql"
echo "select * from t where a < $((rows / 10))" > "$work/tenth.sql"

# "seconds peak-KB" of one command; its output goes where the command sends it.
measure() { "$work/measure" "$@" || { echo "failed: $*" >&2; exit 1; }; }
batch() { rm -f "$work/tabrix.out"; measure "$tabrix" -dTabrixBench -ubench -q"$1" -o"$work/tabrix.out" -a; }
best() { sort -n | head -n 1; }

tabrix_times=() c_times=() isql_times=()
for _ in $(seq 1 $runs); do
    tabrix_times+=("$(batch "$work/all.sql" | cut -d' ' -f1)")
    c_times+=("$(measure "$work/fixedwidth" TabrixBench "select * from t" "$work/c.out" | cut -d' ' -f1)")
    isql_times+=("$(measure sh -c "echo 'select * from t' | isql -b TabrixBench > '$work/isql.out'" | cut -d' ' -f1)")
done
t=$(printf '%s\n' "${tabrix_times[@]}" | best)
c=$(printf '%s\n' "${c_times[@]}" | best)
i=$(printf '%s\n' "${isql_times[@]}" | best)

if cmp -s "$work/tabrix.out" "$work/c.out"; then same="identical"; else same="DIFFERENT"; fi
m10=$(batch "$work/tenth.sql" | cut -d' ' -f2)
m100=$(batch "$work/all.sql" | cut -d' ' -f2)

awk -v rows="$rows" -v t="$t" -v c="$c" -v i="$i" -v same="$same" -v m10="$m10" -v m100="$m100" 'BEGIN {
    printf "rows                     %d\n", rows
    printf "tabrix -a (batch run)    %.3f s   (start-up and the 500 ms start-up tick included)\n", t
    printf "C loop (fixedwidth.c)    %.3f s\n", c
    printf "isql -b                  %.3f s\n", i
    printf "tabrix / C loop          %.3f   (bar: at most 1.3)\n", t / c
    printf "tabrix / isql            %.3f   (bar: below 1)\n", t / i
    printf "text tables              %s\n", same
    printf "peak memory              %d KB at %d rows, %d KB at %d rows\n", m10, rows / 10, m100, rows
}'
ok=1
awk -v t="$t" -v c="$c" 'BEGIN { exit !(t / c <= 1.3) }' || ok=0
awk -v t="$t" -v i="$i" 'BEGIN { exit !(t < i) }' || ok=0
[ "$same" = identical ] || ok=0
# Flat memory: the full run needs no more than a few MB over the tenth.
[ "$m100" -le $((m10 + 8192)) ] || ok=0
if [ $ok = 1 ]; then echo "PASS"; else echo "FAIL"; exit 1; fi
