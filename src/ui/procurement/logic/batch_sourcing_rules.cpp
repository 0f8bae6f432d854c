/*
 * Computes marked-up prices for a group of sourcing requests, checks the typed input and builds
 * the answers to store. Percent boxes are read into whole numbers, which the markup functions
 * apply to a cost; the prices then return as typed text in each line input and are parsed again
 * when the answers are built. Reading stops at the first refusal, so a caller gets either every
 * selected answer or one message. The last functions choose the best sheet of a supplier's reply
 * and word which rows were refused. No state is kept between calls.
 */
#include "ui/procurement/logic/batch_sourcing_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "ui/procurement/logic/option_chip_rules.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/user_dates.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {
namespace {

// __extension__ keeps GCC and Clang from warning about the non-standard 128-bit type in pedantic
// builds.
__extension__ typedef __int128 Wide;  // products of a cost and a percent never overflow here

}  // namespace

// The flags run parallel to `requests`; an empty list gives an empty result.
std::vector<bool> initial_batch_selection(const std::vector<SourcingRequest>& requests) {
    const bool any_pending = std::any_of(requests.begin(), requests.end(), [](const SourcingRequest& r) {
        return r.status == SourcingStatus::PendingSourcing;
    });
    std::vector<bool> out;
    out.reserve(requests.size());
    for (const SourcingRequest& r : requests) out.push_back(!any_pending || r.status == SourcingStatus::PendingSourcing);
    return out;
}

// A negative percent counts as 0. For a cost of 12345 at 20 percent, 12345 * 120 / 100 truncates
// to 14814, adding 500 gives 15314, and dropping the remainder 314 gives 15000. A marked-up cost
// below 500 therefore rounds to 0. A result beyond the 64-bit range is capped at the maximum,
// which is not a whole thousand.
std::int64_t thousand_rounded_markup(std::int64_t cost, int percent) {
    if (cost <= 0) return 0;
    const Wide d = static_cast<Wide>(cost) * (100 + std::max(percent, 0)) / 100;
    const Wide r = (d + 500) - (d + 500) % 1000;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    return r > kMax ? kMax : static_cast<std::int64_t>(r);
}

// The floor is computed from the cost itself, not from the rounded suggested price, so rounding is
// not applied twice.
std::pair<std::int64_t, std::int64_t> apply_batch_line_markup(std::int64_t cost, int percent) {
    return {thousand_rounded_markup(cost, percent), thousand_rounded_markup(cost, floor_markup_of(percent))};
}

namespace {

// A whole markup percent 0..500 ("%" after it allowed), `blank` for an empty box.
Result<int> read_markup_percent(std::string_view text, std::string_view label, int blank) {
    // Repeated signs and the blanks between them are stripped too, so "20 % %" reads as 20.
    std::string t = trim_field_text(text);
    while (t.ends_with('%')) t = trim_field_text(std::string_view(t).substr(0, t.size() - 1));
    // The original text is checked as well, so a lone "%" is refused instead of silently taking
    // the default.
    if (t.empty() && trim_field_text(text).empty()) return blank;
    const Result<double> read = read_quantity_field(t, label, BlankField::Refused);
    // A text can be a number and still be refused by the reader; it then gets the range message
    // further down rather than the "not a number" one.
    const bool a_number = !t.empty() && (read || field_text_is_number(t));
    // A negative number is recognised only by the wording of the reader's error, so this phrase
    // must match that message. The reader's own error is then passed on.
    if (!read && read.error().message.find("không được âm") != std::string::npos) return std::unexpected(read.error());
    if (!a_number)
        return fail(fmt::format("{} không hợp lệ: \"{}\" (nhập số nguyên từ 0 đến {}, vd: 20).", label,
                                t.size() > 24 ? t.substr(0, 24) + "…" : t, kGroupMarkupMaxPercent));
    // A number the reader refused becomes 501, which the next check rejects as out of range.
    const double value = read ? *read : kGroupMarkupMaxPercent + 1.0;
    if (value > kGroupMarkupMaxPercent)
        return fail(fmt::format("{} phải từ 0 đến {}%.", label, kGroupMarkupMaxPercent));
    // The range is checked first, so 600.5 is reported as too large and 20.5 as not whole. After
    // both checks the cast to int loses nothing.
    if (value != std::floor(value))
        return fail(fmt::format("{} phải là số nguyên từ 0 đến {} (vd: 20).", label, kGroupMarkupMaxPercent));
    return static_cast<int>(value);
}

}  // namespace

// The suggested box is read first, so its error is the one shown when both are wrong. A suggested
// 8 with a blank floor gives {8, 8}, because the default floor of 10 is capped.
Result<std::pair<int, int>> group_markup_percents(std::string_view suggested_text, std::string_view floor_text) {
    const int s = ZTRY(read_markup_percent(suggested_text, kGroupSuggestedMarkupLabel, 20));
    const int f = ZTRY(read_markup_percent(floor_text, kGroupFloorMarkupLabel, 10));
    return std::pair<int, int>{s, std::min(f, s)};
}

std::pair<int, int> group_chip_percents(int percent) { return {percent, floor_markup_of(percent)}; }

std::string batch_markup_notice(int suggested_percent, int floor_percent, std::size_t lines) {
    if (lines == 0) return kBatchNoCostNotice;
    return fmt::format("Đã áp biên +{}% (Giá đề xuất) / +{}% (Giá sàn) cho {} dòng có Giá vốn.", suggested_percent,
                       floor_percent, lines);
}

Result<std::vector<b2b::BatchSourcingAnswer>> build_batch_sourcing_answers(const BatchCommonInput& common,
                                                                            const std::vector<BatchLineInput>& lines) {
    // The common date is parsed once before the lines, so a bad date is refused even when no line
    // is ticked.
    std::string valid_until;
    if (!is_blank(common.validity)) {
        auto parsed = parse_user_date_input(trim_text(common.validity));
        if (!parsed) return fail(kBatchValidityMessage);
        valid_until = std::move(*parsed);
    }
    const std::string supplier_name = trim_text(common.supplier_name);
    const std::string note = trim_text(common.public_note);
    std::vector<b2b::BatchSourcingAnswer> out;
    for (const BatchLineInput& line : lines) {
        if (!line.selected) continue;
        const SourcingRequest& r = line.request;
        b2b::BatchSourcingAnswer a;
        b2b::SourcingResponse& resp = a.response;
        resp.request_id = r.id;
        resp.status = line.no_source ? SourcingStatus::NoSource : SourcingStatus::Priced;
        resp.vendor_quote_ref = r.vendor_quote_ref;
        resp.vendor_quotes_json = r.vendor_quotes_json;
        // A common value replaces the request's own, while a blank one keeps what the request
        // already had; leaving the box empty does not clear it.
        resp.price_valid_until = valid_until.empty() ? r.price_valid_until : valid_until;
        resp.public_note = note.empty() ? r.public_note : note;
        // For a line without a source the typed prices are not even read, so unreadable text left
        // in those boxes cannot block the batch.
        if (!line.no_source) {
            const auto label = [&](std::string_view field) { return fmt::format("Dòng \"{}\": {}", r.item_name, field); };
            resp.cost_price = ZTRY(read_money_field(line.cost, label("Giá vốn")));
            resp.suggested_sell_price = ZTRY(read_money_field(line.suggested, label("Giá bán đề xuất")));
            resp.floor_price = ZTRY(read_money_field(line.floor, label("Giá sàn")));
            resp.lead_time = trim_text(line.lead_time);
            // Either the cost or the suggested price is enough; a floor price alone is not.
            if (resp.cost_price <= 0 && resp.suggested_sell_price <= 0)
                return fail(fmt::format("Dòng \"{}\": vui lòng nhập Giá vốn hoặc Giá bán đề xuất (hoặc bỏ tick / "
                                        "chuyển Không nguồn).",
                                        r.item_name));
            // The comparison applies only when both prices are given. A floor equal to the
            // suggested price passes.
            if (resp.floor_price > 0 && resp.suggested_sell_price > 0 && resp.suggested_sell_price < resp.floor_price)
                return fail(fmt::format("Dòng \"{}\": Giá sàn ({} đ) không được cao hơn giá bán đề xuất ({} đ).",
                                        r.item_name, format_thousands_dot(resp.floor_price),
                                        format_thousands_dot(resp.suggested_sell_price)));
            resp.supplier_id = common.supplier_id ? common.supplier_id : r.supplier_id;
            resp.supplier_name = supplier_name.empty() ? r.supplier_name : supplier_name;
            resp.apply_to_catalog = common.update_catalog;
            a.sku = trim_text(line.sku);
            a.unit = trim_text(line.unit);
            // Either field on its own is enough to ask for standardising.
            a.standardise = !a.sku.empty() || !a.unit.empty();
        }
        out.push_back(std::move(a));
    }
    if (out.empty()) return fail(kBatchNothingSelectedMessage);
    return out;
}

std::optional<SourcingPriceImport> best_price_sheet(const std::vector<SourcingRequest>& requests,
                                                    const std::vector<ImportTable>& sheets) {
    std::optional<SourcingPriceImport> best;
    for (const ImportTable& sheet : sheets) {
        SourcingPriceImport matched = parse_sourcing_price_import(requests, sheet.rows);
        // A sheet whose every price was refused is still the answer to show:
        // its rows are named rather than reported as matching nothing.
        if (matched.rows.empty() && matched.refused.empty()) continue;
        // On equal counts the later sheet wins only if it matched rows: counts of 3, 5 and 5 give
        // the third sheet. Among sheets with refusals only, the first one stays, and any sheet
        // with a matched row replaces it.
        if (!best || matched.rows.size() > best->rows.size() ||
            (matched.rows.size() == best->rows.size() && !matched.rows.empty()))
            best = std::move(matched);
    }
    return best;
}

std::string price_refusals_text(std::size_t filled, std::size_t total, std::span<const ImportRefusal> refused) {
    constexpr std::size_t kShownRows = 5;
    // The head says why only where every row was refused for its price; a
    // repeated or unknown line code is named on its own line below.
    const auto kinds = sourcing_price_column_kinds();
    const auto price = std::find_if(kinds.begin(), kinds.end(),
                                    [](const ImportColumnKind& k) { return k.kind == ImportCellKind::Money; });
    // Without a money column in the kinds, no refusal can count as a price refusal, and the
    // general wording is used.
    const bool all_prices = std::all_of(refused.begin(), refused.end(), [&](const ImportRefusal& r) {
        return price != kinds.end() && r.column == price->label;
    });
    const std::string why = all_prices ? "có Đơn giá NCC không đọc được" : "không nạp được";
    // With nothing filled, the head states 0 of `total`; otherwise it only counts the skipped
    // rows, since the rest were filled.
    const std::string head =
        filled == 0 ? fmt::format("Chưa nạp được giá NCC cho dòng nào (0/{}): {} dòng {}.", total, refused.size(), why)
                    : fmt::format("Bỏ qua {} dòng {} (không điền gì từ các dòng này).", refused.size(), why);
    return head + "\n" + import_refusal_lines(refused, kShownRows);
}

std::string batch_success_message(std::size_t stored, std::string_view title) {
    return fmt::format("Đã trả giá đồng loạt {} dòng cho {}.", stored, title);
}

}  // namespace zarem::ui::procurement
