#!/usr/bin/env bash
# Export wizard responsiveness: 2,000,000 SQLite rows sent into a PostgreSQL
# table by the wizard (an export of several seconds); the longest pause of the
# window while rows go, and the time from Stop (pressed after one second,
# while the export runs) to the end of the run.
#
#   bench/transfer/wizard_pause.sh      (TABRIX_BUILD_DIR: build folder, default build/;
#                                        TABRIX_PG_PORT/TABRIX_PG_USER: a running server,
#                                        else scripts/pg-test-server.sh starts one)
#
# Bars: the longest pause at most 200 ms (TABRIX_BAR_WIZARD_PAUSE, ms); Stop
# takes effect within 1 s (TABRIX_BAR_WIZARD_STOP, ms), and the run it stops
# leaves fewer rows than the source holds (an export over before the Stop
# measures nothing and misses the bar).
set -euo pipefail
. "$(dirname "$0")/../common.sh"

bench_need sqlite3
bench_prepare wizard_pause_bench wizardpause
bench_pg
bench_pg_db wizard_bench

sqlite3 "$work/src.db" <<SQL
create table big (id integer primary key, v varchar(20));
with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000000)
insert into big select i, 'value ' || i from n;
SQL
pg -d "$pg_db" -c "create table dst (id int primary key, v varchar(20))"
bench_sqlite_dsn benchlite "$work/src.db"
bench_pg_dsn benchpg "$pg_db"
"$build/bench/wizard_pause_bench" benchlite benchpg public.dst | tee "$work/out.txt"
target=$(pg -d "$pg_db" -tAc 'select count(*) from dst')
echo "rows in the target: $target"
stop=$(field stop_latency_ms < "$work/out.txt")
[ "$stop" != -1 ] || stop="" # the run ended before Stop took effect: no figure
bench_limit wizard_pause "$(field longest_pause_ms < "$work/out.txt")" ms 200
bench_limit wizard_stop "$stop" ms 1000
bench_check wizard_stopped_early "$([ "$target" -lt 2000000 ] && echo yes || echo no)" yes
bench_finish
