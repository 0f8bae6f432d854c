#pragma once
// Deleting a supplier: refused while any purchase order, AP voucher, RMA
// ticket or sourcing request still names it, counted again inside the
// deleting transaction; a supplier that reached the cloud leaves a tombstone.
#include <cstdint>
#include <optional>
#include <string>

#include "db/b2b_ops/po_confirmation.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::b2b {

inline constexpr const char* kSupplierDeleteNotAllowedMessage = "Vai trò hiện tại không có quyền xóa nhà cung cấp.";

// "Không thể xóa nhà cung cấp vì đang có dữ liệu liên kết: …" naming each
// count above 0; none when nothing refers to the supplier.
std::optional<std::string> supplier_delete_block_message(const SupplierReferenceCounts& counts);

// Checks the actor's right to delete suppliers, then in one BEGIN IMMEDIATE
// transaction counts the references (refusing with the text above), writes
// the tombstone when the row has a cloud id and deletes the row. A row that
// is already gone deletes nothing and is no error. The Online sign-in guard
// is the caller's.
Status delete_supplier_in_database(const db::SharedDatabase& shared, const Actor& actor, std::int64_t supplier_id);

}  // namespace zarem::b2b
