# Shared by the benchmark scripts (sourced, not run).

# bench_table DB ROWS: a SQLite file with table t of ROWS rows and six columns
# of mixed types (integer, short text, decimal, small integer, timestamp, text).
bench_table() {
  local db=$1 rows=$2
  echo "Making a SQLite table of $rows rows ..."
  sqlite3 "$db" <<SQL
create table t(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24));
with recursive n(i) as (select 0 union all select i + 1 from n where i < $rows - 1)
insert into t select i, printf('name%07d', i), round((i * 1.25) % 100000, 2), i % 1000,
       printf('2024-01-%02d 10:%02d:%02d', i % 28 + 1, i % 60, i % 60), printf('description %011d', i) from n;
SQL
}
