/*
 * Builds the Typst source of a customer's receivables statement as one string: a line that loads
 * `ar_statement_data.json` into `data`, the shared prelude, then the page template. The template
 * prints the company header, customer and credit terms, the balance summary with its ageing
 * buckets, and then the tables of orders, payments and credit notes. Amounts arrive as finished
 * text and the template adds none of them up, so the figures agree only as far as the data file
 * does. The payment block and signatures are held in `closing`, which the last printed section
 * takes in, so they stay with that section's table or its "nothing recorded" note.
 */
#include <string>

#include "export/typst_templates/typst_templates.h"

namespace zarem::pdf::templates {

// Order matters in the joined text: Typst resolves names top down, so `data` is bound before the
// prelude and template, and the template follows the prelude because it calls helpers it does not
// define, such as `box_heading`. Keys read through `at` with a default (`aging`, `bank`, `orders`,
// `payments`, `credit_notes`) may be absent; those read with a plain dot, such as `data.summary`
// or `data.customer`, must exist or the Typst compile fails. A zero amount must be exactly "0" for
// `signed_off` to leave out the minus: "0" stays "0", "1.500" becomes "-1.500".
std::string_view ar_statement_typ() {
    static const std::string text = std::string("#let data = json(\"ar_statement_data.json\")\n") +
                                    std::string(prelude()) + R"TYPST(
#set page(paper: "a4", margin: (top: 14mm, bottom: 14mm, left: 12mm, right: 12mm),
  footer: page_footer(data.statement_code))

#let sm = data.summary
#let aging = data.at("aging", default: (:))
#let bucket(key) = aging.at(key, default: "0")
#let cu = data.customer
#let bank = data.at("bank", default: (:))
#let bank_field(key) = bank.at(key, default: "")

#company_header()

#doc_title("BIÊN BẢN ĐỐI CHIẾU CÔNG NỢ KHÁCH HÀNG")
#v(2pt)
#meta_line((
  [Số phiếu: #strong(data.statement_code)],
  [Ngày lập: #strong(data.statement_date)],
  [Đơn hàng đang mở: #strong(str(sm.open_so_count))],
))
#v(8pt)

#info_box(
  {
    box_heading("THÔNG TIN KHÁCH HÀNG")
    v(3pt)
    info_lines((
      line_if("Khách hàng:", cu.name),
      line_if("Công ty:", cu.company_name),
      line_if("Mã số thuế:", cu.tax_code),
      line_if("Điện thoại:", cu.phone),
      line_if("Địa chỉ:", cu.address, body: multiline(cu.address)),
    ))
  },
  {
    box_heading("CHÍNH SÁCH TÍN DỤNG & ĐỐI CHIẾU")
    v(3pt)
    info_lines((
      line_if("Hạn mức tín dụng:", sm.credit_limit_fmt + " đ"),
      line_if("Kỳ hạn thanh toán:", sm.payment_terms_label),
      if sm.overdue_ar > 0 { line_if("Công nợ quá hạn:", "x", body: strong(sm.overdue_ar_fmt + " đ")) },
      line_if("NV kinh doanh phụ trách:", data.owner_sales_name),
    ))
  },
)
#v(8pt)

// A deduction carries its minus sign, zero none.
#let signed_off(text) = if text == "0" { text } else { "-" + text }

#let section_box(body) = block(width: 100%, inset: 7.5pt, radius: 4pt, stroke: 0.6pt + luma(190),
  fill: band, breakable: false, text(size: 8.8pt, body))

#section_box({
  box_heading("TỔNG HỢP CÔNG NỢ PHẢI THU (CƠ SỞ THỰC GIAO — DN)")
  align(right, block(width: 310pt, table(columns: (1fr, auto), stroke: none, inset: 3.5pt, align: (left, right),
    [Tổng giá trị thực giao (DN):], sm.total_delivered_value_fmt + " đ",
    [Đã thu thanh toán (AR):], signed_off(sm.total_paid_ar_fmt) + " đ",
    [Bù trừ / Credit Note trả hàng:], signed_off(sm.total_credit_notes_fmt) + " đ",
    ..sm.at("balance_adjustments", default: ()).map(l => ([#l.label], l.amount_fmt + " đ")).flatten(),
    table.hline(stroke: 0.8pt + luma(120)),
    strong[DƯ NỢ PHẢI THU HIỆN TẠI:],
    text(size: 11pt, weight: "bold", fill: accent, sm.outstanding_ar_fmt + " đ"))))
  align(right, text(size: 9pt, style: "italic", [Bằng chữ: #strong(sm.outstanding_in_words)]))
  v(4pt)
  line(length: 100%, stroke: 0.4pt + luma(200))
  text(size: 8.2pt, weight: "bold", fill: luma(90), "PHÂN TÍCH TUỔI NỢ (AGING SUMMARY)")
  v(3pt)
  let aging_box(caption, amount, caption_fill, amount_fill) = block(width: 100%, inset: 6pt, radius: 3pt,
    stroke: 0.5pt + luma(200), fill: white, {
      text(size: 7.8pt, fill: caption_fill, caption)
      linebreak()
      text(size: 9.2pt, weight: "bold", fill: amount_fill, amount + " đ")
    })
  grid(columns: (1fr, 1fr, 1fr), column-gutter: 8pt,
    aging_box("0–30 ngày", bucket("bucket_0_30_fmt"), luma(110), ink),
    aging_box("31–60 ngày", bucket("bucket_31_60_fmt"), rgb("#b45309"), rgb("#b45309")),
    aging_box("> 60 ngày", bucket("bucket_over_60_fmt"), rgb("#b91c1c"), rgb("#b91c1c")))
  v(4pt)
  line(length: 100%, stroke: 0.4pt + luma(200))
  text(size: 8.2pt, weight: "bold", fill: luma(90), "THÔNG TIN THAM KHẢO (NGOÀI CÔNG NỢ THỰC GIAO)")
  align(right, block(width: 310pt, text(size: 8.5pt, fill: luma(70),
    table(columns: (1fr, auto), stroke: none, inset: 3.5pt, align: (left, right),
      [Đơn hàng chờ giao (Backlog):], sm.undelivered_so_backlog_fmt + " đ",
      [Tiền ứng trước (Dư có khách hàng):], sm.customer_advance_credit_fmt + " đ"))))
})

// What ends the statement: the payment block and the signatures, kept with
// the last rows of the last table.
#let qr_file = bank_field("qr_file")
#let closing = {
  if data.at("show_payment_qr", default: false) == true and (qr_file != "" or bank_field("account_no") != "" or bank_field("summary") != "") {
    v(10pt)
    block(width: 100%, inset: 9pt, radius: 4pt, stroke: 0.6pt + luma(190), fill: band, breakable: false, {
      box_heading("THÔNG TIN CHUYỂN KHOẢN THANH TOÁN CÔNG NỢ / VIETQR")
      v(4pt)
      let lines = info_lines((
        line_if("Ngân hàng:", bank_field("bank_name")),
        line_if("Số tài khoản:", bank_field("account_no"), body: strong(bank_field("account_no"))),
        line_if("Chủ tài khoản:", bank_field("account_holder")),
        line_if("Chi nhánh / Ghi chú:", bank_field("note"), body: multiline(bank_field("note"))),
        line_if("Số tiền thanh toán:", bank_field("qr_amount_fmt"), body: box(strong(bank_field("qr_amount_fmt") + " đ"))),
        line_if("Nội dung chuyển khoản:", bank_field("transfer_content"), body: strong(bank_field("transfer_content"))),
      ))
      set text(size: 8.8pt)
      if qr_file != "" {
        grid(columns: (76pt, 1fr), column-gutter: 12pt, align: horizon,
          box(width: 76pt, height: 76pt, inset: 4pt, fill: white, stroke: 0.4pt + luma(210), radius: 2pt,
            image(qr_file, width: 100%, height: 100%, fit: "contain")),
          lines)
      } else {
        lines
      }
    })
  }
  v(10pt)
  align(right, text(size: 8.8pt, style: "italic", fill: luma(90), data.sign_date_text))
  v(6pt)
  grid(columns: (1fr, 1fr), column-gutter: 12pt,
    signature_column("XÁC NHẬN CỦA KHÁCH HÀNG", "(Ký, ghi rõ họ tên & đóng dấu)"),
    signature_column("KẾ TOÁN CÔNG NỢ", "(Ký, ghi rõ họ tên & đóng dấu)"))
}

#let section_heading(t) = block(sticky: true, above: 12pt, below: 6pt,
  text(size: 9.2pt, weight: "bold", fill: accent, t))
// Document codes print whole on one line where their column can be widened
// for them (a code broken over two lines reads as two codes), and break only
// at their own "-" or "/" where it cannot.
#let code_cell(s, bold: false) = table.cell(breakable: false,
  if s == "" { "—" } else if bold { strong(fit_code(s)) } else { fit_code(s) })
#let orders = data.at("orders", default: ())
#let payments = data.at("payments", default: ())
#let credit_notes = data.at("credit_notes", default: ())
// The last section printed carries the closing block.
#let last_section = if credit_notes.len() > 0 { 3 } else { 2 }
#let section_table(section, columns, headers, aligns, cells, size: 8.6pt, inset: 5pt, fits: ()) = doc_table(
  columns, headers, aligns, cells, size: size, inset: inset, fits: fits,
  tail: if section == last_section { closing })
#let section_empty(section, t) = {
  let note = text(size: 8.8pt, style: "italic", fill: luma(110), t)
  if section == last_section { block(breakable: false, width: 100%, { note; closing }) } else { note }
}

#section_heading("1. DANH SÁCH ĐƠN HÀNG (SO) & TÌNH TRẠNG GIAO / THANH TOÁN")
#if orders.len() == 0 {
  section_empty(1, "Không có đơn hàng phát sinh trong kỳ đối chiếu.")
} else {
  let cells = ()
  for (i, o) in orders.enumerate() {
    cells.push([#(i + 1)])
    // The order's date under its code: the room goes to the amounts, which
    // must all be read on the row for it to add up.
    cells.push(table.cell(breakable: false, {
      if o.so_code == "" { "—" } else { strong(fit_code(o.so_code)) }
      if o.created_date != "" { text(size: 7pt, fill: luma(110), o.created_date) }
    }))
    cells.push(code_cell(o.customer_po_no))
    // Status and delivery progress share a cell, for the same reason.
    cells.push({
      o.status_label
      linebreak()
      text(size: 7pt, fill: luma(110), "Giao: " + o.delivery_progress)
    })
    cells.push(table.cell(breakable: false, {
      o.delivered_amount_fmt
      if o.delivered_amount_fmt != o.total_amount_fmt {
        linebreak()
        text(size: 7pt, fill: luma(110), "HĐ: " + o.total_amount_fmt)
      }
    }))
    cells.push(table.cell(breakable: false, o.paid_amount_fmt))
    cells.push(table.cell(breakable: false, o.at("credit_amount_fmt", default: "0")))
    cells.push(table.cell(breakable: false, strong(o.remaining_amount_fmt)))
  }
  // Delivered less paid less the credit notes of the order is what it still
  // owes: each of the three has its column, so the row adds up as printed.
  section_table(1, (18pt, 96pt, 70pt, 56pt, 70pt, 68pt, 64pt, 1fr),
    ("STT", "Mã SO / Ngày lập", "PO KH", "Trạng thái", "Thực giao (DN)", "Đã thanh toán", "Credit Note",
      "Còn nợ (DN)"),
    (center, left, left, center, right, right, right, right),
    cells, size: 8.2pt, inset: 4.5pt,
    fits: (
      (col: 1, texts: orders.map(o => o.so_code), style: strong),
      (col: 2, texts: orders.map(o => o.customer_po_no)),
      (col: 4, texts: orders.map(o => o.delivered_amount_fmt), prose: true),
      (col: 5, texts: orders.map(o => o.paid_amount_fmt), prose: true),
      (col: 6, texts: orders.map(o => o.at("credit_amount_fmt", default: "0")), prose: true),
      (col: 7, texts: orders.map(o => o.remaining_amount_fmt), style: strong, prose: true),
    ))
  // The rows carried to the balance: an order paid beyond its delivery is
  // printed owing 0, and what it paid over is a line here, never lost.
  let totals = data.at("order_balance_lines", default: ())
  if totals.len() > 0 {
    v(4pt)
    align(right, block(width: 330pt, breakable: false, text(size: 8.6pt,
      table(columns: (1fr, auto), stroke: none, inset: 3pt, align: (left, right),
        ..totals.enumerate().map(((i, l)) => {
          let last = i == totals.len() - 1
          let cells = if last { (strong(l.label), strong(l.amount_fmt + " đ")) } else { ([#l.label], l.amount_fmt + " đ") }
          if last { (table.hline(stroke: 0.6pt + luma(140)),) + cells } else { cells }
        }).flatten()))))
  }
}

#section_heading("2. LỊCH SỬ THANH TOÁN CÔNG NỢ (AR)")
#if payments.len() == 0 {
  section_empty(2, "Chưa có lịch sử thanh toán được ghi nhận.")
} else {
  let cells = ()
  for (i, p) in payments.enumerate() {
    cells.push([#(i + 1)])
    cells.push(p.payment_date)
    cells.push(code_cell(p.voucher_code))
    cells.push(code_cell(p.ref_code))
    cells.push(p.method_label)
    cells.push(if p.reference_note == "" { "—" } else { fit_multiline(p.reference_note) })
    cells.push(strong(p.amount_fmt))
  }
  section_table(2, (22pt, 50pt, 76pt, 88pt, 60pt, 1fr, 80pt),
    ("STT", "Ngày TT", "Mã phiếu", "Tham chiếu", "Hình thức", "Mã GD / Ghi chú", "Số tiền (VNĐ)"),
    (center, center, center, left, center, left, right), cells,
    fits: (
      (col: 1, texts: payments.map(p => p.payment_date), prose: true, whole: true),
      (col: 2, texts: payments.map(p => p.voucher_code)),
      (col: 3, texts: payments.map(p => p.ref_code)),
      (col: 4, texts: payments.map(p => p.method_label), prose: true),
      (col: 6, texts: payments.map(p => p.amount_fmt), style: strong, prose: true),
    ))
}

#if credit_notes.len() > 0 {
  section_heading("3. BẢNG KÊ BÙ TRỪ / CREDIT NOTE TRẢ HÀNG (RMA)")
  let cells = ()
  for (i, c) in credit_notes.enumerate() {
    cells.push([#(i + 1)])
    cells.push(c.ticket_date)
    cells.push(code_cell(c.rma_code, bold: true))
    cells.push(code_cell(c.so_code))
    cells.push(fit_multiline(c.item_summary))
    cells.push(strong(c.amount_fmt))
  }
  section_table(3, (22pt, 50pt, 88pt, 88pt, 1fr, 80pt),
    ("STT", "Ngày lập", "Mã RMA / CN", "Đơn hàng (SO)", "Nội dung trả hàng / Bù trừ", "Giá trị giảm trừ (VNĐ)"),
    (center, center, left, left, left, right), cells,
    fits: (
      (col: 1, texts: credit_notes.map(c => c.ticket_date), prose: true, whole: true),
      (col: 2, texts: credit_notes.map(c => c.rma_code), style: strong),
      (col: 3, texts: credit_notes.map(c => c.so_code)),
      (col: 5, texts: credit_notes.map(c => c.amount_fmt), style: strong, prose: true),
    ))
}

)TYPST";
    // The view points into the function's static string, built once on the first call, so it stays
    // valid after the return and later calls give the same text. When changing a table, keep its
    // column widths, headers, alignments and the cells pushed per row equal in number (8 for
    // orders, 7 for payments, 6 for credit notes), since the cells form one flat list and a
    // missing one shifts the rest. `col` in `fits` counts from 0, so `col: 5` is the credit notes'
    // sixth column. With no credit notes `last_section` is 2 and payments carry `closing`; with
    // one or more it is 3.
    return text;
}

}  // namespace zarem::pdf::templates
