#pragma once
// "Sửa thông tin SO": the customer's PO number, the required deposit and the
// order note of an order that is not cancelled. Changing the deposit derives
// the paid deposit and its status again from the money already received.
#include <string>

#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/settlement.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kEditSoMetaDialogId = "edit-so-meta-dialog";

// Silent without the order-creation right or for a cancelled order.
void open_edit_so_meta_dialog(QuotesView& view, const b2b::SalesOrderBundle& bundle);

// The task's body: the Online guard, the handler, then a sync request.
Status run_edit_so_meta_task(const db::SharedDatabase& shared, const zarem::Actor& actor,
                             const b2b::SalesOrderHeaderUpdate& update);

}  // namespace zarem::ui::quote_builder
