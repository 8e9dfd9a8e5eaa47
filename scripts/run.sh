#!/usr/bin/env bash
# Builds Tabrix and starts it on the bundled sample database.
# The sample is registered as the user data source "Tabrix Sample" (SQLite3
# driver, StepAPI=1 so results stream) unless a data source of that name exists.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
cmake --build "$build" --target tabrix

data=${XDG_DATA_HOME:-$HOME/.local/share}/tabrix
db="$data/sample/tabrix_sample.db"
if [ ! -s "$db" ]; then
  mkdir -p "$(dirname "$db")"
  rm -f "$db.tmp"
  sqlite3 "$db.tmp" < "$top/sample/sample.sql"
  mv "$db.tmp" "$db"
  echo "Sample database built: $db"
fi

if ! odbcinst -q -d -n "SQLite3" >/dev/null 2>&1; then
  echo "The SQLite3 ODBC driver is not registered with unixODBC (package libsqliteodbc)." >&2
  exit 1
fi
if odbcinst -q -s -n "Tabrix Sample" >/dev/null 2>&1; then
  echo "Using the existing data source \"Tabrix Sample\"."
else
  tmpl=$(mktemp)
  printf '[Tabrix Sample]\nDescription=Tabrix sample database\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\nTimeout=5000\n' "$db" > "$tmpl"
  odbcinst -i -s -h -f "$tmpl" >/dev/null
  rm -f "$tmpl"
  echo "Registered the user data source \"Tabrix Sample\" ($db)."
fi

tabrix="$build/bin/tabrix"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  out="$data/sample/sample-report.log"
  echo "No graphical display (DISPLAY and WAYLAND_DISPLAY are not set): Tabrix's windows cannot open here."
  echo "Running the sample script headless instead: $top/sample/sample-report.sql"
  set +e
  "$tabrix" "-dTabrix Sample" "-q$top/sample/sample-report.sql" "-o$out" -a
  rc=$?
  set -e
  echo "Exit code $rc (the number of failed statements). Output: $out"
  [ -f "$out" ] && cat "$out"
  exit "$rc"
fi
exec "$tabrix" "-dTabrix Sample" "$@"
