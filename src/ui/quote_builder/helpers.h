#pragma once
// The quote builder's pure pieces: the parsers and display texts of the
// builder and the lists, the upkeep of the per-line marks, the readiness checks before a quotation becomes an order,
// and the texts of the sales-order dialogs. No widget lives here, so every
// rule can be tested on plain records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/quote_rights.h"
#include "models/records.h"
#include "models/result.h"
#include "utils/timestamps.h"

namespace zarem::ui::quote_builder {

// A quantity counts as present above this, and as left to order above the
// second; both absorb the dust that decimal quantities leave behind.
inline constexpr double kQtyPresentEpsilon = 1e-9;
inline constexpr double kQtyLeftEpsilon = 1e-6;

// Available stock of catalog items (stock less reserved, never below 0).
using AvailableStockMap = std::unordered_map<std::int64_t, double>;
// Quantity of each quote line already taken into orders that are not cancelled.
using OrderedQtyMap = std::unordered_map<std::int64_t, double>;
// The newest sourcing request of each quote line.
using SourcingByLine = std::unordered_map<std::int64_t, SourcingRequest>;

// The document reference of a quotation ("BG-20250307-001.2"):
// models/quote_records.h (quote_document_reference).

// Edit rights on the open quotation: models/quote_rights.h
// (quote_owned_by_other_sales, quote_locked_pending_approval, can_edit_open_quote).

// ---------------------------------------------------------------------------
// Parsers and display texts

// A finite number above 1e-9 (thousands and decimal separators handled),
// read by the quantity field reader.
std::optional<double> parse_positive_amount(std::string_view text);

// A line's typed quantity in its unit: what parse_positive_amount reads,
// whole where the unit counts pieces (the inline cell, the line dialog and
// the save all take the same texts).
Result<double> read_line_quantity(std::string_view text, std::string_view unit);

// A line's typed unit price, read by the money field reader: whole đồng up
// to the money limit, a blank or a fraction refused (the line dialog refuses
// the same texts, so an inline cell can never keep what the dialog would not).
std::optional<std::int64_t> parse_line_unit_price(std::string_view text);

// A line's unit price and quantity as its inline cells show them: the price
// with group dots ("4.849.000"), the quantity without them (a digit typed
// after "1.500" would make a decimal of it) and with a decimal comma; both
// read back to the same value.
std::string line_price_input_text(std::int64_t price);
std::string line_quantity_input_text(double quantity);

// A price cell's text once the user leaves it: digits with dots anywhere
// ("4.849.0000", a digit typed after a grouped price, or "5000000") are the
// amount those digits make, grouped afresh. None when the text is already
// so, or is anything else (left to the reader's refusal).
std::optional<std::string> regrouped_line_price_text(std::string_view text);

// Trailing "%" signs dropped, read as a whole number (`fallback` when the
// text is empty or not a number), clamped to 0..100.
std::int32_t parse_percent_clamped(std::string_view text, std::int32_t fallback);

inline constexpr const char* kInvalidDateInputMessage =
    "Ngày không hợp lệ (hỗ trợ DD/MM/YYYY hoặc YYYY-MM-DD).";
// "" for a blank text, "YYYY-MM-DD" for a date typed DD/MM/YYYY, YYYY-MM-DD
// or with "-" or "." separators; anything else is refused with
// kInvalidDateInputMessage.
Result<std::string> parse_optional_date_input(std::string_view text);

// "YYYY-MM-DD" with digits, a real month and a real day of that month.
bool is_iso_date_text(std::string_view text);

// Whether a stored or typed date lies strictly before `day` (YYYY-MM-DD):
// the date is normalised as parse_optional_date_input does, or else its
// first ten characters must form an ISO date; an empty or unreadable date,
// or a day shorter than ten bytes, is never after anything.
bool date_text_is_before_day(std::string_view date_text, std::string_view day_text);
// The same against today's local date.
bool date_text_is_before_today(std::string_view date_text);

// Trimmed company name when there is one, else the trimmed person's name.
std::string customer_display_name(const Customer& customer);

// The first of the two labels that is not blank, trimmed; "—" when both are.
std::string row_label_or_dash(std::string_view primary, std::string_view secondary);

// How close a time is: 0 later than a day away, 1 within the next 24 hours,
// 2 reached or past.
enum class TimeUrgency : std::uint8_t { Later = 0, WithinDay = 1, Due = 2 };
struct TimestampVn {
    std::string text;
    TimeUrgency urgency = TimeUrgency::Later;
    bool operator==(const TimestampVn&) const = default;
};
// An RFC 3339 time shown as "%d/%m/%Y %H:%M (+07:00)" in Vietnam's offset
// and classed against `now`; a text that is no RFC 3339 time is shown with
// its first "T" turned into a blank, class 0; none for a blank text.
std::optional<TimestampVn> format_timestamp_vn_at(std::string_view text, Instant now);
// The same against the installed clock.
std::optional<TimestampVn> format_timestamp_vn(std::string_view text);

// ---------------------------------------------------------------------------
// Lines

// sort_order = 1, 2, 3 ... in list order.
void renumber_quote_lines(std::vector<QuoteItem>& lines);

// round(unit price x quantity) as a line total: NaN gives 0, values past the
// 64-bit range saturate.
std::int64_t line_total_for(std::int64_t unit_price, double quantity);

// The line of a picked item: the first line of that catalog item (id above
// 0), else the first whose trimmed SKU equals the trimmed SKU ignoring ASCII
// case. None when neither matches.
std::optional<std::size_t> find_builder_line(const std::vector<QuoteItem>& lines,
                                             std::optional<std::int64_t> catalog_item_id,
                                             std::string_view sku);

// A new unsaved line from a purchasing answer; the cost only for a role that
// sees costs. Status priced, sort order 1 (callers renumber).
QuoteItem line_from_sourcing_request(const SourcingRequest& request, UserRole role,
                                     std::int32_t vat_percent);

// A new unsaved line of a catalog item, quantity 1, status ready.
QuoteItem quote_line_from_catalog_item(const CatalogItem& item, std::int32_t sort_order,
                                       std::int32_t vat_percent);

// Quantity of a line not yet on an order, never below 0; 0 for a quantity not
// above 1e-9. The ordered map counts only for stored lines (id 1 or more).
double remaining_line_qty(std::int64_t line_id, double quantity, const OrderedQtyMap& ordered);
bool any_line_has_remaining_qty(const std::vector<QuoteItem>& lines, const OrderedQtyMap& ordered);
// A live order holds some of these lines (a quantity of it was ordered).
bool quote_lines_held_by_order(std::span<const QuoteItem> lines, const OrderedQtyMap& ordered);

// ---------------------------------------------------------------------------
// Per-line marks, kept by line position

using LinePositionSet = std::unordered_set<std::size_t>;
using LineTextMap = std::unordered_map<std::size_t, std::string>;

// Every member i >= p becomes i + 1.
void shift_line_indices_after_insert(LinePositionSet& set, std::size_t p);
// Member p is dropped; every member i > p becomes i - 1.
void shift_line_indices_after_remove(LinePositionSet& set, std::size_t p);
// a is a member exactly when b was, and b exactly when a was.
void swap_line_indices(LinePositionSet& set, std::size_t a, std::size_t b);
// The same three moves for the kept texts.
void shift_line_texts_after_insert(LineTextMap& texts, std::size_t p);
void shift_line_texts_after_remove(LineTextMap& texts, std::size_t p);
void swap_line_texts(LineTextMap& texts, std::size_t a, std::size_t b);

// The rejected quantity and price texts of the builder's lines. They move
// with their lines whenever lines are inserted, removed or swapped.
struct LineMarks {
    LinePositionSet invalid_qty_lines;
    LineTextMap invalid_qty_texts;
    LinePositionSet invalid_price_lines;
    LineTextMap invalid_price_texts;

    bool empty() const;
    void clear();
    void forget(std::size_t index);
    void shift_after_insert(std::size_t p);
    void shift_after_remove(std::size_t p);
    void swap(std::size_t a, std::size_t b);
    void mark_qty(std::size_t index, std::string text);
    void mark_price(std::size_t index, std::string text);
    bool operator==(const LineMarks&) const = default;
};

// The lines as the totals count them: a line whose typed quantity or price
// is marked invalid counts nothing, rather than the value it had before the
// bad text (the user sees "35abc", not the 35 still held).
std::vector<QuoteItem> lines_feeding_totals(const std::vector<QuoteItem>& lines, const LineMarks& marks);

// Keyed by quote line id (requests without one are skipped); the lists come
// newest first, so each line keeps its newest request.
SourcingByLine index_latest_sourcing_by_line(const std::vector<SourcingRequest>& requests);

// From line `start` on, the next image key that is not empty and not among
// `loaded`; `start` is moved past the line it came from.
std::optional<std::string> next_missing_line_image_key(
    const std::vector<QuoteItem>& lines, const std::unordered_set<std::string>& loaded,
    std::size_t& start);
// Every such key in line order, each once.
std::vector<std::string> missing_line_image_keys(const std::vector<QuoteItem>& lines,
                                                 const std::unordered_set<std::string>& loaded);

// ---------------------------------------------------------------------------
// Readiness checks

// Whether purchasing must find a source or a price for the line.
bool quote_line_needs_sourcing(const QuoteItem& line, const AvailableStockMap& available);

// What keeps lines from being ordered, line by line: waiting for purchasing,
// no source, an expired supplier price. Empty when every line is ready.
std::vector<std::string> list_unready_quote_lines(const std::vector<QuoteItem>& lines,
                                                  std::string_view today);

// Whether the quotation can become a sales order at once: no unsaved edits,
// a role that may dispatch, a valid stored quotation in an orderable status
// within its pricing policy (unless approved), every line from the catalog,
// priced, within its supplier price date and covered by free stock.
bool quote_ready_for_immediate_order(UserRole role, const Quote& quote,
                                     const std::vector<QuoteItem>& lines,
                                     const AvailableStockMap& available,
                                     const CompanySettings& settings, bool dirty,
                                     std::string_view today);

// A refusal about price approval (shown as a warning, not an error).
bool is_margin_approval_error(std::string_view text);

// For a role that may not see costs, the lines of an error text with every
// margin or cost line replaced, once, by the approval notice.
std::string filter_text_lines_for_role(UserRole role, std::string_view text);

// ---------------------------------------------------------------------------
// Sales-order dialog texts

// The deposit chips of both sales-order dialogs, and the direct order's VAT chips.
inline constexpr std::array<std::int64_t, 4> kSoDepositPercents = {0, 30, 50, 100};
inline constexpr std::array<std::int32_t, 4> kSoVatRates = {0, 5, 8, 10};
// The dialogs' mode byte that turns the credit warning off.
inline constexpr std::uint8_t kCreditWarningOffMode = 3;

// The credit warning of an order of `order_amount` for the customer, or none.
std::optional<std::string> build_credit_warning_text(
    std::uint8_t mode, const std::optional<b2b::CustomerCreditSummary>& summary,
    std::int64_t order_amount);

// "COC <code>" while a deposit is due, else "TT <code>".
std::string format_receipt_transfer_note(std::string_view so_code, std::int64_t deposit_due);

// The deposit of `percent` of `total`, rounded half up; the total from 100 %.
std::int64_t deposit_amount_for_percent(std::int64_t total, std::int64_t percent);

}  // namespace zarem::ui::quote_builder
