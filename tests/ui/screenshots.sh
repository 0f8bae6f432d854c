#!/usr/bin/env bash
# Starts the program under Xvfb in the light and the dark theme, saves a
# picture of the screen for each (zarem-light.png, zarem-dark.png), then of
# the quotation, sales-order and sourcing lists over a small seeded database
# (zarem-<list>-<theme>.png), of the catalog, customer, stock, purchase-order
# and supplier lists (zarem-<list>-light.png), then of the first dialogs over
# the default window (dialog-*-1280x820.png), of the lists' wrapping filter
# chips (chips-*-1280x820.png) and the Vietnamese file dialog
# (file-dialog-vi.png), then of documents as their readers get them
# (document-*.png: a cancelled order's second page, a delivery note's last
# page, a receipt workbook's heading), and fails when the program does not
# show its window or a picture is blank.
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

check_png() {
  python3 - "$1" <<'PY'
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
}

# shoot <picture> [element ids to click, comma-separated]
shoot() {
  local shot="$1" clicks="${2:-}"
  rm -f "$shot"
  line="$(APPDATA="$DATA" HOME="$DATA" QT_QPA_PLATFORM=xcb ZAREM_EXIT_AFTER_SHOWN=1 ZAREM_SCREENSHOT="$shot" \
          ZAREM_SCREENSHOT_CLICK="$clicks" \
          timeout 60 xvfb-run -a -s "-screen 0 1440x900x24" "$PROGRAM" | grep '^ZAREM_SHOWN' || true)"
  [ -n "$line" ] || { echo "Cửa sổ không hiện ra ($shot)" >&2; exit 1; }
  echo "$(basename "$shot"): $line"
  check_png "$shot"
}

theme() { printf '{\n  "theme_mode": "%s"\n}' "$1" > "$DATA/Zarem/ui_prefs.json"; }

for t in light dark; do
  theme "$t"
  shoot "$OUT/zarem-$t.png"
done

# The working layout over a seeded offline database: the first start makes
# the file, a few quotations, orders and sourcing requests go in, then each
# list is opened from the sidebar.
printf '{\n  "storage_mode": "offline"\n}' > "$DATA/Zarem/cloud_session.json"
theme light
APPDATA="$DATA" HOME="$DATA" QT_QPA_PLATFORM=xcb ZAREM_EXIT_AFTER_SHOWN=1 \
  timeout 60 xvfb-run -a -s "-screen 0 1440x900x24" "$PROGRAM" >/dev/null
python3 - "$DATA/Zarem/rovuda.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
INSERT INTO customers (id, name) VALUES (1, 'Công ty TNHH Minh Long'), (2, 'Công ty CP Hòa Phát'),
  (3, 'Anh Trần Văn Bình');
INSERT INTO quotes (id, quote_code, customer_id, issue_date, valid_until, status, total_amount, created_by_name,
  sender_name) VALUES
  (1, 'BG-20260301-001', 1, '2026-03-01', '2099-12-31', 'draft', 12500000, 'Lan', 'Lan'),
  (2, 'BG-20260302-001', 2, '2026-03-02', '2099-12-31', 'sent', 48700000, 'Lan', 'Lan'),
  (3, 'BG-20260303-001', 3, '2026-03-03', '2099-12-31', 'approved', 3200000, 'Minh', 'Minh'),
  (4, 'BG-20260304-001', 2, '2026-03-04', '2099-12-31', 'pending_approval', 91000000, 'Minh', 'Minh');
INSERT INTO sales_orders (id, so_code, quote_id, quote_code, customer_id, customer_name, status, total_amount,
  deposit_required, deposit_paid, deposit_status, created_by_name, created_at) VALUES
  (1, 'SO-20260305-001', 3, 'BG-20260303-001', 3, 'Anh Trần Văn Bình', 'confirmed', 3200000, 1000000, 0,
   'unpaid', 'Minh', '2026-03-05T08:00:00Z'),
  (2, 'SO-20260306-001', NULL, '', 2, 'Công ty CP Hòa Phát', 'delivered', 15000000, 0, 0, 'not_required',
   'Lan', '2026-03-06T09:30:00Z');
INSERT INTO sourcing_requests (id, quote_id, quote_code, item_name, sku, unit, requested_qty, status,
  suggested_sell_price, floor_price, lead_time, public_note, requested_by, responded_by) VALUES
  (1, NULL, '', 'Máy bơm chìm 2HP', 'MB-2HP', 'Cái', 2, 'priced', 8500000, 7900000, '2 tuần',
   'Hàng chính hãng, bảo hành 12 tháng', 'Lan', 'Hùng'),
  (2, NULL, '', 'Van điện từ 24V', 'VAN-24', 'Cái', 10, 'pending_sourcing', 0, 0, '', 'Thân inox, ren 21',
   'Lan', ''),
  (3, 1, 'BG-20260301-001', 'Ống thép mạ kẽm D60', 'OT-D60', 'Cây', 40, 'no_source', 0, 0, '', '', 'Minh',
   'Hùng');
""")
db.commit()
PY
for t in light dark; do
  theme "$t"
  shoot "$OUT/zarem-quotes-$t.png" "nav-sales-quotes"
  shoot "$OUT/zarem-orders-$t.png" "nav-sales-orders"
done

# The other module lists with long codes and ten-digit sums: codes and money
# whole, row buttons whole, the name column taking the rest.
python3 - "$DATA/Zarem/rovuda.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
UPDATE customers SET company_name = 'Công ty TNHH Thiết bị Công nghiệp Miền Nam', tax_code = '0312345678-001',
  phone = '0909123456', credit_limit = 51589940000 WHERE id = 1;
INSERT INTO suppliers (id, name, company_name, tax_code, phone, payment_terms) VALUES
  (1, 'Trần Bình', 'Công ty CP Tự động hóa Đông Dương', '0109876543-002', '0912345678', 'Công nợ 30 ngày');
INSERT INTO catalog_items (sku, name, category, sell_price, cost_price, floor_price, stock_qty) VALUES
  ('ABB-ACS580-01-12A7-4', 'Biến tần ABB ACS580 5.5kW', 'Biến tần', 51589940, 41589940, 45589940, 1234567),
  ('SCH-LC1D32M7', 'Khởi động từ Schneider 32A', 'Thiết bị đóng cắt', 1250000, 980000, 1100000, 40);
INSERT INTO purchase_orders (po_code, supplier_id, supplier_name, status, order_date, expected_date,
  total_amount) VALUES
  ('PO-20270101-0001', 1, 'Công ty CP Tự động hóa Đông Dương', 'ordered', '2027-01-01', '2027-01-15',
   51589940000);
""")
db.commit()
PY
theme light
shoot "$OUT/zarem-catalog-light.png" "nav-group-directory,nav-catalog"
shoot "$OUT/zarem-customers-light.png" "nav-group-directory,nav-customers"
shoot "$OUT/zarem-stock-light.png" "nav-group-inventory,nav-inv-stock"
shoot "$OUT/zarem-purchase-orders-light.png" "nav-group-procurement,nav-proc-po"
shoot "$OUT/zarem-suppliers-light.png" "nav-group-procurement,nav-proc-suppliers"

# The sourcing list is a Sales user's tab: an Online session of a Sales user
# whose server cannot be reached (nothing leaves the machine), over the
# Online file, seeded the same way.
rm -f "$DATA/Zarem/cloud_session.json"
printf '{"storage_mode": "online", "cloud_bound": true, "role": "sales", "user_id": "u-lan", "full_name": "Lan",
 "user_email": "lan@congty.vn", "access_token": "-", "refresh_token": "-", "project_url": "http://127.0.0.1:9",
 "publishable_key": "-"}' > "$DATA/Zarem/cloud_session.json"
APPDATA="$DATA" HOME="$DATA" QT_QPA_PLATFORM=xcb ZAREM_EXIT_AFTER_SHOWN=1 \
  timeout 60 xvfb-run -a -s "-screen 0 1440x900x24" "$PROGRAM" >/dev/null
python3 - "$DATA/Zarem/cloud_online.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
INSERT INTO sourcing_requests (id, quote_id, quote_code, item_name, sku, unit, requested_qty, status,
  suggested_sell_price, floor_price, lead_time, price_valid_until, public_note, requested_by, requested_by_id,
  responded_by) VALUES
  (1, NULL, '', 'Máy bơm chìm 2HP', 'MB-2HP', 'Cái', 2, 'priced', 8500000, 7900000, '2 tuần', '2099-12-31',
   'Hàng chính hãng, bảo hành 12 tháng', 'Lan', 'u-lan', 'Hùng'),
  (2, NULL, '', 'Van điện từ 24V', 'VAN-24', 'Cái', 10, 'pending_sourcing', 0, 0, '', '', 'Thân inox, ren 21',
   'Lan', 'u-lan', ''),
  (3, NULL, '', 'Ống thép mạ kẽm D60', 'OT-D60', 'Cây', 40, 'no_source', 0, 0, '', '', '', 'Lan', 'u-lan',
   'Hùng');
""")
db.commit()
PY
for t in light dark; do
  theme "$t"
  shoot "$OUT/zarem-sourcing-$t.png" "nav-sales-sourcing"
done

# The dialogs a user meets first, each over the default 1280x820 window, from
# the dialog-fit shell test (also after a refusal and on a second open), in a
# real X window with the system fonts. (The prefilled-money check opens every
# dialog and takes no picture: ctest runs it on its own.)
UI_TESTS="$BUILD/tests/zarem_ui_tests"
if [ -x "$UI_TESTS" ]; then
  rm -f "$OUT"/dialog-*-1280x820.png
  ZAREM_SCREENSHOT_DIR="$OUT" QT_QPA_PLATFORM=xcb HOME="$DATA" XDG_CONFIG_HOME="$DATA" \
    timeout 300 xvfb-run -a -s "-screen 0 1280x820x24" "$UI_TESTS" \
    --gtest_filter='DialogsFitShellTest.*:-DialogsFitShellTest.EveryPrefilledMoneyBox*' >/dev/null
  for shot in "$OUT"/dialog-*-1280x820.png; do
    echo "$(basename "$shot")"
    check_png "$shot"
  done
fi

# The lists' filter chips wrapping beside their search boxes at 1280x820
# (chips-<sidebar entry>-1280x820.png), from the list-fit shell test, and
# the file dialog in Vietnamese (file-dialog-vi.png), from the translation test.
if [ -x "$UI_TESTS" ]; then
  rm -f "$OUT"/chips-*-1280x820.png "$OUT"/file-dialog-vi.png
  ZAREM_SCREENSHOT_DIR="$OUT" QT_QPA_PLATFORM=xcb HOME="$DATA" XDG_CONFIG_HOME="$DATA" \
    timeout 300 xvfb-run -a -s "-screen 0 1280x820x24" "$UI_TESTS" \
    --gtest_filter='ListFitShellTest.FilterChips*:QtTranslation.FileDialog*' >/dev/null
  for shot in "$OUT"/chips-*-1280x820.png "$OUT"/file-dialog-vi.png; do
    echo "$(basename "$shot")"
    check_png "$shot"
  done
fi

# The documents, from the document tests' own samples: the PDFs through the
# project's typesetter, the workbook through LibreOffice, each page as a
# picture. Skipped when those tools are missing.
TESTS="$BUILD/tests/zarem_core_tests"
if [ -x "$TESTS" ] && command -v pdftoppm >/dev/null && command -v soffice >/dev/null; then
  DOCS="$DATA/documents"
  mkdir -p "$DOCS"
  ZAREM_PDF_REVIEW_DIR="$DOCS" ZAREM_WORKBOOK_SAMPLES_DIR="$DOCS" PATH="$ROOT/tools/bin:$PATH" \
    QT_QPA_PLATFORM=offscreen HOME="$DATA" \
    "$TESTS" --gtest_filter='DocumentPages.CancelledOrder*:DocumentPages.SignaturesStay*:ExcelHeaderTexts.Voucher*' \
    >/dev/null
  last_page() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }
  pdftoppm -png -r 80 -singlefile -f 2 -l 2 "$DOCS/don_huy.pdf" "$OUT/document-cancelled-order-page2"
  n="$(last_page "$DOCS/giao_16_dong.pdf")"
  pdftoppm -png -r 80 -singlefile -f "$n" -l "$n" "$DOCS/giao_16_dong.pdf" "$OUT/document-delivery-note-last-page"
  HOME="$DATA" timeout 120 soffice -env:UserInstallation="file://$DATA/lo_profile" --headless --norestore \
    --convert-to pdf --outdir "$DOCS" "$DOCS/phieu_ar_ten_dai.xlsx" >/dev/null 2>&1
  pdftoppm -png -r 80 -singlefile -f 1 -l 1 "$DOCS/phieu_ar_ten_dai.pdf" "$OUT/document-receipt-workbook-header"
  for shot in document-cancelled-order-page2 document-delivery-note-last-page document-receipt-workbook-header; do
    echo "$shot.png"
    check_png "$OUT/$shot.png"
  done
fi
