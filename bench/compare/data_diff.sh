#!/usr/bin/env bash
# Data comparison benchmark: a one-way "tabrix -l<t.ddt> -a" of bench_table's
# table in SQLite (A) against the same rows in PostgreSQL (B), 1% of them
# changed, deleted or added, key a indexed on both, both drivers streaming.
#
#   bench/compare/data_diff.sh [rows]    (TABRIX_BUILD_DIR: the build folder, default build/)
#
# Needs sqlite3, psql and the PostgreSQL server binaries (a throwaway cluster
# is started with scripts/pg-test-server.sh). Prints the comparison's time
# beside results_minimal_fetch reading both tables once (summed), the time
# per row at the given rows and at a quarter of them, and the peak memory
# against a 10,000-row run. The bars: at most 4 times the summed fetch, per-row
# time within 1.2 times, peak memory within 100 MB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
rows=${1:-1000000}

tabrix=$build/bin/tabrix
[ -x "$tabrix" ] || { echo "build Tabrix first ($tabrix is missing)" >&2; exit 1; }
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing" >&2; exit 1; }
command -v psql >/dev/null || { echo "psql is missing" >&2; exit 1; }
cmake --build "$build" --target results_minimal_fetch > /dev/null 2>&1 ||
    { cmake -S "$top" -B "$build" -DTABRIX_BUILD_BENCH=ON > /dev/null && cmake --build "$build" --target results_minimal_fetch > /dev/null; }

work=$(mktemp -d /tmp/tabrix-datadiff-bench.XXXXXX)
pgdir=$work/pg
cleanup() {
    "$top/scripts/pg-test-server.sh" stop "$pgdir" > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/data" "$work/config"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$work/runtime && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# The cluster's owner (postgres, when run as root) must reach its folder.
chmod 755 "$work"
read -r port user < <("$top/scripts/pg-test-server.sh" start "$pgdir")
cc -O2 -o "$work/measure" "$top/bench/batchfetch/measure.c"
measure() { "$work/measure" "$@" || { echo "failed: $*" >&2; exit 1; }; }

# make_pair N: SQLite A and PostgreSQL B of N rows, 1% of B changed, deleted or added.
make_pair() {
    local n=$1 db=$work/a$1.db name=bench$1
    rm -f "$db"
    bench_table "$db" "$n" > /dev/null
    sqlite3 "$db" "create unique index ta on t(a);"
    sqlite3 -csv "$db" "select * from t" > "$work/t.csv"
    psql -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres -c "drop database if exists $name" -c "create database $name"
    psql -q -h 127.0.0.1 -p "$port" -U "$user" -d "$name" <<SQL
create table t(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24));
\copy t from '$work/t.csv' with (format csv)
create unique index ta on t(a);
update t set b = 'changed' where a % 300 = 0;
delete from t where a % 300 = 100;
insert into t select a + $n, b, c, d, e, f from t where a % 300 = 200;
analyze t;
SQL
    cat >> "$ODBCINI" <<INI
[A$n]
Driver=SQLite3
Database=$db
StepAPI=1
[B$n]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$port
Username=$user
Database=$name
UseDeclareFetch=1
Fetch=1000
INI
    cat > "$work/t$n.ddt" <<XML
<?xml version="1.0" encoding="utf-8"?>
<TabrixDataDiff><dsnA>A$n</dsnA><dsnB>B$n</dsnB><nickNameA>SQLite</nickNameA><nickNameB>PostgreSQL</nickNameB>
<outputFileName><![CDATA[$work/report$n/r.htm]]></outputFileName><bothDb>false</bothDb>
<generateReportInMultipleFiles>true</generateReportInMultipleFiles>
<selectedTables><selectedTable><selected>true</selected><fullTableName>t</fullTableName>
<fullTableNameB>public.t</fullTableNameB><fields>
<field><isPk>true</isPk><isSelected>true</isSelected><fieldName>a</fieldName></field>
<field><isPk>false</isPk><isSelected>true</isSelected><fieldName>b</fieldName></field>
<field><isPk>false</isPk><isSelected>true</isSelected><fieldName>c</fieldName></field>
<field><isPk>false</isPk><isSelected>true</isSelected><fieldName>d</fieldName></field>
<field><isPk>false</isPk><isSelected>true</isSelected><fieldName>e</fieldName></field>
<field><isPk>false</isPk><isSelected>true</isSelected><fieldName>f</fieldName></field>
</fields></selectedTable></selectedTables></TabrixDataDiff>
XML
    mkdir -p "$work/report$n"
}

diff_run() { measure "$tabrix" -l"$work/t$1.ddt" -a; }
fetch_time() { "$build/bench/results_minimal_fetch" "DSN=$1;" "$2" getdata | awk '{ print $4 }'; }

quarter=$((rows / 4))
: > "$ODBCINI"
for n in 10000 "$quarter" "$rows"; do make_pair "$n"; done

read -r t_small m_small < <(diff_run 10000)
read -r t_quarter _ < <(diff_run "$quarter")
read -r t_full m_full < <(diff_run "$rows")
echo "counts at $rows rows (read, partially matched, not found):" \
    "$(grep -o '<td class="odd">[0-9]*</td>' "$work/report$rows/r.htm" | sed 's/<[^>]*>//g' | tr '\n' ' ')"
fa=$(fetch_time "A$rows" "select * from t order by a")
fb=$(fetch_time "B$rows" "select * from t order by a")

awk -v t="$t_full" -v fa="$fa" -v fb="$fb" -v tq="$t_quarter" -v rows="$rows" -v q="$quarter" \
    -v ms="$m_small" -v mf="$m_full" 'BEGIN {
    f = fa + fb; ratio = t / f;
    per_full = t / rows; per_q = tq / q; growth = per_full / per_q;
    mem = (mf - ms) / 1024;
    printf "comparison %.2f s, minimal fetch of both %.2f s (A %.2f + B %.2f): %.2f times (bar 4)\n", t, f, fa, fb, ratio;
    printf "time per row at %d rows %.3f us, at %d rows %.3f us: %.2f times (bar 1.2)\n", rows, per_full * 1e6, q, per_q * 1e6, growth;
    printf "peak memory %d KB against %d KB at 10,000 rows: +%.1f MB (bar 100)\n", mf, ms, mem;
    ok = ratio <= 4 && growth <= 1.2 && mem <= 100;
    print ok ? "PASS" : "FAIL";
    exit ok ? 0 : 1 }'
