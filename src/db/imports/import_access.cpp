#include "db/imports/import_access.h"

#include <fmt/format.h>

#include "models/permissions.h"

namespace zarem::imports {

Status ensure_cloud_signed_in_if_online(const cloud::CloudSession& session,
                                        std::string_view operation_label) {
    if (!cloud::is_cloud_online_mode(session) || cloud::has_cloud_sign_in(session)) return {};
    return fail(fmt::format(
        "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển "
        "sang Chế độ Offline trước khi {}.",
        operation_label));
}

Status ensure_signed_in_for_import(std::string_view operation_label) {
    return ensure_cloud_signed_in_if_online(cloud::load_cloud_session(), operation_label);
}

Status require_catalog_import_permission(const b2b::Actor& actor) {
    if (!catalog_permissions_for_role(actor.role).edit_items) return fail(kCatalogImportNotAllowedMessage);
    return {};
}

Status require_supplier_import_permission(const b2b::Actor& actor) {
    if (!procurement_permissions_for_role(actor.role).can_edit_suppliers)
        return fail(kSupplierImportNotAllowedMessage);
    return {};
}

Status require_customer_import_permission(const b2b::Actor& actor) {
    if (!customer_permissions_for_role(actor.role).can_import_and_clone)
        return fail(kCustomerImportNotAllowedMessage);
    return {};
}

Status require_stocktake_import_permission(const b2b::Actor& actor) {
    if (!inventory_permissions_for_role(actor.role).can_stocktake)
        return fail(kStocktakeImportNotAllowedMessage);
    return {};
}

}  // namespace zarem::imports
