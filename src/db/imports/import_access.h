#pragma once
// What every import checks before it reads a file or touches the database:
// the acting role may run it, and in Online mode someone is signed in (a
// file imported into the Online copy without a user would be written under
// no one and pushed by the next sync).
#include <string_view>

#include "models/online_access.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::imports {

inline constexpr const char* kCatalogImportNotAllowedMessage =
    "Vai trò hiện tại không có quyền nhập danh mục vật tư từ Excel.";
inline constexpr const char* kSupplierImportNotAllowedMessage =
    "Vai trò hiện tại không có quyền nhập danh sách nhà cung cấp từ Excel.";
inline constexpr const char* kCustomerImportNotAllowedMessage =
    "Vai trò hiện tại không có quyền nhập danh sách khách hàng từ Excel.";
inline constexpr const char* kStocktakeImportNotAllowedMessage =
    "Vai trò hiện tại không có quyền nhập kết quả kiểm kê kho.";

// Operation labels of the Online guard's message.
inline constexpr const char* kCatalogImportLabel = "nhập Excel danh mục vật tư";
inline constexpr const char* kSupplierImportLabel = "nhập Excel nhà cung cấp";
inline constexpr const char* kCustomerImportLabel = "nhập Excel khách hàng";
inline constexpr const char* kStocktakeImportLabel = "nhập kiểm kê kho Excel";

// Succeeds Offline and Online with a signed-in user; Online without one
// fails with "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. ..."
// naming the operation.
Status ensure_signed_in_for_import(const OnlineAccess& access, std::string_view operation_label);

// Role gates: catalog edit_items, supplier editing, customer import and
// clone, stocktake.
Status require_catalog_import_permission(const zarem::Actor& actor);
Status require_supplier_import_permission(const zarem::Actor& actor);
Status require_customer_import_permission(const zarem::Actor& actor);
Status require_stocktake_import_permission(const zarem::Actor& actor);

}  // namespace zarem::imports
