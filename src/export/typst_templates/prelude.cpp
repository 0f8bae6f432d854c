/*
 * Holds the shared Typst code that the document templates put in front of their own page: colours
 * and fonts, line breaking for codes and running text, the page footer, the heading and boxes, and
 * the document table. It reads the top-level name `data`, which has to be bound before this text.
 * Text flows from a splitter that marks break points, through a step that cuts runs too long to
 * fit, to a function that turns the pieces into content. The table code uses the same splitters to
 * measure its columns, so widths and real line breaks agree, and then decides how rows and closing
 * share the last page.
 */
#include "export/typst_templates/typst_templates.h"

namespace zarem::pdf::templates {

// `line_if` returns none for an empty value and `info_lines` filters those out, so an optional
// field leaves no blank line; `meta_line` filters its fields the same way. In `fit_widths`, plain
// text columns grow first and code columns share what room is left, smallest shortfall first. With
// 500pt in all and 300pt fixed, the flexible column has 200pt and keeps 90pt, which leaves 110pt
// of room; an amount column growing by 20pt cuts it to 90pt. Of two codes short by 60pt and 40pt,
// the second gets its 40pt, and the first, with only 50pt left, keeps its width and wraps.
std::string_view prelude() {
    // A code breaks after "-" or "/" only when at least 3 characters follow before a blank:
    // "DN-2026-0001" gives "DN-", "2026-" and "0001", while "SKU-XL" stays whole, its tail being
    // 2. In running text a "-" before a digit never breaks, so "A-1234" stays in one piece.
    // Without a known width a run of 20 characters is left alone and one of 21 is cut between all
    // its characters. `measure` works only where Typst knows the context, which is why the cell
    // helpers and the table run inside `layout`; calling `fit_widths` or `fit_need_want` outside
    // one fails.
    static constexpr std::string_view text = R"TYPST(
// ---- shared prelude -------------------------------------------------------
#let accent = rgb(data.at("accent_color", default: "#0f172a"))
#let header_tint = accent.lighten(88%)
#let ink = rgb("#0f172a")
#let band = rgb("#f8fafc")
// The stored font first; then the usual office fonts; then fonts that every
// Linux machine of ours has, with the full Vietnamese alphabet.
#let font_list = (data.at("font_family", default: "Segoe UI"), "Segoe UI", "Arial", "Noto Sans", "DejaVu Sans")
#let hard_breaks = ("-", "/")

#let is_digit(c) = c.len() == 1 and "0123456789".contains(c)
#let is_blank_char(c) = c == " " or c == "\t"

// Characters after position i before the next blank or tab, at most 4.
#let calc_token_rem(chars, i) = {
  let n = 0
  let j = i + 1
  while j < chars.len() and n < 4 and not is_blank_char(chars.at(j)) {
    n += 1
    j += 1
  }
  n
}

// Where a code or a long word may break, the typesetter is told by layout
// alone: the text is cut into pieces (runs, blanks, and `none` where a line
// may break), the runs are kept whole in boxes and the break points are an
// empty space that the line breaker may break at. No character is added or
// swapped, so the text layer (copy, search) holds the text exactly as stored.
#let set_pieces(pieces) = {
  let parts = pieces.map(p => if p == none { h(0pt) } else if is_blank_char(p) { [#p] } else { box(p) })
  if parts.len() == 0 { "" } else { parts.join() }
}

// Line-break points for codes (SKUs, document numbers, bank references): a
// code breaks after its own "-" or "/", and never so that a short tail
// ("-L", "-XL") stands alone. Anywhere else a code split over two lines reads
// as two codes, so a code that does not fit its column widens the column
// (fit_widths) while there is room, and only a run that still does not fit
// breaks inside (split_long_runs).
#let wrap_token_pieces(s) = {
  let chars = str(s).clusters()
  let n = chars.len()
  let pieces = ()
  let seg = ""
  for i in range(n) {
    let c = chars.at(i)
    if is_blank_char(c) {
      if seg != "" { pieces.push(seg) }
      seg = ""
      pieces.push(c)
      continue
    }
    seg += c
    if c in hard_breaks and calc_token_rem(chars, i) >= 3 {
      pieces.push(seg)
      pieces.push(none)
      seg = ""
    }
  }
  if seg != "" { pieces.push(seg) }
  pieces
}

// The same for running text: besides the blanks, a "-" with a longer tail
// that is no number, and "/", ";" or ":" with at least 4 characters after
// them. A word is never cut elsewhere: a name, a code or a bank reference in
// a note copies back as written.
#let wrap_prose_pieces(s) = {
  let chars = str(s).clusters()
  let n = chars.len()
  let pieces = ()
  let seg = ""
  for i in range(n) {
    let c = chars.at(i)
    if is_blank_char(c) {
      if seg != "" { pieces.push(seg) }
      seg = ""
      pieces.push(c)
      continue
    }
    let rem = calc_token_rem(chars, i)
    seg += c
    let breaks = if c == "-" {
      let short_tail = (i == 0 or not is_blank_char(chars.at(i - 1))) and (rem == 1 or rem == 2)
      not short_tail and rem >= 1 and not is_digit(chars.at(i + 1))
    } else {
      c in ("/", ";", ":") and rem >= 4
    }
    if breaks {
      pieces.push(seg)
      pieces.push(none)
      seg = ""
    }
  }
  if seg != "" { pieces.push(seg) }
  pieces
}

// A run with no break point of its own ("PO2026HCM000187", a bank
// reference) that does not fit where it prints may break after any of its
// characters, so that it wraps inside its column instead of printing over
// the next one or off the page. Where the width is known (a table cell), a
// run is cut only when it is wider than the cell; elsewhere (running text)
// only a run longer than `long_run` characters is, and the line breaker
// still keeps it whole wherever it fits.
#let long_run = 20
#let split_long_runs(pieces, width: none) = {
  let out = ()
  for p in pieces {
    let cut = p != none and not is_blank_char(p) and p.clusters().len() > 1 and if width == none {
      p.clusters().len() > long_run } else { measure(p).width > width }
    if cut {
      for (k, c) in p.clusters().enumerate() {
        if k > 0 { out.push(none) }
        out.push(c)
      }
    } else {
      out.push(p)
    }
  }
  out
}

#let wrap_token_str(s, width: none) = set_pieces(split_long_runs(wrap_token_pieces(s), width: width))
#let wrap_prose_line(s, width: none) = set_pieces(split_long_runs(wrap_prose_pieces(s), width: width))

#let split_lines(s) = str(s).replace("\r\n", "\n").replace("\r", "\n").split("\n")
#let wrap_code(s) = split_lines(s).map(wrap_token_str).join(linebreak())
#let multiline(s) = split_lines(s).map(wrap_prose_line).join(linebreak())
// Plain text (a name, a date, a number) that breaks only at its blanks and,
// for a word longer than `long_run` characters (a code), inside that word.
#let wrap_long_words(s) = split_lines(s).map(l => {
  let pieces = ()
  let seg = ""
  for c in l.clusters() {
    if is_blank_char(c) {
      if seg != "" { pieces.push(seg) }
      seg = ""
      pieces.push(c)
    } else {
      seg += c
    }
  }
  if seg != "" { pieces.push(seg) }
  set_pieces(split_long_runs(pieces))
}).join(linebreak())
// The same inside a table cell: the cell's width decides which runs break.
#let fit_code(s) = layout(size => split_lines(s).map(l => wrap_token_str(l, width: size.width)).join(linebreak()))
#let fit_multiline(s) = layout(size => split_lines(s).map(l => wrap_prose_line(l, width: size.width)).join(linebreak()))
#let info_lines(items) = {
  let kept = items.filter(x => x != none)
  if kept.len() > 0 { kept.join(linebreak()) }
}
#let or_dash(s) = if s == "" { "—" } else { s }
#let code_or_dash(s) = if s == "" { "—" } else { wrap_code(s) }
#let fit_code_or_dash(s) = if s == "" { "—" } else { fit_code(s) }

// ---- page frame -----------------------------------------------------------
#let page_footer(left) = context {
  set text(size: 8pt, fill: luma(110))
  grid(columns: (1fr, auto), left,
    [Trang #counter(page).display() / #counter(page).final().first()])
}
#set text(font: font_list, size: 9.5pt, lang: "vi", fill: rgb("#1e293b"), number-width: "tabular")
#set par(justify: false)

// ---- building blocks ------------------------------------------------------
#let company_header() = {
  let c = data.company
  let contacts = ()
  if c.tax_code != "" { contacts.push([MST: #c.tax_code]) }
  if c.phone != "" { contacts.push([ĐT: #c.phone]) }
  if c.fax != "" { contacts.push([Fax: #c.fax]) }
  if c.email != "" { contacts.push([Email: #c.email]) }
  let info = {
    text(size: 13pt, weight: "bold", fill: accent, c.name)
    set text(size: 8.5pt, fill: luma(70))
    if contacts.len() > 0 {
      linebreak()
      contacts.join(h(4pt) + [|] + h(4pt))
    }
    if c.address != "" {
      linebreak()
      [Địa chỉ: ]
      multiline(c.address)
    }
  }
  let logo = data.at("logo_file", default: "")
  if logo != "" {
    grid(columns: (68pt, 1fr), column-gutter: 10pt, align: horizon,
      box(width: 68pt, height: 68pt, image(logo, width: 68pt, height: 68pt, fit: "contain")),
      info)
  } else {
    info
  }
  v(5pt)
  line(length: 100%, stroke: 1.2pt + accent)
  v(6pt)
}

#let doc_title(title) = align(center, text(size: 16.5pt, weight: "bold", fill: accent, title))
// Fields joined by " | ", only those that say something; a field that does
// not fit on the line starts the next one, so no line ends or starts with a
// separator. A field wider than the whole line is left free to break.
#let meta_line(items) = align(center, text(size: 9pt, fill: luma(80), layout(size => {
  let sep = h(10pt) + [|] + h(10pt)
  let lines = ()
  let current = none
  for field in items.filter(x => x != none and x != "" and x != []) {
    let piece = if measure(box(field)).width > size.width { field } else { box(field) }
    if current == none {
      current = piece
    } else if measure(current + sep + piece).width <= size.width {
      current = current + sep + piece
    } else {
      lines.push(current)
      current = piece
    }
  }
  if current != none { lines.push(current) }
  lines.join(linebreak())
})))
#let box_heading(t) = text(size: 8.5pt, weight: "bold", fill: accent, t)
#let info_box(left, right) = block(width: 100%, inset: 7.5pt, radius: 4pt,
  stroke: 0.6pt + luma(190), fill: band,
  text(size: 8.8pt, grid(columns: (1.25fr, 1fr), column-gutter: 14pt, left, right)))
// "Label: value", or none when the value is empty (for info_lines). A text
// value breaks where it did, at its blanks, and a long code in it (a PO
// number, an invoice number) inside it too, so that it stays in its box.
#let line_if(label, value, body: none) = if value != "" [#strong(label) #if body != none { body } else if type(value) == str { wrap_long_words(value) } else { value }]
#let header_cell(t) = text(weight: "bold", fill: ink, t)
#let band_fill(x, y) = if y == 0 { header_tint } else if calc.even(y) { band } else { white }
// `room`: the blank left for the signature and the stamp.
#let signature_column(title, hint, extra: none, room: 64pt) = align(center, {
  strong(title)
  linebreak()
  text(size: 8pt, fill: luma(110), hint)
  v(room)
  if extra != none { strong(extra) }
})

// ---- document tables ------------------------------------------------------
#let rule = 0.5pt + luma(180)

// The widest piece a column must hold whole (`need`: the longest run between
// two break points) and, for codes, the widest whole code (`want`). `fit` is
// (col: index, texts: (..), style: t => t, prose: false, whole: false);
// `whole` for plain text printed on one line (units, dates).
#let fit_need_want(fit) = {
  let style = fit.at("style", default: t => t)
  let prose = fit.at("prose", default: false)
  let need = 0pt
  let want = 0pt
  for t in fit.texts {
    for line in split_lines(t) {
      // `whole` texts (units, dates) print on one line: "Thùng carton" broken
      // after its blank reads as two units.
      let pieces = if fit.at("whole", default: false) { (line,) } else if prose {
        wrap_prose_pieces(line) } else { wrap_token_pieces(line) }
      for p in pieces {
        if p != none and not is_blank_char(p) { need = calc.max(need, measure(style(p)).width) }
      }
      if not prose {
        for word in line.split(regex("[ \t]+")) { want = calc.max(want, measure(style(word)).width) }
      }
    }
  }
  (need: need, want: calc.max(need, want))
}

// Column widths out of the nominal ones: a column of plain text (amounts,
// dates, quantities) is always made as wide as its widest piece, so no text
// runs into its neighbour; a code column is widened so that its codes break
// only at their own "-" or "/", then so that they print whole, for as long as
// the flexible (fr) column keeps `keep` of its width and its heading on one
// line. The room comes out of that column. A code column gets no more than
// the room: a code wider than its column wraps inside it (fit_code), since a
// column widened past the room pushes its neighbours over each other and the
// table off the page.
#let fit_widths(widths, fits, total, inset, headers: (), keep: 0.45) = {
  let ws = widths
  let fixed(list) = list.filter(w => type(w) != fraction).fold(0pt, (a, b) => a + b)
  let nominal = fixed(widths)
  let pad = 2 * inset + 1pt
  let wanted = ()
  // The flexible column keeps at least its heading on one line.
  let flex_need = 0pt
  for (i, w) in widths.enumerate() {
    if type(w) == fraction and i < headers.len() {
      flex_need = calc.max(flex_need, measure(header_cell(headers.at(i))).width + pad)
    }
  }
  let whole_runs = ()
  for f in fits {
    let nw = fit_need_want(f)
    let code = not f.at("prose", default: false) and not f.at("whole", default: false)
    if type(ws.at(f.col)) == fraction {
      if not code { flex_need = calc.max(flex_need, nw.need + pad) }
      continue
    }
    if code {
      whole_runs.push((f.col, nw.need + pad))
    } else {
      ws.at(f.col) = calc.max(ws.at(f.col), nw.need + pad)
    }
    wanted.push((f.col, nw.want + pad))
  }
  let flex = total - nominal
  let room = flex - calc.max(flex * keep, flex_need) - (fixed(ws) - nominal)
  for tier in (whole_runs, wanted) {
    for (col, w) in tier.sorted(key: x => x.at(1) - ws.at(x.at(0))) {
      let extra = w - ws.at(col)
      if extra > 0pt and extra <= room {
        ws.at(col) = w
        room -= extra
      }
    }
  }
  // Short: the plain text alone (the widest amounts) needs more than the
  // page gives, the flexible column included.
  let flexible = widths.any(w => type(w) == fraction)
  (widths: ws, short: fixed(ws) + (if flexible { flex_need } else { 0pt }) > total + 0.5pt)
}

// The height a page gives its content (margins 14 mm top and bottom).
#let page_body_height() = (if page.flipped { page.width } else { page.height }) - 28mm

// A document's table: the header row repeats on every page the table runs
// over; body rows are banded. `cells` holds the body, `widths.len()` cells a
// row. The tail (totals, words, signatures) closes the table and is kept on
// one page with at least its last row: the last row and the tail share a
// zero-wide column whose one cell spans both, which the typesetter never
// splits, so everything above flows freely, page after page, and only that
// last row moves with the tail when the tail does not fit. A tail taller than
// a page would run off its foot held whole: such a tail, and only such a one,
// may break.
//
// A table whose plain text cannot fit the page at its size (amounts near a
// trillion đồng in every money column) is set a little smaller, step by
// step, rather than printing figures over each other; its tail keeps its
// size.
#let doc_table(widths, headers, aligns, cells, size: none, inset: 5pt, fits: (), tail: none, shrink: 0) = text(
  size: if size == none { 1em } else { size }, layout(region => {
  let n = widths.len()
  let rows = calc.quo(cells.len(), n)
  let fitted = fit_widths(widths, fits, region.width, inset, headers: headers)
  if fitted.short and shrink < 6 {
    return doc_table(widths, headers, aligns, cells, size: 0.94em, inset: inset, fits: fits,
      tail: if tail == none { none } else { text(size: text.size, tail) }, shrink: shrink + 1)
  }
  let cols = fitted.widths
  let holder = table.cell(stroke: none, inset: 0pt, [])
  let make(body) = table(
    columns: if tail != none { cols + (0pt,) } else { cols },
    stroke: rule,
    inset: inset,
    fill: band_fill,
    align: (x, y) => if y == 0 { center + horizon } else { aligns.at(x, default: left) + horizon },
    table.header(..headers.map(header_cell), ..if tail != none { (holder,) } else { () },
      table.hline(stroke: 1.2pt + accent)),
    ..body,
  )
  // What must share one page: the header, the last row and the tail.
  let tall = if tail == none { false } else {
    let last = if rows > 0 { cells.slice((rows - 1) * n, rows * n) + (holder,) } else { () }
    let with_last = measure(block(width: region.width, make(last))).height
    with_last + measure(block(width: region.width, tail)).height > page_body_height() - 2pt
  }
  let body = ()
  for r in range(rows) {
    body += cells.slice(r * n, r * n + n)
    if tail != none {
      body.push(if r == rows - 1 and not tall {
        table.cell(rowspan: 2, breakable: false, stroke: none, inset: 0pt, [])
      } else { holder })
    }
  }
  if tail != none {
    body.push(table.cell(colspan: n, stroke: (top: rule, left: none, right: none, bottom: none), fill: none,
      inset: 0pt, align: left + top, breakable: tall, tail))
    if rows == 0 { body.push(holder) }
  }
  make(body)
}))
// ---------------------------------------------------------------------------
)TYPST";
    // In `doc_table` the row count is a whole division, so cells beyond the last full row are
    // dropped. Each shrink step sets 0.94 of the size before it and at most six are taken, ending
    // near 69 percent; after that the table prints even if still short. The 28mm in
    // `page_body_height` matches the 14mm margins the templates set, giving 269mm on upright A4,
    // and must change with them, or the choice between a held and a breakable tail goes wrong.
    // With no rows the tail still prints below the header. The view refers to a string literal, so
    // it is valid for the whole run.
    return text;
}

}  // namespace zarem::pdf::templates
