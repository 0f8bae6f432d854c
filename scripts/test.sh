#!/usr/bin/env bash
# Command two: install what is missing, build, run every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
# The UI tests also run under AddressSanitizer (a second binary, same build).
"$ROOT/scripts/build.sh" -DZAREM_BUILD_TESTS=ON -DZAREM_BUILD_BENCH=ON -DZAREM_SANITIZE=address
export PATH="$ROOT/tools/bin:$PATH"
export QT_QPA_PLATFORM=offscreen
cd "${ZAREM_BUILD_DIR:-$ROOT/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300

