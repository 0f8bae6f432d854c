#!/usr/bin/env bash
# Renders one workbook of each kind to PDF and PNG pages for a reviewer:
# the LibreOffice test writes the sample workbooks and their PDFs into the
# output folder, then pdftoppm turns every page into a PNG.
#
#   scripts/render-workbooks.sh [build-dir] [output-dir]
#
# Installs LibreOffice Calc (no GUI) when it is missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
OUT="${2:-$ROOT/workbook-renders}"

if ! command -v soffice >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Cài đặt LibreOffice Calc để dựng trang..."
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libreoffice-calc-nogui
fi
if ! command -v pdftoppm >/dev/null 2>&1; then
  echo "Thiếu pdftoppm (gói poppler-utils)." >&2
  exit 1
fi

TESTS="$BUILD/tests/zarem_core_tests"
if [ ! -x "$TESTS" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja
  ninja -C "$BUILD" zarem_core_tests
fi

rm -rf "$OUT"
mkdir -p "$OUT"
ZAREM_WORKBOOK_SAMPLES_DIR="$OUT" QT_QPA_PLATFORM=offscreen \
  "$TESTS" --gtest_filter='ExcelLibreOffice.*'

shopt -s nullglob
for pdf in "$OUT"/*.pdf; do
  pdftoppm -r 80 -png "$pdf" "${pdf%.pdf}"
done
echo "Đã dựng trang vào $OUT:"
ls -1 "$OUT"
