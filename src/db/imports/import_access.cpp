/*
 * Turns the Online sign-in state and the acting role's permission flags into a Status: success, or
 * a failure with the text to show. The functions read only their arguments and share no state.
 */
#include "db/imports/import_access.h"

#include <fmt/format.h>

#include "models/permissions.h"

namespace zarem::imports {

Status ensure_signed_in_for_import(const OnlineAccess& access, std::string_view operation_label) {
    // Offline passes whatever signed_in says, since only the pair online and not signed in reaches
    // the failure.
    if (!access.online || access.signed_in) return {};
    return fail(fmt::format(
        "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển "
        "sang Chế độ Offline trước khi {}.",
        operation_label));
}

Status require_catalog_import_permission(const zarem::Actor& actor) {
    if (!catalog_permissions_for_role(actor.role).edit_items) return fail(kCatalogImportNotAllowedMessage);
    return {};
}

Status require_supplier_import_permission(const zarem::Actor& actor) {
    if (!procurement_permissions_for_role(actor.role).can_edit_suppliers)
        return fail(kSupplierImportNotAllowedMessage);
    return {};
}

// The same flag covers importing and cloning customers, so a role cannot get one without the
// other.
Status require_customer_import_permission(const zarem::Actor& actor) {
    if (!customer_permissions_for_role(actor.role).can_import_and_clone)
        return fail(kCustomerImportNotAllowedMessage);
    return {};
}

Status require_stocktake_import_permission(const zarem::Actor& actor) {
    if (!inventory_permissions_for_role(actor.role).can_stocktake)
        return fail(kStocktakeImportNotAllowedMessage);
    return {};
}

}  // namespace zarem::imports
