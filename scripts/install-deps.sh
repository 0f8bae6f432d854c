#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Quick when everything is already present; runs apt-get update only when
# something is missing, since a fresh machine has no package lists.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev libxkbcommon-dev
  # lrelease: the program's own Vietnamese translation of Qt's texts.
  qt6-l10n-tools
  libsqlite3-dev libfmt-dev nlohmann-json3-dev libxlsxwriter-dev
  libcurl4-openssl-dev libssl-dev libboost-dev libarchive-dev
  libpugixml-dev libqrcodegencpp-dev libminizip-dev libturbojpeg0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm fonts-dejavu-core poppler-utils qt6-image-formats-plugins libqt6svg6
  # The workbook recalculation test and the screenshot tests.
  libreoffice-calc-nogui xvfb xauth
  # The window-placement tests: a window manager and the tool that sees it start.
  openbox x11-utils
  # The QR decoder the VietQR dialog tests read their codes back with.
  zbar-tools
  # The hosted backend's schema and the loopback double of its services.
  postgresql-15 openssl
  # The fuzz targets.
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  # NodeSource's nodejs carries npm itself and conflicts with Debian's npm package.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Cài đặt gói còn thiếu: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The typesetting engine used for PDF documents, behind our own `typst` command.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -f "$ROOT/tools/typst/package.json" ] && [ ! -d "$ROOT/tools/typst/node_modules/@myriaddreamin" ]; then
  (cd "$ROOT/tools/typst" && npm install --no-audit --no-fund --loglevel=error)
fi

# The cloud double's packages (test infrastructure only), pinned by its lockfile.
if [ -f "$ROOT/tests/double/package-lock.json" ] && \
   { [ ! -d "$ROOT/tests/double/node_modules" ] || \
     [ "$ROOT/tests/double/package-lock.json" -nt "$ROOT/tests/double/node_modules/.package-lock.json" ]; }; then
  (cd "$ROOT/tests/double" && npm ci --no-audit --no-fund --loglevel=error)
fi
