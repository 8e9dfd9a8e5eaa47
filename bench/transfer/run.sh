#!/usr/bin/env bash
# Transfer benchmark: bench_table's rows (1,000,000 by default) from a SQLite
# file (StepAPI=1) into PostgreSQL through "tabrix -x<template> -a", side by
# side with a minimal C probe over the same drivers (insertprobe.c: bound
# columns, prepared 100-row VALUES lists, one transaction); the pipe
# "sqlite3 -csv | psql \copy" is timed and printed too. Then the text-file
# export of the same table against a C loop writing the same file
# (textloop.c: SQLGetData as wide text).
#
#   bench/transfer/run.sh [rows]      (TABRIX_BUILD_DIR: the build folder, default build/)
#
# Runs on a throwaway PostgreSQL server of its own. Prints the best of three
# wall times of each, the ratios, the row count and a checksum of each target
# table, and the peak memory of both exports at a tenth of the rows and at
# all of them. The bars: the transfer takes no longer than the C probe, the
# text export at most 1.5 times the C loop, both with the same rows (count and
# checksum, identical file), and neither needs more than 30 MB more memory at
# all the rows than at a tenth.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
# shellcheck source=../common.sh
. "$top/bench/common.sh"
rows=${1:-1000000}
runs=3

tabrix=$build/bin/tabrix
[ -x "$tabrix" ] || { echo "build Tabrix first ($tabrix is missing)" >&2; exit 1; }
[ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }
for tool in sqlite3 psql cc; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tabrix-transfer-bench.XXXXXX)
pgdir=$work/pg
cleanup() { bash "$top/scripts/pg-test-server.sh" stop "$pgdir" >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/home" "$work/data" "$work/config" "$work/tmp"
mkdir -p -m 700 "$work/runtime"
chmod 755 "$work"
read -r port user < <(bash "$top/scripts/pg-test-server.sh" start "$pgdir")
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export TMPDIR=$work/tmp ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
pg() { psql -X -q -t -A -h 127.0.0.1 -p "$port" -U "$user" "$@"; }

bench_table "$work/bench.db" "$rows"
pg -d postgres -c "create database bench" >/dev/null
pg -d bench -c "create table t(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24))"
cat > "$ODBCINI" <<INI
[BenchSqlite]
Driver=SQLite3
Database=$work/bench.db
StepAPI=1

[BenchPostgres]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$port
Username=$user
Database=bench
INI

cc -O2 -o "$work/insertprobe" "$here/insertprobe.c" -lodbc
cc -O2 -o "$work/textloop" "$here/textloop.c" -lodbc
cc -O2 -o "$work/measure" "$top/bench/batchfetch/measure.c"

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
	<tuid>$user</tuid>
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

# "seconds peak-KB" of one command; its output goes where the command sends it.
measure() { "$work/measure" "$@" || { echo "failed: $*" >&2; exit 1; }; }
best() { sort -n | head -n 1; }
empty() { pg -d bench -c "truncate t" >/dev/null; pg -d bench -c "vacuum t" >/dev/null; }
# "count checksum" of PostgreSQL's t.
sums() { pg -d bench -c "select count(*) || ' ' || md5(coalesce(string_agg(t::text, ';' order by a), '')) from t"; }
tabrix_x() { measure "$tabrix" -x"$1" -a; }

echo "Transferring $rows rows ..."
tabrix_times=() probe_times=() copy_times=()
for _ in $(seq 1 $runs); do
    empty; tabrix_times+=("$(tabrix_x "$work/all.qet" | cut -d' ' -f1)"); tabrix_sums=$(sums)
    empty; probe_times+=("$(measure "$work/insertprobe" BenchSqlite BenchPostgres 2>/dev/null | cut -d' ' -f1)"); probe_sums=$(sums)
    empty; copy_times+=("$(measure sh -c "sqlite3 -csv '$work/bench.db' '$all' | psql -X -q -h 127.0.0.1 -p $port -U $user -d bench -c '\\copy t from stdin with (format csv)'" | cut -d' ' -f1)"); copy_sums=$(sums)
done
expected_sums=$(sqlite3 "$work/bench.db" "select count(*) from t")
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
if cmp -s "$work/tabrix.csv" "$work/loop.csv"; then same="identical"; else same="DIFFERENT"; fi
x10=$(tabrix_x "$work/text-tenth.qet" | cut -d' ' -f2)
x100=$(tabrix_x "$work/text.qet" | cut -d' ' -f2)

awk -v rows="$rows" -v t="$t" -v p="$p" -v k="$k" -v x="$x" -v l="$l" -v same="$same" \
    -v ts="$tabrix_sums" -v ps="$probe_sums" -v cs="$copy_sums" \
    -v m10="$m10" -v m100="$m100" -v x10="$x10" -v x100="$x100" 'BEGIN {
    printf "rows                           %d\n", rows
    printf "tabrix -x (SQLite to Postgres) %.3f s   (start-up included)\n", t
    printf "C probe (insertprobe.c)        %.3f s\n", p
    printf "sqlite3 -csv | psql \\copy      %.3f s\n", k
    printf "tabrix / C probe               %.3f   (bar: at most 1)\n", t / p
    printf "tabrix / copy pipe             %.3f   (printed only)\n", t / k
    printf "target rows and checksum       tabrix %s\n", ts
    printf "                               probe  %s\n", ps
    printf "                               copy   %s\n", cs
    printf "peak memory, transfer          %d KB at %d rows, %d KB at %d rows\n", m10, rows / 10, m100, rows
    printf "tabrix -x (text file)          %.3f s\n", x
    printf "C loop (textloop.c)            %.3f s\n", l
    printf "tabrix / C loop                %.3f   (bar: at most 1.5)\n", x / l
    printf "text files                     %s\n", same
    printf "peak memory, text export       %d KB at %d rows, %d KB at %d rows\n", x10, rows / 10, x100, rows
}'
ok=1
awk -v t="$t" -v p="$p" 'BEGIN { exit !(t <= p) }' || ok=0
awk -v x="$x" -v l="$l" 'BEGIN { exit !(x / l <= 1.5) }' || ok=0
[ "$tabrix_sums" = "$probe_sums" ] && [ "$tabrix_sums" = "$copy_sums" ] || ok=0
[ "${tabrix_sums%% *}" = "$expected_sums" ] || ok=0
[ "$same" = identical ] || ok=0
[ "$m100" -le $((m10 + 30 * 1024)) ] || ok=0
[ "$x100" -le $((x10 + 30 * 1024)) ] || ok=0
if [ $ok = 1 ]; then echo "PASS"; else echo "FAIL"; exit 1; fi
