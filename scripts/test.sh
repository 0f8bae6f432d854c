#!/usr/bin/env bash
# Command two: install what is missing, build, run every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh" -DZAREM_BUILD_TESTS=ON -DZAREM_BUILD_BENCH=ON
export PATH="$ROOT/tools/bin:$PATH"
export QT_QPA_PLATFORM=offscreen
# The offscreen picture tests keep their pictures here for review.
export ZAREM_SCREENSHOT_DIR="${ZAREM_SCREENSHOT_DIR:-${ZAREM_BUILD_DIR:-$ROOT/build}/screenshots}"
mkdir -p "$ZAREM_SCREENSHOT_DIR"
cd "${ZAREM_BUILD_DIR:-$ROOT/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
