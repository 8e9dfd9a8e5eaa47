#!/usr/bin/env bash
# A throwaway MariaDB server on 127.0.0.1 for the tests.
#   my-test-server.sh start DIR   prints "PORT USER" once the server accepts connections
#   my-test-server.sh stop DIR
# The server keeps its data, socket and log in DIR. As root it runs as the
# unprivileged user "mysql". The tests connect over TCP as the user "tabrix"
# (no password, every privilege), never as the process's own user.
set -euo pipefail
cmd=$1
dir=$2
server=$(command -v mariadbd || ls /usr/sbin/mariadbd 2>/dev/null || true)
[ -n "$server" ] || { echo "MariaDB server binaries not found" >&2; exit 1; }

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

client() {
  mariadb --no-defaults --protocol=socket --socket="$dir/mysqld.sock" -uroot "$@"
}

case "$cmd" in
start)
  rm -rf "$dir"
  mkdir -p "$dir/data"
  owner=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    owner=mysql
    chown -R mysql: "$dir"
  fi
  mariadb-install-db --no-defaults --user="$owner" --datadir="$dir/data" --auth-root-authentication-method=socket \
    --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  for _ in $(seq 1 50); do
    port=$(( 20000 + RANDOM % 40000 ))
    port_in_use "$port" || break
  done
  args=(--no-defaults --datadir="$dir/data" --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid"
    --log-error="$dir/server.log" --port="$port" --bind-address=127.0.0.1 --skip-name-resolve
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci --max-connections=300
    --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 --innodb-buffer-pool-size=128M
    --skip-log-bin --performance-schema=OFF)
  [ "$(id -u)" -eq 0 ] && args+=(--user=mysql)
  nohup "$server" "${args[@]}" >/dev/null 2>&1 &
  for _ in $(seq 1 120); do
    client -e "SELECT 1" >/dev/null 2>&1 && break
    kill -0 $! 2>/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    sleep 0.25
  done
  client -e "CREATE USER 'tabrix'@'%'; GRANT ALL PRIVILEGES ON *.* TO 'tabrix'@'%' WITH GRANT OPTION;" ||
    { cat "$dir/server.log" >&2; exit 1; }
  echo "$port tabrix"
  ;;
stop)
  if [ -f "$dir/mysqld.pid" ]; then
    pid=$(cat "$dir/mysqld.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 120); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.25
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
