/*
 * Works out revenue, VAT, cost and gross profit per delivery note, and prepares the e-invoice
 * list's badges, buttons, selections and export groups. An index is built once over the orders;
 * each note that passes the filter then becomes a row by looking its lines up in that index, and
 * the rows are summed into totals for the cards. The index and the rows hold pointers into the
 * order and note lists, so those lists must stay alive and unchanged while either is in use.
 * Export groups hold copies instead.
 */
#include "ui/finance/logic/einvoice_profit.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/numbers.h"
#include "utils/counts.h"

namespace zarem::ui::finance {
namespace {

constexpr double kQtyEpsilon = 1e-9;

// The subtotal must be at least 1, otherwise an order with subtotal 0 and discount 0 would pass as
// fully discounted.
bool fully_discounted(const SalesOrder& order) {
    return order.subtotal >= 1 && order.discount_amount >= order.subtotal;
}

std::string dots(std::int64_t v) { return format_thousands_dot(v); }

}  // namespace

// Lines are counted first so that the map is sized once instead of growing while it fills. If a
// line id occurs twice, emplace keeps the first one.
EinvoiceOrderIndex build_einvoice_order_index(std::span<const SalesOrderBundle> orders) {
    EinvoiceOrderIndex index;
    std::size_t lines = 0;
    for (const auto& o : orders) lines += o.items.size();
    index.lines_by_id.reserve(lines);
    for (const auto& o : orders) {
        if (fully_discounted(o.order)) index.fully_discounted.insert(o.order.id);
        for (const auto& line : o.items) index.lines_by_id.emplace(line.id, &line);
    }
    return index;
}

// Example: 3 delivered and 1 returned leave 2. If the order line values those at 200.000 with 10%
// VAT and the unit cost is 50.000, revenue is 200.000, vat_amount 20.000, gross_amount 220.000,
// cogs 100.000, gross_profit 100.000 and margin_percent 50.
EinvoiceProfitRow einvoice_profit_row(const DeliveryNoteWithItems& note, const EinvoiceOrderIndex& index) {
    EinvoiceProfitRow row;
    row.note = &note;
    const bool excluded = index.fully_discounted.contains(note.note.so_id);
    for (const DeliveryNoteItem& line : note.items) {
        const double qty = std::max(line.delivered_qty - line.returned_qty, 0.0);
        // Written as a negated comparison so that a NaN quantity is skipped too; "qty <=
        // kQtyEpsilon" would let it through.
        if (!(qty > kQtyEpsilon)) continue;
        // A note line whose order line is not in the index adds no revenue or VAT, but its cost
        // below still counts.
        if (auto it = index.lines_by_id.find(line.so_item_id); it != index.lines_by_id.end()) {
            const SalesOrderItem& so_line = *it->second;
            const std::int64_t value = so_item_value_for_qty(so_line, qty, excluded);
            row.revenue = add_money_saturating(row.revenue, value);
            // VAT is rounded line by line and then summed, so it can differ slightly from the
            // percentage taken on the note's whole revenue. A negative rate counts as 0.
            row.vat_amount = add_money_saturating(
                row.vat_amount, percent_of_amount_rounded(value, std::max<std::int64_t>(so_line.vat_percent, 0)));
        }
        // round_money: halves away from zero, NaN 0, saturating.
        row.cogs = add_money_saturating(
            row.cogs, round_money(qty * static_cast<double>(std::max<std::int64_t>(line.actual_unit_cost, 0))));
    }
    row.gross_amount = add_money_saturating(row.revenue, row.vat_amount);
    row.gross_profit = sub_money_saturating(row.revenue, row.cogs);
    // With no revenue the margin is 0 rather than a division by zero, even when there is a cost.
    row.margin_percent =
        row.revenue > 0 ? static_cast<double>(row.gross_profit) / static_cast<double>(row.revenue) * 100.0 : 0.0;
    return row;
}

std::vector<EinvoiceProfitRow> einvoice_profit_rows(std::span<const DeliveryNoteWithItems> notes,
                                                    EinvoiceListFilter filter, std::string_view from,
                                                    std::string_view to, std::string_view search,
                                                    const EinvoiceOrderIndex& index) {
    std::vector<EinvoiceProfitRow> rows;
    // Trimmed once here instead of for each note. The rows keep the order of the notes.
    const std::string query = trim_text(search);
    for (const auto& note : notes)
        if (matches_einvoice_filter(note, filter, from, to, query)) rows.push_back(einvoice_profit_row(note, index));
    return rows;
}

EinvoiceProfitTotals einvoice_profit_totals(std::span<const EinvoiceProfitRow> rows) {
    EinvoiceProfitTotals t;
    for (const auto& r : rows) {
        t.revenue = add_money_saturating(t.revenue, r.revenue);
        t.vat_amount = add_money_saturating(t.vat_amount, r.vat_amount);
        t.gross_amount = add_money_saturating(t.gross_amount, r.gross_amount);
        t.cogs = add_money_saturating(t.cogs, r.cogs);
        t.gross_profit = add_money_saturating(t.gross_profit, r.gross_profit);
    }
    t.rows = rows.size();
    // The margin comes from the summed amounts, not from averaging the rows: profits of 50 on 100
    // and 90 on 900 give 140 / 1000 = 14%, where the average of the rows would be 30%.
    t.margin_percent =
        t.revenue >= 1 ? static_cast<double>(t.gross_profit) / static_cast<double>(t.revenue) * 100.0 : 0.0;
    return t;
}

// Two sources meet here: the totals cover the rows passed in, while output, input and invoiced
// input VAT come from the report. The figures can therefore cover different sets of notes.
std::array<EinvoiceKpiCard, 4> einvoice_kpi_cards(const EinvoiceProfitTotals& t, const ProfitReportData& report) {
    // Output 500 less input 300 shows "+200", the reverse shows "-200", and equal amounts show "0"
    // without a sign.
    const std::int64_t payable = sub_money_saturating(report.output_vat, report.input_vat);
    // A negative payable carries its own minus sign.
    const std::string payable_text = fmt::format("{}{}", payable >= 1 ? "+" : "", dots(payable));
    return {{
        {"DOANH THU CHƯA VAT", fmt::format("{} đ", dots(t.revenue)),
         fmt::format("{} phiếu xuất giao · Gồm VAT: {} đ", format_count(t.rows), dots(t.gross_amount)), std::nullopt},
        {"VAT ĐẦU RA / ĐẦU VÀO", fmt::format("{} / {} đ", dots(report.output_vat), dots(report.input_vat)),
         fmt::format("Đã có HĐ NCC: {} đ · VAT lọc: {} đ · Nộp: {} đ", dots(report.invoiced_input_vat),
                     dots(t.vat_amount), payable_text),
         std::nullopt},
        {"GIÁ VỐN THỰC TẾ (COGS)", fmt::format("{} đ", dots(t.cogs)), "Tính theo giá vốn thực lúc xuất kho",
         std::nullopt},
        {"LÃI GỘP THỰC", fmt::format("{} đ", dots(t.gross_profit)),
         fmt::format("Biên lãi gộp thực: {} (chưa VAT)", format_percent(t.margin_percent, 1)),
         t.gross_profit >= 0 ? BadgeTone::Success : BadgeTone::Danger},
    }};
}

bool einvoice_filters_active(EinvoiceListFilter filter, std::string_view search, std::string_view from,
                             std::string_view to) {
    return filter != kEinvoiceAll || !is_blank(search) || !is_blank(from) || !is_blank(to);
}

EinvoiceRowStatus einvoice_row_status(const DeliveryNoteWithItems& note, const std::set<std::int64_t>& adjust_ids) {
    EinvoiceRowStatus s;
    s.invoiced = dn_is_invoiced(note.note);
    s.fully_returned = dn_fully_returned(note);
    // The invoice is tested before the return, so a note that is both keeps its invoice badge.
    // fully_returned stays set beside it, because the row's buttons depend on both flags.
    if (s.invoiced) {
        const std::string number = trim_text(note.note.einvoice_no);
        s.badge = number.empty() ? std::string("Đã xuất HĐĐT") : fmt::format("HĐĐT: {}", number);
        // Only an invoiced note can need an adjustment; for other notes the flag stays false even
        // if their id is in the set.
        s.needs_adjustment = adjust_ids.contains(note.note.id);
        s.tone = s.needs_adjustment ? BadgeTone::Danger : BadgeTone::Success;
        s.date_line = fmt::format("Ngày HĐ: {}", is_blank(note.note.einvoice_date)
                                                     ? std::string("—")
                                                     : format_date_dmy(note.note.einvoice_date));
    } else if (s.fully_returned) {
        s.badge = "Đã hoàn trả 100%";
        s.tone = BadgeTone::Neutral;
    } else {
        s.badge = "Chờ xuất HĐĐT";
        s.tone = BadgeTone::Warning;
    }
    return s;
}

// An invoiced note that is not fully returned can still be exported, only without the highlight.
// Recording needs a note neither invoiced nor fully returned, and unlocking needs an invoiced one,
// so a row never offers both.
EinvoiceRowActions einvoice_row_actions(const EinvoiceRowStatus& status, const FinancePermissions& permissions) {
    EinvoiceRowActions a;
    a.export_button = permissions.can_export && !status.fully_returned;
    a.export_highlighted = a.export_button && !status.invoiced;
    a.record = permissions.can_record && !status.invoiced && !status.fully_returned;
    a.unlock = permissions.can_unlock_einvoice && status.invoiced;
    return a;
}

namespace {
const DeliveryNoteWithItems* find_note(std::span<const DeliveryNoteWithItems> notes, std::int64_t id) {
    for (const auto& n : notes)
        if (n.note.id == id) return &n;
    return nullptr;
}
// The one test of whether a note still awaits its e-invoice, shared by the two selection functions
// below so that they agree.
bool pending(const DeliveryNoteWithItems& n) { return !dn_is_invoiced(n.note) && !dn_fully_returned(n); }
}  // namespace

std::optional<std::int64_t> next_selected_pending_dn(const std::set<std::int64_t>& selection,
                                                     std::span<const DeliveryNoteWithItems> notes,
                                                     std::optional<std::int64_t> after) {
    // upper_bound looks for the next greater id, so `after` need not be in the selection any more:
    // with {3, 5, 9} and after 5 the search goes on at 9, also once 5 has been removed.
    auto it = after ? selection.upper_bound(*after) : selection.begin();
    // Selected ids that are not among the notes, or no longer pending, are passed over.
    for (; it != selection.end(); ++it)
        if (const auto* n = find_note(notes, *it); n && pending(*n)) return *it;
    return std::nullopt;
}

std::vector<std::int64_t> eligible_selected_dn_ids(const std::set<std::int64_t>& selection,
                                                   std::span<const DeliveryNoteWithItems> notes) {
    std::vector<std::int64_t> out;
    if (selection.empty()) return out;
    // One pass over the list rather than one search per selected id.
    std::set<std::int64_t> ok;
    for (const auto& n : notes)
        if (selection.contains(n.note.id) && pending(n)) ok.insert(n.note.id);
    // Collected through a set, so the ids come out ascending and without duplicates, whatever the
    // order of the notes.
    out.assign(ok.begin(), ok.end());
    return out;
}

Result<std::vector<EinvoiceOrderSelection>> build_einvoice_export_groups(
    std::span<const std::int64_t> dn_ids, std::span<const DeliveryNoteWithItems> notes,
    std::span<const SalesOrderBundle> orders, const std::set<std::int64_t>& return_adjust_dn_ids) {
    // As a set, a repeated id cannot put its note into the export twice. The notes are then taken
    // in list order, not in the order of dn_ids.
    const std::set<std::int64_t> wanted(dn_ids.begin(), dn_ids.end());
    std::vector<const DeliveryNoteWithItems*> kept;
    for (const auto& n : notes)
        if (wanted.contains(n.note.id)) kept.push_back(&n);
    // Two failures are told apart: none of the ids matches a note here, and further down notes
    // were found but none of their orders.
    if (kept.empty()) return std::unexpected(Error(kEinvoiceNothingLoadedWarning));

    std::map<std::int64_t, const SalesOrderBundle*> by_id;
    for (const auto& o : orders) by_id.emplace(o.order.id, &o);

    std::vector<std::int64_t> order_ids;
    std::map<std::int64_t, std::vector<const DeliveryNoteWithItems*>> by_order;
    for (const auto* n : kept) {
        auto& list = by_order[n->note.so_id];
        // An empty list means the order is met for the first time. order_ids keeps that sequence,
        // which the map would lose by sorting: notes of orders 7, 4, 7 give group 7 with two
        // notes, then group 4.
        if (list.empty()) order_ids.push_back(n->note.so_id);
        list.push_back(n);
    }
    std::vector<EinvoiceOrderSelection> groups;
    for (const std::int64_t so_id : order_ids) {
        auto found = by_id.find(so_id);
        if (found == by_id.end()) continue;  // not loaded: left out without a word
        EinvoiceOrderSelection g;
        // Order, customer, lines and notes are copied, so the groups stay valid after the lists
        // are replaced.
        g.order = found->second->order;
        g.customer = found->second->customer;
        g.items = found->second->items;
        for (const auto* n : by_order[so_id]) {
            g.delivery_notes.push_back(EinvoiceDeliveryNote{n->note, n->items});
            // One such note is enough to mark the whole order's group.
            if (return_adjust_dn_ids.contains(n->note.id)) g.needs_adjustment = true;
        }
        groups.push_back(std::move(g));
    }
    if (groups.empty()) return std::unexpected(Error(kEinvoiceNoOrderWarning));
    return groups;
}

std::string einvoice_export_file_name(std::span<const EinvoiceOrderSelection> groups, std::string_view today) {
    std::string name;
    // A single order names the file after its code, with separators and blanks replaced: "SO/12 A"
    // gives "HDDT_SO_12_A.xlsx". Otherwise the name carries the number of groups and `today` as
    // passed in.
    if (groups.size() == 1) {
        std::string code = trim_text(groups.front().order.so_code);
        for (char& c : code)
            if (c == '/' || c == '\\' || c == ' ' || c == '\t') c = '_';
        name = fmt::format("HDDT_{}.xlsx", code);
    } else {
        name = fmt::format("BangKe_HDDT_{}SO_{}.xlsx", groups.size(), today);
    }
    // A file name never carries control characters.
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    return name;
}

}  // namespace zarem::ui::finance
