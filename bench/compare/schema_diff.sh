#!/usr/bin/env bash
# Schema comparison benchmark: two PostgreSQL databases of N equal tables in
# schema s (20 columns, a two-column key, three indexes), compared one way by
# "tabrix -k<t.qdt> -a" (tables only), at 1,000 and at 2,000 tables.
#
#   bench/compare/schema_diff.sh [tables]    (TABRIX_BUILD_DIR: the build folder, default build/)
#
# Needs psql and the PostgreSQL server binaries (a throwaway cluster is started
# with scripts/pg-test-server.sh). Prints the report's time beside the catalog
# reads alone (load_details_bench on both sides, summed) and the time at twice
# the tables. The bars: at most 3 times the catalog reads; twice the tables
# within 2.5 times the time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
n=${1:-1000}
n2=$((n * 2))

tabrix=$build/bin/tabrix
[ -x "$tabrix" ] || { echo "build Tabrix first ($tabrix is missing)" >&2; exit 1; }
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }
command -v psql >/dev/null || { echo "psql is missing" >&2; exit 1; }
cmake --build "$build" --target load_details_bench > /dev/null 2>&1 ||
    { cmake -S "$top" -B "$build" -DTABRIX_BUILD_BENCH=ON > /dev/null && cmake --build "$build" --target load_details_bench > /dev/null; }

work=$(mktemp -d /tmp/tabrix-schemadiff-bench.XXXXXX)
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
chmod 755 "$work"
read -r port user < <("$top/scripts/pg-test-server.sh" start "$pgdir")
cc -O2 -o "$work/measure" "$top/bench/batchfetch/measure.c"
measure() { "$work/measure" "$@" || { echo "failed: $*" >&2; exit 1; }; }
: > "$ODBCINI"

# make_db NAME TABLES: schema s with TABLES tables of 20 columns, key (c1, c2), three indexes.
make_db() {
    local name=$1 count=$2
    psql -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres -c "drop database if exists $name" -c "create database $name"
    psql -q -h 127.0.0.1 -p "$port" -U "$user" -d "$name" <<SQL
create schema s;
do \$\$
declare i integer; cols text;
begin
  cols := '';
  for c in 3..20 loop cols := cols || format(', c%s varchar(%s)', c, c * 5); end loop;
  for i in 1..$count loop
    execute format('create table s.t%s (c1 integer not null, c2 integer not null%s, primary key (c1, c2))', i, cols);
    execute format('create index t%s_a on s.t%s (c3)', i, i);
    execute format('create index t%s_b on s.t%s (c4, c5)', i, i);
    execute format('create unique index t%s_c on s.t%s (c6)', i, i);
  end loop;
end \$\$;
SQL
    cat >> "$ODBCINI" <<INI
[$name]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$port
Username=$user
Database=$name
INI
}

# run TABLES: the report's seconds, then the catalog reads' seconds (both sides).
run() {
    local count=$1
    make_db "a$count" "$count"
    make_db "b$count" "$count"
    mkdir -p "$work/report$count"
    cat > "$work/t$count.qdt" <<XML
<?xml version="1.0" encoding="utf-8"?>
<TabrixSchemaDiff><dsnA>a$count</dsnA><dsnB>b$count</dsnB><nickNameA>A</nickNameA><nickNameB>B</nickNameB>
<outputFileName>$work/report$count/r.htm</outputFileName><schemaA>s</schemaA><schemaB>s</schemaB>
<bothDb>false</bothDb><generateReportInMultipleFiles>false</generateReportInMultipleFiles>
<primaryObjects><primaryObject><isSelected>true</isSelected><objName>Tables</objName><detailedOptions>
<detailedOption><isSelected>true</isSelected><optionName>Field names</optionName></detailedOption>
<detailedOption><isSelected>true</isSelected><optionName>Field data types</optionName></detailedOption>
<detailedOption><isSelected>true</isSelected><optionName>Nullability</optionName></detailedOption>
<detailedOption><isSelected>true</isSelected><optionName>Default Value</optionName></detailedOption>
<detailedOption><isSelected>true</isSelected><optionName>Indexes</optionName></detailedOption>
<detailedOption><isSelected>true</isSelected><optionName>Foreign key relationships</optionName></detailedOption>
</detailedOptions></primaryObject></primaryObjects></TabrixSchemaDiff>
XML
    read -r t _ < <(measure "$tabrix" -k"$work/t$count.qdt" -a)
    read -r _ la < <("$build/bench/load_details_bench" "a$count" s)
    read -r _ lb < <("$build/bench/load_details_bench" "b$count" s)
    echo "$t $la $lb"
}

read -r t1 la1 lb1 < <(run "$n")
read -r t2 _ _ < <(run "$n2")
awk -v t1="$t1" -v la="$la1" -v lb="$lb1" -v t2="$t2" -v n="$n" -v n2="$n2" 'BEGIN {
    l = la + lb; ratio = t1 / l; growth = t2 / t1;
    printf "report of %d tables %.2f s, catalog reads of both sides %.2f s (A %.2f + B %.2f): %.2f times (bar 3)\n", n, t1, l, la, lb, ratio;
    printf "report of %d tables %.2f s: %.2f times the %d tables (bar 2.5)\n", n2, t2, growth, n;
    print (ratio <= 3 && growth <= 2.5) ? "PASS" : "FAIL";
    exit !(ratio <= 3 && growth <= 2.5);
}'
