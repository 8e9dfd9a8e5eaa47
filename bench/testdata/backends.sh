# Shared by the test-data benchmarks (sourced after bench_prepare, with
# pgdb_name set; not a benchmark of its own): the run's PostgreSQL server with
# a database of its own, the data sources TDLite (SQLite, StepAPI=1) and TDPg,
# the 10,000-line sample file cities.txt, and the tables p (ids 1 to 1,000)
# and t, made afresh by reset_lite and reset_pg and counted by count_lite and
# count_pg.
bench_pg
bench_pg_db "td${pgdb_name}"
pgdb=$pg_db
cat > "$ODBCINI" <<INI
[TDLite]
Driver=SQLite3
Database=$work/lite.db
StepAPI=1
Timeout=5000
INI
bench_pg_dsn TDPg "$pgdb" UseDeclareFetch=1

awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "%d|City %05d|region %d\n", i, i, i % 97 }' > "$work/cities.txt"
ddl="create table p(id integer primary key);
create table t(id integer primary key, code char(10) unique, name varchar(40), city varchar(40),
               amount numeric(12,2), created timestamp, parent_id integer references p(id));"
reset_lite() {
  rm -f "$work/lite.db"
  sqlite3 "$work/lite.db" "$ddl with recursive g(n) as (select 1 union all select n + 1 from g where n < 1000) insert into p select n from g;"
}
reset_pg() {
  pg -d "$pgdb" -c "drop table if exists t" -c "drop table if exists p" -c "$ddl" \
     -c "insert into p select generate_series(1, 1000)"
}
count_lite() { sqlite3 "$work/lite.db" "select count(*) from t"; }
count_pg() { pg -d "$pgdb" -At -c "select count(*) from t"; }
