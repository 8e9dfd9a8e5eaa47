#!/usr/bin/env bash
# Text processors on the inputs that cost them most, at 1 MB and 10 MB:
# the SQL formatter on dollar-quote openers that are never closed, and the
# script run (custom query runner, administrative tasks) on short statements
# between "GO" lines, on an empty SQLite database.
#
#   bench/textcost/run.sh        (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bar: for each, the 10 MB input in at most 15 times the time of the 1 MB one
# (a cost in proportion to the length gives 10; TABRIX_BAR_TEXTCOST_FORMATTER,
# TABRIX_BAR_TEXTCOST_SCRIPT_RUN).
set -euo pipefail
. "$(dirname "$0")/../common.sh"

bench_need sqlite3
bench_prepare textcost_bench textcost
sqlite3 "$work/bench.db" "create table t(a integer);"
"$build/bench/textcost_bench" "Driver=SQLite3;Database=$work/bench.db;StepAPI=1;" | tee "$work/out"
# Lines "NAME: 1 MB S s, 10 MB S s, ratio R".
times() { awk -v k="$1" 'index($0, k) == 1 { for (i = 1; i < NF; i++) if ($i == "MB") printf "%s ", $(i + 1); print "" }' "$work/out"; }
read -r f1 f10 < <(times formatter)
read -r r1 r10 < <(times "script run")
bench_ratio textcost_formatter "$f10" "$f1" s 15
bench_ratio textcost_script_run "$r10" "$r1" s 15
bench_finish
