#!/usr/bin/env bash
# The double's self-tests, against the double that CTest's fixture started.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ENV_FILE="${ZAREM_CLOUD_DOUBLE_ENV:?ZAREM_CLOUD_DOUBLE_ENV not set}"
if grep -q '^UNAVAILABLE=' "$ENV_FILE" 2>/dev/null; then
  echo "Bỏ qua: $(sed -n 's/^UNAVAILABLE=//p' "$ENV_FILE")" >&2
  exit 77
fi
cd "$HERE"
node --test --test-concurrency=4 test/double/
