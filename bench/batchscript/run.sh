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
#    short script.
# 2. A query file of one line of line-MB megabytes (default 50) holding
#    statements of about 1 KB, each a select of the length of a literal, cut at
#    "GO" ("TermOnNewLine" off). The bar: peak memory of the whole process under
#    300 MB.
# 3. For comparison, no bar: a query file of one line that is one statement of
#    line-MB megabytes, and the same statement run by a minimal C program
#    (onestatement.c) through the same driver: the driver's own copies of the
#    statement set the floor there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
statements=${1:-40000}
megabytes=${2:-50}
runs=5

tabrix=$build/bin/tabrix
[ -x "$tabrix" ] || { echo "build Tabrix first ($tabrix is missing)" >&2; exit 1; }
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/tabrix-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data" "$work/config"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$work/runtime && mkdir -p -m 700 "$XDG_RUNTIME_DIR"

sqlite3 "$work/bench.db" "create table t(a integer);"
cat > "$ODBCINI" <<INI
[TabrixBench]
Driver=SQLite3
Database=$work/bench.db
StepAPI=1
INI

cc -O2 -o "$work/measure" "$top/bench/batchfetch/measure.c"
# "seconds peak-KB" of one command.
measure() { "$work/measure" "$@" || { echo "failed: $*" >&2; exit 1; }; }
batch() { rm -f "$work/out.log"; measure "$tabrix" -dTabrixBench -q"$1" -o"$work/out.log" -a; }
best() { sort -n | head -n 1; }
script() { awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "select 1\nGO\n" }' > "$1"; }

small=$((statements / 10))
: > "$work/empty.sql"
script "$work/small.sql" "$small"
script "$work/large.sql" "$statements"

t0=() ts=() tl=()
for _ in $(seq 1 $runs); do
    t0+=("$(batch "$work/empty.sql" | cut -d' ' -f1)")
    ts+=("$(batch "$work/small.sql" | cut -d' ' -f1)")
done
count=$(grep -c "Row(s) affected" "$work/out.log")
[ "$count" = "$small" ] || { echo "the short script ran $count statements, not $small" >&2; exit 1; }
for _ in $(seq 1 2); do
    tl+=("$(batch "$work/large.sql" | cut -d' ' -f1)")
done
count=$(grep -c "Row(s) affected" "$work/out.log")
[ "$count" = "$statements" ] || { echo "the long script ran $count statements, not $statements" >&2; exit 1; }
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
count=$(grep -c "Row(s) affected" "$work/out.log")
[ "$count" = "$lineStatements" ] || { echo "the long line ran $count statements, not $lineStatements" >&2; exit 1; }
rm -f "$XDG_DATA_HOME/tabrix/Tabrix.conf"

{ printf "select length('"; head -c "$bytes" /dev/zero | tr '\0' x; printf "') as n"; } > "$work/line.sql"
read -r lt lm < <(batch "$work/line.sql")
cc -O2 -o "$work/onestatement" "$here/onestatement.c" -lodbc
read -r ct cm < <(measure "$work/onestatement" TabrixBench "$work/line.sql" | tail -n 1)
tr -d '\r' < "$work/out.log" | grep -q "^$((megabytes * 1024 * 1024)) *$" || { echo "the long line did not give its length:" >&2; head -c 300 "$work/out.log" >&2; exit 1; }
read -r _ em < <(batch "$work/empty.sql")

awk -v n="$statements" -v k="$small" -v e="$e" -v s="$s" -v l="$l" -v mb="$megabytes" -v lt="$lt" -v lm="$lm" -v em="$em" \
    -v mt="$mt" -v mm="$mm" -v ms="$lineStatements" -v ct="$ct" -v cm="$cm" 'BEGIN {
    ps = (s - e) / k; pl = (l - e) / n
    printf "empty script (start-up)      %.3f s\n", e
    printf "%6d statements            %.3f s   %.1f us per statement\n", k, s, ps * 1e6
    printf "%6d statements            %.3f s   %.1f us per statement\n", n, l, pl * 1e6
    printf "per statement, long / short  %.3f   (bar: at most 1.5)\n", pl / ps
    printf "empty script, peak memory    %.1f MB\n", em / 1024
    printf "one line of %d MB, %d statements: %.3f s, peak memory %.1f MB (bar: under 300 MB)\n", mb, ms, mt, mm / 1024
    printf "one line of %d MB, one statement: %.3f s, peak memory %.1f MB\n", mb, lt, lm / 1024
    printf "  the same statement, minimal C program: %.3f s, peak memory %.1f MB (the driver'"'"'s floor)\n", ct, cm / 1024
}'
ok=1
awk -v n="$statements" -v k="$small" -v e="$e" -v s="$s" -v l="$l" 'BEGIN { exit !(((l - e) / n) <= 1.5 * ((s - e) / k)) }' || ok=0
[ "$mm" -lt $((300 * 1024)) ] || ok=0
if [ $ok = 1 ]; then echo "PASS"; else echo "FAIL"; exit 1; fi
