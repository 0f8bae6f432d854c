#!/usr/bin/env bash
# Command one: install what is missing, build, start Zarem (Offline by default).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh" -DZAREM_BUILD_TESTS=OFF -DZAREM_BUILD_BENCH=OFF
export PATH="$ROOT/tools/bin:$PATH"
exec "${ZAREM_BUILD_DIR:-$ROOT/build}/zarem" "$@"
