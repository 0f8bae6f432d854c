#!/usr/bin/env bash
# A throw-away PostgreSQL 15 for one test run.
#
#   pg.sh start       makes a fresh cluster, loads the template database
#                     "zarem_template" (the platform stand-in, then every file
#                     of backend/sql in name order) and prints its folder DIR
#   pg.sh stop DIR    stops that cluster and removes DIR
#
# ZAREM_PG_MAX_CONNECTIONS sets the cluster's connection limit (200 unless
# given; the double, whose projects each keep a pool, asks for more).
#
# The server listens on no TCP port at all: its only socket is inside DIR,
# which only the server's user (and root) can enter. As root the server runs
# as "nobody", since PostgreSQL refuses to run as root. A packaged cluster on
# the machine is left alone.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BINDIR="${PG_BINDIR:-/usr/lib/postgresql/15/bin}"
PSQL="$BINDIR/psql"
[ -x "$PSQL" ] || PSQL="$(command -v psql || true)"

as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

sql() {  # sql DIR DATABASE psql-arguments…
  local dir="$1" db="$2"
  shift 2
  "$PSQL" -X -q -h "$dir" -U postgres -d "$db" -v ON_ERROR_STOP=1 "$@"
}

stop_cluster() {
  local dir="$1" pid="" i
  if [ -f "$dir/data/postmaster.pid" ]; then
    pid="$(head -1 "$dir/data/postmaster.pid")"
    # The cluster is removed right after, so nothing needs the shutdown
    # checkpoint that a fast stop writes (after a whole run, hundreds of
    # test databases' pages).
    (cd "$dir" && as_server "$BINDIR/pg_ctl" -D "$dir/data" stop -m immediate -w -t 30 >/dev/null 2>&1) || true
  fi
  # pg_ctl returns once the pid file is gone; the process itself may take a
  # moment more to exit (an exited one waiting for its parent counts as gone).
  if [ -n "$pid" ]; then
    for i in $(seq 1 100); do
      [ -r "/proc/$pid/stat" ] || break
      case "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" in Z | X | "") break ;; esac
      sleep 0.05
    done
  fi
  rm -rf -- "$dir"
}

start() {
  if [ ! -x "$BINDIR/initdb" ]; then
    echo "pg.sh: không tìm thấy PostgreSQL 15 ($BINDIR/initdb); đặt PG_BINDIR hoặc cài postgresql-15" >&2
    exit 3
  fi
  local dir
  if [ "$(id -u)" -eq 0 ]; then
    dir="$(TMPDIR=/tmp mktemp -d /tmp/zarem-pg.XXXXXXXX)"
    chown nobody "$dir"
  else
    dir="$(mktemp -d "${TMPDIR:-/tmp}/zarem-pg.XXXXXXXX")"
  fi
  chmod 0700 "$dir"
  # Whatever goes wrong from here, nothing is left running or lying around.
  trap 'stop_cluster "$dir"' EXIT

  (cd "$dir" && as_server "$BINDIR/initdb" --no-sync -D "$dir/data" -U postgres \
      --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1) || {
    cat "$dir/initdb.log" >&2
    exit 1
  }
  (cd "$dir" && as_server "$BINDIR/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off \
          -c synchronous_commit=off -c full_page_writes=off -c timezone=UTC \
          -c max_connections=${ZAREM_PG_MAX_CONNECTIONS:-200} -c shared_buffers=32MB" >/dev/null) || {
    cat "$dir/server.log" >&2
    exit 1
  }

  sql "$dir" postgres -c "CREATE DATABASE zarem_template"
  sql "$dir" zarem_template -1 -f "$HERE/platform.sql"
  local f
  for f in "$ROOT"/backend/sql/*.sql; do
    sql "$dir" zarem_template -1 -f "$f"
  done
  sql "$dir" postgres -c "ALTER DATABASE zarem_template WITH IS_TEMPLATE true ALLOW_CONNECTIONS false"

  trap - EXIT
  echo "$dir"
}

case "${1:-}" in
  start) start ;;
  stop)
    [ -n "${2:-}" ] || { echo "usage: pg.sh stop DIR" >&2; exit 2; }
    case "$2" in
      */zarem-pg.*) stop_cluster "$2" ;;
      *) echo "pg.sh: $2 is not a folder made by pg.sh start" >&2; exit 2 ;;
    esac
    ;;
  *) echo "usage: pg.sh start | pg.sh stop DIR" >&2; exit 2 ;;
esac
