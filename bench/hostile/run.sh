#!/usr/bin/env bash
# File readers on the hostile inputs that cost them most, at 1 MB and 10 MB:
# .xls sector chains that go round, .xlsx parts packed tightly, nested deep or
# holding one wide row, text imports of a quote that never closes and of
# quoted values over several lines (into an empty SQLite database), task
# scripts of 10,000 calls parsed and expanded, and XML nested deep.
#
#   bench/hostile/run.sh        (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: for each, the 10 MB input in at most 15 times the time of the 1 MB one
# (a cost in proportion to the length gives 10; a refusal at once gives 1);
# TABRIX_BAR_HOSTILE_<NAME> overrides one, the names as the table shows them.
set -euo pipefail
. "$(dirname "$0")/../common.sh"

bench_need sqlite3
bench_prepare hostile_bench hostile
sqlite3 "$work/bench.db" "create table q(a text, b text, c text); create table r(a integer, b text);"
mkdir -p "$work/files"
status=0
"$build/bench/hostile_bench" "$work/files" "Driver=SQLite3;Database=$work/bench.db;StepAPI=1;" > "$work/out" || status=$?
cat "$work/out"
bench_scale_rows "$work/out" hostile 15
[ "$status" -eq 0 ] || bench_check hostile_program "exit $status" "exit 0"
bench_finish
