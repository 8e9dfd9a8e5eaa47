#!/usr/bin/env bash
# How fast Stop ends a long statement and how long the query window pauses
# meanwhile: a SQLite count computed inside the first fetch (grid and text
# results) and a PostgreSQL sleep (with and without cursor fetching). The
# figures come from the window tests that run these cases.
#
#   bench/query/responsive.sh      (TABRIX_BUILD_DIR: build folder, default build/;
#                                   TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                   else scripts/pg-test-server.sh starts one)
#
# Bars: Stop ends each statement within 1000 ms (TABRIX_BAR_STOP_LATENCY, ms,
# the slowest case); the window never pauses for more than 200 ms while the
# statement runs (TABRIX_BAR_RUN_PAUSE, ms, the longest pause).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
bench_build query_ui_tests_serial
# The tests make their own private folders.
work=$(mktemp -d /tmp/tabrix-responsive-bench.XXXXXX)
bench_at_exit 'rm -rf "$work"'
bench_pg
export TABRIX_PG_PORT=$pg_port TABRIX_PG_USER=$pg_user TABRIX_REQUIRE_PG=1
out=$(ctest --test-dir "$build" -R '^ResponsiveRun\.(SqliteCount|PostgresSleep)' -V 2>&1) || {
  echo "$out" | tail -40
  echo "the window tests failed" >&2
  exit 1
}
echo "$out" | grep -o '\[ info     \].*' | sed 's/^\[ info     \] //' || true
echo "$out" | grep -o 'stopped [0-9]* ms after Stop, longest UI pause [0-9]* ms' > "$work/figures" || true
echo "$(wc -l < "$work/figures") cases measured"
bench_limit stop_latency "$(awk '$2 > m { m = $2 } END { print m }' "$work/figures")" ms 1000
bench_limit run_pause "$(awk '$9 > m { m = $9 } END { print m }' "$work/figures")" ms 200
bench_finish
