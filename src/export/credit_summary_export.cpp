/*
 * Copies a customer's computed credit figures one by one into the record the exports read. Nothing
 * is recalculated, rounded or checked on the way, so a figure added to both structs keeps its
 * default value in the exports until it gets its own line here.
 */
#include "export/credit_summary_export.h"

namespace zarem {

ExportCreditSummary to_export_credit_summary(const b2b::CustomerCreditSummary& s) {
    ExportCreditSummary e;
    e.customer_id = s.customer_id;
    e.customer_name = s.customer_name;
    e.credit_limit = s.credit_limit;
    e.payment_terms_days = s.payment_terms_days;
    e.total_so_value = s.total_so_value;
    e.total_delivered_value = s.total_delivered_value;
    e.total_paid_ar = s.total_paid_ar;
    e.total_credit_notes = s.total_credit_notes;
    e.outstanding_ar = s.outstanding_ar;
    e.undelivered_so_backlog = s.undelivered_so_backlog;
    e.customer_advance_credit = s.customer_advance_credit;
    e.overdue_ar = s.overdue_ar;
    e.open_so_count = s.open_so_count;
    e.bucket_0_30 = s.bucket_0_30;
    e.bucket_31_60 = s.bucket_31_60;
    e.bucket_over_60 = s.bucket_over_60;
    e.delivered_value_by_order = s.delivered_value_by_order;
    return e;
}

}  // namespace zarem
