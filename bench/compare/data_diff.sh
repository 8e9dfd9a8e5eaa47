#!/usr/bin/env bash
# Data comparison benchmark: a one-way "tabrix -l<t.ddt> -a" of bench_table's
# table in SQLite (A) against the same rows in PostgreSQL (B), 1% of them
# changed, deleted or added, key a indexed on both, both drivers streaming.
#
#   bench/compare/data_diff.sh [rows]    (TABRIX_BUILD_DIR: the build folder, default build/;
#                                         TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                         else scripts/pg-test-server.sh starts one)
#
# Prints the comparison's time beside results_minimal_fetch reading both
# tables once (summed), the time per row at the given rows and at a quarter of
# them, and the peak memory against a 10,000-row run. The bars: at most 4
# times the summed fetch (TABRIX_BAR_DATA_DIFF), per-row time within 1.2
# times (TABRIX_BAR_DATA_DIFF_PER_ROW), peak memory within 100 MB
# (TABRIX_BAR_DATA_DIFF_MEMORY, MB).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")

bench_need sqlite3
bench_prepare "tabrix results_minimal_fetch" datadiff
bench_pg

# make_pair N: SQLite A and PostgreSQL B of N rows, 1% of B changed, deleted or added.
make_pair() {
    local n=$1 db=$work/a$1.db
    rm -f "$db"
    bench_table "$db" "$n" > /dev/null
    sqlite3 "$db" "create unique index ta on t(a);"
    sqlite3 -csv "$db" "select * from t" > "$work/t.csv"
    bench_pg_db "datadiff$n"
    pg -d "$pg_db" <<SQL
$bench_table_sql
\copy t from '$work/t.csv' with (format csv)
create unique index ta on t(a);
update t set b = 'changed' where a % 300 = 0;
delete from t where a % 300 = 100;
insert into t select a + $n, b, c, d, e, f from t where a % 300 = 200;
analyze t;
SQL
    bench_sqlite_dsn "A$n" "$db"
    bench_pg_dsn "B$n" "$pg_db" UseDeclareFetch=1 Fetch=1000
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
for n in 10000 "$quarter" "$rows"; do make_pair "$n"; done

read -r t_small m_small < <(diff_run 10000)
read -r t_quarter _ < <(diff_run "$quarter")
read -r t_full m_full < <(diff_run "$rows")
echo "counts at $rows rows (read, partially matched, not found):" \
    "$(grep -o '<td class="odd">[0-9]*</td>' "$work/report$rows/r.htm" | sed 's/<[^>]*>//g' | tr '\n' ' ')"
fa=$(fetch_time "A$rows" "select * from t order by a")
fb=$(fetch_time "B$rows" "select * from t order by a")
echo "minimal fetch: A $fa s, B $fb s; 10,000 rows compared in $t_small s"

bench_ratio data_diff "$t_full" "$(awk -v a="$fa" -v b="$fb" 'BEGIN { print a + b }')" s 4
bench_ratio data_diff_per_row "$(awk -v t="$t_full" -v n="$rows" 'BEGIN { print t / n * 1e6 }')" \
    "$(awk -v t="$t_quarter" -v n="$quarter" 'BEGIN { print t / n * 1e6 }')" us 1.2
bench_growth data_diff_memory "$(mb "$m_full")" "$(mb "$m_small")" MB 100
bench_finish
