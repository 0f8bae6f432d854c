#pragma once
// Quotation storage: the header and line mappers, loading one quotation
// with its customer and lines, the role-scoped list, the cloud id, and the
// save of a header with all its lines in one transaction.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/record_rows.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/master_record_fields.h"
#include "models/result.h"

namespace zarem::db {

namespace detail {
inline constexpr std::string_view kQuoteAlias = "q";
inline constexpr std::string_view kQuoteHeaderColumns = column_list<kQuoteFields, kQuoteAlias>;
inline constexpr std::string_view kFromQuotesWithCustomer =
    " FROM quotes q LEFT JOIN customers c ON c.id = q.customer_id";
}  // namespace detail

// The header SELECT shared by every reader of `map_quote_row`: the quotes
// row (alias q) joined to its customer for the display name. Append a WHERE
// and an ORDER BY of your own.
inline constexpr std::string_view kQuoteHeaderSelect =
    joined_sql<sql::kSelect, detail::kQuoteHeaderColumns, detail::kFromQuotesWithCustomer>;

// The column order of every quote line SELECT (`collect_quote_item_rows`).
inline constexpr std::string_view kQuoteItemColumns = column_list<kQuoteItemFields>;
namespace detail {
inline constexpr std::string_view kFromQuoteItemsOfQuote =
    " FROM quote_items WHERE quote_id = ?1 ORDER BY sort_order ASC, id ASC";
}  // namespace detail
inline constexpr std::string_view kQuoteItemsOfQuoteSql =
    joined_sql<sql::kSelect, kQuoteItemColumns, detail::kFromQuoteItemsOfQuote>;

Result<Quote> map_quote_row(const Statement& row);
Result<std::vector<Quote>> collect_quote_rows(Statement& st);
Result<QuoteItem> map_quote_item_row(const Statement& row);
Result<std::vector<QuoteItem>> collect_quote_item_rows(Statement& st);

// The header of one quotation on a connection the caller holds; no row is
// the "no rows" error (`is_no_rows_error`).
Result<Quote> query_quote_header_by_id(Connection& conn, std::int64_t quote_id);

// Header, customer (none for a walk-in or a vanished customer) and lines
// under one hold of the lock; none when there is no such quotation.
Result<std::optional<QuoteBundle>> load_quote_with_customer_and_items(const SharedDatabase& shared,
                                                                      std::int64_t quote_id);

// Every quotation header, newest first. A Sales user sees only the
// quotations he created (stored creator compared without ASCII case and
// surrounding blanks); a Sales user without a user id (nobody signed in)
// sees none.
Result<std::vector<Quote>> list_quote_summaries(const SharedDatabase& shared, UserRole role,
                                                std::string_view user_id);

// One customer's quotation headers, newest first, under the same rule for
// Sales (own quotations only, none without a user id).
Result<std::vector<Quote>> list_customer_quote_summaries(const SharedDatabase& shared, std::int64_t customer_id,
                                                         UserRole role, std::string_view user_id);

// None at once for an id below 1; none for a missing row or a NULL cloud id.
Result<std::optional<std::int64_t>> get_quote_cloud_id(const SharedDatabase& shared,
                                                       std::int64_t quote_id);
// Whether the quotation is here and has never reached the cloud (no cloud
// id): what an order made from it must wait for. False for an id below 1.
Result<bool> quote_awaits_cloud(const SharedDatabase& shared, std::int64_t quote_id);
// Does nothing when either id is below 1.
Status set_quote_cloud_id(const SharedDatabase& shared, std::int64_t quote_id,
                          std::int64_t cloud_id);
// Gives up the local edit of a quotation the cloud will not take from this
// user: its edit time becomes the cloud row's `cloud_updated_at`, so the
// merge of the pulled row writes the cloud's copy over it. Does nothing for
// an id below 1.
Status yield_quote_edit_to_cloud(const SharedDatabase& shared, std::int64_t quote_id,
                                 std::string_view cloud_updated_at);

// Saves the quotation and all its lines in one transaction: totals
// recomputed, lines keep their ids, new lines get ids, removed lines are
// deleted, a missing cost or floor price is filled from sourcing answers,
// the stored line or the catalog, and the tombstone is cleared. Updates in
// the caller's records: the header's id, quote_code (a new quotation without
// a code takes the next free one inside the transaction), subtotal,
// total_amount and updated_at; each line's id, quote_id, sort_order,
// line_total and catalog_item_id. Updating a quotation that no longer exists
// fails with "Không tìm thấy báo giá (ID #<id>)" and writes nothing.
Status save_quote(const SharedDatabase& shared, Quote& quote, std::vector<QuoteItem>& items);
// The same inside a transaction the caller holds; the caller rolls back on
// error.
Status save_quote_in_transaction(Connection& conn, Quote& quote, std::vector<QuoteItem>& items);

}  // namespace zarem::db
