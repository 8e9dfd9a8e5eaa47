#!/usr/bin/env bash
# Builds Tabrix and runs every test: SQLite through the SQLite3 ODBC driver, and
# throwaway PostgreSQL and MariaDB servers on loopback through psqlODBC and
# MariaDB Connector/ODBC.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TABRIX_BUILD_DIR:-$top/build}

"$top/scripts/install-deps.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
cmake --build "$build"

. "$top/scripts/pg-test-env.sh"
. "$top/scripts/my-test-env.sh"

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
