/*
 * Turns selected orders and their delivery notes into an e-invoice workbook with one sheet of
 * invoice lines and one of VAT totals. build_einvoice_group does the accounting for one order: it
 * nets returns, matches goods to order lines, spreads the discount and computes VAT.
 * export_einvoice_workbook builds all groups before it creates the workbook, so a refused order
 * ends the export early. Cells hold live formulas together with the amounts computed here, so both
 * must follow the same arithmetic. Column positions and fixed row numbers tie the tables, the
 * formulas and the writing code together.
 */
#include "export/einvoice.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include <QString>
#include <fmt/format.h>

#include "export/excel/xlsx_blocks.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem {
namespace {

using namespace excel;

constexpr double kQtyEpsilon = 1e-6;
constexpr const char* kNoLinesMessage =
    "Không có dòng hàng thương mại nào có số lượng thực giao > 0 trên các phiếu xuất kho đã chọn.";

// Qt lowers accented letters too. ASCII lowering would leave letters such as "Đ" or "Ế" in
// capitals, and the Vietnamese words searched for below would not match.
std::string lower_unicode(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

bool status_is(std::string_view status, std::string_view code) {
    return equals_ignore_ascii_case(trim_text(status), code);
}

// NaN and infinite values do not count as a return.
bool returned_something(const DeliveryNoteItem& item) {
    return std::isfinite(item.returned_qty) && item.returned_qty > kQtyEpsilon;
}

// The text up to the first blank or "T": the date of a stored date or stamp.
std::string date_head(std::string_view text) {
    const std::string t = trim_text(text);
    const auto cut = t.find_first_of(" T");
    return cut == std::string::npos ? t : t.substr(0, cut);
}

// An empty text is not a number here, and only ASCII digits pass, whatever the locale.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Takes the part before the first "-" or "/" as the series: "1C25TAA-0000123" gives "1C25TAA".
// Without a separator the whole text is accepted only if it is short and begins with 1C or 2C, and
// then comes back in capitals. A bare number such as "123" gives "", which tells the caller to
// keep looking.
std::string series_from_number(std::string_view number) {
    const std::string n = trim_text(number);
    if (n.empty()) return {};
    if (const auto cut = n.find_first_of("-/"); cut != std::string::npos) {
        const std::string head = trim_text(std::string_view(n).substr(0, cut));
        if (!head.empty() && head.size() <= 12) return head;
    }
    const std::string upper = ascii_upper(n);
    if ((upper.rfind("1C", 0) == 0 || upper.rfind("2C", 0) == 0) && upper.size() <= 10) return upper;
    return {};
}

// A discount is also recognised by how its name begins, with or without Vietnamese accents. Only
// the beginning counts, so goods that mention the word later in their name remain goods.
std::string line_nature(const EinvoiceLine& line) {
    if (line.gross <= 0 && line.discount > 0) return "2: Chiết khấu";
    const std::string name = lower_unicode(trim_text(line.name));
    for (const char* prefix : {"chiết khấu", "chiet khau", "discount"})
        if (name.rfind(prefix, 0) == 0) return "2: Chiết khấu";
    return "1: HHDV";
}

// The order of the tests matters: a group that needs an adjustment usually has returns as well,
// and the adjustment is the status to show.
std::string rma_status_text(const EinvoiceGroup& g) {
    if (g.adjust) return "Cần lập HĐ điều chỉnh giảm (RMA)";
    if (g.had_returns) return "Đã trừ SL trả hàng RMA";
    return "Bình thường";
}

// Whether a failed order is left out instead of stopping the export: it is a
// sound sale whose goods all came back.
bool skippable(const EinvoiceOrderSelection& s) {
    bool any_return = false;
    for (const auto& dn : s.delivery_notes) {
        // One such note is enough to keep the error, whatever was returned on the others. An order
        // without notes ends as false too, since no return is found.
        if (status_is(dn.note.status, "cancelled") || status_is(dn.note.status, "pending_dispatch") ||
            is_rma_delivery_note(dn.note))
            return false;
        for (const auto& item : dn.items) any_return = any_return || returned_something(item);
    }
    return any_return;
}

// The formats belong to the workbook that made them, so the pointers are valid only as long as it
// is. In each pair, index 0 is the plain row and index 1 the tinted one.
struct EinvoiceFormats {
    lxw_format* header;
    lxw_format* warning;
    lxw_format* text[2];
    lxw_format* wrap[2];
    lxw_format* center[2];
    lxw_format* money[2];
    lxw_format* qty[2];
    lxw_format* qty_whole;  // only "#,##0", for whole quantities
    lxw_format* total_label;
    lxw_format* total_money;
    lxw_format* grand_total;
    lxw_format* title;
    lxw_format* bold_note;
    lxw_format* note;
};

// libxlsxwriter cells refer to a format by pointer and take its final state when the file is
// written. Each look therefore needs its own format; changing one later would also change cells
// already written with it.
EinvoiceFormats einvoice_formats(lxw_workbook* wb, const CompanySettings& settings) {
    const std::string font = xlsx_font_family(settings);
    const std::uint32_t accent = parse_hex_color_rgb(settings.export_accent_color);
    const std::uint32_t contrast = contrast_text_color(accent);
    // Shared start of the formats below, except qty_whole, so that they all follow the font from
    // the settings.
    auto make = [&](bool bordered) {
        lxw_format* f = workbook_add_format(wb);
        format_set_font_name(f, font.c_str());
        format_set_font_family(f, 2);
        if (bordered) format_set_border(f, LXW_BORDER_THIN);
        return f;
    };
    auto fill = [](lxw_format* f, std::uint32_t rgb) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, xlsx_color(rgb));
    };
    EinvoiceFormats e{};
    e.header = make(true);
    format_set_bold(e.header);
    format_set_font_color(e.header, xlsx_color(contrast));
    fill(e.header, accent);
    format_set_align(e.header, LXW_ALIGN_CENTER);
    format_set_align(e.header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(e.header);

    e.warning = make(true);
    format_set_bold(e.warning);
    format_set_font_color(e.warning, 0xB45309);
    fill(e.warning, 0xFEF3C7);
    format_set_align(e.warning, LXW_ALIGN_CENTER);
    format_set_align(e.warning, LXW_ALIGN_VERTICAL_CENTER);

    for (int band = 0; band < 2; ++band) {
        // Adds what the body cells share: border, vertical centring and the tint of the second
        // band. A null number format leaves the cell as General.
        auto cell = [&](std::uint8_t align, bool wrap, const char* num) {
            lxw_format* f = make(true);
            if (align != LXW_ALIGN_NONE) format_set_align(f, align);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            if (wrap) format_set_text_wrap(f);
            if (num) format_set_num_format(f, num);
            if (band == 1) fill(f, 0xF8FAFC);
            return f;
        };
        e.text[band] = cell(LXW_ALIGN_NONE, false, nullptr);
        e.wrap[band] = cell(LXW_ALIGN_NONE, true, nullptr);
        e.center[band] = cell(LXW_ALIGN_CENTER, false, nullptr);
        e.money[band] = cell(LXW_ALIGN_RIGHT, false, "#,##0");
        e.qty[band] = cell(LXW_ALIGN_RIGHT, false, "#,##0.##");
    }
    // Sets a number format and nothing else. Under "#,##0.##" Excel shows a whole 5 as "5." with a
    // dangling point, so whole quantities get this pattern through xlsx_whole_quantities.
    e.qty_whole = workbook_add_format(wb);
    format_set_num_format(e.qty_whole, "#,##0");
    // The accent colour is kept for the grand total; the other totals share the same fill, border
    // and bold type.
    auto total = [&](const char* num, bool accent_font) {
        lxw_format* f = make(true);
        format_set_bold(f);
        if (accent_font) format_set_font_color(f, xlsx_color(accent));
        fill(f, 0xF1F5F9);
        format_set_align(f, LXW_ALIGN_RIGHT);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (num) format_set_num_format(f, num);
        return f;
    };
    e.total_label = total(nullptr, false);
    e.total_money = total("#,##0", false);
    e.grand_total = total("#,##0", true);
    // Free text under and above the tables: no border, and wrapped, because these lines can
    // outgrow the merged width.
    auto note = [&](bool bold, bool accent_font) {
        lxw_format* f = make(false);
        if (bold) format_set_bold(f);
        if (accent_font) format_set_font_color(f, xlsx_color(accent));
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_text_wrap(f);
        return f;
    };
    e.title = note(true, true);
    e.bold_note = note(true, false);
    e.note = note(false, false);
    return e;
}

// Characters of column width one landscape A4 page shows at a readable scale.
constexpr double kEinvoiceCharsPerPage = 190;

struct InvoiceColumn {
    const char* header;
    double width;
};
// The position in this table is the sheet column, so entry 14 is column O (quantity), 15 is P
// (price) and 21 is V (payable). The writing code uses these indexes and the formulas use the
// letters; inserting or moving an entry means changing both.
constexpr InvoiceColumn kInvoiceColumns[] = {
    {"Số chứng từ", 22},
    {"Mẫu số / Ký hiệu HĐ", 18},
    {"Ngày lập", 12},
    {"Người mua", 22},
    {"Tên đơn vị", 30},
    {"Mã số thuế", 15},
    {"Địa chỉ", 30},
    {"Email nhận HĐ", 24},
    {"Hình thức TT", 14},
    {"STT", 6},
    {"Tính chất dòng hàng (1: HHDV / 2: Chiết khấu)", 26},
    {"Mã hàng (SKU)", 22},
    {"Tên hàng hóa / Dịch vụ", 36},
    {"ĐVT", 9},
    {"Số lượng", 11},
    {"Đơn giá", 15},
    {"Thành tiền", 16},
    {"Chiết khấu", 14},
    {"Tiền sau CK", 16},
    {"Thuế suất (%)", 13},
    {"Tiền thuế GTGT", 16},
    {"Tổng thanh toán", 18},
    {"Trạng thái điều chỉnh RMA", 28},
};

// Excel does not fit row heights to merged cells, so the height is estimated from the text. The
// four merged columns are 82 characters wide together; counting 78 leaves a small margin.
Status write_summary_row(lxw_worksheet* ws, std::uint32_t row, std::string_view text, lxw_format* f) {
    ZTRY(xlsx_set_row_height_points(ws, row, estimate_einvoice_row_height(text, 78)));
    return write_xlsx_merged_text(ws, row, 0, 3, text, f);
}

}  // namespace

// Any one of three signs is enough: the code's prefix, the status, or a word anywhere in the
// note's text. Code and status are compared trimmed and without regard to case, while the note
// needs Unicode lowering for its accented words.
bool is_rma_delivery_note(const DeliveryNote& note) {
    if (ascii_upper(trim_text(note.dn_code)).rfind("RMA", 0) == 0) return true;
    const std::string status = ascii_lower(trim_text(note.status));
    for (const char* s : {"rma", "warranty", "warranty_repair", "hot_swap", "rma_swap_out"})
        if (status == s) return true;
    const std::string text = lower_unicode(trim_text(note.note));
    for (const char* word : {"rma_swap_out", "hot_swap", "warranty_repair", "đổi nóng 0đ", "bảo hành 0đ"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

// Counts wrapped lines and turns them into points: 160 characters at 78 per line take 3 lines, so
// 3 * 15.5 + 6 = 52.5. From 16 lines on, the result stays at 240. A width of 0 is raised to 1 to
// avoid dividing by zero.
double estimate_einvoice_row_height(std::string_view text, std::size_t chars_per_line) {
    const std::size_t width = std::max<std::size_t>(chars_per_line, 1);
    std::size_t lines = 0, start = 0;
    while (true) {
        const std::size_t lf = text.find('\n', start);
        std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        // With CR LF line ends the CR would otherwise count as a character and could push a full
        // line into one more.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t chars = 0;
        // UTF-8 continuation bytes are skipped, so an accented Vietnamese letter counts once and
        // not two or three times.
        for (char c : line)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
        // An empty line still takes up one line of height; the others are rounded up.
        lines += chars == 0 ? 1 : (chars + width - 1) / width;
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    lines = std::max<std::size_t>(lines, 1);
    return std::clamp(static_cast<double>(lines) * 15.5 + 6.0, 21.0, 240.0);
}

// The first note with a readable invoice number decides the series; the date matters only when
// none has one.
std::string einvoice_series(const std::vector<EinvoiceDeliveryNote>& notes, std::string_view date_part) {
    for (const auto& dn : notes)
        if (auto s = series_from_number(dn.note.einvoice_no); !s.empty()) return s;
    const std::string date = date_head(date_part);
    std::string year;
    // A year-first date gives its first four characters. A dd/mm/yyyy date fails that test at the
    // slash and gives its tail instead.
    if (date.size() >= 4 && all_digits(std::string_view(date).substr(0, 4))) {
        year = date.substr(0, 4);
    } else if (const auto cut = date.find_last_of("/-"); cut != std::string::npos) {
        const std::string tail = date.substr(cut + 1);
        if (tail.size() == 4 && all_digits(tail)) year = tail;
    }
    // Without a readable year the series takes this year's, not a fixed one.
    if (year.empty()) year = today_date_text().substr(0, 4);
    // Takes the last two digits of the year, so 2025 gives "1C25T". Both date branches yield
    // exactly four digits, and the fallback relies on today's text beginning with the year.
    return fmt::format("1C{}T", year.substr(2, 2));
}

// Works on one order and fails at the first note or item that may not be invoiced, so a caller
// gets either a complete group or an error. The steps build on each other: quantities, then gross,
// discount, net and VAT.
Result<EinvoiceGroup> build_einvoice_group(const EinvoiceOrderSelection& sel) {
    const SalesOrder& order = sel.order;
    const std::string so_code = trim_text(order.so_code);
    if (sel.delivery_notes.empty()) return fail("Vui lòng chọn ít nhất một phiếu xuất kho (DN) để xuất HĐĐT.");

    std::unordered_map<std::int64_t, const SalesOrderItem*> by_id;
    for (const auto& item : sel.items) by_id.emplace(item.id, &item);

    EinvoiceGroup g;
    g.so_code = so_code;
    g.customer_po_no = trim_text(order.customer_po_no);
    // Maps an order line's id to its index in g.lines, so that several notes delivering the same
    // order line share one invoice line. Indexes stay valid while the vector grows; pointers into
    // it would not.
    std::unordered_map<std::int64_t, std::size_t> line_of_item;
    // Runs parallel to g.lines: both are appended together, and the discount step reads them with
    // the same index.
    std::vector<const SalesOrderItem*> line_items;
    std::vector<std::string> codes;
    std::string group_date;

    for (const auto& dn : sel.delivery_notes) {
        const std::string dn_code = trim_text(dn.note.dn_code);
        if (status_is(dn.note.status, "cancelled"))
            return fail(fmt::format("Không thể xuất HĐĐT cho phiếu xuất kho đã hủy ({}).", dn_code));
        if (status_is(dn.note.status, "pending_dispatch"))
            return fail(fmt::format("Không thể xuất HĐĐT cho yêu cầu xuất kho chưa xác nhận xuất ({}).", dn_code));
        if (is_rma_delivery_note(dn.note))
            return fail(fmt::format("Từ chối xuất HĐĐT: chứng từ {} là phiếu bảo hành / đổi nóng 0đ (RMA), không "
                                    "được phép xuất hóa đơn bán mới.",
                                    dn_code));
        if (!is_blank(dn.note.einvoice_no)) g.has_einvoice = true;

        bool contributed = false;
        for (const auto& item : dn.items) {
            // Noted before the quantity test, so an item that came back in full still marks the
            // group as having returns.
            if (returned_something(item)) g.had_returns = true;
            // Delivered 10 and returned 3 invoices 7; returning more than was delivered gives 0. A
            // NaN passes through std::max here and is caught by the test on the next line.
            const double net_qty = std::max(item.delivered_qty - item.returned_qty, 0.0);
            if (!std::isfinite(net_qty) || !(net_qty > kQtyEpsilon)) continue;

            // The order line is sought by its id, then by catalog item, then by SKU ignoring case.
            // Each fallback runs only if the previous search found nothing, and takes the first
            // match in the order's sequence.
            const SalesOrderItem* line = nullptr;
            if (auto it = by_id.find(item.so_item_id); it != by_id.end()) line = it->second;
            if (!line && item.catalog_item_id) {
                for (const auto& cand : sel.items)
                    if (cand.catalog_item_id == item.catalog_item_id) {
                        line = &cand;
                        break;
                    }
            }
            if (const std::string sku = trim_text(item.sku); !line && !sku.empty()) {
                for (const auto& cand : sel.items)
                    if (equals_ignore_ascii_case(trim_text(cand.sku), sku)) {
                        line = &cand;
                        break;
                    }
            }
            // An unmatched item refuses the whole order. Leaving it out would produce an invoice
            // that silently differs from the goods delivered.
            if (!line)
                return fail(fmt::format("Từ chối xuất HĐĐT: mặt hàng \"{}\" trên phiếu {} không khớp dòng thương mại "
                                        "nào trên đơn hàng {} (có thể là hàng bảo hành / đổi nóng 0đ).",
                                        item.item_name, dn_code, so_code));
            // Goods priced at zero are treated as warranty or swap goods, which must not appear on
            // a new sales invoice.
            if (line->unit_price < 1)
                return fail(fmt::format("Từ chối xuất HĐĐT: mặt hàng \"{}\" có đơn giá thương mại 0đ (chứng từ bảo hành "
                                        "/ đổi nóng RMA không được phép xuất HĐĐT bán mới).",
                                        is_blank(item.item_name) ? line->item_name : item.item_name));

            // Two notes delivering 4 and 6 of the same order line become one line of 10. SKU, name
            // and unit stay those of the first item that contributed.
            if (auto it = line_of_item.find(line->id); it != line_of_item.end()) {
                g.lines[it->second].qty += net_qty;
            } else {
                EinvoiceLine l;
                l.sku = trim_text(item.sku);
                if (l.sku.empty()) l.sku = trim_text(line->sku);
                l.name = is_blank(item.item_name) ? line->item_name : item.item_name;
                l.unit = is_blank(item.unit) ? line->unit : item.unit;
                l.so_item_id = line->id;
                l.qty = net_qty;
                l.unit_price = line->unit_price;
                // The clamped rate is also the key of by_rate, so the VAT summary has no rate
                // outside 0 to 100.
                l.rate = std::clamp<std::int32_t>(line->vat_percent, 0, 100);
                line_of_item.emplace(line->id, g.lines.size());
                g.lines.push_back(std::move(l));
                line_items.push_back(line);
            }
            contributed = true;
        }
        // A note whose goods all came back adds neither its code to the document number nor its
        // date. The latest date is found by comparing text, which orders correctly for year-first
        // dates.
        if (contributed) {
            if (!dn_code.empty()) codes.push_back(dn_code);
            if (const std::string d = trim_text(dn.note.delivery_date); d > group_date) group_date = d;
        }
    }
    if (g.lines.empty()) return fail(kNoLinesMessage);

    // Gross, then the order's discount over the lines.
    std::vector<std::int64_t> grosses;
    for (auto& l : g.lines) {
        const double value = static_cast<double>(l.unit_price) * l.qty;
        l.gross = std::isnan(value) ? 0 : xlsx_round(value);
        if (l.gross < 1) l.gross = 0;
        grosses.push_back(l.gross);
    }
    // Tells whether the order lines carry their own discounted values. If any does, the discount
    // is taken from the lines and the order's total discount is not spread again.
    const bool priced_lines = std::any_of(sel.items.begin(), sel.items.end(), [](const SalesOrderItem& i) {
        return i.line_total > 0 || (i.net_unit_price > 0 && i.net_unit_price < i.unit_price);
    });
    // A discount that covers the whole subtotal comes before the other cases: every line is
    // discounted in full, so net and VAT become 0.
    if (order.subtotal > 0 && order.discount_amount >= order.subtotal) {
        for (auto& l : g.lines) l.discount = l.gross;
    } else if (priced_lines) {
        for (std::size_t i = 0; i < g.lines.size(); ++i) {
            auto& l = g.lines[i];
            // The discount is what separates the gross from the line's own value for this
            // quantity: 1,000,000 gross and a value of 900,000 give 100,000. The clamp turns a
            // value above the gross into no discount.
            const std::int64_t value = so_item_value_for_qty(*line_items[i], l.qty, false);
            l.discount = std::clamp<std::int64_t>(sub_money_saturating(l.gross, value), 0, l.gross);
        }
    } else if (order.subtotal >= 1 && order.discount_amount >= 1) {
        // Only the delivered share of the order's discount applies. With a subtotal of 10,000,000,
        // a discount of 1,000,000 and 4,000,000 delivered, d is 400,000, which is then split over
        // the lines by their gross.
        std::int64_t sum = 0;
        for (auto v : grosses) sum = add_money_saturating(sum, v);
        // The product is formed in floating point, because two large integer amounts multiplied
        // could overflow 64 bits.
        std::int64_t d =
            round_money(static_cast<double>(sum) * static_cast<double>(order.discount_amount) / order.subtotal);
        d = std::clamp<std::int64_t>(d, 0, sum);
        const auto shares = apportion_amount_by_weights(grosses, d);
        for (std::size_t i = 0; i < g.lines.size(); ++i) g.lines[i].discount = shares[i];
    }
    for (auto& l : g.lines) {
        // VAT is rounded on each line and the rounded amounts are added up, as the sheet's
        // formulas do. Two lines of 1,004 at 10% give 100 + 100 = 200, while rounding 10% of 2,008
        // once would give 201.
        l.net = std::max<std::int64_t>(sub_money_saturating(l.gross, l.discount), 0);
        l.vat = percent_of_amount_rounded(l.net, l.rate);
        g.gross = add_money_saturating(g.gross, l.gross);
        g.discount = add_money_saturating(g.discount, l.discount);
        g.net = add_money_saturating(g.net, l.net);
        g.vat = add_money_saturating(g.vat, l.vat);
        // The first line of a rate creates its entry; each line adds to exactly one rate, so the
        // rates together give the group's net and VAT.
        auto& sums = g.by_rate[l.rate];
        sums.net = add_money_saturating(sums.net, l.net);
        sums.vat = add_money_saturating(sums.vat, l.vat);
    }
    g.payable = add_money_saturating(g.net, g.vat);

    // Number, date and series.
    if (codes.size() == 1)
        g.document_no = codes.front();
    else if (codes.size() > 1)
        g.document_no = fmt::format("{} ({})", so_code, join(codes, ", "));
    else
        g.document_no = so_code;
    // A zoned creation stamp is dated in local time.
    const std::string date = group_date.empty() ? date_head(local_date_of_zoned_timestamp(order.created_at)) : group_date;
    g.date_text = format_timestamp_date_vn(date);
    // Takes the unformatted date, since einvoice_series finds the year itself.
    g.series = einvoice_series(sel.delivery_notes, date);
    // Both flags cover the whole group, so an invoice number on one note and a return on another
    // are enough. The caller can also ask for the adjustment itself.
    g.adjust = sel.needs_adjustment || (g.has_einvoice && g.had_returns);

    // Buyer.
    const Customer* c = sel.customer ? &*sel.customer : nullptr;
    g.buyer = c ? trim_text(c->name) : std::string();
    // The name comes from the customer record, then from the order, then from the walk-in default,
    // so the buyer is not left empty. Company, tax code, address and email have no such fallback
    // and stay empty without a record.
    if (g.buyer.empty()) g.buyer = trimmed_or_default(order.customer_name, "Khách lẻ");
    if (c) {
        g.company = trim_text(c->company_name);
        g.tax_code = trim_text(c->tax_code);
        g.address = trim_text(c->address);
        g.email = trim_text(c->email);
    }
    return g;
}

// Returns one text for each order left out, so the caller can tell the user; an empty list means
// every selection was exported. Errors from building, writing or saving come back as the failed
// result.
Result<std::vector<std::string>> export_einvoice_workbook(const CompanySettings& settings,
                                                          const std::vector<EinvoiceOrderSelection>& selections,
                                                          const std::filesystem::path& path) {
    if (selections.empty()) return fail("Vui lòng chọn ít nhất một đơn hàng / phiếu xuất kho để xuất HĐĐT.");

    std::vector<EinvoiceGroup> groups;
    std::vector<std::string> skip_notes;
    for (const auto& sel : selections) {
        auto group = build_einvoice_group(sel);
        if (group) {
            groups.push_back(std::move(*group));
            continue;
        }
        // Only a selection that skippable accepts is passed over; any other error ends the export
        // before a workbook exists.
        if (!skippable(sel)) return std::unexpected(group.error());
        std::vector<std::string> codes;
        for (const auto& dn : sel.delivery_notes)
            if (!is_blank(dn.note.dn_code)) codes.push_back(trim_text(dn.note.dn_code));
        const std::string so_code = trim_text(sel.order.so_code);
        skip_notes.push_back(fmt::format("Đã bỏ qua {} (SO {}): đã trả lại 100% số lượng thực giao.",
                                         codes.empty() ? so_code : join(codes, ", "), so_code));
    }
    // When every order was left out there is nothing to invoice, so the reasons become the error
    // and no empty workbook is made.
    if (groups.empty())
        return fail(fmt::format("Không có dòng hàng thương mại nào còn lại để xuất HĐĐT ({}).",
                                skip_notes.empty() ? std::string(kNoLinesMessage) : join(skip_notes, " | ")));

    auto book = ZTRY(XlsxWorkbook::create(path));
    lxw_worksheet* ws = ZTRY(book.add_sheet("DuLieuHoaDon"));
    lxw_worksheet* tax = ZTRY(book.add_sheet("TongHopThue"));
    const EinvoiceFormats e = einvoice_formats(book.get(), settings);

    // Sheet 1: one row per invoice line.
    // 23 columns do not fit one page at a size anyone can read: landscape,
    // the widths kept, as many pages across as that takes (about 190
    // characters a page), the header row and the document number column
    // repeated on each of them.
    ZTRY(apply_xlsx_print_setup(ws, true, 1));
    constexpr std::uint16_t kColumns = sizeof(kInvoiceColumns) / sizeof(kInvoiceColumns[0]);
    double sheet_width = 0;
    for (const auto& c : kInvoiceColumns) sheet_width += c.width;
    // The widths add up to 433, and 433 / 190 rounded up gives 3 pages across. The 0 lets the
    // sheet run to as many pages down as its rows need.
    worksheet_fit_to_pages(ws, static_cast<std::uint16_t>(std::ceil(sheet_width / kEinvoiceCharsPerPage)), 0);
    ZTRY(xlsx_check(worksheet_repeat_columns(ws, 0, 0), "lặp cột số chứng từ khi in"));
    ZTRY(xlsx_set_row_height_pixels(ws, 0, 45));
    for (std::uint16_t c = 0; c < kColumns; ++c) {
        ZTRY(write_xlsx_string(ws, 0, c, kInvoiceColumns[c].header, e.header));
        ZTRY(xlsx_set_column_width(ws, c, kInvoiceColumns[c].width));
    }
    // Zero-based and shared by all groups, so lines follow each other without gaps. Row 0 is the
    // header, and the row number in a formula is one higher.
    std::uint32_t row = 1;
    std::vector<std::string> adjust_list, deducted_list;
    std::int64_t sum_gross = 0, sum_discount = 0, sum_net = 0, sum_vat = 0, sum_payable = 0;
    for (const auto& g : groups) {
        const std::string status = rma_status_text(g);
        // A document enters at most one list; the summary sheet builds its RMA line from them.
        if (g.adjust)
            adjust_list.push_back(g.document_no);
        else if (g.had_returns)
            deducted_list.push_back(g.document_no);
        for (std::size_t i = 0; i < g.lines.size(); ++i, ++row) {
            const EinvoiceLine& l = g.lines[i];
            // Follows the sheet row and not the line number, so the bands keep alternating from
            // one document to the next.
            const int b = row % 2 == 0 ? 1 : 0;
            const std::uint64_t r = std::uint64_t{row} + 1;
            // Every wrapped cell of the row, measured in its own column.
            const std::pair<std::string_view, std::size_t> wrapped[] = {
                {g.buyer, 3}, {g.company, 4}, {g.address, 6}, {g.email, 7}, {l.sku, 11}, {l.name, 12}, {status, 22}};
            // The tallest cell sets the height of the whole row. The second value of each pair
            // picks the column width and must match the column its text is written to below.
            std::size_t lines = 1;
            for (const auto& [text, col] : wrapped)
                lines = std::max(lines, xlsx_wrapped_line_count(text, kInvoiceColumns[col].width));
            const double height = std::clamp(static_cast<double>(lines) * 15.5 + 6.0, 21.0, 240.0);
            ZTRY(xlsx_set_row_height_points(ws, row, height));
            const double qty = std::isfinite(l.qty) && l.qty > 0 ? l.qty : 0.0;
            ZTRY(write_xlsx_string(ws, row, 0, g.document_no, e.text[b]));
            ZTRY(write_xlsx_string(ws, row, 1, g.series, e.center[b]));
            ZTRY(write_xlsx_string(ws, row, 2, g.date_text, e.center[b]));
            ZTRY(write_xlsx_string(ws, row, 3, g.buyer, e.wrap[b]));
            ZTRY(write_xlsx_string(ws, row, 4, g.company, e.wrap[b]));
            ZTRY(write_xlsx_string(ws, row, 5, g.tax_code, e.text[b]));
            ZTRY(write_xlsx_string(ws, row, 6, g.address, e.wrap[b]));
            ZTRY(write_xlsx_string(ws, row, 7, g.email, e.wrap[b]));
            ZTRY(write_xlsx_string(ws, row, 8, "TM/CK", e.center[b]));
            ZTRY(write_xlsx_number(ws, row, 9, static_cast<double>(i + 1), e.center[b]));
            ZTRY(write_xlsx_string(ws, row, 10, line_nature(l), e.center[b]));
            ZTRY(write_xlsx_string(ws, row, 11, l.sku, e.wrap[b]));
            ZTRY(write_xlsx_string(ws, row, 12, l.name, e.wrap[b]));
            ZTRY(write_xlsx_string(ws, row, 13, l.unit, e.center[b]));
            ZTRY(write_xlsx_number(ws, row, 14, qty, e.qty[b]));
            ZTRY(write_xlsx_number(ws, row, 15, static_cast<double>(std::max<std::int64_t>(l.unit_price, 0)),
                                   e.money[b]));
            // The last argument is the result stored beside the formula, which programs that do
            // not recalculate will show. For row 1, r is 2 and the formula reads =ROUND(O2*P2,0).
            ZTRY(write_xlsx_formula(ws, row, 16, fmt::format("=ROUND(O{0}*P{0},0)", r), e.money[b],
                                    static_cast<double>(l.gross)));
            // Written as a plain number: the discount depends on order data that is not on the
            // sheet, so no formula could derive it.
            ZTRY(write_xlsx_number(ws, row, 17, static_cast<double>(l.discount), e.money[b]));
            ZTRY(write_xlsx_formula(ws, row, 18, fmt::format("=Q{0}-R{0}", r), e.money[b], static_cast<double>(l.net)));
            ZTRY(write_xlsx_number(ws, row, 19, l.rate, e.center[b]));
            // The rate is stored as a whole percentage, 8 for 8%, hence the division by 100.
            ZTRY(write_xlsx_formula(ws, row, 20, fmt::format("=ROUND(S{0}*T{0}/100,0)", r), e.money[b],
                                    static_cast<double>(l.vat)));
            ZTRY(write_xlsx_formula(ws, row, 21, fmt::format("=S{0}+U{0}", r), e.money[b],
                                    static_cast<double>(add_money_saturating(l.net, l.vat))));
            ZTRY(write_xlsx_string(ws, row, 22, status, g.adjust ? e.warning : e.center[b]));
        }
        // These sums become the stored results of the total row's formulas and must cover the same
        // lines.
        sum_gross = add_money_saturating(sum_gross, g.gross);
        sum_discount = add_money_saturating(sum_discount, g.discount);
        sum_net = add_money_saturating(sum_net, g.net);
        sum_vat = add_money_saturating(sum_vat, g.vat);
        sum_payable = add_money_saturating(sum_payable, g.payable);
    }
    const std::uint32_t last_line = row;  // 1-based number of the last line row
    // With three lines, row ends at 4: the lines fill rows 1 to 3 counted from zero, or 2 to 4 in
    // Excel's numbering, and the total goes to the row after them.
    if (last_line >= 1) ZTRY(xlsx_whole_quantities(ws, 1, last_line - 1, 14, 14, e.qty_whole));
    ZTRY(write_xlsx_string(ws, row, 15, "TỔNG CỘNG:", e.total_label));
    // Column 19 is left out because adding up tax rates means nothing.
    const std::pair<std::uint16_t, std::int64_t> sums[] = {
        {16, sum_gross}, {17, sum_discount}, {18, sum_net}, {20, sum_vat}};
    for (const auto& [col, value] : sums) {
        const std::string L = xlsx_column_letters(col);
        ZTRY(write_xlsx_formula(ws, row, col, fmt::format("=SUM({0}2:{0}{1})", L, last_line), e.total_money,
                                static_cast<double>(value)));
    }
    ZTRY(write_xlsx_formula(ws, row, 21, fmt::format("=SUM(V2:V{})", last_line), e.grand_total,
                            static_cast<double>(sum_payable)));

    // Sheet 2: the VAT summary over all invoices.
    ZTRY(apply_xlsx_print_setup(tax, true, 6));
    // Rows 0 to 4 hold the heading lines, row 5 the column titles, and the rates start at row 6.
    // The SUM formulas below begin at Excel row 7, so adding a heading row means moving them too.
    ZTRY(xlsx_set_row_height_points(tax, 0, estimate_einvoice_row_height(trim_text(settings.name), 78)));
    ZTRY(write_xlsx_merged_text(tax, 0, 0, 3, trim_text(settings.name), e.title));
    const std::string seller_tax = trim_text(settings.tax_code), fax = trim_text(settings.fax);
    ZTRY(write_summary_row(tax, 1,
                           fax.empty() ? fmt::format("MST bên bán: {}", seller_tax)
                                       : fmt::format("MST bên bán: {} | Fax: {}", seller_tax, fax),
                           e.note));
    // Several documents are only listed by number; a single one has room for its series, order,
    // date and buyer.
    if (groups.size() > 1) {
        std::vector<std::string> numbers;
        for (const auto& g : groups) numbers.push_back(g.document_no);
        ZTRY(write_summary_row(tax, 2,
                               fmt::format("Bảng kê xuất hàng loạt HĐĐT theo thực giao ({} chứng từ): {}",
                                           groups.size(), join(numbers, "; ")),
                               e.note));
        ZTRY(xlsx_set_row_height_pixels(tax, 3, 28));
        ZTRY(write_xlsx_merged_text(tax, 3, 0, 3, "Tương thích mẫu nhập liệu MISA meInvoice / VNPT-Invoice / Viettel S-Invoice",
                                    e.note));
    } else {
        const EinvoiceGroup& g = groups.front();
        const std::string po = g.customer_po_no.empty() ? std::string() : fmt::format(" | PO KH: {}", g.customer_po_no);
        ZTRY(write_summary_row(tax, 2,
                               fmt::format("Hồ sơ đề nghị xuất HĐĐT theo thực giao (DN): {} | Ký hiệu: {} | Đơn hàng: {} "
                                           "(Ngày: {}){}",
                                           g.document_no, g.series, g.so_code, g.date_text, po),
                               e.note));
        std::string party;
        if (!g.company.empty() && !g.buyer.empty())
            party = fmt::format("{} ({})", g.company, g.buyer);
        else
            party = !g.company.empty() ? g.company : !g.buyer.empty() ? g.buyer : std::string("Khách lẻ");
        ZTRY(write_summary_row(tax, 3,
                               g.tax_code.empty() ? fmt::format("Bên mua: {}", party)
                                                  : fmt::format("Bên mua: {} | MST: {}", party, g.tax_code),
                               e.note));
    }
    std::string rma_line;
    // The adjustment warning takes precedence: when any document needs one, those with returns
    // merely deducted are not listed here, though their lines still show it on the first sheet.
    if (!adjust_list.empty())
        rma_line = fmt::format("Cảnh báo RMA: Cần lập HĐ điều chỉnh giảm (RMA) cho {} chứng từ: {}", adjust_list.size(),
                               join(adjust_list, ", "));
    else if (!deducted_list.empty())
        rma_line = fmt::format("Ghi chú RMA: Đã trừ SL trả hàng RMA trước khi xuất HĐ cho: {}", join(deducted_list, ", "));
    else
        rma_line = "Trạng thái RMA: Bình thường (không có phát sinh điều chỉnh giảm)";
    ZTRY(write_summary_row(tax, 4, rma_line, e.note));

    ZTRY(xlsx_set_row_height_pixels(tax, 5, 37));
    const InvoiceColumn tax_columns[] = {
        {"Thuế suất GTGT", 18}, {"Tiền hàng chưa thuế", 22}, {"Tiền thuế GTGT", 20}, {"Tổng thanh toán", 22}};
    for (std::uint16_t c = 0; c < 4; ++c) {
        ZTRY(write_xlsx_string(tax, 5, c, tax_columns[c].header, e.header));
        ZTRY(xlsx_set_column_width(tax, c, tax_columns[c].width));
    }
    // Merges the rates of all documents; the map's key order lists them from the lowest rate up.
    std::map<std::int32_t, EinvoiceRateSums> rates;
    for (const auto& g : groups)
        for (const auto& [rate, s] : g.by_rate) {
            rates[rate].net = add_money_saturating(rates[rate].net, s.net);
            rates[rate].vat = add_money_saturating(rates[rate].vat, s.vat);
        }
    std::uint32_t trow = 6;
    std::int64_t total_net = 0, total_vat = 0;
    for (const auto& [rate, s] : rates) {
        const int b = (trow - 6) % 2 == 1 ? 1 : 0;
        const std::uint64_t r = std::uint64_t{trow} + 1;
        ZTRY(xlsx_set_row_height_pixels(tax, trow, 28));
        ZTRY(write_xlsx_string(tax, trow, 0, fmt::format("{}%", rate), e.center[b]));
        ZTRY(write_xlsx_number(tax, trow, 1, static_cast<double>(s.net), e.money[b]));
        ZTRY(write_xlsx_number(tax, trow, 2, static_cast<double>(s.vat), e.money[b]));
        ZTRY(write_xlsx_formula(tax, trow, 3, fmt::format("=B{0}+C{0}", r), e.money[b],
                                static_cast<double>(add_money_saturating(s.net, s.vat))));
        total_net = add_money_saturating(total_net, s.net);
        total_vat = add_money_saturating(total_vat, s.vat);
        ++trow;
    }
    // With two rates, rows 6 and 7 are filled and trow ends at 8, so the sums cover B7:B8. Each
    // group has at least one line, so there is at least one rate and the range is never reversed.
    const std::uint32_t last_rate = trow;  // 1-based number of the last rate row
    ZTRY(write_xlsx_string(tax, trow, 0, "TỔNG CỘNG:", e.total_label));
    ZTRY(write_xlsx_formula(tax, trow, 1, fmt::format("=SUM(B7:B{})", last_rate), e.total_money,
                            static_cast<double>(total_net)));
    ZTRY(write_xlsx_formula(tax, trow, 2, fmt::format("=SUM(C7:C{})", last_rate), e.total_money,
                            static_cast<double>(total_vat)));
    ZTRY(write_xlsx_formula(tax, trow, 3, fmt::format("=SUM(D7:D{})", last_rate), e.grand_total,
                            static_cast<double>(add_money_saturating(total_net, total_vat))));
    // Spells out the payable total of the first sheet. The rate totals come from the same line
    // amounts, so words and figures agree.
    const std::string words = fmt::format("Bằng chữ: {}", amount_in_vietnamese_words(sum_payable));
    // Bold letters run wider, so this row counts 74 characters per line where the other merged
    // rows count 78.
    ZTRY(xlsx_set_row_height_points(tax, trow + 2, estimate_einvoice_row_height(words, 74)));
    ZTRY(write_xlsx_merged_text(tax, trow + 2, 0, 3, words, e.bold_note));
    // Placed two rows below the amount in words, which leaves an empty row between them.
    if (!skip_notes.empty())
        ZTRY(write_summary_row(tax, trow + 4,
                               fmt::format("Chứng từ đã bỏ qua (trả hàng 100%): {}", join(skip_notes, " | ")), e.note));

    // Saving comes last, after both sheets are filled; an error in any step above returns before
    // it is reached.
    ZTRY(book.save());
    return skip_notes;
}

}  // namespace zarem
