/*
 * Checks that the export form of a customer's credit summary takes each figure from the field of
 * the same name, by numbering the source fields and reading them back in the same order.
 */
#include "export/credit_summary_export.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarem {
namespace {

using b2b::CustomerCreditSummary;

TEST(CreditSummaryExport, EveryFieldFromItsNamesake) {
    CustomerCreditSummary s;
    s.customer_id = 7;
    s.customer_name = "Công ty Ánh Dương";
    s.credit_limit = 1;
    s.payment_terms_days = 2;
    s.total_so_value = 3;
    s.total_delivered_value = 4;
    s.total_paid_ar = 5;
    s.total_credit_notes = 6;
    s.outstanding_ar = 7;
    s.undelivered_so_backlog = 8;
    s.customer_advance_credit = 9;
    s.overdue_ar = 10;
    s.open_so_count = 11;
    s.bucket_0_30 = 12;
    s.bucket_31_60 = 13;
    s.bucket_over_60 = 14;
    const ExportCreditSummary e = to_export_credit_summary(s);
    EXPECT_EQ(e.customer_id, 7);
    EXPECT_EQ(e.customer_name, s.customer_name);
    // The order must follow the assignments above, since entry i is expected to hold i + 1. If the
    // delivered and paid totals were swapped, index 3 would show 5 instead of 4. A new field needs
    // the next number and a place at the end here.
    const std::vector<std::int64_t> got = {e.credit_limit,       e.payment_terms_days,     e.total_so_value,
                                           e.total_delivered_value, e.total_paid_ar,       e.total_credit_notes,
                                           e.outstanding_ar,     e.undelivered_so_backlog, e.customer_advance_credit,
                                           e.overdue_ar,         e.open_so_count,          e.bucket_0_30,
                                           e.bucket_31_60,       e.bucket_over_60};
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], static_cast<std::int64_t>(i + 1)) << i;
}

}  // namespace
}  // namespace zarem
