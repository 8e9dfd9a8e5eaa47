#!/usr/bin/env bash
# SQL formatter benchmark: the sample scripts and the SQL scripts of the
# PostgreSQL server package (/usr/share/postgresql) joined into a 1 MB and a
# 4 MB script, each formatted (best of three runs).
#
#   bench/assist/format.sh            (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: 1 MB in under 2 seconds; 4 MB in under 5 times the 1 MB time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
cmake --build "$build" --target format_bench > /dev/null
mapfile -t files < <(ls "$top"/sample/*.sql; find /usr/share/postgresql -name '*.sql' 2>/dev/null | sort)
[ "${#files[@]}" -gt 2 ] || echo "note: no PostgreSQL server scripts found; only the sample scripts are used" >&2
"$build/bench/format_bench" "${files[@]}"
