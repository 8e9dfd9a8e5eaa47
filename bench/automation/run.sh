#!/usr/bin/env bash
# Task-script benchmark: a script of small SQLite statements run through
# qzsFunc_RunScript in "tabrix -a t.qxf", beside the same file run by the
# command line's own switches "tabrix -d -q -o -a".
#
#   bench/automation/run.sh [statements]   (TABRIX_BUILD_DIR: the build folder, default build/;
#                                          TABRIX_BENCH_ROWS: statements when none are given)
#
# Bars: the task script takes at most 1.2 times the switches' run on
# `statements` (default 20,000) statements (TABRIX_BAR_TASK_SCRIPT); at ten
# times as many statements a statement costs at most 1.3 times as much
# (TABRIX_BAR_TASK_PER_STATEMENT); a script of only qzsFunc_AutoTerminate()
# starts and exits within one second (TABRIX_BAR_TASK_START_EXIT, s); the
# Script Execution Wizard, driven offscreen by scripter_bench, runs the same
# file within 1.5 times the task script's run (TABRIX_BAR_SCRIPT_WIZARD).
# Peak memory at both sizes is printed.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
statements=$(bench_rows 20000 "${1:-}")
runs=3

bench_need sqlite3
bench_prepare "scripter_bench tabrix" automation
sqlite3 "$work/bench.db" "create table t(a integer);"
bench_sqlite_dsn TabrixBench "$work/bench.db"

script() { awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "insert into t values (%d)\nGO\n", i }' > "$1"; }
qxf() {
    printf 'qzsFunc_AutoLogin("TabrixBench", "", "")\r\nqzsFunc_RunScript("%s", "%s")\r\nqzsFunc_AutoTerminate()\r\n' \
        "$1" "$work/task.log" > "$work/t.qxf"
}
task() { rm -f "$work/task.log"; qxf "$1"; measure "$tabrix" -a "$work/t.qxf"; }
switches() { rm -f "$work/out.log"; measure "$tabrix" -dTabrixBench -q"$1" -o"$work/out.log" -a; }
counted() { grep -c "Row(s) affected" "$1" || true; }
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
r=$(task "$work/large.sql"); tl=${r% *}; ml=${r#* }

e=$(printf '%s\n' "${te[@]}" | best)
t=$(printf '%s\n' "${tt[@]}" | best)
s=$(printf '%s\n' "${ts[@]}" | best)
m=$(printf '%s\n' "${mt[@]}" | best)
w=$(printf '%s\n' "${tw[@]}" | best)
echo "statements $statements and $large; peak memory $m KB and $ml KB"
bench_check task_statements_run "$(counted "$work/task.log") $(counted "$work/out.log") $(cat "$work/window.out")" \
    "$large $statements $statements 0"
bench_limit task_start_exit "$e" s 1
bench_ratio task_script "$t" "$s" s 1.2
bench_ratio script_wizard "$w" "$t" s 1.5
bench_ratio task_per_statement "$(awk -v l="$tl" -v n="$large" 'BEGIN { print l / n * 1e6 }')" \
    "$(awk -v t="$t" -v n="$statements" 'BEGIN { print t / n * 1e6 }')" us 1.3
bench_finish
