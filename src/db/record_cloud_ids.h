#pragma once
// Cloud ids written back onto local rows once the cloud has taken them, and
// the synced marks of the rows whose cloud id the cloud does not return.
// Every setter does nothing (and takes no lock) for an id below 1; an
// unknown row is no error.
#include <cstdint>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

Status set_customer_cloud_id(const SharedDatabase& shared, std::int64_t customer_id, std::int64_t cloud_id);
Status set_supplier_cloud_id(const SharedDatabase& shared, std::int64_t supplier_id, std::int64_t cloud_id);
Status set_sourcing_request_cloud_id(const SharedDatabase& shared, std::int64_t request_id, std::int64_t cloud_id);
Status set_sales_order_cloud_id(const SharedDatabase& shared, std::int64_t so_id, std::int64_t cloud_id);
Status set_purchase_order_cloud_id(const SharedDatabase& shared, std::int64_t po_id, std::int64_t cloud_id);
Status set_goods_receipt_cloud_id(const SharedDatabase& shared, std::int64_t receipt_id, std::int64_t cloud_id);
Status set_delivery_note_cloud_id(const SharedDatabase& shared, std::int64_t dn_id, std::int64_t cloud_id);
Status set_rma_ticket_cloud_id(const SharedDatabase& shared, std::int64_t rma_id, std::int64_t cloud_id);

// A document the push just patched takes the edit time the cloud answered
// with, while its local copy still holds what was sent (its edit time is
// still `sent_updated_at`). The server keeps an older time through changes
// that are its own doing (paid figures it recomputes); left newer here, the
// local copy would never take the cloud's row again. Nothing for an id
// below 1 or a blank time.
enum class PatchedDocument : std::uint8_t { SalesOrder, PurchaseOrder, DeliveryNote, RmaTicket };
Status take_cloud_edit_time(const SharedDatabase& shared, PatchedDocument kind, std::int64_t local_id,
                            std::string_view sent_updated_at, std::string_view cloud_updated_at);

// Stores the cloud id of a payment record and marks it synced, except a
// voided record: its void still has to reach the cloud, so its flag stays.
Status set_payment_record_cloud_id(const SharedDatabase& shared, std::int64_t payment_id, std::int64_t cloud_id);
// The payment's current state is on the cloud (synced = 1).
Status mark_payment_record_synced(const SharedDatabase& shared, std::int64_t payment_id);

// The ticket's lines (ascending local id) take the cloud ids by position;
// a line without a usable id (fewer ids than lines, an id below 1) keeps
// its cloud id or gets minus its own id, the "on the cloud, id unknown"
// placeholder. Extra ids are ignored. All lines or none.
Status set_rma_item_cloud_ids(const SharedDatabase& shared, std::int64_t rma_id,
                              const std::vector<std::int64_t>& cloud_ids);
// After the allocations went up through calls that answer no ids: each
// allocation without a cloud id gets the placeholder. All or none.
Status mark_payment_allocations_pushed(const SharedDatabase& shared, std::int64_t payment_id);

}  // namespace zarem::db
