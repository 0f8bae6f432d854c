#!/usr/bin/env bash
# The synchronisation benchmark against the loopback cloud double, started and
# stopped here exactly as CTest's fixture does.
#
#   bench/sync.sh     (uses $ZAREM_BUILD_DIR or build/)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ZAREM_BUILD_DIR:-$ROOT/build}"
BIN="$BUILD/bench/bench_sync"
[ -x "$BIN" ] || { echo "Không tìm thấy $BIN: hãy build trước" >&2; exit 1; }
ENV_FILE="$(mktemp -u)"
trap '"$ROOT/tests/double/double.sh" stop "$ENV_FILE" || true' EXIT
"$ROOT/tests/double/double.sh" start "$ENV_FILE"
ZAREM_CLOUD_DOUBLE_ENV="$ENV_FILE" "$BIN" "$@"
