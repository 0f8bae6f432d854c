#pragma once
// Small routines shared by the document operations: the sales policy read
// from the company settings, date arithmetic on stored date texts, the
// resolution of a document line to a catalog item, and the value of part of
// a sales-order line. They run on a connection (or transaction) the caller
// already holds under the connection lock; none of them locks, begins or
// commits. Document codes and setting texts live in db/document_codes.h, the
// clock texts in utils/clock.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem::b2b {

// Quantities count as zero up to this, and a line stays open above kOpenQtyEpsilon.
inline constexpr double kZeroQtyEpsilon = 1e-9;
inline constexpr double kOpenQtyEpsilon = 1e-6;

// The six policy fields of company_settings row 1 inside a record whose other
// fields are the defaults. No row gives the defaults; a NULL or unreadable
// column its default; then: margin and discount cap not above 0 (or NaN)
// become 0, reservation hours below 1 become 72, the mode is "strict" only for
// a trimmed "strict" in any ASCII case, a tolerance below 1 becomes 0, any
// non-zero flag is true. Database errors are returned.
Result<SalesPolicy> load_sales_policy(db::Connection& conn);

// Days from the date in `from` to the date in `to` (positive when `to` is
// later). Each text is trimmed and read by its first ten bytes as YYYY-MM-DD,
// so stamps with a time part work too; none when either is not such a date.
std::optional<std::int64_t> days_between_date_texts(std::string_view from, std::string_view to);

// True for exactly "YYYY-MM-DD" naming a real calendar day (2025-02-29 is not).
bool is_calendar_date_text(std::string_view text);

// The catalog item a document line refers to: the given id when it exists,
// else the first item whose trimmed SKU equals the trimmed SKU ignoring ASCII
// case, else the same by name; none for an item outside the catalog.
Result<std::optional<std::int64_t>> resolve_catalog_item_id(db::Connection& conn,
                                                            std::optional<std::int64_t> id,
                                                            std::string_view sku,
                                                            std::string_view name);

// Only the characters 0-9 of the text, in order.
std::string keep_ascii_digits(std::string_view text);

// The documents whose lines the operations change.
enum class LinedDocument { DeliveryNote, SalesOrder, Quote };

// A line of `document` changed: the document takes `utc_stamp` as its edit
// time, so the push, which sends a document and its lines only when the
// local copy is newer than the cloud's, sends the change. Nothing happens
// for a line that does not exist.
Status mark_document_of_line_changed(db::Connection& conn, LinedDocument document, std::int64_t line_id,
                                     std::string_view utc_stamp);

// Value of `qty` units of a sales-order line given by its ordered quantity,
// line total, net and list unit prices: the whole line total for the whole
// ordered quantity, its share for part of it, else qty x net (or list)
// price; 0 when excluded; never negative.
std::int64_t line_value_for_qty(double ordered_qty, std::int64_t line_total,
                                std::int64_t net_unit_price, std::int64_t unit_price, double qty,
                                bool excluded);

// A quantity as the shortest decimal text that reads back as the same value,
// without exponent (5 -> "5", 2.5 -> "2.5"). For messages.
std::string quantity_message_text(double qty);

// An amount of đồng as every screen writes it, dots between the thousands
// (41771500 -> "41.771.500"). For messages and the notes a user reads.
std::string money_message_text(std::int64_t amount);

}  // namespace zarem::b2b
