#!/usr/bin/env bash
# Opening a 20 MB, 400,000-line UTF-8 script into a query page, and a page
# switch away and back.
#
#   bench/query/open_script.sh [megabytes] [lines]   (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: the script opens in under 2 s; each switch takes under 1 s.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target open_script_bench > /dev/null
db=$(mktemp -d)/bench.db
# The build's own driver list names the SQLite3 ODBC driver.
if [ -f "$build/odbc/odbcinst.ini" ]; then export ODBCSYSINI="$build/odbc"; fi
"$build/bench/open_script_bench" "Driver=SQLite3;Database=$db" "${1:-20}" "${2:-400000}"
