#pragma once
// Around the synchronisation run: how many local changes still wait for the
// push, the reset of the pull cursor, whether a table holds rows linked to
// the cloud, and the purges of what a Sales user may not hold. The purges
// write no tombstones, so nothing they remove is deleted on the cloud; the
// next pull brings back what the role may see.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

// The app_meta keys of the pull window, deleted in this order by
// `clear_cloud_pull_cursor` (and by the wipe of the Online copy).
inline constexpr std::array<std::string_view, 4> kCloudPullCursorKeys = {
    "cloud_last_pull_cursor", "cloud_pull_cursor_scope", "cloud_catalog_sku_id_map", "cloud_last_pull_mark"};

// Headers without a cloud id, payments not synced, RMA lines and
// allocations without a cloud id, unsynced movements and tombstones. Lines
// of quotations, orders and notes go with their header; placeholders count
// as synced. The first failing count fails the call.
// Rows the cloud holds that were edited here since it last took them count
// too, whatever the table.
Result<std::uint64_t> count_unsynced_rows(const SharedDatabase& shared);
// The same by kind, as the user is told them ("2 khách hàng, 1 báo giá");
// empty when nothing waits.
Result<std::string> describe_unsynced_rows(const SharedDatabase& shared);

// The next run pulls everything. The keys go one statement each, in order;
// the first failure ends the call and the later keys stay.
Status clear_cloud_pull_cursor(const SharedDatabase& shared);

// The tables whose local rows the prune may remove when the cloud lost them.
enum class CloudLinkedTable : std::uint8_t {
    Customers,
    CatalogItems,
    SourcingRequests,
    GoodsReceipts,
    PaymentRecords,
    RmaTickets,
    InventoryMovements,
};
// Whether the table holds a row that came from or went to the cloud (a
// placeholder counts). A name outside the list (compared exactly) answers
// false without the lock.
Result<bool> table_has_cloud_linked_rows(const SharedDatabase& shared, CloudLinkedTable table);
Result<bool> table_has_cloud_linked_rows(const SharedDatabase& shared, std::string_view table_name);

// Whether anything here came from or went to the cloud at all: customers,
// catalog items, quotations, suppliers, sourcing requests, sales and purchase
// orders, goods receipts, delivery notes, payments or RMA tickets with a
// cloud id. One statement; false means the data never met this cloud
// account (a new or wiped database) and the next pull must be full.
Result<bool> any_table_has_cloud_linked_rows(const SharedDatabase& shared);

// Keeps what a Sales user `user_id` may hold: his quotations and those
// without creator, the orders he created or made from such a quotation, the
// requests and tickets around them, and the customer-side payments on the
// remaining orders; returns to suppliers go. A blank id deletes nothing.
// One transaction.
Status purge_rows_outside_sales_scope(const SharedDatabase& shared, std::string_view user_id);

// Every purchase order, goods receipt, supplier, payable payment, expense
// and return to a supplier, and the supplier side of what stays. One
// transaction.
Status purge_purchasing_and_ap_rows(const SharedDatabase& shared);

}  // namespace zarem::db
