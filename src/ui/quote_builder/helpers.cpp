/*
 * Turns what users type into quote cells into checked values and back into display text, and
 * decides from plain records whether a quotation's lines can be ordered. Typed text goes through
 * the shared field readers; what they refuse is kept by position in LineMarks, which
 * lines_feeding_totals then reads to leave those lines out of the sums. The line builders, the
 * sourcing check and the order check work on the same QuoteItem fields, so a status or price set
 * by one decides the answer of another. The functions keep no state between calls. Dates and times
 * are compared against a day or instant passed in, apart from two thin wrappers that read the
 * clock.
 */
#include "ui/quote_builder/helpers.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "models/money.h"
#include "models/permissions.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/field_input.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {

// __extension__ keeps pedantic builds from warning about the 128-bit type, which is not standard
// C++. It is needed for the product in deposit_amount_for_percent.
__extension__ typedef __int128 i128;

// ---------------------------------------------------------------------------
// Parsers and display texts

std::optional<double> parse_positive_amount(std::string_view text) {
    const Result<double> value = read_quantity_field(text, "Số lượng", BlankField::Refused);
    // The finite test has to stand beside the comparison: NaN <= 1e-9 is false, so NaN would
    // otherwise pass as a quantity.
    if (!value || !std::isfinite(*value) || *value <= kQtyPresentEpsilon) return std::nullopt;
    return *value;
}

Result<double> read_line_quantity(std::string_view text, std::string_view unit) {
    const std::optional<double> qty = parse_positive_amount(text);
    // Blank, unreadable, zero and negative texts all end in this one message, because
    // parse_positive_amount reports only that there is no value.
    if (!qty) return fail("Số lượng phải lớn hơn 0.");
    // Runs after the parse, so the unit check sees only finite quantities above zero.
    ZTRY(check_whole_unit_quantity(*qty, unit, "Số lượng"));
    return *qty;
}

std::optional<std::int64_t> parse_line_unit_price(std::string_view text) {
    const Result<std::int64_t> price = read_money_field(text, "Đơn giá", BlankField::Refused);
    if (!price) return std::nullopt;
    return *price;
}

// Grouped as every amount is: for money a dot is only ever a group mark, so
// a digit typed after "40.000" is regrouped when the cell is left.
std::string line_price_input_text(std::int64_t price) { return format_thousands_dot(price); }

std::optional<std::string> regrouped_line_price_text(std::string_view text) {
    // Example: "4.849.0000" leaves the digits 48490000 and comes back as "48.490.000". A comma, a
    // sign or a letter gives none, and so does a text of dots alone.
    const std::string trimmed = trim_field_text(text);
    std::string digits;
    for (const char c : trimmed) {
        if (c >= '0' && c <= '9') digits += c;
        else if (c != '.') return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    // The bare digits go through the same reader as a saved price, so an amount that reader
    // refuses is not regrouped into something that looks accepted.
    const std::optional<std::int64_t> price = parse_line_unit_price(digits);
    if (!price) return std::nullopt;
    std::string grouped = line_price_input_text(*price);
    // Compared with the untrimmed input, so " 5.000" with a leading blank is still rewritten to
    // "5.000", while "5.000" gives none and the cell is left alone.
    if (grouped == text) return std::nullopt;
    return grouped;
}

std::string line_quantity_input_text(double quantity) {
    return format_quantity_box(quantity);
}

std::int32_t parse_percent_clamped(std::string_view text, std::int32_t fallback) {
    // Trimming again after each dropped sign lets "8 %" and "8%%" both come down to "8".
    std::string t = trim_field_text(text);
    while (!t.empty() && t.back() == '%') t = trim_field_text(std::string_view(t).substr(0, t.size() - 1));
    // A view into t, so t must stay unchanged from here on.
    std::string_view digits = t;
    // A leading "+" is allowed, but not in front of another sign.
    const bool plus = digits.starts_with('+');
    if (plus) digits.remove_prefix(1);
    constexpr std::int64_t kWholeMax = std::numeric_limits<std::int32_t>::max();
    // Stays in force on every path that reads no number: an empty text, "-abc", or "+-5", where
    // the sign left after the plus is refused.
    std::int32_t value = fallback;
    if (!plus && digits.starts_with('-')) {
        // A whole number below zero is the lowest rate.
        if (read_whole_number_field(digits.substr(1), "VAT", kWholeMax, BlankField::Refused)) value = 0;
    } else if (!digits.empty() && !digits.starts_with('-')) {
        // Capped while still 64-bit, before the narrowing cast: "250%" gives 100.
        if (const auto read = read_whole_number_field(digits, "VAT", kWholeMax, BlankField::Refused))
            value = static_cast<std::int32_t>(std::min<std::int64_t>(*read, 100));
    }
    // The fallback passes through here too, so a caller's value outside 0..100 is also pulled into
    // range.
    return std::clamp(value, 0, 100);
}

Result<std::string> parse_optional_date_input(std::string_view text) {
    std::string t = trim_text(text);
    if (t.empty()) return std::string();
    // The result is the normalised date, not the text as typed, so callers can store and compare
    // it directly.
    if (auto iso = parse_user_date_input(t)) return *iso;
    return fail(kInvalidDateInputMessage);
}

namespace {

bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, since it indexes the table directly; is_iso_date_text tests the month before
// calling this.
int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap_year(y) ? 29 : kDays[m - 1];
}

// Reads exactly count ASCII digits into out. The caller must have checked that s reaches from +
// count, as there is no bounds test here. On failure out holds the digits read so far and must not
// be used.
bool digits_at(std::string_view s, std::size_t from, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

bool is_iso_date_text(std::string_view text) {
    // The length test comes first so that the fixed positions read afterwards exist.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    int y = 0, m = 0, d = 0;
    if (!digits_at(text, 0, 4, y) || !digits_at(text, 5, 2, m) || !digits_at(text, 8, 2, d))
        return false;
    // The order matters: the month range is settled before days_in_month uses it as an index.
    // "2023-02-29" fails here, "2024-02-29" passes.
    return m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

bool date_text_is_before_day(std::string_view date_text, std::string_view day_text) {
    std::string t = trim_text(date_text);
    if (t.empty()) return false;
    std::string normalized;
    // A whole date in one of the typed forms is tried first. The second branch serves texts that
    // begin with an ISO date and carry more after it, such as "2025-03-07T10:00:00Z", by keeping
    // the first ten characters.
    if (auto iso = parse_user_date_input(t)) {
        normalized = *iso;
    } else if (t.size() >= 10 && is_iso_date_text(std::string_view(t).substr(0, 10))) {
        normalized = t.substr(0, 10);
    } else {
        return false;
    }
    if (day_text.size() < 10 || normalized.size() < 10) return false;
    // Plain text order equals date order because both sides are zero-padded, year first:
    // "2025-03-07" < "2025-03-10". Equal days give false, so a price or quotation still counts on
    // its last valid day. day_text is checked for length only, so callers must pass it as
    // YYYY-MM-DD.
    return std::string_view(normalized).substr(0, 10) < day_text.substr(0, 10);
}

bool date_text_is_before_today(std::string_view date_text) {
    return date_text_is_before_day(date_text, today_date_text());
}

std::string customer_display_name(const Customer& customer) {
    std::string company = trim_text(customer.company_name);
    if (!company.empty()) return company;
    return trim_text(customer.name);
}

std::string row_label_or_dash(std::string_view primary, std::string_view secondary) {
    std::string first = trim_text(primary);
    if (!first.empty()) return first;
    std::string second = trim_text(secondary);
    if (!second.empty()) return second;
    return "—";
}

std::optional<TimestampVn> format_timestamp_vn_at(std::string_view text, Instant now) {
    std::string t = trim_text(text);
    if (t.empty()) return std::nullopt;
    auto instant = parse_timestamp_text(t);
    if (!instant) {
        // An unreadable time is still shown rather than dropped, and carries no urgency because
        // there is no instant to compare.
        if (auto at = t.find('T'); at != std::string::npos) t[at] = ' ';
        return TimestampVn{t, TimeUrgency::Later};
    }
    using namespace std::chrono;
    constexpr std::int64_t kVietnamOffset = 7 * 3600;
    // The offset is added before the day is split off, so the date rolls over with the hour:
    // 2025-03-07T18:30:00Z shows as 08/03/2025 01:30.
    const sys_seconds local{seconds{instant->seconds + kVietnamOffset}};
    // floor, not a truncating cast, keeps the time of day non-negative for instants before 1970.
    const auto day = floor<days>(local);
    const year_month_day ymd{day};
    const hh_mm_ss hms{local - day};
    std::string shown = fmt::format("{:02}/{:02}/{:04} {:02}:{:02} (+07:00)",
                                    static_cast<unsigned>(ymd.day()),
                                    static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()),
                                    hms.hours().count(), hms.minutes().count());
    TimeUrgency urgency = TimeUrgency::Later;
    // Compares the original instants, not the shifted local time, so the offset plays no part in
    // the urgency. A time equal to now is Due, and one exactly 86400 seconds ahead is still
    // WithinDay.
    if (*instant <= now)
        urgency = TimeUrgency::Due;
    else if (*instant <= Instant{now.seconds + 86400, now.nanos})
        urgency = TimeUrgency::WithinDay;
    return TimestampVn{std::move(shown), urgency};
}

std::optional<TimestampVn> format_timestamp_vn(std::string_view text) {
    using namespace std::chrono;
    const auto since_epoch = current_clock()->utc_now().time_since_epoch();
    // Rounding down leaves a remainder of 0 to 999,999,999 nanoseconds, which fits the 32-bit
    // field even for a clock before 1970.
    const auto secs = floor<seconds>(since_epoch);
    const auto nanos = duration_cast<nanoseconds>(since_epoch - secs);
    return format_timestamp_vn_at(
        text, Instant{secs.count(), static_cast<std::int32_t>(nanos.count())});
}

// ---------------------------------------------------------------------------
// Lines

void renumber_quote_lines(std::vector<QuoteItem>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].sort_order = static_cast<std::int32_t>(i + 1);
}

std::int64_t line_total_for(std::int64_t unit_price, double quantity) {
    // Rounds the finished product once; rounding the price or the quantity beforehand would shift
    // totals of fractional quantities.
    return round_money(static_cast<double>(unit_price) * quantity);
}

std::optional<std::size_t> find_builder_line(const std::vector<QuoteItem>& lines,
                                             std::optional<std::int64_t> catalog_item_id,
                                             std::string_view sku) {
    // The id gets a full pass of its own before any SKU is looked at, so a later line with the
    // right catalog id wins over an earlier one that merely shares the SKU.
    if (catalog_item_id && *catalog_item_id > 0) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].catalog_item_id == catalog_item_id) return i;
    }
    std::string wanted = trim_text(sku);
    // Without this a blank SKU would match the first line that has none, and an unrelated line
    // would be taken for the picked item.
    if (wanted.empty()) return std::nullopt;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (equals_ignore_ascii_case(trim_text(lines[i].sku), wanted)) return i;
    return std::nullopt;
}

QuoteItem line_from_sourcing_request(const SourcingRequest& request, UserRole role,
                                     std::int32_t vat_percent) {
    QuoteItem line;
    if (request.catalog_item_id && *request.catalog_item_id > 0)
        line.catalog_item_id = request.catalog_item_id;
    line.sku = trim_text(request.sku);
    line.item_name = trim_text(request.item_name);
    line.note = trim_text(request.public_note);
    line.unit = trimmed_or_default(request.unit, "Cái");
    // A request without a usable quantity becomes one piece, so the new line is not skipped by the
    // checks that ignore empty lines.
    line.quantity = std::isfinite(request.requested_qty) && request.requested_qty > kQtyPresentEpsilon
                        ? request.requested_qty
                        : 1.0;
    line.floor_price = request.floor_price >= 1 ? request.floor_price : 0;
    // Needs floor_price already set on the line: with no suggested price and a floor of 90000, the
    // line is offered at 90000. With neither, the price is 0 and quote_line_needs_sourcing will
    // report the line.
    line.unit_price = request.suggested_sell_price >= 1 ? request.suggested_sell_price : line.floor_price;
    const bool sees_cost = quote_builder_permissions_for_role(role).can_view_internal_cost;
    // The cost is withheld when the line is built, not when it is shown, so the record itself
    // carries 0 for a role that may not see it.
    line.cost_price = sees_cost && request.cost_price > 0 ? request.cost_price : 0;
    // Must follow the price and quantity above, which it reads from the line.
    line.line_total = line_total_for(line.unit_price, line.quantity);
    if (std::string lead = trim_text(request.lead_time); !lead.empty())
        line.custom_fields["lead_time"] = std::move(lead);
    line.sort_order = 1;
    line.vat_percent = vat_percent >= 1 ? vat_percent : 0;
    line.sourcing_status = SourcingStatus::Priced;
    return line;
}

QuoteItem quote_line_from_catalog_item(const CatalogItem& item, std::int32_t sort_order,
                                       std::int32_t vat_percent) {
    QuoteItem line;
    line.catalog_item_id = item.id;
    line.sku = item.sku;
    line.item_name = item.name;
    line.unit = item.unit.empty() ? std::string("Cái") : item.unit;
    line.quantity = 1.0;
    line.unit_price = item.sell_price;
    // A catalog cost below 1 counts as not set, and the latest purchasing cost stands in for it.
    line.cost_price = item.cost_price >= 1 ? item.cost_price : item.latest_sourcing_cost;
    line.floor_price = item.floor_price;
    line.line_total = line_total_for(item.sell_price, 1.0);
    line.image_hash = item.image_hash;
    line.custom_fields = item.custom_fields;
    line.sort_order = sort_order;
    line.vat_percent = vat_percent >= 1 ? vat_percent : 0;
    // Ready says nothing about price or stock: an item with a sell price of 0 keeps that price
    // here, and quote_line_needs_sourcing still returns true for it.
    line.sourcing_status = SourcingStatus::Ready;
    return line;
}

double remaining_line_qty(std::int64_t line_id, double quantity, const OrderedQtyMap& ordered) {
    if (!std::isfinite(quantity) || quantity <= kQtyPresentEpsilon) return 0.0;
    double taken = 0.0;
    // Unsaved lines have no id that orders could refer to, so nothing is taken from them.
    if (line_id >= 1) {
        if (auto it = ordered.find(line_id); it != ordered.end() && std::isfinite(it->second))
            taken = it->second;
    }
    // 10 with 7 ordered leaves 3; 10 with 12 ordered leaves 0, not -2.
    return std::max(quantity - taken, 0.0);
}

bool quote_lines_held_by_order(std::span<const QuoteItem> lines, const OrderedQtyMap& ordered) {
    for (const QuoteItem& line : lines) {
        if (line.id < 1) continue;
        const auto it = ordered.find(line.id);
        if (it != ordered.end() && it->second > 0) return true;
    }
    return false;
}

bool any_line_has_remaining_qty(const std::vector<QuoteItem>& lines, const OrderedQtyMap& ordered) {
    return std::any_of(lines.begin(), lines.end(), [&](const QuoteItem& l) {
        // Uses the coarser threshold because a subtraction has taken place: a remainder of
        // 0.0000001 is rounding dust and does not keep the quotation open for ordering.
        return remaining_line_qty(l.id, l.quantity, ordered) > kQtyLeftEpsilon;
    });
}

// ---------------------------------------------------------------------------
// Per-line marks

void shift_line_indices_after_insert(LinePositionSet& set, std::size_t p) {
    // Built as a new set, since renumbering in place could collide: with 2 and 3 marked and p = 2,
    // the first step would run into the existing 3. Inserting at 2 turns {1, 2, 4} into {1, 3, 5};
    // the mark at p moves too, as its line was pushed down.
    LinePositionSet moved;
    moved.reserve(set.size());
    for (std::size_t i : set) moved.insert(i >= p ? i + 1 : i);
    set = std::move(moved);
}

void shift_line_indices_after_remove(LinePositionSet& set, std::size_t p) {
    LinePositionSet moved;
    moved.reserve(set.size());
    for (std::size_t i : set) {
        // The removed line's mark must go, or it would pass to the line that moves up into p.
        // Removing 2 turns {1, 2, 4} into {1, 3}.
        if (i == p) continue;
        moved.insert(i > p ? i - 1 : i);
    }
    set = std::move(moved);
}

void swap_line_indices(LinePositionSet& set, std::size_t a, std::size_t b) {
    const bool had_a = set.contains(a);
    const bool had_b = set.contains(b);
    // Both are erased before either is put back, so a mark held by just one side ends up only on
    // the other. With a equal to b the set is unchanged.
    set.erase(a);
    set.erase(b);
    if (had_b) set.insert(a);
    if (had_a) set.insert(b);
}

void shift_line_texts_after_insert(LineTextMap& texts, std::size_t p) {
    LineTextMap moved;
    moved.reserve(texts.size());
    // The new keys stay distinct, so emplace drops no text. The strings are moved out, which
    // leaves the old map fit only for replacement.
    for (auto& [i, text] : texts) moved.emplace(i >= p ? i + 1 : i, std::move(text));
    texts = std::move(moved);
}

void shift_line_texts_after_remove(LineTextMap& texts, std::size_t p) {
    LineTextMap moved;
    moved.reserve(texts.size());
    for (auto& [i, text] : texts) {
        if (i == p) continue;
        moved.emplace(i > p ? i - 1 : i, std::move(text));
    }
    texts = std::move(moved);
}

void swap_line_texts(LineTextMap& texts, std::size_t a, std::size_t b) {
    // Both nodes are taken out before either is reinserted; otherwise insert would find the key
    // occupied and lose a text. Changing the key on an extracted node moves the entry without
    // copying its string. A missing side gives an empty node and is passed over, and a equal to b
    // puts the same node back.
    auto ta = texts.extract(a);
    auto tb = texts.extract(b);
    if (!tb.empty()) {
        tb.key() = a;
        texts.insert(std::move(tb));
    }
    if (!ta.empty()) {
        ta.key() = b;
        texts.insert(std::move(ta));
    }
}

// Looking at the position sets is enough because marking, forgetting and shifting treat each set
// and its text map together. Code that edits the public members directly has to keep the pair in
// step.
bool LineMarks::empty() const { return invalid_qty_lines.empty() && invalid_price_lines.empty(); }

void LineMarks::clear() {
    invalid_qty_lines.clear();
    invalid_qty_texts.clear();
    invalid_price_lines.clear();
    invalid_price_texts.clear();
}

// Clears the marks of one line and leaves the other positions as they are, unlike
// shift_after_remove, which also closes the gap.
void LineMarks::forget(std::size_t index) {
    invalid_qty_lines.erase(index);
    invalid_qty_texts.erase(index);
    invalid_price_lines.erase(index);
    invalid_price_texts.erase(index);
}

// Call once for each line inserted, with the position the new line takes; skipping it leaves the
// marks on the wrong lines. All four containers have to shift by the same p.
void LineMarks::shift_after_insert(std::size_t p) {
    shift_line_indices_after_insert(invalid_qty_lines, p);
    shift_line_texts_after_insert(invalid_qty_texts, p);
    shift_line_indices_after_insert(invalid_price_lines, p);
    shift_line_texts_after_insert(invalid_price_texts, p);
}

void LineMarks::shift_after_remove(std::size_t p) {
    shift_line_indices_after_remove(invalid_qty_lines, p);
    shift_line_texts_after_remove(invalid_qty_texts, p);
    shift_line_indices_after_remove(invalid_price_lines, p);
    shift_line_texts_after_remove(invalid_price_texts, p);
}

void LineMarks::swap(std::size_t a, std::size_t b) {
    swap_line_indices(invalid_qty_lines, a, b);
    swap_line_texts(invalid_qty_texts, a, b);
    swap_line_indices(invalid_price_lines, a, b);
    swap_line_texts(invalid_price_texts, a, b);
}

// Marking the same line again replaces the kept text, so the latest rejected input is the one
// held.
void LineMarks::mark_qty(std::size_t index, std::string text) {
    invalid_qty_lines.insert(index);
    invalid_qty_texts[index] = std::move(text);
}

void LineMarks::mark_price(std::size_t index, std::string text) {
    invalid_price_lines.insert(index);
    invalid_price_texts[index] = std::move(text);
}

std::vector<QuoteItem> lines_feeding_totals(const std::vector<QuoteItem>& lines, const LineMarks& marks) {
    // Works on a copy, so the held values survive for when the input is corrected. Marked lines
    // are zeroed rather than removed, which keeps the positions equal to those in marks during the
    // loop.
    std::vector<QuoteItem> out = lines;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (marks.invalid_qty_lines.contains(i) || marks.invalid_price_lines.contains(i)) {
            out[i].quantity = 0;
            out[i].unit_price = 0;
            out[i].line_total = 0;
        }
    return out;
}

SourcingByLine index_latest_sourcing_by_line(const std::vector<SourcingRequest>& requests) {
    SourcingByLine index;
    for (const auto& request : requests) {
        if (!request.quote_item_id || *request.quote_item_id < 1) continue;
        // try_emplace keeps the first entry for an id and ignores later ones. The result is the
        // newest request only because the input is sorted newest first.
        index.try_emplace(*request.quote_item_id, request);
    }
    return index;
}

std::optional<std::string> next_missing_line_image_key(
    const std::vector<QuoteItem>& lines, const std::unordered_set<std::string>& loaded,
    std::size_t& start) {
    while (start < lines.size()) {
        // The cursor advances before the key is tested, so a repeated call continues after the
        // line just returned. Once the lines run out, start equals their count and further calls
        // give none.
        const std::string& key = lines[start++].image_hash;
        if (!key.empty() && !loaded.contains(key)) return key;
    }
    return std::nullopt;
}

std::vector<std::string> missing_line_image_keys(const std::vector<QuoteItem>& lines,
                                                 const std::unordered_set<std::string>& loaded) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    std::size_t cursor = 0;
    // The cursor function can return one key twice when two lines share an image, so seen filters
    // repeats. For keys a, blank, b, a with b loaded, the result is just a.
    while (auto key = next_missing_line_image_key(lines, loaded, cursor))
        if (seen.insert(*key).second) keys.push_back(std::move(*key));
    return keys;
}

// ---------------------------------------------------------------------------
// Readiness checks

namespace {

// An item missing from the map counts as having no stock, so a line that needs it is treated as
// not covered.
double available_of(const AvailableStockMap& available, std::int64_t item_id) {
    auto it = available.find(item_id);
    return it == available.end() ? 0.0 : it->second;
}

}  // namespace

bool quote_line_needs_sourcing(const QuoteItem& line, const AvailableStockMap& available) {
    // The order of these tests decides the answer: a request already under way returns false even
    // if the line has no price yet, so purchasing is not asked twice.
    if (line.sourcing_status == SourcingStatus::PendingSourcing) return false;
    if (line.sourcing_status == SourcingStatus::NoSource) return true;
    if (line.unit_price <= 0) return true;
    if (!line.catalog_item_id || *line.catalog_item_id < 1) return true;
    // Looks at this line alone; lines sharing an item are not added up here, as they are in
    // quote_ready_for_immediate_order.
    return line.quantity > available_of(available, *line.catalog_item_id) + kQtyPresentEpsilon;
}

std::vector<std::string> list_unready_quote_lines(const std::vector<QuoteItem>& lines,
                                                  std::string_view today) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QuoteItem& line = lines[i];
        // Written as a negated "greater than" so that NaN is skipped along with zero.
        if (!(line.quantity > kQtyPresentEpsilon)) continue;
        // Taken from the position in the full list, so skipped lines still use up a number and
        // "#3" is the third line the user sees.
        const std::size_t number = i + 1;
        std::string name = trim_text(line.item_name);
        std::string label =
            name.empty() ? fmt::format("Dòng #{}", number) : fmt::format("#{} {}", number, name);
        if (line.sourcing_status == SourcingStatus::PendingSourcing)
            texts.push_back(fmt::format("{}: đang chờ Mua hàng báo giá", label));
        else if (line.sourcing_status == SourcingStatus::NoSource)
            texts.push_back(fmt::format("{}: Mua hàng báo Không nguồn", label));
        // Independent of the status test above, so one line can give two texts, for instance
        // waiting for purchasing and an expired price.
        if (date_text_is_before_day(line.price_valid_until, today))
            texts.push_back(fmt::format("{}: giá NCC đã hết hiệu lực ({})", label,
                                        trim_text(line.price_valid_until)));
    }
    return texts;
}

bool quote_ready_for_immediate_order(UserRole role, const Quote& quote,
                                     const std::vector<QuoteItem>& lines,
                                     const AvailableStockMap& available,
                                     const CompanySettings& settings, bool dirty,
                                     std::string_view today) {
    if (lines.empty() || dirty) return false;
    if (!quote_builder_permissions_for_role(role).can_express_deliver) return false;
    if (quote.id <= 0) return false;
    switch (quote.status) {
        case QuoteStatus::Draft:
        case QuoteStatus::Sent:
        case QuoteStatus::Negotiating:
        case QuoteStatus::Approved:
            break;
        // Statuses are admitted by name, so one added later is refused until it is listed above.
        default:
            return false;
    }
    if (date_text_is_before_day(quote.valid_until, today)) return false;
    // The pricing policy is checked only while nobody has approved the quotation; an Approved
    // status or a filled approved_by lets it through.
    if (quote.status != QuoteStatus::Approved && is_blank(quote.approved_by)) {
        if (check_pricing_policy(lines, quote.discount_is_amount, quote.discount_value, settings))
            return false;
    }
    std::map<std::int64_t, double> needed;
    for (const QuoteItem& line : lines) {
        if (!(line.quantity > kQtyPresentEpsilon)) continue;
        if (line.sourcing_status == SourcingStatus::PendingSourcing ||
            line.sourcing_status == SourcingStatus::NoSource)
            return false;
        if (date_text_is_before_day(line.price_valid_until, today)) return false;
        if (!line.catalog_item_id || *line.catalog_item_id < 1) return false;
        // Demand is summed per item before stock is compared. Two lines of 3 with 5 available
        // would each pass alone, but together they need 6 and are refused.
        needed[*line.catalog_item_id] += line.quantity;
    }
    // Reached with nothing needed when every line has no quantity; there would be nothing to
    // order.
    if (needed.empty()) return false;
    for (const auto& [item_id, qty] : needed)
        if (qty > available_of(available, item_id) + kQtyPresentEpsilon) return false;
    return true;
}

bool is_margin_approval_error(std::string_view text) {
    // Lower-cased through QString because the words have Vietnamese letters that ASCII lowering
    // leaves alone: "DUYỆT" has to match "duyệt". Entries in kWords must therefore be lower case
    // themselves.
    const QString lower =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
    static const char* const kWords[] = {"duyệt",     "biên lợi nhuận", "giá sàn",
                                         "chiết khấu", "ngoại lệ giá",   "margin"};
    for (const char* word : kWords)
        if (lower.contains(QString::fromUtf8(word))) return true;
    return false;
}

std::string filter_text_lines_for_role(UserRole role, std::string_view text) {
    if (quote_builder_permissions_for_role(role).can_view_internal_cost) return std::string(text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= lets the piece after a final line break be visited; start then becomes size + 1 and
    // ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trim_text(text.substr(start, end - start));
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    // A text of blanks alone is returned as it came. Otherwise the result is rebuilt from trimmed,
    // non-blank lines, so its spacing can differ from the input.
    if (lines.empty()) return std::string(text);
    lines = mask_cost_violations_for_role(role, std::move(lines));
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

// ---------------------------------------------------------------------------
// Sales-order dialog texts

std::optional<std::string> build_credit_warning_text(
    std::uint8_t mode, const std::optional<b2b::CustomerCreditSummary>& summary,
    std::int64_t order_amount) {
    if (mode == kCreditWarningOffMode || !summary) return std::nullopt;
    const std::int64_t limit = summary->credit_limit;
    const std::int64_t overdue = summary->overdue_ar;
    // What the customer would owe with this order: 30,000,000 ordered plus 80,000,000 outstanding
    // less 5,000,000 advance gives 105,000,000. A negative order amount counts as 0, extreme sums
    // saturate instead of overflowing, and an advance larger than the debt gives 0.
    const std::int64_t projected = std::max<std::int64_t>(
        0, sub_money_saturating(add_money_saturating(std::max<std::int64_t>(order_amount, 0),
                                                     summary->outstanding_ar),
                                summary->customer_advance_credit));
    std::vector<std::string> parts;
    if (overdue > 0) parts.push_back(fmt::format("nợ quá hạn {} đ", format_thousands_dot(overdue)));
    // A limit of 0 or less disables this test, and a projection equal to the limit does not warn.
    // Overdue debt above warns on its own, whatever the limit.
    if (limit > 0 && limit < projected)
        parts.push_back(fmt::format("công nợ dự kiến {} đ vượt hạn mức {} đ",
                                    format_thousands_dot(projected), format_thousands_dot(limit)));
    if (parts.empty()) return std::nullopt;
    std::string joined = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) joined += " và " + parts[i];
    return fmt::format(
        "Cảnh báo công nợ / tín dụng: Khách hàng đang có {}. Đơn hàng có thể bị Cổng Tín dụng chặn "
        "xuất kho nếu chưa thu hồi nợ, đặt cọc hoặc được Quản lý duyệt ngoại lệ.",
        joined);
}

std::string format_receipt_transfer_note(std::string_view so_code, std::int64_t deposit_due) {
    return fmt::format("{} {}", deposit_due > 0 ? "COC" : "TT", trim_text(so_code));
}

std::int64_t deposit_amount_for_percent(std::int64_t total, std::int64_t percent) {
    if (percent < 1 || total < 1) return 0;
    if (percent > 99) return total;
    // The product is taken in 128 bits because a large total times 99 can exceed 64. Adding 50
    // before dividing by 100 rounds half up: 30 % of 1005 is 30150, plus 50 is 30200, giving 302.
    // With percent at most 99 the result never exceeds total, so the cast back fits.
    const i128 wide = static_cast<i128>(total) * percent + 50;
    return static_cast<std::int64_t>(wide / 100);
}

}  // namespace zarem::ui::quote_builder
