# Shared by the test-data benchmarks (sourced after bench_prepare, with
# pgdb_name set): a PostgreSQL server (TABRIX_PG_PORT/TABRIX_PG_USER, else
# one of its own in $work), a database and the data sources TDLite (SQLite,
# StepAPI=1) and TDPg, the 10,000-line sample file cities.txt, and the tables
# p (ids 1 to 1,000) and t, made afresh by reset_lite and reset_pg and
# counted by count_lite and count_pg.
own_server=0
if [ -n "${TABRIX_PG_PORT:-}" ]; then
  port=$TABRIX_PG_PORT
  user=${TABRIX_PG_USER:-postgres}
else
  chmod 755 "$work" # the server's own user works inside it
  read -r port user < <("$top/scripts/pg-test-server.sh" start "$work/pg")
  own_server=1
fi
stop_server() {
  [ $own_server = 1 ] && "$top/scripts/pg-test-server.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop_server EXIT
pgdb=td${pgdb_name}_$$
pg() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$user" "$@"; }
pg -d postgres -c "drop database if exists $pgdb" -c "create database $pgdb"
cat > "$ODBCINI" <<INI
[TDLite]
Driver=SQLite3
Database=$work/lite.db
StepAPI=1
Timeout=5000

[TDPg]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$port
Username=$user
Database=$pgdb
UseDeclareFetch=1
INI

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
