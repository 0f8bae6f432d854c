#!/usr/bin/env bash
# The cloud double for a test run: the set-up and clean-up of CTest's fixture
# `cloud_double`.
#
#   double.sh start ENV   starts a cluster (pg.sh) and the double's server,
#                         and writes ENV: the lines DIR=, URL=, KEY=, HOOK_URL=,
#                         PID=, HTTPS_URL=, HTTPS_OTHER_URL=, CA_FILE=
#   double.sh stop ENV    ends the server by its pid, stops the cluster,
#                         removes ENV
#
# Without PostgreSQL or the double's packages, a developer machine gets an
# ENV saying UNAVAILABLE= and the tests that need the double skip; in CI
# (CI=true) the start fails instead.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BINDIR="${PG_BINDIR:-/usr/lib/postgresql/15/bin}"

unavailable() {
  if [ "${CI:-}" = "true" ]; then
    echo "LỖI: $2" >&2
    exit 1
  fi
  echo "Bỏ qua bản giả lập Cloud: $2" >&2
  printf 'UNAVAILABLE=%s\n' "$2" >"$1"
  exit 0
}

# A test CA of this run and two server certificates it issues: "localhost",
# and another name that a client checking host names must refuse. They live
# only in DIR and go with it at stop.
make_certificates() {
  local tls="$1" name cn
  mkdir -p "$tls"
  chmod 0700 "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Zarem Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
  for name in localhost other; do
    cn="$name"
    [ "$name" = other ] && cn="other.zarem.test"
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$cn" \
      -keyout "$tls/$name.key" -out "$tls/$name.csr" 2>/dev/null
    printf 'subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$cn" >"$tls/$name.ext"
    openssl x509 -req -in "$tls/$name.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
      -days 2 -extfile "$tls/$name.ext" -out "$tls/$name.pem" 2>/dev/null
  done
}

start() {
  local env="$1" dir pid port i started
  started=$(date +%s%N)
  [ -x "$BINDIR/initdb" ] || unavailable "$env" "không có PostgreSQL 15 ($BINDIR); chạy scripts/install-deps.sh"
  command -v node >/dev/null || unavailable "$env" "không có node; chạy scripts/install-deps.sh"
  command -v openssl >/dev/null || unavailable "$env" "không có openssl; chạy scripts/install-deps.sh"
  [ -d "$HERE/node_modules/pg" ] || unavailable "$env" "thiếu gói của tests/double; chạy scripts/install-deps.sh"

  # Every project may hold up to 80 connections (server/main.mjs), and a
  # full run has several load tests going at once.
  dir="$(ZAREM_PG_MAX_CONNECTIONS=600 "$HERE/pg.sh" start)"
  pid=""
  # A failed start leaves nothing running.
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; "$HERE/pg.sh" stop "$dir"; rm -f "$env"' EXIT
  make_certificates "$dir/tls"
  setsid node "$HERE/server/main.mjs" "$dir" </dev/null >"$dir/double.log" 2>&1 &
  pid=$!
  for i in $(seq 1 200); do
    [ -s "$dir/double.port" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$dir/double.log" >&2; exit 1; }
    sleep 0.05
  done
  [ -s "$dir/double.port" ] || { echo "LỖI: máy chủ giả lập không mở cổng" >&2; cat "$dir/double.log" >&2; exit 1; }
  port="$(cat "$dir/double.port")"
  umask 077
  {
    printf 'DIR=%s\n' "$dir"
    printf 'URL=http://127.0.0.1:%s\n' "$port"
    printf 'KEY=%s\n' "$(cat "$dir/double.key")"
    printf 'HOOK_URL=http://127.0.0.1:%s/__test\n' "$port"
    printf 'PID=%s\n' "$pid"
    printf 'HTTPS_URL=https://localhost:%s\n' "$(cat "$dir/double.https_port")"
    printf 'HTTPS_OTHER_URL=https://localhost:%s\n' "$(cat "$dir/double.https_other_port")"
    printf 'CA_FILE=%s\n' "$dir/tls/ca.pem"
  } >"$env.tmp"
  mv "$env.tmp" "$env"
  trap - EXIT
  echo "cloud double: $(( ($(date +%s%N) - started) / 1000000 )) ms, http://127.0.0.1:$port"
}

stop() {
  local env="$1" dir="" pid="" i
  [ -f "$env" ] || exit 0
  dir="$(sed -n 's/^DIR=//p' "$env")"
  pid="$(sed -n 's/^PID=//p' "$env")"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for i in $(seq 1 100); do
      [ -r "/proc/$pid/stat" ] || break
      case "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" in Z | X | "") break ;; esac
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  [ -n "$dir" ] && "$HERE/pg.sh" stop "$dir"
  rm -f "$env"
}

case "${1:-}" in
  start) [ -n "${2:-}" ] || { echo "usage: double.sh start ENV" >&2; exit 2; }; start "$2" ;;
  stop) [ -n "${2:-}" ] || { echo "usage: double.sh stop ENV" >&2; exit 2; }; stop "$2" ;;
  *) echo "usage: double.sh start ENV | double.sh stop ENV" >&2; exit 2 ;;
esac
