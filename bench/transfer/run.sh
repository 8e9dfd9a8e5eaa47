#!/usr/bin/env bash
# Transfer benchmark: bench_table's rows (1,000,000 by default) from a SQLite
# file (StepAPI=1) into PostgreSQL through "tabrix -x<template> -a", side by
# side with a minimal C probe over the same drivers (insertprobe.c: bound
# columns, prepared 100-row VALUES lists, one transaction); the pipe
# "sqlite3 -csv | psql \copy" is timed and printed too. Then the text-file
# export of the same table against a C loop writing the same file
# (textloop.c: SQLGetData as wide text).
#
#   bench/transfer/run.sh [rows]      (TABRIX_BUILD_DIR: the build folder, default build/;
#                                      TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                      else scripts/pg-test-server.sh starts one)
#
# Prints the best of three
# wall times of each, the ratios, the row count and a checksum of each target
# table, and the peak memory of both exports at a tenth of the rows and at
# all of them. The bars: the transfer takes no longer than the C probe, the
# text export at most 1.5 times the C loop, both with the same rows (count and
# checksum, identical file), and neither needs more than 30 MB more memory at
# all the rows than at a tenth (TABRIX_BAR_TRANSFER, TABRIX_BAR_TEXT_EXPORT,
# TABRIX_BAR_TRANSFER_MEMORY and TABRIX_BAR_TEXT_EXPORT_MEMORY, MB).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
rows=$(bench_rows 1000000 "${1:-}")
runs=3

bench_need sqlite3 cc
bench_prepare tabrix transfer
bench_pg
bench_pg_db transfer_bench
bench_table "$work/bench.db" "$rows"
pg -d "$pg_db" -c "$bench_table_sql"
bench_sqlite_dsn BenchSqlite "$work/bench.db"
bench_pg_dsn BenchPostgres "$pg_db"
cc -O2 -o "$work/insertprobe" "$here/insertprobe.c" -lodbc
cc -O2 -o "$work/textloop" "$here/textloop.c" -lodbc

# The templates: every column of t into PostgreSQL's t, and into a CSV file.
source_xml="	<suid/>
	<spwd/>
	<sdsn>BenchSqlite</sdsn>"
transfer_template() { # FILE QUERY
    cat > "$1" <<XML
<?xml version="1.0" encoding="utf-8"?>
<TabrixExportTemplate>
	<exportType>odbc</exportType>
	<numTargetFields>6</numTargetFields>
$source_xml
	<tuid>$pg_user</tuid>
	<tpwd/>
	<tdsn>BenchPostgres</tdsn>
	<oTable>t</oTable>
	<oOwner/>
	<sourceSQL><![CDATA[$2]]></sourceSQL>
	<targetSQL><![CDATA[insert into t (a, b, c, d, e, f) values (?, ?, ?, ?, ?, ?)]]></targetSQL>
	<targetFields>
$(for c in a b c d e f; do printf '\t\t<field>\n\t\t\t<fieldName>%s</fieldName>\n\t\t\t<transfer>1</transfer>\n\t\t</field>\n' $c; done)
	</targetFields>
</TabrixExportTemplate>
XML
}
text_template() { # FILE QUERY OUTPUT
    cat > "$1" <<XML
<?xml version="1.0" encoding="utf-8"?>
<TabrixExportTemplate>
	<exportType>text</exportType>
	<fileName>$3</fileName>
	<separator>,</separator>
$source_xml
	<encloseByString/>
	<fixedLen>false</fixedLen>
	<incTitle>true</incTitle>
	<writeNULLs>true</writeNULLs>
	<sourceSQL><![CDATA[$2]]></sourceSQL>
</TabrixExportTemplate>
XML
}
all="select a, b, c, d, e, f from t"
tenth="select a, b, c, d, e, f from t where a < $((rows / 10))"
transfer_template "$work/all.qet" "$all"
transfer_template "$work/tenth.qet" "$tenth"
text_template "$work/text.qet" "$all" "$work/tabrix.csv"
text_template "$work/text-tenth.qet" "$tenth" "$work/tenth.csv"

empty() { pg -d "$pg_db" -c "truncate t" >/dev/null; pg -d "$pg_db" -c "vacuum t" >/dev/null; }
# "count checksum" of PostgreSQL's t.
sums() { pg -d "$pg_db" -tA -c "select count(*) || ' ' || md5(coalesce(string_agg(t::text, ';' order by a), '')) from t"; }
tabrix_x() { measure "$tabrix" -x"$1" -a; }

echo "Transferring $rows rows ..."
tabrix_times=() probe_times=() copy_times=()
for _ in $(seq 1 $runs); do
    empty; tabrix_times+=("$(tabrix_x "$work/all.qet" | cut -d' ' -f1)"); tabrix_sums=$(sums)
    empty; probe_times+=("$(measure "$work/insertprobe" BenchSqlite BenchPostgres 2>/dev/null | cut -d' ' -f1)"); probe_sums=$(sums)
    empty; copy_times+=("$(measure sh -c "sqlite3 -csv '$work/bench.db' '$all' | psql -X -q -h 127.0.0.1 -p $pg_port -U $pg_user -d $pg_db -c '\\copy t from stdin with (format csv)'" | cut -d' ' -f1)"); copy_sums=$(sums)
done
t=$(printf '%s\n' "${tabrix_times[@]}" | best)
p=$(printf '%s\n' "${probe_times[@]}" | best)
k=$(printf '%s\n' "${copy_times[@]}" | best)
empty; m10=$(tabrix_x "$work/tenth.qet" | cut -d' ' -f2)
empty; m100=$(tabrix_x "$work/all.qet" | cut -d' ' -f2)

echo "Exporting $rows rows to a text file ..."
text_times=() loop_times=()
for _ in $(seq 1 $runs); do
    text_times+=("$(tabrix_x "$work/text.qet" | cut -d' ' -f1)")
    loop_times+=("$(measure "$work/textloop" BenchSqlite "$all" "$work/loop.csv" 2>/dev/null | cut -d' ' -f1)")
done
x=$(printf '%s\n' "${text_times[@]}" | best)
l=$(printf '%s\n' "${loop_times[@]}" | best)
if cmp -s "$work/tabrix.csv" "$work/loop.csv"; then same="identical"; else same="different"; fi
x10=$(tabrix_x "$work/text-tenth.qet" | cut -d' ' -f2)
x100=$(tabrix_x "$work/text.qet" | cut -d' ' -f2)

awk -v rows="$rows" -v k="$k" -v t="$t" -v ts="$tabrix_sums" -v ps="$probe_sums" -v cs="$copy_sums" 'BEGIN {
    printf "rows %d; sqlite3 -csv | psql \\copy %.3f s (tabrix / copy pipe %.3f, printed only)\n", rows, k, t / k
    printf "target rows and checksum: tabrix %s, probe %s, copy %s\n", ts, ps, cs
}'
bench_check transfer_rows "${tabrix_sums%% *} $( [ "$tabrix_sums" = "$probe_sums" ] && [ "$tabrix_sums" = "$copy_sums" ] && echo same || echo different) checksums" \
    "$(sqlite3 "$work/bench.db" "select count(*) from t") same checksums"
bench_ratio transfer "$t" "$p" s 1
bench_growth transfer_memory "$(mb "$m100")" "$(mb "$m10")" MB 30
bench_check text_export_file "$same" identical
bench_ratio text_export "$x" "$l" s 1.5
bench_growth text_export_memory "$(mb "$x100")" "$(mb "$x10")" MB 30
bench_finish
