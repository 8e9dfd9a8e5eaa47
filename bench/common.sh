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

# bench_prepare TARGET NAME: builds TARGET with the benchmarks on into $build
# (the caller sets top and build), then makes a private home, data, config,
# runtime and temporary folder in $work (removed on exit) with an empty user
# data source list, so that a run touches none of the user's own files.
bench_prepare() {
  cmake -S "$top" -B "$build" -G Ninja -DTABRIX_BUILD_BENCH=ON > /dev/null
  cmake --build "$build" --target "$1" > /dev/null
  [ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }
  work=$(mktemp -d "/tmp/tabrix-$2-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/data" "$work/config" "$work/tmp"
  mkdir -p -m 700 "$work/runtime"
  export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
  export TMPDIR=$work/tmp ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
  : > "$ODBCINI"
}

# bench_ratio_bar OUT BAR: prints OUT, then PASS when every line of OUT that
# ends in "ratio R" has R at most BAR, else FAIL (and returns 1).
bench_ratio_bar() {
  echo "$1"
  if echo "$1" | awk -v bar="$2" '/ratio/ { if ($NF > bar) bad = 1 } END { exit bad }'; then
    echo "PASS: each 10 MB input in at most $2 times its 1 MB time"
  else
    echo "FAIL: the bar is at most $2 times the 1 MB time"
    return 1
  fi
}
