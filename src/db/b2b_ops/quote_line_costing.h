#pragma once
// Costing of quotation lines before they become a sales order: a line's
// missing cost and floor price completed from what purchasing and the
// catalog know, and the messages that send a quotation or an order to a
// manager for approval (lines still without cost, and the breaches of the
// sales policy). These run on a connection the caller holds under the lock
// and take no lock; the review fill takes it itself. None writes anything.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/sqlite.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/result.h"

namespace zarem::b2b {

struct FilledQuoteItem {
    QuoteItem item;                               // with catalog_item_id, cost and floor completed
    std::optional<std::int64_t> catalog_item_id;  // the catalog item resolved, none outside the catalog
};

// Only missing values are filled (a source value above 0 for a line value
// of 0 or less), each source filling only what is still missing, in this
// order: the line's newest priced sourcing answer (of a compatible catalog
// item), else the quotation's newest priced answer for the same SKU, else
// for the same name; the stored line (when its catalog link agrees); the
// catalog item's cost (or latest sourcing cost) and floor; the newest priced
// answer for the catalog item.
Result<FilledQuoteItem> fill_quote_item_cost_and_floor(db::Connection& conn, const QuoteItem& line);

// The lines as a role that holds costs reviews them: each line's missing
// cost and floor completed as `fill_quote_item_cost_and_floor` does, so the
// margin shown and the reasons a quotation waits are those the approval
// check finds. Lines that read nothing new stay as they were.
Status fill_quote_lines_for_review(const db::SharedDatabase& shared, std::vector<QuoteItem>& lines);

// None when nothing needs approval; otherwise the policy messages of
// `check_pricing_policy` over the completed lines, followed (when the role
// is Sales or the policy asks a minimum margin) by one message per line of
// positive quantity that still has no cost.
Result<std::optional<std::vector<std::string>>> describe_missing_cost_lines(
    db::Connection& conn, std::span<const QuoteItem> lines, bool discount_is_amount,
    std::int64_t discount_value, const SalesPolicy& policy, UserRole role);

}  // namespace zarem::b2b
