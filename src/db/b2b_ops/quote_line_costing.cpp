/*
 * Looks up a line's missing cost and floor in the sourcing_requests, quote_items and catalog_items
 * tables and turns what remains missing into approval messages. The single-line fill does the
 * lookups; the review fill and the approval check both loop over it, so they see the same figures.
 * Sources are tried in a fixed order and a value once found is never replaced, so moving a step
 * changes which price wins. The code only reads the database, and a failed query ends the call
 * with that error rather than counting as "no price".
 */
#include "db/b2b_ops/quote_line_costing.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "models/money.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

// A request without a catalog item fits any line, and a line without one accepts any request; only
// two different ids exclude each other. The filter asks for a cost but not a floor, so an answer
// may leave the floor to a later source.
constexpr std::string_view kLineAnswerSql =
    "SELECT cost_price, floor_price FROM sourcing_requests WHERE quote_item_id = ?1 "
    "AND status = 'priced' AND cost_price > 0 "
    "AND (?2 IS NULL OR catalog_item_id IS NULL OR catalog_item_id = ?2) "
    "ORDER BY id DESC LIMIT 1";
constexpr std::string_view kQuoteAnswerBySkuSql =
    "SELECT cost_price, floor_price FROM sourcing_requests WHERE quote_id = ?1 "
    "AND status = 'priced' AND cost_price > 0 AND LOWER(TRIM(sku)) = LOWER(TRIM(?2)) "
    "ORDER BY id DESC LIMIT 1";
constexpr std::string_view kQuoteAnswerByNameSql =
    "SELECT cost_price, floor_price FROM sourcing_requests WHERE quote_id = ?1 "
    "AND status = 'priced' AND cost_price > 0 AND LOWER(TRIM(item_name)) = LOWER(TRIM(?2)) "
    "ORDER BY id DESC LIMIT 1";
constexpr std::string_view kStoredLineSql =
    "SELECT cost_price, floor_price, catalog_item_id FROM quote_items WHERE id = ?1";
constexpr std::string_view kCatalogCostSql =
    "SELECT cost_price, latest_sourcing_cost, floor_price FROM catalog_items WHERE id = ?1";
constexpr std::string_view kItemAnswerSql =
    "SELECT cost_price, floor_price FROM sourcing_requests WHERE catalog_item_id = ?1 "
    "AND status = 'priced' AND cost_price > 0 ORDER BY id DESC LIMIT 1";

// Zero or less in either field means the source does not know that value.
struct CostPair {
    std::int64_t cost = 0;
    std::int64_t floor = 0;
};

// No row gives an empty optional, which sends the caller to its next source; a database failure
// comes back as an error instead.
template <class... A>
Result<std::optional<CostPair>> query_pair(db::Connection& conn, std::string_view sql, A&&... args) {
    auto st = ZTRY(conn.prepare(sql));
    ZTRY(st.bind_all(std::forward<A>(args)...));
    if (!ZTRY(st.step())) return std::optional<CostPair>{};
    return std::optional<CostPair>{CostPair{ZTRY(st.get_i64(0)), ZTRY(st.get_i64(1))}};
}

// Cost and floor are judged separately, so they may come from different sources: a line with cost
// 0 and floor 500, given 300 and 450, ends with cost 300 and floor 500.
void take_missing(QuoteItem& line, const CostPair& source) {
    if (line.cost_price <= 0 && source.cost > 0) line.cost_price = source.cost;
    if (line.floor_price <= 0 && source.floor > 0) line.floor_price = source.floor;
}

bool missing_any(const QuoteItem& line) { return line.cost_price <= 0 || line.floor_price <= 0; }

}  // namespace

Result<FilledQuoteItem> fill_quote_item_cost_and_floor(db::Connection& conn, const QuoteItem& line) {
    FilledQuoteItem out{line, std::nullopt};
    QuoteItem& l = out.item;
    out.catalog_item_id = ZTRY(resolve_catalog_item_id(conn, l.catalog_item_id, l.sku, l.item_name));
    // When nothing resolves, the line keeps the id it came with while out.catalog_item_id stays
    // empty; the later steps go by the resolved id alone.
    if (out.catalog_item_id) l.catalog_item_id = out.catalog_item_id;
    const std::optional<std::int64_t>& item = out.catalog_item_id;

    // At most one sourcing answer is used. An answer found for the line itself ends this search
    // even if its floor is 0; the SKU and name lookups do not run to complete it.
    std::optional<CostPair> answer;
    if (l.id >= 1) answer = ZTRY(query_pair(conn, kLineAnswerSql, l.id, item));
    if (!answer && l.quote_id >= 1) {
        if (!is_blank(l.sku)) answer = ZTRY(query_pair(conn, kQuoteAnswerBySkuSql, l.quote_id, l.sku));
        if (!answer && !is_blank(l.item_name))
            answer = ZTRY(query_pair(conn, kQuoteAnswerByNameSql, l.quote_id, l.item_name));
    }
    if (answer) take_missing(l, *answer);

    if (l.id >= 1 && missing_any(l)) {
        auto st = ZTRY(conn.prepare(kStoredLineSql));
        ZTRY(st.bind(1, l.id));
        if (ZTRY(st.step())) {
            CostPair stored{ZTRY(st.get_i64(0)), ZTRY(st.get_i64(1))};
            auto stored_item = ZTRY(st.get_opt_i64(2));
            // A stored cost belongs to the item the line named then; after a
            // re-link it says nothing about the new item.
            if (!stored_item || stored_item == item) take_missing(l, stored);
        }
    }

    if (item && missing_any(l)) {
        auto st = ZTRY(conn.prepare(kCatalogCostSql));
        ZTRY(st.bind(1, *item));
        if (ZTRY(st.step())) {
            const std::int64_t cost = ZTRY(st.get_i64(0));
            const std::int64_t latest = ZTRY(st.get_i64(1));
            // The latest sourcing cost counts only when the catalog cost is not positive: cost 0
            // and latest 800 give 800, cost 700 and latest 800 give 700.
            take_missing(l, CostPair{cost > 0 ? cost : latest, ZTRY(st.get_i64(2))});
        }
    }

    // This last source is not tied to a quotation, so a price obtained for the same item on
    // another quotation can fill the gap.
    if (item && missing_any(l)) {
        auto newest = ZTRY(query_pair(conn, kItemAnswerSql, *item));
        if (newest) take_missing(l, *newest);
    }
    return out;
}

Status fill_quote_lines_for_review(const db::SharedDatabase& shared, std::vector<QuoteItem>& lines) {
    // With nothing missing, the call returns without taking the database lock.
    if (std::none_of(lines.begin(), lines.end(), missing_any)) return {};
    auto db = ZTRY(db::lock_database(shared));
    for (QuoteItem& line : lines) {
        if (!missing_any(line)) continue;
        FilledQuoteItem filled = ZTRY(fill_quote_item_cost_and_floor(*db, line));
        // Only the two prices are copied back; a catalog link resolved on the way is dropped. If a
        // later line fails, the lines before it keep their filled values.
        line.cost_price = filled.item.cost_price;
        line.floor_price = filled.item.floor_price;
    }
    return {};
}

Result<std::optional<std::vector<std::string>>> describe_missing_cost_lines(
    db::Connection& conn, std::span<const QuoteItem> lines, bool discount_is_amount,
    std::int64_t discount_value, const SalesPolicy& policy, UserRole role) {
    // For other roles with no minimum margin, a line without cost raises no message of its own,
    // though the policy check below still runs.
    const bool check_missing = role == UserRole::Sales || policy.min_margin_pct > 0.0;

    std::vector<QuoteItem> completed;
    completed.reserve(lines.size());
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        FilledQuoteItem filled = ZTRY(fill_quote_item_cost_and_floor(conn, lines[i]));
        const QuoteItem& l = filled.item;
        const std::size_t number = i + 1;
        // Tested after the fill, so only a cost that no source could supply is reported. A line of
        // zero quantity is skipped here but still goes to the policy check.
        if (check_missing && l.quantity > kZeroQtyEpsilon && l.cost_price < 1) {
            std::string label = !is_blank(l.item_name) ? l.item_name
                                : !is_blank(l.sku)     ? l.sku
                                                       : fmt::format("Dòng {}", number);
            // The wording follows the resolved item, not the id stored on the line.
            std::string_view reason = filled.catalog_item_id
                                          ? "chưa có giá vốn / kết quả hỏi giá Mua hàng"
                                          : "là hàng ngoài danh mục chưa có giá vốn / kết quả hỏi "
                                            "giá Mua hàng";
            missing.push_back(
                fmt::format("Dòng #{}: \"{}\" {} — cần Quản lý duyệt", number, label, reason));
        }
        // `l` refers into `filled.item`, so this move must stay after its last use.
        completed.push_back(std::move(filled.item));
    }

    std::vector<std::string> messages =
        check_pricing_policy(completed, discount_is_amount, discount_value, policy)
            .value_or(std::vector<std::string>{});
    messages.insert(messages.end(), std::make_move_iterator(missing.begin()),
                    std::make_move_iterator(missing.end()));
    // An empty list becomes none, so a returned value always holds at least one message.
    if (messages.empty()) return std::optional<std::vector<std::string>>{};
    return std::optional<std::vector<std::string>>{std::move(messages)};
}

}  // namespace zarem::b2b
