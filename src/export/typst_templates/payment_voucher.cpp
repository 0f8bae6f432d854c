/*
 * Builds the Typst source of a payment voucher, from the JSON line and the prelude down to the
 * signatures. The voucher has a one-row main table and, when the payment is spread over documents,
 * a second table with one row for each allocation. The amount, its wording in words, the note and
 * the signatures are gathered in `closing`, which is printed once, as the tail of whichever table
 * comes last. A voided voucher also gets a watermark on its pages and a banner above the partner
 * and payment boxes.
 */
#include <string>

#include "export/typst_templates/typst_templates.h"

namespace zarem::pdf::templates {

// Later calls return a view of the same characters, since the static string is built once and
// never modified. Building it calls `prelude()`, so a change to a shared helper there reaches this
// voucher too; keep the signatures of the helpers used here in step with it.
std::string_view payment_voucher_typ() {
    // `voided` is compared with true, so a missing flag or a text such as "true" counts as not
    // voided. `void_reason` is looked up only inside the banner, and `unallocated_amount_fmt` only
    // when the unallocated amount is above 0, so neither is needed otherwise. An empty bank
    // reference drops its line from the payment box but prints a dash in the table, where the cell
    // has to stay to keep six cells in the row.
    static const std::string text = std::string("#let data = json(\"payment_voucher_data.json\")\n") +
                                    std::string(prelude()) + R"TYPST(
#let voided = data.at("is_voided", default: false) == true
#let ref_code = data.at("ref_code", default: "")
#let bank_ref = data.at("bank_ref", default: "")
#let confirmed_by = data.at("confirmed_by", default: "")
#let footer_left = if ref_code != "" { data.voucher_code + " (" + ref_code + ")" } else { data.voucher_code }
#set page(paper: "a4", margin: (top: 14mm, bottom: 14mm, left: 12mm, right: 12mm),
  footer: page_footer(footer_left),
  // Over the content, so no filled table row or box hides it on any page.
  foreground: if voided {
    place(center + horizon, rotate(-32deg,
      text(size: 72pt, weight: "bold", fill: rgb("#b91c1c").transparentize(86%), "VOID")))
  })

#company_header()

#doc_title(data.voucher_title)
#v(2pt)
#meta_line((
  [Số phiếu: #strong(data.voucher_code)],
  [Ngày lập: #strong(data.payment_date)],
  if ref_code != "" [Chứng từ gốc: #strong(ref_code)],
))
#v(8pt)

#if voided {
  block(width: 100%, inset: 7pt, radius: 4pt, stroke: 1.2pt + rgb("#b91c1c"), fill: rgb("#fef2f2"),
    align(center, {
      text(size: 10pt, weight: "bold", fill: rgb("#b91c1c"), "CHỨNG TỪ ĐÃ HỦY (VOID) — KHÔNG CÓ GIÁ TRỊ HẠCH TOÁN")
      let reason = data.at("void_reason", default: "")
      if reason != "" {
        linebreak()
        text(size: 8.5pt, fill: rgb("#7f1d1d"), [Lý do hủy: #multiline(reason)])
      }
    }))
  v(8pt)
}

#info_box(
  {
    box_heading(data.partner_section_title)
    v(3pt)
    info_lines((
      line_if("Đối tác:", or_dash(data.partner_name)),
      line_if("Mã số thuế:", data.partner_tax_code),
      line_if("Địa chỉ:", data.partner_address, body: multiline(data.partner_address)),
    ))
  },
  {
    box_heading("THÔNG TIN THANH TOÁN")
    v(3pt)
    info_lines((
      line_if("Hình thức:", data.method_label),
      line_if("Chứng từ tham chiếu:", "—", body: code_or_dash(ref_code)),
      line_if("Mã giao dịch / UNC:", bank_ref, body: wrap_code(bank_ref)),
      line_if("Người xác nhận:", or_dash(confirmed_by)),
    ))
  },
)
#v(8pt)

#let main_cells = (
  [1],
  table.cell(breakable: false, fit_multiline(data.description)),
  table.cell(breakable: false, fit_code_or_dash(ref_code)),
  data.method_label,
  table.cell(breakable: false, fit_code_or_dash(bank_ref)),
  strong(data.amount_fmt),
)
#let main_table(tail) = doc_table(
  (24pt, 1fr, 78pt, 78pt, 84pt, 88pt),
  ("STT", "Nội dung / Diễn giải", "Chứng từ gốc", "Hình thức", "Mã GD ngân hàng", "Số tiền (VNĐ)"),
  (center, left, left, center, left, right),
  main_cells,
  fits: (
    (col: 2, texts: (ref_code,)),
    (col: 3, texts: (data.method_label,), prose: true),
    (col: 4, texts: (bank_ref,)),
    (col: 5, texts: (data.amount_fmt,), style: strong, prose: true),
  ),
  tail: tail)

#let allocations = data.at("allocations", default: ())
#let allocation_cells = {
  let cells = ()
  for (i, a) in allocations.enumerate() {
    cells.push([#(i + 1)])
    cells.push(a.ref_type_label)
    cells.push(table.cell(breakable: false, strong(fit_code(a.ref_code))))
    cells.push(strong(a.allocated_amount_fmt))
  }
  cells
}
#let allocation_table(tail) = doc_table(
  (26pt, 120pt, 1fr, 110pt),
  ("STT", "Loại chứng từ", "Mã chứng từ (SO / PO)", "Số tiền phân bổ (VNĐ)"),
  (center, left, left, right),
  allocation_cells, size: 8.6pt,
  fits: ((col: 3, texts: allocations.map(a => a.allocated_amount_fmt), style: strong, prose: true),),
  tail: tail)

#let closing = {
  v(8pt)
  // What the allocations leave of the amount stays with the partner.
  let unallocated = data.at("unallocated_amount", default: 0)
  align(right, block(width: 280pt, table(columns: (1fr, auto), stroke: none, inset: 3.5pt, align: (left, right),
    ..if unallocated > 0 { ([Chưa phân bổ / tạm ứng:], strong(data.unallocated_amount_fmt + " đ")) },
    table.hline(stroke: 0.8pt + luma(120)),
    strong(data.amount_label + ":"),
    text(size: 11pt, weight: "bold", fill: accent, data.amount_fmt + " đ"))))
  v(4pt)
  align(right, text(size: 9pt, style: "italic", [Bằng chữ: #strong(data.amount_in_words)]))

  if data.note != "" {
    v(8pt)
    strong[Ghi chú kế toán:]
    linebreak()
    multiline(data.note)
  }

  v(14pt)
  align(right, text(size: 8.8pt, style: "italic", fill: luma(90), data.sign_date_text))
  v(6pt)
  grid(columns: (1fr, 1fr, 1fr), column-gutter: 10pt,
    signature_column(data.at("left_signature_title", default: "NGƯỜI NỘP / NHẬN TIỀN"), "(Ký, ghi rõ họ tên)"),
    signature_column("KẾ TOÁN THANH TOÁN", "(Ký, ghi rõ họ tên)",
      extra: if confirmed_by != "" { confirmed_by }),
    signature_column("THỦ QUỸ / QUẢN LÝ", "(Ký, đóng dấu)"))
}

// The last table printed carries the amount and the signatures.
#if allocations.len() == 0 {
  main_table(closing)
} else {
  main_table(none)
  v(8pt)
  block(sticky: true, text(size: 9pt, weight: "bold", fill: accent, "BẢNG PHÂN BỔ THANH TOÁN THEO CHỨNG TỪ"))
  allocation_table(closing)
}
)TYPST";
    // The trailing commas in `(ref_code,)` and in the one-entry `fits` list matter: without them
    // the parentheses only group, and the measuring loop would walk over the characters of the
    // text instead of a list. The spread `if` in the closing table adds two cells when something
    // is unallocated and nothing otherwise. With no allocations the main table carries `closing`;
    // with one or more it gets `none`, and the allocation table carries it, so neither the amount
    // nor the signatures print twice. The sticky block keeps the allocation heading with the table
    // below it.
    return text;
}

}  // namespace zarem::pdf::templates
