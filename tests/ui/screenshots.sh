#!/usr/bin/env bash
# Starts the program under Xvfb in the light and the dark theme, saves a
# picture of the screen for each (zarem-light.png, zarem-dark.png) and fails
# when the program does not show its window or a picture is blank.
#
#   tests/ui/screenshots.sh [output folder]     (default: ./screenshots)
# Uses the program in $ZAREM_BUILD_DIR (default: build/); build it first.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${ZAREM_BUILD_DIR:-$ROOT/build}"
OUT="$(mkdir -p "${1:-screenshots}" && cd "${1:-screenshots}" && pwd)"
PROGRAM="$BUILD/zarem"
[ -x "$PROGRAM" ] || { echo "Không tìm thấy chương trình: $PROGRAM" >&2; exit 1; }
if ! command -v xvfb-run >/dev/null; then
  echo "Cần xvfb-run (gói xvfb)" >&2
  # On a developer's machine without Xvfb the test is skipped (CTest reads 77);
  # in CI the tool must be there.
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi

DATA="$(mktemp -d)"
trap 'rm -rf "$DATA"' EXIT
mkdir -p "$DATA/Zarem"

for theme in light dark; do
  printf '{\n  "theme_mode": "%s"\n}' "$theme" > "$DATA/Zarem/ui_prefs.json"
  shot="$OUT/zarem-$theme.png"
  rm -f "$shot"
  line="$(APPDATA="$DATA" HOME="$DATA" QT_QPA_PLATFORM=xcb ZAREM_EXIT_AFTER_SHOWN=1 ZAREM_SCREENSHOT="$shot" \
          timeout 60 xvfb-run -a -s "-screen 0 1440x900x24" "$PROGRAM" | grep '^ZAREM_SHOWN' || true)"
  [ -n "$line" ] || { echo "Cửa sổ không hiện ra ($theme)" >&2; exit 1; }
  echo "$theme: $line"
  python3 - "$shot" <<'PY'
# Decodes the PNG (8-bit RGB or RGBA, as Qt writes it) and counts colours:
# a blank or single-colour screen fails.
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos, idat, width, height, channels = 8, b"", 0, 0, 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        assert depth == 8 and colour in (2, 6), "unexpected PNG format"
        channels = 3 if colour == 2 else 4
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw, stride = zlib.decompress(idat), width * channels
prev, colours = bytearray(stride), set()
for y in range(height):
    f, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = row[i - channels] if i >= channels else 0
        b, c = prev[i], prev[i - channels] if i >= channels else 0
        if f == 1: row[i] = (row[i] + a) & 255
        elif f == 2: row[i] = (row[i] + b) & 255
        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    if y % 9 == 0:
        for x in range(0, width, 9):
            colours.add(bytes(row[x * channels:x * channels + 3]))
    prev = row
print(f"  {sys.argv[1]}: {width}x{height}, {len(colours)} colours sampled")
sys.exit(0 if len(colours) > 8 else "the picture is blank")
PY
done
