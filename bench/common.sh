# Shared by the benchmark scripts (sourced, not run).
#
# Sourcing it sets `top` (the checkout), `build` (TABRIX_BUILD_DIR, default
# build/), `here` (the script's folder) and `area` (its name). A bar is
# checked by bench_ratio, bench_limit, bench_growth or bench_check: each
# prints a line, appends a row to TABRIX_BENCH_RESULTS when bench/run.sh
# collects them, and counts a missed bar; bench_finish exits with that count.
# Every bar named ID can be overridden with TABRIX_BAR_<ID in capitals>
# (TABRIX_BAR_IMPORT_SQLITE=0.01 makes that bar fail).

here=$(cd "$(dirname "$0")" && pwd)
area=$(basename "$here")
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}
tabrix=$build/bin/tabrix
bench_missed=0
bench_exit_steps=()

# bench_at_exit COMMAND: runs COMMAND (a shell line) when the script exits,
# after those added before it.
bench_at_exit() { bench_exit_steps=("$1" "${bench_exit_steps[@]}"); }
bench_run_exit_steps() {
  local step
  for step in "${bench_exit_steps[@]}"; do eval "$step" || true; done
}
trap bench_run_exit_steps EXIT

# bench_need TOOL ...: stops when a command is missing.
bench_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
  done
}

# bench_build TARGET ...: configures $build with the benchmarks on and builds
# the targets (CMAKE_BUILD_PARALLEL_LEVEL sets the jobs); bench/run.sh builds
# everything once beforehand and sets TABRIX_BENCH_BUILT. The build needs the
# tests' driver list (configure with tests on).
bench_build() {
  if [ -z "${TABRIX_BENCH_BUILT:-}" ]; then
    if [ -f "$build/CMakeCache.txt" ]; then
      cmake -B "$build" -DTABRIX_BUILD_BENCH=ON > /dev/null
    else
      cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DTABRIX_BUILD_BENCH=ON > /dev/null
    fi
    [ $# -eq 0 ] || cmake --build "$build" --target "$@" > /dev/null
  fi
  [ -f "$build/odbc/odbcinst.ini" ] || { echo "no driver list in $build/odbc (configure with tests on)" >&2; exit 1; }
}

# bench_work NAME: a private home, data, config, runtime and temporary folder
# in $work (removed on exit) with an empty user data source list ($ODBCINI),
# so that a run touches none of the user's own files; compiles the
# measuring wrapper (see measure).
bench_work() {
  work=$(mktemp -d "/tmp/tabrix-$1-bench.XXXXXX")
  bench_at_exit 'rm -rf "$work"'
  mkdir -p "$work/home" "$work/data" "$work/config" "$work/tmp"
  mkdir -p -m 700 "$work/runtime"
  export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
  export TMPDIR=$work/tmp ODBCSYSINI=$build/odbc ODBCINI=$work/odbc.ini QT_QPA_PLATFORM=offscreen
  : > "$ODBCINI"
  cc -O2 -o "$work/measure" "$top/bench/batchfetch/measure.c"
}

# bench_prepare "TARGET ..." NAME: bench_build TARGET ..., then bench_work NAME.
bench_prepare() {
  # shellcheck disable=SC2086
  bench_build $1
  bench_work "$2"
}

# measure COMMAND ...: "seconds peak-KB" of one command; its output goes where
# the command sends it.
measure() { "$work/measure" "$@" || { echo "failed: $*" >&2; exit 1; }; }

# The smallest of the numbers on standard input.
best() { sort -n | head -n 1; }

# Seconds since a `date +%s.%N` taken earlier.
since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { print b - a }'; }

# field KEY: the value after the first word KEY on a line of standard input
# (lines such as "seconds 1.23" or "rows 10 seconds 1.23").
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + 1); exit } }'; }

# bench_pg: the PostgreSQL server of the run in $pg_port and $pg_user: the one
# TABRIX_PG_PORT (and TABRIX_PG_USER) name, else a throwaway server started
# with scripts/pg-test-server.sh and stopped on exit. Needs bench_work first.
bench_pg() {
  bench_need psql
  if [ -n "${TABRIX_PG_PORT:-}" ]; then
    pg_port=$TABRIX_PG_PORT
    pg_user=${TABRIX_PG_USER:-postgres}
  else
    chmod 755 "$work" # the server runs as its own user when we are root
    bench_at_exit 'bash "$top/scripts/pg-test-server.sh" stop "$work/pg" > /dev/null 2>&1'
    read -r pg_port pg_user < <(bash "$top/scripts/pg-test-server.sh" start "$work/pg")
    [ -n "${pg_port:-}" ] || { echo "could not start a PostgreSQL server" >&2; exit 1; }
  fi
}

# pg ARG ...: psql on the run's server.
pg() { PGOPTIONS='-c client_min_messages=warning' psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pg_port" -U "$pg_user" "$@"; }

# bench_pg_db NAME: a new database NAME_<pid> on the server, dropped on exit;
# its name goes to $pg_db.
bench_pg_db() {
  pg_db=${1}_$$
  pg -d postgres -c "drop database if exists $pg_db" -c "create database $pg_db" > /dev/null
  bench_at_exit "pg -d postgres -c 'drop database if exists $pg_db' > /dev/null 2>&1"
}

# bench_pg_dsn NAME DATABASE [KEY=VALUE ...]: appends a PostgreSQL data source
# to $ODBCINI.
bench_pg_dsn() {
  local name=$1 db=$2
  shift 2
  { printf '[%s]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nUsername=%s\nDatabase=%s\n' \
      "$name" "$pg_port" "$pg_user" "$db"
    [ $# -eq 0 ] || printf '%s\n' "$@"; } >> "$ODBCINI"
}

# bench_sqlite_dsn NAME FILE: appends a SQLite data source (streaming) to $ODBCINI.
bench_sqlite_dsn() { printf '[%s]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$1" "$2" >> "$ODBCINI"; }

# bench_table DB ROWS: a SQLite file with table t of ROWS rows and six columns
# of mixed types (integer, short text, decimal, small integer, timestamp, text).
bench_table_sql="create table t(a integer, b varchar(12), c numeric(10,2), d integer, e timestamp, f varchar(24));"
bench_table() {
  local db=$1 rows=$2
  echo "Making a SQLite table of $rows rows ..."
  sqlite3 "$db" <<SQL
$bench_table_sql
with recursive n(i) as (select 0 union all select i + 1 from n where i < $rows - 1)
insert into t select i, printf('name%07d', i), round((i * 1.25) % 100000, 2), i % 1000,
       printf('2024-01-%02d 10:%02d:%02d', i % 28 + 1, i % 60, i % 60), printf('description %011d', i) from n;
SQL
}

# The databases' own loaders of bench_table's rows as CSV, the peers of the
# loads: the seconds sqlite3's .import takes into a new file DB
# (bench_sqlite_import DB CSV), and those psql's \copy takes into a new
# table c of $pg_db (bench_pg_copy CSV).
bench_sqlite_import() {
  local start
  start=$(date +%s.%N)
  sqlite3 "$1" "$bench_table_sql" ".import --csv $2 t"
  since "$start"
}
bench_pg_copy() {
  local start
  pg -d "$pg_db" -c "${bench_table_sql/create table t(/create table c(}"
  start=$(date +%s.%N)
  pg -d "$pg_db" -c "\\copy c from '$1' csv"
  since "$start"
}

# The number of rows of the large runs: the script's argument, else
# TABRIX_BENCH_ROWS, else DEFAULT (bench_rows DEFAULT [ARGUMENT]).
bench_rows() { echo "${2:-${TABRIX_BENCH_ROWS:-$1}}"; }

# --- Bars -----------------------------------------------------------------

# bench_bar ID DEFAULT: the bar, or its override TABRIX_BAR_<ID>.
bench_bar() {
  local var
  var=TABRIX_BAR_$(echo "$1" | tr '[:lower:]' '[:upper:]')
  echo "${!var:-$2}"
}

# One row: ID TABRIX PEER RATIO BAR MET(0/1).
bench_row() {
  local verdict=ok
  [ "$6" = 1 ] || { verdict=MISSED; bench_missed=$((bench_missed + 1)); }
  printf '%-34s Tabrix %-14s peer %-14s ratio %-8s bar %-10s %s\n' "$1" "$2" "$3" "$4" "$5" "$verdict"
  [ -z "${TABRIX_BENCH_RESULTS:-}" ] ||
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$area" "$1" "$2" "$3" "$4" "$5" "$verdict" >> "$TABRIX_BENCH_RESULTS"
}

# A figure with its unit, at most three decimals.
bench_fmt() { awk -v v="$1" -v u="${2:-}" 'BEGIN { s = sprintf("%.3f", v); sub(/\.?0+$/, "", s); print s (u == "" ? "" : " " u) }'; }

# bench_ratio ID TABRIX PEER UNIT BAR: Tabrix's figure at most BAR times the peer's.
bench_ratio() {
  local bar ratio met
  bar=$(bench_bar "$1" "$5")
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  met=$(awk -v a="$2" -v b="$3" -v bar="$bar" 'BEGIN { print (b > 0 && a / b <= bar) ? 1 : 0 }')
  bench_row "$1" "$(bench_fmt "$2" "$4")" "$(bench_fmt "$3" "$4")" "$ratio" "$bar" "$met"
}

# bench_limit ID VALUE UNIT BAR: the figure at most BAR.
bench_limit() {
  local bar met
  bar=$(bench_bar "$1" "$4")
  met=$(awk -v a="$2" -v bar="$bar" 'BEGIN { print (a != "" && a + 0 <= bar + 0) ? 1 : 0 }')
  bench_row "$1" "$(bench_fmt "$2" "$3")" - - "$(bench_fmt "$bar" "$3")" "$met"
}

# bench_growth ID LARGE SMALL UNIT BAR: the large run's figure at most BAR above
# the small run's (the peer column holds the small run).
bench_growth() {
  local bar met
  bar=$(bench_bar "$1" "$5")
  met=$(awk -v a="$2" -v b="$3" -v bar="$bar" 'BEGIN { print (a - b <= bar) ? 1 : 0 }')
  bench_row "$1" "$(bench_fmt "$2" "$4")" "$(bench_fmt "$3" "$4")" \
    "$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%+.1f", a - b }')" "+$(bench_fmt "$bar" "$4")" "$met"
}

# bench_check ID FOUND EXPECTED: what the run must keep (rows counted, files
# equal): FOUND must be EXPECTED.
bench_check() {
  local met=0
  [ "$2" != "$3" ] || met=1
  bench_row "$1" "$2" "$3" - same "$met"
}

# Memory in kB as MB.
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# bench_finish: exits with the number of bars missed.
bench_finish() {
  if [ "$bench_missed" -eq 0 ]; then echo "PASS: every bar met"; else echo "FAIL: $bench_missed bar(s) missed"; fi
  exit $((bench_missed > 255 ? 255 : bench_missed))
}

# bench_scale_rows FILE PREFIX BAR: one bar a line "NAME: 1 MB S s, 10 MB S s,
# ratio R" of FILE: the 10 MB time at most BAR times the 1 MB time (a cost in
# proportion to the length gives 10); the measure is PREFIX_NAME in lower
# case with blanks as "_" (its override TABRIX_BAR_<PREFIX_NAME>).
bench_scale_rows() {
  local name one ten
  while IFS=$'\t' read -r name one ten; do
    bench_ratio "${2}_${name}" "$ten" "$one" s "$3"
  done < <(awk -F': ' '/ ratio / {
      name = tolower($1); gsub(/[^a-z0-9]+/, "_", name); gsub(/^_|_$/, "", name)
      n = split($2, w, " "); one = ""; ten = ""
      for (i = 1; i < n; i++) if (w[i] == "MB") { if (one == "") one = w[i + 1]; else ten = w[i + 1] }
      printf "%s\t%s\t%s\n", name, one, ten }' "$1")
}
