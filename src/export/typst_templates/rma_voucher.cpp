/*
 * Builds the Typst source of the RMA voucher, joined once from the data line, the shared prelude
 * and the page body. One layout serves several kinds of voucher: flags in the JSON choose between
 * customer and vendor details, and between a credit total and a zero-value warranty statement.
 * Titles, status labels and signers also come from the data. The item rows go through doc_table,
 * which receives the closing part of the voucher as its tail.
 */
#include <string>

#include "export/typst_templates/typst_templates.h"

namespace zarem::pdf::templates {

// The flags count as set only when the JSON holds a real true; a missing key, null or the text
// "true" reads as false. `data.item` must exist even when `items` is given, because Typst
// evaluates the default before the lookup; it supplies the single row when `items` is absent. The
// customer's name and company_name must be strings, since both are trimmed without a check: " ABC
// " and "abc" count as the same name, and the company line is then left out.
std::string_view rma_voucher_typ() {
    // Each item pushes seven cells, so a new column needs a matching change in the widths, titles,
    // alignments and `fits`, whose `col` counts from 0. The footer joins codes: rma_code R1 with
    // so_code S1 gives "R1 (S1)", and an empty so_code gives "R1". That expression holds a bracket
    // followed by a quote, which is why the raw string needs its own delimiter. The supplier
    // credit row needs its show flag, an amount above 0 and a voucher that is not a vendor's. A
    // zero-value warranty prints the policy note and skips the credit total and its amount in
    // words.
    static const std::string text = std::string("#let data = json(\"rma_voucher_data.json\")\n") +
                                    std::string(prelude()) + R"TYPST(
#let cancelled = data.at("is_cancelled", default: false) == true
#let zero_value = data.at("is_zero_value_warranty", default: false) == true
#let vendor_voucher = data.at("is_vendor_voucher", default: false) == true
#let so_code = data.at("so_code", default: "")
#let dn_code = data.at("dn_code", default: "")
#let supplier = data.at("supplier_name", default: "")
#let footer_left = if so_code != "" { data.rma_code + " (" + so_code + ")" } else { data.rma_code }
#set page(paper: "a4", margin: (top: 14mm, bottom: 14mm, left: 12mm, right: 12mm),
  footer: page_footer(footer_left),
  // Over the content, so no filled table row or box hides it on any page.
  foreground: if cancelled {
    place(center + horizon, rotate(-32deg,
      text(size: 72pt, weight: "bold", fill: rgb("#b91c1c").transparentize(86%), "VOID")))
  })

#company_header()

#doc_title(data.voucher_title)
#v(1pt)
#align(center, text(size: 9.5pt, weight: "semibold", fill: rgb("#334155"), data.voucher_subtitle))
#v(2pt)
#meta_line((
  [Số phiếu: #strong(data.rma_code)],
  [Ngày lập: #strong(data.ticket_date)],
  if so_code != "" [Đơn hàng: #strong(so_code)],
  if dn_code != "" [Phiếu giao: #strong(dn_code)],
))
#v(8pt)

#if cancelled {
  block(width: 100%, inset: 7pt, radius: 4pt, stroke: 1.2pt + rgb("#b91c1c"), fill: rgb("#fef2f2"),
    align(center, text(size: 10pt, weight: "bold", fill: rgb("#b91c1c"),
      "CHỨNG TỪ ĐÃ HỦY (VOID) — KHÔNG CÓ GIÁ TRỊ HẠCH TOÁN")))
  v(8pt)
}

#let c = data.customer
#let same_name = lower(c.company_name.trim()) == lower(c.name.trim())
#info_box(
  {
    box_heading(if vendor_voucher { "THÔNG TIN NHÀ CUNG CẤP / HÃNG" } else { "THÔNG TIN KHÁCH HÀNG / ĐỐI TÁC" })
    v(3pt)
    info_lines((
      if vendor_voucher { line_if("Nhà cung cấp / Hãng:", supplier) },
      line_if("Khách hàng:", c.name),
      if not same_name { line_if("Công ty:", c.company_name) },
      if not vendor_voucher { line_if("Mã số thuế:", c.tax_code) },
      if not vendor_voucher { line_if("Điện thoại:", c.phone) },
      if not vendor_voucher { line_if("Địa chỉ:", c.address, body: multiline(c.address)) },
      if not vendor_voucher { line_if("Nhà cung cấp (BH/RTV):", supplier) },
    ))
  },
  {
    box_heading("THÔNG TIN NGHIỆP VỤ RMA")
    v(3pt)
    info_lines((
      line_if("Loại phiếu:", data.ticket_type_label),
      line_if("Trạng thái:", data.status_label),
      line_if("Đơn hàng tham chiếu:", so_code, body: wrap_code(so_code)),
      line_if("Phiếu xuất kho gốc:", dn_code, body: wrap_code(dn_code)),
      line_if("Quy chế chứng từ:", data.accounting_policy_note, body: multiline(data.accounting_policy_note)),
    ))
  },
)
#v(8pt)

#let cells = {
  let items = data.at("items", default: (data.item,))
  let cells = ()
  for (i, it) in items.enumerate() {
    cells.push([#(i + 1)])
    cells.push(table.cell(breakable: false, text(size: 8.3pt, fit_code(it.sku))))
    cells.push(table.cell(breakable: false, {
      multiline(it.item_name)
      let serial = it.at("serial_no", default: "")
      let swap = it.at("swap_serial_no", default: "")
      set text(size: 7.8pt, fill: luma(90))
      if serial != "" {
        linebreak()
        [SN nhận: ]
        wrap_code(serial)
      }
      if swap != "" {
        linebreak()
        [SN đổi: ]
        wrap_code(swap)
      }
    }))
    cells.push(strong(it.qty_fmt))
    cells.push(or_dash(it.at("condition_label", default: "")))
    cells.push(or_dash(it.at("unit_refund_display", default: "")))
    cells.push(strong(it.credit_note_display))
  }
  cells
}
#let items = data.at("items", default: (data.item,))
#let items_table(tail) = doc_table(
  (20pt, 84pt, 1fr, 28pt, 58pt, 72pt, 90pt),
  ("STT", "Mã SKU", "Tên thiết bị / Hàng hóa", "SL", "Tình trạng", "Đơn giá hoàn", data.credit_col_header),
  (center, left, left, right, center, right, right),
  cells, size: 8.6pt,
  fits: (
    (col: 1, texts: items.map(it => it.sku), style: t => text(size: 8.3pt, t)),
    (col: 3, texts: items.map(it => it.qty_fmt), style: strong, prose: true),
    (col: 4, texts: items.map(it => it.at("condition_label", default: "")), prose: true),
    (col: 5, texts: items.map(it => it.at("unit_refund_display", default: "")), prose: true),
    (col: 6, texts: items.map(it => it.credit_note_display), style: strong, prose: true),
  ),
  tail: tail)

#items_table({
  v(8pt)
  if zero_value {
    block(width: 100%, inset: 8pt, radius: 4pt, stroke: 0.6pt + luma(190), fill: band, {
      text(size: 8.8pt, weight: "bold", fill: accent, "XÁC NHẬN CHỨNG TỪ BẢO HÀNH (0 ĐỒNG): ")
      data.accounting_policy_note
    })
  } else {
    let rows = (
      table.hline(stroke: 0.8pt + luma(120)),
      strong(data.credit_summary_label),
      text(size: 11pt, weight: "bold", fill: accent, data.credit_note_amount_fmt + " đ"),
    )
    if data.show_vendor_ap_credit and data.vendor_ap_credit_amount > 0 and not vendor_voucher {
      rows += ([Bù trừ Công nợ NCC (AP):], data.vendor_ap_credit_amount_fmt + " đ")
    }
    align(right, block(width: 330pt, table(columns: (1fr, auto), stroke: none, inset: 3.5pt,
      align: (left, right), ..rows)))
    v(4pt)
    align(right, text(size: 9pt, style: "italic", [Bằng chữ: #strong(data.credit_note_in_words)]))
  }

  if data.note != "" {
    v(8pt)
    strong[Mô tả tình trạng / Ghi chú xử lý:]
    linebreak()
    multiline(data.note)
  }

  v(14pt)
  align(right, text(size: 8.8pt, style: "italic", fill: luma(90), data.sign_date_text))
  v(6pt)
  grid(columns: (1fr, 1fr), column-gutter: 12pt,
    ..data.signers.map(s => signature_column(s.title, s.hint)))
})
)TYPST";
    // Callers get a view of the static string, not a copy, so they need not keep anything alive.
    // Repeated calls return the same characters, and the language makes the first construction
    // happen once even when threads call together.
    return text;
}

}  // namespace zarem::pdf::templates
