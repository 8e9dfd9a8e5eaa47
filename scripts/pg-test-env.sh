# Sourced by the test scripts: starts the throwaway PostgreSQL server of the
# tests, stops it when the script exits, and exports where it listens.
# Needs $top (the checkout).
pgdir=$(mktemp -d /tmp/tabrix-pg.XXXXXX)
chmod 755 "$pgdir"
tabrix_pg_cleanup() { "$top/scripts/pg-test-server.sh" stop "$pgdir"; }
# Every test server sourced into this shell is stopped at exit.
tabrix_test_cleanups+=(tabrix_pg_cleanup)
trap 'for c in "${tabrix_test_cleanups[@]}"; do "$c"; done' EXIT
read -r port user < <("$top/scripts/pg-test-server.sh" start "$pgdir")
[ -n "${port:-}" ] || { echo "could not start the test PostgreSQL server" >&2; exit 1; }
export TABRIX_PG_PORT=$port TABRIX_PG_USER=$user TABRIX_REQUIRE_PG=1
echo "Test PostgreSQL server on 127.0.0.1:$port (user $user)"
