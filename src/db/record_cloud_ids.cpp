#include "db/record_cloud_ids.h"

#include <string_view>

namespace zarem::db {

namespace {
constexpr std::string_view kSetPaymentCloudIdSql =
    "UPDATE payment_records SET cloud_id = ?1, synced = CASE WHEN LOWER(COALESCE(status, 'posted')) = 'voided' "
    "THEN synced ELSE 1 END WHERE id = ?2";
}  // namespace

Status set_payment_record_cloud_id(const SharedDatabase& shared, std::int64_t payment_id, std::int64_t cloud_id) {
    if (payment_id < 1 || cloud_id < 1) return {};
    auto db = ZTRY(lock_database(shared));
    ZTRY(db->execute(kSetPaymentCloudIdSql, cloud_id, payment_id));
    return {};
}

}  // namespace zarem::db
