#!/usr/bin/env bash
# Command two: install what is missing, build, run every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh" -DZAREM_BUILD_TESTS=ON -DZAREM_BUILD_BENCH=ON
export PATH="$ROOT/tools/bin:$PATH"
export QT_QPA_PLATFORM=offscreen
cd "${ZAREM_BUILD_DIR:-$ROOT/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300

# The UI tests once more under AddressSanitizer, in a build of their own
# (only that binary is built there).
ASAN_BUILD="${ZAREM_ASAN_BUILD_DIR:-$ROOT/build-asan}"
cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAREM_SANITIZE=address \
  -DZAREM_BUILD_TESTS=ON -DZAREM_BUILD_BENCH=OFF >/dev/null
cmake --build "$ASAN_BUILD" --parallel "$(nproc)" --target zarem_ui_tests
cd "$ASAN_BUILD"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 -L ui
