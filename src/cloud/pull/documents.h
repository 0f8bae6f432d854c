#pragma once
// The document pull: every business document of Online mode read from the
// cloud, kept to what the signed-in role may hold, and returned as one
// CloudDocumentTables for the document merge. Nothing here touches the local
// database; it runs on the sync run's thread, one request at a time, and the
// first failing request ends it with nothing returned.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cloud/session.h"
#include "models/cloud_documents.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::cloud {

// Status folding of pulled rows. Texts are trimmed and ASCII lower-cased,
// the form the local status codes are stored and compared in; a text no
// rule names passes through folded that way.

// A payment's status; a blank one is "posted".
std::string fold_cloud_payment_status(std::string_view status);
// A payment's direction or reference type: the ledger's value when it is not
// blank (how the cloud books the payment, which its row rules go by too),
// else the row's own column.
std::string fold_cloud_payment_direction(std::string_view ledger_direction, std::string_view direction);
std::string fold_cloud_payment_ref_type(std::string_view ledger_ref_type, std::string_view ref_type);
// An RMA ticket's one local status: its workflow status, else its status,
// else "received".
std::string fold_cloud_rma_status(std::string_view workflow_status, std::string_view status);
// A delivery note's one local status from the cloud's status and dispatch
// state: a draft still waiting to be dispatched is "pending_dispatch".
std::string delivery_note_status_from_cloud(std::string_view status, std::string_view dispatch_state);

// The run's knowledge the merges look names and quotation codes up in.
using KnownCustomerNames = std::unordered_map<std::int64_t, std::string>;
using KnownQuoteRefs = std::unordered_map<std::int64_t, CloudQuoteRef>;

// The three lookup maps, built before any table is fetched: customer names
// and quotation refs from the run's known maps and then from its customers
// and pulled quotations (a later entry replaces an earlier one; keys below 1
// and blank names or codes left out, versions raised to 1), and, except for
// Sales, customer cloud ids by their Unicode lower-cased trimmed name.
void fill_document_lookup_maps(UserRole role, std::span<const Customer> customers,
                               std::span<const QuoteBundle> quotes, const KnownCustomerNames& known_names,
                               const KnownQuoteRefs& known_quote_refs, CloudDocumentTables& out);

// What an incremental pull's cursor is compared with: the rows' edit time
// (`updated_at`), or the change mark the server moves on every write of a
// row, its own included (`pull_mark`). By the mark, a line that changed
// while its document did not brings its document, and the document comes
// with all its lines.
enum class CloudPullKey { EditTime, ChangeMark };

// The pull itself. `customers` are the run's customer records (local id,
// cloud id, name), `quotes` the quotations pulled in this run. With a cursor
// (even a blank one) the lines of each document table come only for the
// documents received (by the mark also those of changed lines); without one
// every line is read. The tables are
// read strictly one after the other; the first failing request ends the
// pull and nothing read so far is returned.
Result<CloudDocumentTables> fetch_cloud_documents(CloudSession& session, UserRole role,
                                                  std::span<const Customer> customers,
                                                  std::span<const QuoteBundle> quotes,
                                                  const KnownCustomerNames& known_customer_names,
                                                  const KnownQuoteRefs& known_quote_refs,
                                                  const std::optional<std::string>& cursor,
                                                  CloudPullKey key = CloudPullKey::EditTime);

// The strict readers of one page of the three rows the pull reads itself.
Result<std::vector<CloudGoodsReceiptRow>> parse_cloud_goods_receipt_rows_json(std::string_view body);
Result<std::vector<CloudPaymentAllocationRow>> parse_cloud_payment_allocation_rows_json(std::string_view body);
Result<std::vector<CloudRmaTicketItemRow>> parse_cloud_rma_ticket_item_rows_json(std::string_view body);

struct CloudDeliveryNoteStatus {
    std::string status;
    std::string dispatch_state;
    bool operator==(const CloudDeliveryNoteStatus&) const = default;
};
// The reverse, for the push: the pair a note's local status is sent as, so
// that pulling it back gives the same local status.
CloudDeliveryNoteStatus delivery_note_status_for_cloud(std::string_view local_status);

}  // namespace zarem::cloud
