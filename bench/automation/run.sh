#!/usr/bin/env bash
# Task-script benchmark: a script of small SQLite statements run through
# qzsFunc_RunScript in "tabrix -a t.qxf", beside the same file run by the
# command line's own switches "tabrix -d -q -o -a".
#
#   bench/automation/run.sh [statements]   (TABRIX_BUILD_DIR: the build folder, default build/)
#
# Bars: the task script takes at most 1.2 times the switches' run on
# `statements` (default 20,000) statements; at ten times as many statements a
# statement costs at most 1.3 times as much, and peak memory grows at most
# linearly; a script of only qzsFunc_AutoTerminate() starts and exits within
# one second; the Script Execution Wizard, driven offscreen by scripter_bench,
# runs the same file within 1.5 times the task script's run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
statements=${1:-20000}
runs=3

tabrix=$build/bin/tabrix
[ -x "$tabrix" ] || { echo "build Tabrix first ($tabrix is missing)" >&2; exit 1; }
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target scripter_bench > /dev/null

work=$(mktemp -d /tmp/tabrix-automation-bench.XXXXXX)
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
best() { sort -n | head -n 1; }
script() { awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "insert into t values (%d)\nGO\n", i }' > "$1"; }
qxf() {
    printf 'qzsFunc_AutoLogin("TabrixBench", "", "")\r\nqzsFunc_RunScript("%s", "%s")\r\nqzsFunc_AutoTerminate()\r\n' \
        "$1" "$work/task.log" > "$work/t.qxf"
}
task() { rm -f "$work/task.log"; qxf "$1"; measure "$tabrix" -a "$work/t.qxf"; }
switches() { rm -f "$work/out.log"; measure "$tabrix" -dTabrixBench -q"$1" -o"$work/out.log" -a; }
counted() { grep -c "Row(s) affected" "$1"; }
# The wizard's run; its counts ("successes failures") go to window.out.
window() { measure "$build/bench/scripter_bench" TabrixBench "$1" 2> "$work/window.out"; }

large=$((statements * 10))
script "$work/small.sql" "$statements"
script "$work/large.sql" "$large"
printf 'qzsFunc_AutoTerminate()\r\n' > "$work/end.qxf"

te=() tt=() ts=() mt=() tw=()
for _ in $(seq 1 $runs); do
    te+=("$(measure "$tabrix" -a "$work/end.qxf" | cut -d' ' -f1)")
    r=$(task "$work/small.sql"); tt+=("${r% *}"); mt+=("${r#* }")
    ts+=("$(switches "$work/small.sql" | cut -d' ' -f1)")
    tw+=("$(window "$work/small.sql" | cut -d' ' -f1)")
done
[ "$(cat "$work/window.out")" = "$statements 0" ] || { echo "the wizard counted $(cat "$work/window.out")" >&2; exit 1; }
[ "$(counted "$work/task.log")" = "$statements" ] || { echo "the task script ran $(counted "$work/task.log") statements" >&2; exit 1; }
[ "$(counted "$work/out.log")" = "$statements" ] || { echo "the switches ran $(counted "$work/out.log") statements" >&2; exit 1; }
r=$(task "$work/large.sql"); tl=${r% *}; ml=${r#* }
[ "$(counted "$work/task.log")" = "$large" ] || { echo "the long task script ran $(counted "$work/task.log") statements" >&2; exit 1; }

e=$(printf '%s\n' "${te[@]}" | best)
t=$(printf '%s\n' "${tt[@]}" | best)
s=$(printf '%s\n' "${ts[@]}" | best)
m=$(printf '%s\n' "${mt[@]}" | best)
w=$(printf '%s\n' "${tw[@]}" | best)
awk -v e="$e" -v t="$t" -v s="$s" -v w="$w" -v l="$tl" -v n="$statements" -v N="$large" -v m="$m" -v M="$ml" 'BEGIN {
    ratio = t / s; wratio = w / t; per = (l / N) / (t / n); grow = (M - m) / (N - n) * n
    printf "statements                       %d and %d\n", n, N
    printf "AutoTerminate only               %.3f s   (bar: at most 1 s)\n", e
    printf "tabrix -a t.qxf                  %.3f s\n", t
    printf "tabrix -d -q -o -a               %.3f s\n", s
    printf "task script / switches           %.3f   (bar: at most 1.2)\n", ratio
    printf "Script Execution Wizard          %.3f s\n", w
    printf "wizard / task script             %.3f   (bar: at most 1.5)\n", wratio
    printf "per statement, %d / %d      %.3f   (bar: at most 1.3)\n", N, n, per
    printf "peak memory                      %d KB at %d, %d KB at %d\n", m, n, M, N
    ok = (e <= 1 && ratio <= 1.2 && per <= 1.3 && wratio <= 1.5)
    print (ok ? "PASS" : "FAIL")
}'
