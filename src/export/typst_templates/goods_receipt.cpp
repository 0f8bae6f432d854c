/*
 * Builds the Typst source of a goods receipt: a supplier box and a stock-entry box, a ten-column
 * table of received goods, and a closing with totals, note and signatures. The printed amounts and
 * totals arrive already formatted in the JSON; the template adds nothing up and uses the raw
 * numbers only to choose which rows appear. The cells, the totals and the note are prepared first
 * and then passed to the prelude's table function, which lays out the rows and the closing
 * together.
 */
#include <string>

#include "export/typst_templates/typst_templates.h"

namespace zarem::pdf::templates {

// The returned view points into a static string, so it must not be used after static destruction,
// and a caller that needs to change the text must copy it. There is no parameter: everything that
// differs between receipts, the title and the signers included, comes from the JSON file at
// compile time of the template.
std::string_view goods_receipt_typ() {
    // `prelude()` returns a string_view, which has no `+` with std::string in the standards before
    // C++26, hence the explicit conversion. In the page part, names have to be bound before they
    // are used: `items` and `cells` come before `items_table`, and `note_part` and `totals_part`
    // before the call that prints them. The fixed columns add up to 394pt of the roughly 527pt
    // between the margins, so the item name starts with about 133pt, and any widening of the code
    // and amount columns is taken from it.
    static const std::string text = std::string("#let data = json(\"goods_receipt_data.json\")\n") +
                                    std::string(prelude()) + R"TYPST(
#let po_code = data.at("po_code", default: "")
#let footer_left = if po_code != "" { data.grn_code + " (" + po_code + ")" } else { data.grn_code }
#set page(paper: "a4", margin: (top: 14mm, bottom: 14mm, left: 12mm, right: 12mm),
  footer: page_footer(footer_left))

#company_header()

#doc_title(data.doc_title)
#v(2pt)
#meta_line((
  [Số phiếu: #strong(data.grn_code)],
  [Ngày lập: #data.receipt_date],
  if po_code != "" [Đơn mua hàng: #po_code],
  if data.batch_code != "" [Lô / Đợt nhập: #data.batch_code],
  if data.vendor_invoice_no != "" [HĐ NCC: #data.vendor_invoice_no],
))
#v(8pt)

#let s = data.supplier
#info_box(
  {
    box_heading("THÔNG TIN NHÀ CUNG CẤP")
    v(3pt)
    info_lines((
      line_if("Nhà cung cấp:", s.name),
      line_if("Công ty:", s.company_name),
      line_if("Mã số thuế:", s.tax_code),
      line_if("Điện thoại:", s.phone),
      line_if("Địa chỉ:", s.address, body: multiline(s.address)),
    ))
  },
  {
    box_heading("THÔNG TIN NHẬP KHO")
    v(3pt)
    info_lines((
      line_if("Đơn vị nhập kho:", or_dash(data.company.name)),
      line_if("Chứng từ PO gốc:", or_dash(po_code)),
      line_if("Mã lô / Đợt nhập:", data.batch_code),
      line_if("Ngày đặt hàng:", data.order_date),
      line_if("Số hóa đơn NCC:", or_dash(data.vendor_invoice_no)),
      line_if("Hạn thanh toán AP:", data.ap_due_date),
    ))
  },
)
#v(8pt)

#let items = data.at("items", default: ())
#let cells = {
  let cells = ()
  for (i, it) in items.enumerate() {
    cells.push([#(i + 1)])
    cells.push(table.cell(breakable: false, text(size: 8pt, fit_code(it.sku))))
    // On a note of several batches each line names its batch: an item
    // received twice reads as two deliveries.
    let batch = it.at("batch_label", default: "")
    cells.push(table.cell(breakable: false, {
      fit_multiline(it.item_name)
      if batch != "" { text(size: 7.5pt, fill: luma(100), "Đợt " + batch) }
    }))
    cells.push(it.unit)
    cells.push(it.ordered_qty_fmt)
    cells.push(strong(it.received_qty_fmt))
    cells.push(it.rejected_qty_fmt)
    cells.push(it.unit_cost_fmt)
    cells.push(str(it.vat_percent) + "%")
    cells.push(strong(it.received_line_total_fmt))
  }
  cells
}
#let items_table(tail) = doc_table(
  (20pt, 82pt, 1fr, 28pt, 30pt, 32pt, 36pt, 66pt, 24pt, 76pt),
  ("STT", "Mã SKU", "Tên hàng hóa / Quy cách", "ĐVT", "SL đặt", "SL đạt nhập", "SL từ chối", "Đơn giá nhập", "VAT",
    "Thành tiền thực nhập"),
  (center, left, left, center, right, right, right, right, center, right),
  cells, size: 8.2pt, inset: 4pt,
  fits: (
    (col: 1, texts: items.map(it => it.sku), style: t => text(size: 8pt, t)),
    // A unit prints whole inside its rules ("Chuyến", "Thùng"): the column
    // takes the longest unit in use.
    (col: 3, texts: items.map(it => it.unit), whole: true),
    (col: 4, texts: items.map(it => it.ordered_qty_fmt), prose: true),
    (col: 5, texts: items.map(it => it.received_qty_fmt), style: strong, prose: true),
    (col: 6, texts: items.map(it => it.rejected_qty_fmt), prose: true),
    (col: 7, texts: items.map(it => it.unit_cost_fmt), prose: true),
    (col: 9, texts: items.map(it => it.received_line_total_fmt), style: strong, prose: true),
  ),
  tail: tail)

// The closing (totals, the note, the date and the signatures) stays with at
// least the last line; the note stands left of the totals, so that the
// block, which grows by a line for each batch's landed cost, does not
// leave the page before it half empty when it goes over with that line.
#let totals_part = {
  let rows = (
    [Tổng SL đạt nhập:], strong(data.total_received_qty_fmt),
    [Tổng SL lỗi từ chối:], data.total_rejected_qty_fmt,
    [Tiền hàng thực nhập (chưa VAT):], data.subtotal_ex_vat_fmt + " đ",
  )
  // A note of several batches gives each batch's landed cost, 0 included.
  let landed_lines = data.at("landed_cost_lines", default: ())
  if data.landed_cost > 0 or landed_lines.len() > 0 {
    rows += ([Chi phí mua hàng phân bổ (Landed Cost):], data.landed_cost_fmt + " đ")
    for l in landed_lines {
      rows += (text(size: 8.5pt, fill: luma(90), [— Đợt #l.batch_code:]),
        text(size: 8.5pt, fill: luma(90), l.amount_fmt + " đ"))
    }
  }
  rows.push(table.hline(stroke: 0.6pt + luma(120)))
  rows += (strong[Giá trị nhập kho WAC (TK 156):], strong(data.wac_inventory_value_fmt + " đ"))
  if data.vat_amount > 0 {
    rows += ([Thuế GTGT đầu vào (TK 133):], data.vat_amount_fmt + " đ")
  }
  rows.push(table.hline(stroke: 0.8pt + luma(120)))
  rows += (strong[Tổng thanh toán NCC (TK 331):],
    text(size: 11pt, weight: "bold", fill: accent, data.ap_payable_total_fmt + " đ"))
  table(columns: (1fr, auto), stroke: none, inset: (x: 3.5pt, y: 2.6pt), align: (left, right), ..rows)
  align(right, text(size: 9pt, style: "italic", [Bằng chữ (TK 331): #strong(data.total_in_words)]))
}
#let note_part = if data.note != "" {
  v(2.6pt)
  strong[Ghi chú kiểm nhận:]
  linebreak()
  multiline(data.note)
}

#items_table({
  v(6pt)
  grid(columns: (1fr, 350pt), column-gutter: 12pt, note_part, totals_part)
  v(10pt)
  align(right, text(size: 8.8pt, style: "italic", fill: luma(90), data.sign_date_text))
  v(6pt)
  grid(columns: (1fr, 1fr, 1fr), column-gutter: 10pt,
    ..data.signers.map(s => signature_column(s.title, s.hint, room: 54pt)))
})
)TYPST";
    // The totals table has two columns, so every label must be added together with its amount; a
    // single extra cell would shift all pairs after it. `landed_cost` and `vat_amount` must be
    // numbers, because they are compared with 0, while their `_fmt` partners are text. With a
    // landed cost of 0 and two batch lines the landed cost row and both batch rows still print;
    // with 0 and no lines none do. A VAT of 0 drops the VAT row. An empty note leaves the left
    // grid cell blank and the totals at the right. Signers fill three columns in their given
    // order, and a fourth would start a new row.
    return text;
}

}  // namespace zarem::pdf::templates
