#pragma once
// Handing a salesperson's portfolio over to another: the preview counts of
// what would move and the local hand-over itself. Ownership is text on the
// records (an owner id, blank for a person known by name only, and a name);
// every comparison trims and ignores ASCII case. With an owner id the rows
// are found by id ("id mode"), without one by name among the rows that have
// no id ("name mode"). The SQL of both modes is fixed text; ids and names
// are bound.
#include <cstdint>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::b2b {

// Customers, open quotations, open sales orders, open free sourcing
// requests, delivery notes waiting for dispatch — always in this order.
struct PortfolioScopeCounts {
    std::int64_t customers = 0;
    std::int64_t quotations = 0;
    std::int64_t sales_orders = 0;
    std::int64_t sourcing_requests = 0;
    std::int64_t delivery_notes = 0;
    bool operator==(const PortfolioScopeCounts&) const = default;
};

inline constexpr const char* kPortfolioHandoverNotAllowedMessage =
    "Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales.";
inline constexpr const char* kPortfolioSamePersonMessage =
    "Nhân viên bàn giao và nhân viên tiếp nhận không được trùng nhau";
inline constexpr const char* kPortfolioIncompleteMessage =
    "Vui lòng chọn đầy đủ nhân viên Sales bàn giao và nhân viên tiếp nhận";

// The hand-over right of the customers module (Admin and Manager).
Status require_portfolio_handover_permission(const Actor& actor);

// What the old owner holds now. A non-blank `from_id` counts by id, else
// `from_name` by name; both blank give zeros without reading. Without
// `include_open_docs` only customers are counted.
Result<PortfolioScopeCounts> count_portfolio_scope(const db::SharedDatabase& shared, std::string_view from_id,
                                                   std::string_view from_name, bool include_open_docs);

struct PortfolioHandover {
    std::string from_id;
    std::string from_name;
    std::string to_id;    // blank for a receiver typed by name (Offline)
    std::string to_name;
    bool include_open_docs = true;
};

// The checks that need no database, on the trimmed texts (messages without
// a final full stop).
Status validate_portfolio_handover(const PortfolioHandover& handover);

// Moves the portfolio in one IMMEDIATE transaction and returns the rows
// changed per kind. The role is checked first; any failure changes nothing.
// Delivery notes move before sales orders: a note follows its order's
// creator, which the sales-order statement then changes.
Result<PortfolioScopeCounts> reassign_sales_portfolio_locally(const db::SharedDatabase& shared, const Actor& actor,
                                                              const PortfolioHandover& handover);

}  // namespace zarem::b2b
