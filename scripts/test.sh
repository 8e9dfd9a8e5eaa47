#!/usr/bin/env bash
# Builds Tabrix and runs every test: SQLite through the SQLite3 ODBC driver and
# a throwaway PostgreSQL server on loopback through psqlODBC.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}

"$top/scripts/install-deps.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"

pgdir=$(mktemp -d /tmp/tabrix-pg.XXXXXX)
chmod 755 "$pgdir"
cleanup() { "$top/scripts/pg-test-server.sh" stop "$pgdir"; }
trap cleanup EXIT
read -r port user < <("$top/scripts/pg-test-server.sh" start "$pgdir")
[ -n "${port:-}" ] || { echo "could not start the test PostgreSQL server" >&2; exit 1; }
export TABRIX_PG_PORT=$port TABRIX_PG_USER=$user TABRIX_REQUIRE_PG=1
echo "Test PostgreSQL server on 127.0.0.1:$port (user $user)"

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
