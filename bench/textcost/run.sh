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
bench_scale_rows "$work/out" textcost 15
bench_finish
