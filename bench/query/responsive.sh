#!/usr/bin/env bash
# How fast Stop ends a long statement and how long the query window pauses
# meanwhile: a SQLite count computed inside the first fetch (grid and text
# results) and a PostgreSQL sleep (with and without cursor fetching). The
# figures come from the window tests that run these cases.
#
#   bench/query/responsive.sh      (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: Stop ends each statement within 1000 ms; the window never pauses for
# 200 ms or more while the statement runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja > /dev/null
cmake --build "$build" --target query_ui_tests_serial > /dev/null
. "$top/scripts/pg-test-env.sh"
export QT_QPA_PLATFORM=offscreen
out=$(ctest --test-dir "$build" -R '^ResponsiveRun\.(SqliteCount|PostgresSleep)' -V 2>&1) || {
  echo "$out" | tail -40
  echo "the window tests failed" >&2
  exit 1
}
echo "$out" | grep -o '\[ info     \].*' | sed 's/^\[ info     \] //'
echo "$out" | grep -o 'stopped [0-9]* ms after Stop, longest UI pause [0-9]* ms' | awk '
  { n++; if ($2 >= 1000) { slow++ } if ($9 >= 200) { paused++ } }
  END {
    if (n == 0) { print "no figures found"; exit 1 }
    printf "%d cases: %d over the Stop bar (1000 ms), %d over the pause bar (200 ms)\n", n, slow, paused
    exit (slow + paused > 0)
  }'
