#pragma once
// The finance gate of purchase-order lines bought for a sales order, shared
// by the purchase-order operations of this layer. Each operation words its
// own refusal; only the reading and the rule live here.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::b2b {

struct SoDepositRow {
    std::string so_code;
    std::int64_t deposit_required = 0;
    std::int64_t deposit_paid = 0;
    std::string deposit_status;
    std::string credit_override_by;
};

// The deposit figures of the sales order owning `so_item_id`; none when that
// sales-order line no longer exists.
Result<std::optional<SoDepositRow>> read_so_deposit_row(db::Connection& conn, std::int64_t so_item_id);

// Whether the order's deposit still blocks buying for it: something is
// required, the paid amount plus the tolerance stays below it and nobody
// approved an exception. With `honour_status`, an order marked "paid" or
// "overridden" passes too.
bool so_deposit_blocks(const SoDepositRow& row, std::int64_t tolerance, bool honour_status);

}  // namespace zarem::b2b
