#!/usr/bin/env bash
# The schema tests: a cluster of their own from pg.sh, node's test runner over
# test/schema, the cluster stopped whatever the outcome. Without PostgreSQL
# or the double's packages the tests are skipped on a developer machine (exit
# 77, which CTest reports as skipped) and fail in CI, where both must exist.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BINDIR="${PG_BINDIR:-/usr/lib/postgresql/15/bin}"

missing() {
  if [ "${CI:-}" = "true" ]; then
    echo "LỖI: $1" >&2
    exit 1
  fi
  echo "Bỏ qua kiểm thử lược đồ: $1" >&2
  exit 77
}
[ -x "$BINDIR/initdb" ] || missing "không có PostgreSQL 15 ($BINDIR); chạy scripts/install-deps.sh"
command -v node >/dev/null || missing "không có node; chạy scripts/install-deps.sh"
[ -d "$HERE/node_modules/pg" ] || missing "thiếu gói của tests/double; chạy scripts/install-deps.sh"

started=$(date +%s%N)
DIR="$("$HERE/pg.sh" start)" || { echo "LỖI: không khởi động được PostgreSQL" >&2; exit 1; }
echo "pg.sh start: $(( ($(date +%s%N) - started) / 1000000 )) ms"
PID="$(head -1 "$DIR/data/postmaster.pid")"
trap '"$HERE/pg.sh" stop "$DIR"' EXIT
cd "$HERE"
ZAREM_PG_DIR="$DIR" node --test --test-concurrency=4 test/schema/
rc=$?

# Stopping leaves neither the server nor its folder behind.
trap - EXIT
"$HERE/pg.sh" stop "$DIR"
running() {  # a process that has exited but waits for its parent counts as gone
  [ -r "/proc/$1/stat" ] || return 1
  case "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" in Z | X | "") return 1 ;; esac
}
if [ -e "$DIR" ] || running "$PID"; then
  echo "LỖI: pg.sh stop để lại $DIR hoặc tiến trình $PID" >&2
  exit 1
fi
exit $rc
