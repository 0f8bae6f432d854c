/*
 * Builds the Typst source of a delivery note and hands it out as a view of one string. The string
 * opens with a line that loads the JSON data, goes on with the shared prelude and ends with the
 * page itself. The page part reads its flags and optional codes first, then prints the heading, a
 * status banner, two boxes of details and the table of goods. That table takes the totals, the
 * note and the signatures as its tail, so the prelude's table code decides the page breaks at the
 * end of the document.
 */
#include <string>

#include "export/typst_templates/typst_templates.h"

namespace zarem::pdf::templates {

// The string is put together on the first call and kept in a function-local static, so later calls
// do no work, and concurrent first calls are safe under the C++11 rules for such statics. The view
// stays valid until static objects are destroyed at program exit. Callers get the template text
// only: the JSON is read when Typst compiles it, under exactly the file name written in the first
// line.
std::string_view delivery_note_typ() {
    // The data line must come before the prelude, whose top-level colours and fonts already read
    // `data`. The TYPST delimiter is needed because the text holds a parenthesis followed by a
    // quote, which would end a plain raw string. Keys read with `at` and a default may be missing;
    // those read with a dot, such as `data.customer` or `data.note`, must exist even when empty,
    // or the compile fails. A cancelled note shows the cancelled banner even if it is also
    // pending. With code DN-7 and order SO-3 the footer reads "DN-7 (SO-3)", without an order just
    // "DN-7".
    static const std::string text = std::string("#let data = json(\"delivery_note_data.json\")\n") +
                                    std::string(prelude()) + R"TYPST(
#let cancelled = data.at("is_cancelled", default: false) == true
#let pending = data.at("is_pending_dispatch", default: false) == true
#let so_code = data.at("so_code", default: "")
#let po_no = data.at("customer_po_no", default: "")
#let receiver = data.at("receiver_name", default: "")
#let footer_left = if so_code != "" { data.dn_code + " (" + so_code + ")" } else { data.dn_code }
#set page(paper: "a4", margin: (top: 14mm, bottom: 14mm, left: 12mm, right: 12mm),
  footer: page_footer(footer_left),
  // Over the content, so no filled table row or box hides it on any page.
  foreground: if cancelled {
    place(center + horizon, rotate(-32deg,
      text(size: 72pt, weight: "bold", fill: rgb("#b91c1c").transparentize(86%), "VOID")))
  })

#company_header()

#doc_title("PHIẾU XUẤT KHO / BIÊN BẢN BÀN GIAO HÀNG HÓA")
#v(2pt)
#meta_line((
  [Số phiếu: #strong(data.dn_code)],
  [Ngày lập: #strong(data.delivery_date)],
  if so_code != "" [Đơn hàng: #strong(so_code)],
  if po_no != "" [PO KH: #strong(po_no)],
))
#v(8pt)

#if cancelled {
  block(width: 100%, inset: 7pt, radius: 4pt, stroke: 1.2pt + rgb("#b91c1c"), fill: rgb("#fef2f2"),
    align(center, {
      text(size: 10pt, weight: "bold", fill: rgb("#b91c1c"), "CHỨNG TỪ ĐÃ HỦY (VOID) — PHIẾU XUẤT KHO KHÔNG CÒN HIỆU LỰC")
      let reason = data.at("void_reason", default: "")
      if reason != "" {
        linebreak()
        text(size: 8.5pt, fill: rgb("#7f1d1d"), [Lý do hủy: #multiline(reason)])
      }
    }))
  v(8pt)
} else if pending {
  block(width: 100%, inset: 7pt, radius: 4pt, stroke: 1pt + rgb("#b45309"), fill: rgb("#fffbeb"),
    align(center, text(size: 9.8pt, weight: "bold", fill: rgb("#b45309"),
      "YÊU CẦU CHỜ KHO THỰC XUẤT — CHƯA TRỪ TỒN KHO")))
  v(8pt)
}

#let c = data.customer
#info_box(
  {
    box_heading("ĐƠN VỊ NHẬN HÀNG")
    v(3pt)
    info_lines((
      line_if("Khách hàng:", or_dash(c.name)),
      line_if("Đơn vị:", c.company_name),
      line_if("Mã số thuế:", c.tax_code),
      line_if("Điện thoại:", c.phone),
      line_if("Địa chỉ giao hàng:", c.address, body: multiline(c.address)),
    ))
  },
  {
    box_heading("THÔNG TIN BÀN GIAO")
    v(3pt)
    info_lines((
      line_if("Người nhận hàng:", or_dash(receiver)),
      line_if("Chứng từ tham chiếu:", "—", body: code_or_dash(so_code)),
      line_if("Số PO khách hàng:", po_no),
      line_if("Mục đích:", "Chứng từ kho vận phục vụ kiểm đếm & bàn giao hàng hóa thực tế (không kèm giá)."),
    ))
  },
)
#v(8pt)

#let items = data.at("items", default: ())
#let note_of(it) = it.at("note_display", default: it.at("serials_display", default: ""))
#let cells = {
  let cells = ()
  for (i, it) in items.enumerate() {
    cells.push([#(i + 1)])
    cells.push(table.cell(breakable: false, text(size: 8.6pt, fit_code(it.sku))))
    cells.push(table.cell(breakable: false, fit_multiline(it.item_name)))
    cells.push(it.unit)
    cells.push(it.ordered_qty_fmt)
    cells.push(strong(it.delivered_qty_fmt))
    cells.push(it.at("remaining_qty_fmt", default: "0"))
    cells.push(table.cell(breakable: false, text(size: 8.4pt, fit_code(note_of(it)))))
  }
  cells
}
#let items_table(tail) = doc_table(
  (22pt, 86pt, 1fr, 34pt, 40pt, 44pt, 42pt, 72pt),
  ("STT", "Mã SKU", "Tên hàng hóa / Quy cách", "ĐVT", "SL đặt", "SL giao", "SL còn lại", "Ghi chú"),
  (center, left, left, center, right, right, right, left),
  cells,
  fits: (
    (col: 1, texts: items.map(it => it.sku), style: t => text(size: 8.6pt, t)),
    // A unit prints whole inside its rules ("Chuyến", "Thùng"): the column
    // takes the longest unit in use.
    (col: 3, texts: items.map(it => it.unit), whole: true),
    (col: 4, texts: items.map(it => it.ordered_qty_fmt), prose: true),
    (col: 5, texts: items.map(it => it.delivered_qty_fmt), style: strong, prose: true),
    (col: 6, texts: items.map(it => it.at("remaining_qty_fmt", default: "0")), prose: true),
    (col: 7, texts: items.map(note_of), style: t => text(size: 8.4pt, t)),
  ),
  tail: tail)

#items_table({
  v(6pt)
  align(right, text(size: 9.2pt, {
    [Tổng số dòng hàng: #strong(str(data.total_lines))]
    h(14pt)
    [|]
    h(14pt)
    [Tổng số lượng giao đợt này: #strong(data.total_delivered_qty_fmt)]
  }))

  if data.note != "" {
    v(6pt)
    strong[Ghi chú bàn giao:]
    linebreak()
    multiline(data.note)
  }

  v(14pt)
  align(right, text(size: 8.8pt, style: "italic", fill: luma(90), data.sign_date_text))
  v(6pt)
  grid(columns: (1fr, 1fr, 1fr), column-gutter: 10pt,
    signature_column("THỦ KHO", "(Ký, ghi rõ họ tên)"),
    signature_column("NGƯỜI GIAO NHẬN", "(Ký, ghi rõ họ tên)"),
    signature_column("NGƯỜI NHẬN HÀNG", "(Ký, xác nhận đủ hàng)", extra: if receiver != "" { receiver }))
})
)TYPST";
    // Each item pushes eight cells, matching the eight widths, headings and alignments; a change
    // to one list needs the others and the `col` numbers in `fits` changed too. The styles in
    // `fits` repeat those of the cells, since bold or smaller text measures differently. `note_of`
    // falls back to the serials only when `note_display` is missing, not when it is empty. The
    // reference line passes a dash as its value so that `line_if` keeps it even without an order
    // code.
    return text;
}

}  // namespace zarem::pdf::templates
