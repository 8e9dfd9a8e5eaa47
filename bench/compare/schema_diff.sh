#!/usr/bin/env bash
# Schema comparison benchmark: two PostgreSQL databases of N equal tables in
# schema s (20 columns, a two-column key, three indexes), compared one way by
# "tabrix -k<t.qdt> -a" (tables only), at 1,000 and at 2,000 tables.
#
#   bench/compare/schema_diff.sh [tables]    (TABRIX_BUILD_DIR: the build folder, default build/;
#                                             TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                             else scripts/pg-test-server.sh starts one)
#
# Prints the report's time beside the catalog reads alone (load_details_bench
# on both sides, summed) and the time at twice the tables. The bars: at most 3
# times the catalog reads (TABRIX_BAR_SCHEMA_DIFF); twice the tables within
# 2.5 times the time (TABRIX_BAR_SCHEMA_DIFF_GROWTH).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
n=${1:-1000}
n2=$((n * 2))

bench_prepare "tabrix load_details_bench" schemadiff
bench_pg

# make_db NAME TABLES: schema s with TABLES tables of 20 columns, key (c1, c2), three indexes.
make_db() {
    local count=$2
    bench_pg_db "$1"
    pg -d "$pg_db" <<SQL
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
    bench_pg_dsn "$1" "$pg_db"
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

# Not in a pipe or command substitution: the databases are dropped on exit.
run "$n" > "$work/small"
run "$n2" > "$work/large"
read -r t1 la1 lb1 < <(tail -n 1 "$work/small")
read -r t2 _ _ < <(tail -n 1 "$work/large")
echo "catalog reads of $n tables: A $la1 s, B $lb1 s"
bench_ratio schema_diff "$t1" "$(awk -v a="$la1" -v b="$lb1" 'BEGIN { print a + b }')" s 3
bench_ratio schema_diff_growth "$t2" "$t1" s 2.5
bench_finish
