#!/usr/bin/env bash
# libFuzzer run over DataBag files: TDataBag::Open on any bytes, and every
# value of a file it opens read back (tests/databag/fuzz/databag_open_fuzz.cpp).
# The reader's own sources are compiled by clang with the fuzzer and the
# address and undefined-behaviour sanitizers; everything else comes from the
# normal build's libraries. The seed is a small bag written by databag_bench;
# the corpus starts with it cut at every offset.
#
#   fuzz/databag/run.sh [seconds]    (default 300; TABRIX_BUILD_DIR: build folder, default build/)
#
# A finding is kept as $FUZZ_OUT/crash-* (default: the current folder) and
# the run ends with a non-zero status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
seconds=${1:-300}
out=${FUZZ_OUT:-$PWD}
command -v clang++ >/dev/null || { echo "clang++ is missing" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
# shellcheck source=../../bench/common.sh
. "$top/bench/common.sh"
bench_prepare databag_bench databag-fuzz

echo "Compiling the fuzz target ..."
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DQT_NO_DEBUG -I"$top/src" $(pkg-config --cflags Qt6Core Qt6Gui Qt6Xml Qt6Network) \
    "$top/tests/databag/fuzz/databag_open_fuzz.cpp" "$top/src/databag/databag.cpp" \
    "$top/src/app/binfield.cpp" "$top/src/dbaccess/dbfieldsbinary.cpp" \
    "$build/src/catalog/libtabrix_catalog.a" "$build/src/dbaccess/libtabrix_dbaccess.a" \
    "$build/src/app/libtabrix_app.a" $(pkg-config --libs Qt6Core Qt6Gui Qt6Xml Qt6Network) -lodbc -lodbcinst \
    -o "$work/databag_open_fuzz"

mkdir -p "$work/corpus"
sqlite3 "$work/seed.db" <<'SQL'
create table t(id integer primary key, name varchar(20), data blob, day date, ratio double);
insert into t values (1, 'O''Brien', X'00FF', '2024-02-29', 0.5), (2, NULL, NULL, NULL, NULL),
                     (3, 'Grüße 数据', X'', '1999-12-31', -1e300);
SQL
"$build/bench/databag_bench" write "Driver=SQLite3;Database=$work/seed.db;" t "$work/corpus/seed.dbag" > /dev/null
# The damaged files the tests refuse, run first under the sanitizers: the
# seed cut at every offset, and the seed with a byte after its end.
size=$(stat -c %s "$work/corpus/seed.dbag")
for ((n = 0; n < size; n++)); do head -c "$n" "$work/corpus/seed.dbag" > "$work/corpus/cut-$n"; done
{ cat "$work/corpus/seed.dbag"; printf x; } > "$work/corpus/trailing"

echo "Fuzzing for $seconds seconds ..."
set +e
ASAN_OPTIONS=detect_leaks=0 "$work/databag_open_fuzz" -max_total_time="$seconds" -rss_limit_mb=1024 \
    -max_len=4096 -artifact_prefix="$out/" -print_final_stats=1 "$work/corpus" 2>&1 | tail -25
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] && echo "fuzz: clean after $seconds seconds" || echo "fuzz: FINDING (status $status), see $out/crash-*"
exit "$status"
