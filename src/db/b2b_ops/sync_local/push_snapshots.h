#pragma once
// What the push steps of a synchronisation read before they send, and the
// marks they leave after. Each call takes the connection lock for its own
// statements only, so nothing is held while a request is in flight.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::db {

// Every customer, ascending id; one unreadable row fails the whole list.
Result<std::vector<Customer>> load_customers_for_cloud_push(const SharedDatabase& shared);

// Every quotation, ascending id, with its customer (none for a walk-in or
// a deleted customer, whose display name reads "Khách lẻ") and its lines in
// stored order.
Result<std::vector<QuoteBundle>> load_quote_push_snapshot(const SharedDatabase& shared);

// Every non-blank sales-order code, trimmed and lower-cased by SQLite
// (ASCII letters only), for telling order references among movements.
Result<std::set<std::string>> load_local_so_codes(const SharedDatabase& shared);

// Whether a line of the ticket / an allocation of the payment still waits
// for the push (cloud_id NULL; a placeholder counts as pushed). False at
// once, without the lock, for an id below 1.
Result<bool> rma_has_unsynced_items(const SharedDatabase& shared, std::int64_t rma_id);
Result<bool> payment_has_unsynced_allocations(const SharedDatabase& shared, std::int64_t payment_id);
// Whether an order not cancelled was made from the quotation: a quotation
// closed here by its conversion, not a stale copy of an approval.
Result<bool> quote_has_live_orders(const SharedDatabase& shared, std::int64_t quote_id);

// The unsynced "quote_reserve" and "quote_release" movements whose
// reference is exactly `so_code` (trimmed, case kept), marked synced once
// the order carrying them is on the cloud; answers how many. Not
// `mark_quote_reserve_movements_synced`, which marks only the reserves of
// one quotation version ("code.version").
Result<int> mark_quote_reservation_movements_synced(const SharedDatabase& shared, std::string_view so_code);

}  // namespace zarem::db
