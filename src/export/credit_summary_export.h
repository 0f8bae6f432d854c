#pragma once
// The receivable figures of the credit computation as the documents read
// them: every field from its namesake, the aging buckets included, so a
// statement prints the same aging as the lists.
#include "db/b2b_ops/credit_summaries.h"
#include "export/export_records.h"

namespace zarem {

ExportCreditSummary to_export_credit_summary(const b2b::CustomerCreditSummary& summary);

}  // namespace zarem
