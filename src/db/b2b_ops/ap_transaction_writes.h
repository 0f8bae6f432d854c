#pragma once
// The vendor-invoice update and the AP/AR document payment as steps of a
// transaction the caller holds: the same checks and texts as the single
// writes (which call these), nothing committed here, so that several writes
// commit or roll back together.
#include <cstdint>
#include <string_view>

#include "db/b2b_ops/document_payments.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::b2b {

Status update_po_vendor_invoice_in_transaction(db::Connection& conn, const Actor& actor, std::int64_t po_id,
                                               std::string_view vendor_invoice_no, std::string_view ap_due_date);

Result<PaymentRecord> record_document_payment_in_transaction(db::Connection& conn, const Actor& actor,
                                                             const DocumentPaymentInput& input);

}  // namespace zarem::b2b
