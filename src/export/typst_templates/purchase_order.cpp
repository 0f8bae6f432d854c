/*
 * Builds the Typst source that prints a purchase order, and hands out one shared copy of it. The
 * text joins a line that loads the JSON data, the shared prelude and the page body, in that order.
 * The body reads its values from `data` and leans on helpers it does not define itself, such as
 * page_footer, info_box and doc_table. The item cells are collected first; doc_table then lays
 * them out and takes the totals, note and signatures as its tail.
 */
#include <string>

#include "export/typst_templates/typst_templates.h"

namespace zarem::pdf::templates {

// The JSON must hold the keys read as plain fields, such as order_date, supplier, note and
// total_in_words, since Typst stops on a missing key. Keys read through at() with a default may be
// left out. One case is easy to miss: each item needs ordered_qty_fmt even when it has qty_fmt,
// because Typst evaluates the default argument before the lookup. vat_amount must be a number, as
// it is compared with 0.
std::string_view purchase_order_typ() {
    // The data line comes first because a Typst function sees only names defined above it. The
    // TYPST delimiter lets the body contain a bracket followed by a quote, as in the buyer's
    // signature hint, which would end a plain raw string. Each item pushes eight cells, matching
    // the eight widths, titles and alignments; `col` in fits counts from 0, so 3 is the unit. A
    // cancelled draft shows only the void box. With VAT above 0, a breakdown of two rates prints
    // two tax rows, and an empty breakdown prints one.
    static const std::string text = std::string("#let data = json(\"purchase_order_data.json\")\n") +
                                    std::string(prelude()) + R"TYPST(
#let cancelled = data.at("is_cancelled", default: false) == true
#let draft = data.at("is_draft", default: false) == true
#let po_code = data.at("po_code", default: "")
#let filled(s) = s != none and str(s).trim() != ""
#let shown(s) = filled(s) and str(s).trim() != "—"
#set page(paper: "a4", margin: (top: 14mm, bottom: 14mm, left: 12mm, right: 12mm),
  footer: page_footer(po_code),
  // Over the content, so no filled table row or box hides it on any page.
  foreground: if cancelled {
    place(center + horizon, rotate(-32deg,
      text(size: 72pt, weight: "bold", fill: rgb("#b91c1c").transparentize(86%), "VOID")))
  })

#company_header()

#doc_title("ĐƠN ĐẶT HÀNG (PURCHASE ORDER)")
#v(2pt)
#meta_line((
  [Số phiếu: #strong(po_code)],
  if data.order_date != "" [Ngày lập: #data.order_date],
  if filled(data.expected_date) [Dự kiến giao: #data.expected_date],
  if shown(data.ap_due_date) [Hạn TT: #data.ap_due_date],
))
#v(8pt)

#if cancelled {
  block(width: 100%, inset: 7pt, radius: 4pt, stroke: 1.2pt + rgb("#b91c1c"), fill: rgb("#fef2f2"),
    align(center, text(size: 10pt, weight: "bold", fill: rgb("#b91c1c"),
      "CHỨNG TỪ ĐÃ HỦY (VOID) — ĐƠN ĐẶT HÀNG KHÔNG CÒN HIỆU LỰC")))
  v(8pt)
} else if draft {
  block(width: 100%, inset: 7pt, radius: 4pt, stroke: 1pt + rgb("#b45309"), fill: rgb("#fffbeb"),
    align(center, text(size: 9.8pt, weight: "bold", fill: rgb("#b45309"),
      "BẢN NHÁP (DRAFT) — CHƯA XÁC NHẬN ĐẶT HÀNG CHÍNH THỨC")))
  v(8pt)
}

#let s = data.supplier
#let show_company = filled(s.company_name) and lower(s.company_name.trim()) != lower(s.name.trim())
#info_box(
  {
    box_heading("THÔNG TIN NHÀ CUNG CẤP")
    v(3pt)
    info_lines((
      line_if("Nhà cung cấp:", s.name),
      if show_company { line_if("Công ty:", s.company_name) },
      line_if("Mã số thuế:", s.tax_code),
      line_if("Điện thoại:", s.phone),
      line_if("Email:", s.email),
      line_if("Địa chỉ:", s.address, body: multiline(s.address)),
    ))
  },
  {
    box_heading("ĐIỀU KHOẢN ĐẶT HÀNG")
    v(3pt)
    info_lines((
      line_if("Đơn vị đặt mua:", data.company.name),
      line_if("Điều khoản TT:", s.payment_terms, body: multiline(s.payment_terms)),
      if filled(data.expected_date) { line_if("Ngày yêu cầu giao:", data.expected_date) },
      if shown(data.vendor_invoice_no) { line_if("Số HĐ NCC:", data.vendor_invoice_no) },
    ))
  },
)
#v(8pt)

#let items = data.at("items", default: ())
#let cells = {
  let cells = ()
  for (i, it) in items.enumerate() {
    cells.push([#(i + 1)])
    cells.push(table.cell(breakable: false, text(size: 8.5pt, fit_code(it.sku))))
    cells.push(table.cell(breakable: false, fit_multiline(it.item_name)))
    cells.push(it.unit)
    let detail = it.at("qty_detail", default: "")
    cells.push(if detail == "" { it.at("qty_fmt", default: it.ordered_qty_fmt) } else {
      [#it.qty_fmt#linebreak()#text(size: 7pt, fill: luma(100), multiline(detail))]
    })
    cells.push(it.unit_cost_fmt)
    cells.push(str(it.vat_percent) + "%")
    cells.push(strong(it.line_total_fmt))
  }
  cells
}
#let items_table(tail) = doc_table(
  (22pt, 86pt, 1fr, 30pt, 50pt, 74pt, 30pt, 84pt),
  ("STT", "Mã SKU", "Tên hàng hóa / Quy cách", "ĐVT", "Số lượng", "Đơn giá nhập", "VAT", "Thành tiền"),
  (center, left, left, center, right, right, center, right),
  cells,
  fits: (
    (col: 1, texts: items.map(it => it.sku), style: t => text(size: 8.5pt, t)),
    // A unit prints whole inside its rules ("Chuyến", "Thùng"): the column
    // takes the longest unit in use.
    (col: 3, texts: items.map(it => it.unit), whole: true),
    (col: 4, texts: items.map(it => it.at("qty_fmt", default: it.ordered_qty_fmt)), prose: true),
    (col: 5, texts: items.map(it => it.unit_cost_fmt), prose: true),
    (col: 7, texts: items.map(it => it.line_total_fmt), style: strong, prose: true),
  ),
  tail: tail)

#items_table({
  v(6pt)
  align(right, block(width: 300pt, {
    let vat = data.at("vat_amount", default: 0)
    let breakdown = data.at("vat_breakdown", default: ())
    let rows = ()
    if vat > 0 {
      rows += ([Tiền hàng chưa thuế:], data.subtotal_ex_vat_fmt + " đ")
      if breakdown.len() > 0 {
        for g in breakdown {
          rows += ([Thuế GTGT đầu vào (VAT #str(g.rate)%):], g.amount_fmt + " đ")
        }
      } else {
        rows += ([Thuế GTGT đầu vào:], data.vat_amount_fmt + " đ")
      }
    }
    rows.push(table.hline(stroke: 0.8pt + luma(120)))
    rows += (strong[TỔNG GIÁ TRỊ PO:],
      text(size: 11pt, weight: "bold", fill: accent, data.total_amount_fmt + " đ"))
    table(columns: (1fr, auto), stroke: none, inset: 3.5pt, align: (left, right), ..rows)
    align(right, text(size: 9pt, style: "italic", [Bằng chữ: #strong(data.total_in_words)]))
    if data.tax_note != "" {
      align(right, text(size: 8.3pt, style: "italic", fill: luma(110), data.tax_note))
    }
  }))

  if data.note != "" {
    v(6pt)
    strong[Ghi chú đặt hàng:]
    linebreak()
    multiline(data.note)
  }

  v(12pt)
  align(right, text(size: 8.8pt, style: "italic", fill: luma(90), data.sign_date_text))
  v(6pt)
  grid(columns: (1fr, 1fr), column-gutter: 10pt,
    signature_column("ĐẠI DIỆN NHÀ CUNG CẤP", "(Xác nhận đơn hàng, ký tên)"),
    signature_column("ĐẠI DIỆN BÊN MUA", "(Ký, đóng dấu)"))
})
)TYPST";
    // The returned view points into the static string, so it stays valid while the program runs
    // normally. Without `static` the string would die on return and leave the view dangling. The
    // text is joined on the first call only.
    return text;
}

}  // namespace zarem::pdf::templates
