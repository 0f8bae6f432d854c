#pragma once
// The finance fields of one supplier (payment terms, default input VAT and
// the bank account AP payments go to), edited apart from the full record by
// the roles that keep payables.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.h"
#include "models/actor.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::b2b {

inline constexpr const char* kSupplierFinanceNotAllowedMessage =
    "Vai trò hiện tại không có quyền cập nhật thông tin tài chính nhà cung cấp.";

struct SupplierFinanceUpdate {
    std::int64_t supplier_id = 0;
    std::string payment_terms;  // stored trimmed; blank clears
    std::string bank_bin;
    std::string bank_account_no;
    std::string bank_account_holder;
    int default_vat_percent = 10;  // clamped to 0..100
};

// One UPDATE of the five fields and updated_at in an immediate transaction;
// a vanished row is refused with "Không tìm thấy nhà cung cấp (ID #<id>)"
// and nothing changes. Returns the row as stored.
Result<Supplier> update_supplier_finance_fields(const db::SharedDatabase& shared, const Actor& actor,
                                                const SupplierFinanceUpdate& update);

}  // namespace zarem::b2b
