#!/usr/bin/env bash
# SQL formatter benchmark: the sample scripts and the SQL scripts of the
# PostgreSQL server package (/usr/share/postgresql) joined into a 1 MB and a
# 4 MB script, each formatted (best of three runs).
#
#   bench/assist/format.sh            (TABRIX_BUILD_DIR: build folder, default build/)
#
# Bars: 1 MB in at most 2 seconds (TABRIX_BAR_FORMAT_1MB, ms); 4 MB in at most
# 5 times the 1 MB time (TABRIX_BAR_FORMAT_4MB).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
bench_build format_bench
mapfile -t files < <(ls "$top"/sample/*.sql; find /usr/share/postgresql -name '*.sql' 2>/dev/null | sort)
[ "${#files[@]}" -gt 2 ] || echo "note: no PostgreSQL server scripts found; only the sample scripts are used" >&2
out=$("$build/bench/format_bench" "${files[@]}")
echo "$out"
one=$(echo "$out" | field ms_1mb)
four=$(echo "$out" | field ms_4mb)
bench_limit format_1mb "$one" ms 2000
bench_ratio format_4mb "$four" "$one" ms 5
bench_finish
