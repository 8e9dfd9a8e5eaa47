# Sourced by the test scripts: starts the throwaway MariaDB server of the
# tests, stops it when the script exits, and exports where it listens.
# Needs $top (the checkout).
mydir=$(mktemp -d /tmp/tabrix-my.XXXXXX)
chmod 755 "$mydir"
tabrix_my_cleanup() { "$top/scripts/my-test-server.sh" stop "$mydir"; }
# Every test server sourced into this shell is stopped at exit.
tabrix_test_cleanups+=(tabrix_my_cleanup)
trap 'for c in "${tabrix_test_cleanups[@]}"; do "$c"; done' EXIT
read -r myport myuser < <("$top/scripts/my-test-server.sh" start "$mydir")
[ -n "${myport:-}" ] || { echo "could not start the test MariaDB server" >&2; exit 1; }
export TABRIX_MY_PORT=$myport TABRIX_MY_USER=$myuser TABRIX_REQUIRE_MARIADB=1
echo "Test MariaDB server on 127.0.0.1:$myport (user $myuser)"
