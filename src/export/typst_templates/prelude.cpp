#include "export/typst_templates/typst_templates.h"

namespace zarem::pdf::templates {

std::string_view prelude() {
    static constexpr std::string_view text = R"TYPST(
// ---- shared prelude -------------------------------------------------------
#let accent = rgb(data.at("accent_color", default: "#0f172a"))
#let header_tint = accent.lighten(88%)
#let ink = rgb("#0f172a")
#let band = rgb("#f8fafc")
// The stored font first; then the usual office fonts; then fonts that every
// Linux machine of ours has, with the full Vietnamese alphabet.
#let font_list = (data.at("font_family", default: "Segoe UI"), "Segoe UI", "Arial", "Noto Sans", "DejaVu Sans")
#let hard_breaks = ("-", "_", "/", ":", ";")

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

// True when position i lies inside a decimal number such as 12.50: the
// point between two digits, the digit just before such a point, or a digit
// followed by another digit with such a point within 4 more digits ahead or
// behind. The last digit of a number is outside, so a break may follow it.
#let in_decimal_cluster(chars, i) = {
  let n = chars.len()
  let digit_at(k) = k >= 0 and k < n and is_digit(chars.at(k))
  let point_at(k) = k > 0 and k + 1 < n and chars.at(k) == "." and digit_at(k - 1) and digit_at(k + 1)
  if point_at(i) { return true }
  if not digit_at(i) { return false }
  if point_at(i + 1) { return true }
  if not digit_at(i + 1) { return false }
  let k = i + 2
  let steps = 0
  while k < n and steps <= 4 {
    if point_at(k) { return true }
    if not digit_at(k) { break }
    k += 1
    steps += 1
  }
  k = i - 1
  steps = 0
  while k >= 0 and steps <= 4 {
    if point_at(k) { return true }
    if not digit_at(k) { break }
    k -= 1
    steps += 1
  }
  false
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

// Line-break points for codes (SKUs, document numbers): a short tail after
// "-" stays together, long runs may break after separators or every 8 chars.
#let wrap_token_pieces(s) = {
  let chars = str(s).clusters()
  let n = chars.len()
  let pieces = ()
  let seg = ""
  let run = 0
  for i in range(n) {
    let c = chars.at(i)
    if is_blank_char(c) {
      if seg != "" { pieces.push(seg) }
      seg = ""
      pieces.push(c)
      run = 0
      continue
    }
    let rem = calc_token_rem(chars, i)
    seg += c
    if c == "-" and (i == 0 or not is_blank_char(chars.at(i - 1))) and (rem == 1 or rem == 2) {
      run = 0
      continue
    }
    if c in hard_breaks {
      if rem >= 3 {
        pieces.push(seg)
        pieces.push(none)
        seg = ""
      }
      run = 0
      continue
    }
    run += 1
    if run >= 8 and rem >= 3 {
      let next = chars.at(i + 1)
      if not (c == "." or c == "," or next in hard_breaks or next == "." or next == "," or in_decimal_cluster(chars, i)) {
        pieces.push(seg)
        pieces.push(none)
        seg = ""
        run = 0
      }
    }
  }
  if seg != "" { pieces.push(seg) }
  pieces
}

// The same for running text, with wider limits; a "-" with a longer tail
// and the separators may break as in any text.
#let wrap_prose_pieces(s) = {
  let chars = str(s).clusters()
  let n = chars.len()
  let pieces = ()
  let seg = ""
  let run = 0
  for i in range(n) {
    let c = chars.at(i)
    if is_blank_char(c) {
      if seg != "" { pieces.push(seg) }
      seg = ""
      pieces.push(c)
      run = 0
      continue
    }
    let rem = calc_token_rem(chars, i)
    seg += c
    if c == "-" {
      let short_tail = (i == 0 or not is_blank_char(chars.at(i - 1))) and (rem == 1 or rem == 2)
      if not short_tail and rem >= 1 and not is_digit(chars.at(i + 1)) {
        pieces.push(seg)
        pieces.push(none)
        seg = ""
      }
      run = 0
      continue
    }
    if c in ("/", ";", ":") {
      if rem >= 4 {
        pieces.push(seg)
        pieces.push(none)
        seg = ""
      }
      run = 0
      continue
    }
    run += 1
    if run >= 14 and rem >= 4 {
      let next = chars.at(i + 1)
      if not (c == "." or c == "," or next in hard_breaks or next == "." or next == "," or in_decimal_cluster(chars, i)) {
        pieces.push(seg)
        pieces.push(none)
        seg = ""
        run = 0
      }
    }
  }
  if seg != "" { pieces.push(seg) }
  pieces
}

#let wrap_token_str(s) = set_pieces(wrap_token_pieces(s))
#let wrap_prose_line(s) = set_pieces(wrap_prose_pieces(s))

#let split_lines(s) = str(s).replace("\r\n", "\n").replace("\r", "\n").split("\n")
#let wrap_code(s) = split_lines(s).map(wrap_token_str).join(linebreak())
#let multiline(s) = split_lines(s).map(wrap_prose_line).join(linebreak())
#let info_lines(items) = {
  let kept = items.filter(x => x != none)
  if kept.len() > 0 { kept.join(linebreak()) }
}
#let or_dash(s) = if s == "" { "—" } else { s }
#let code_or_dash(s) = if s == "" { "—" } else { wrap_code(s) }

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
// "Label: value", or none when the value is empty (for info_lines).
#let line_if(label, value, body: none) = if value != "" [#strong(label) #if body == none { value } else { body }]
#let header_cell(t) = text(weight: "bold", fill: ink, t)
#let band_fill(x, y) = if y == 0 { header_tint } else if calc.even(y) { band } else { white }
#let signature_column(title, hint, extra: none) = align(center, {
  strong(title)
  linebreak()
  text(size: 8pt, fill: luma(110), hint)
  v(64pt)
  if extra != none { strong(extra) }
})

// ---- the signatures stay with the goods --------------------------------
// The last rows of the goods table, the totals below it and the signatures
// are one unbreakable block: a page never starts with the signatures alone,
// nor with totals cut off from the lines they add up. `make(cells, first)`
// draws a table of the cells; `first` is the row the cells continue from
// (0: a table of its own, with its header).
#let kept_rows = 2
#let band_fill_at(first) = (x, y) => {
  let r = y + first
  if r == 0 { header_tint } else if calc.even(r) { band } else { white }
}
#let header_if(first, header) = if first == 0 { (header, table.hline(y: 1, stroke: 1.2pt + accent)) } else { () }
#let table_with_tail(columns, cells, make, tail) = {
  let rows = calc.quo(cells.len(), columns)
  let body = rows - calc.min(kept_rows, rows)
  let cut = body * columns
  if body > 0 { block(below: 0pt, make(cells.slice(0, cut), 0)) }
  let kept = {
    make(cells.slice(cut), if body > 0 { body + 1 } else { 0 })
    tail
  }
  // Held whole, a tail taller than a page (a very long note) would run off
  // its foot: such a tail may break, and only such a one.
  context {
    let tall = measure(kept, width: page.width - 24mm).height > page.height - 60mm
    block(breakable: tall, above: 0pt, width: 100%, kept)
  }
}
// ---------------------------------------------------------------------------
)TYPST";
    return text;
}

}  // namespace zarem::pdf::templates
