/*
 * Answers small stateless questions for the procurement dialogs: date order, typed quantities, a
 * supplier's shown name, whether a write goes to the cloud, and an action's label and permission.
 * run_procurement_action in the header asks procurement_action_allowed first and hands
 * procurement_action_label to the sign-in guard after that. An action added to the enum needs a
 * case in both switches, or it gets an empty label and is refused to all roles.
 */
#include "ui/procurement/logic/procurement_helpers.h"

#include <algorithm>
#include <array>

#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::ui::procurement {

bool trimmed_text_before(std::string_view text, std::string_view other) {
    const std::string t = trim_text(text);
    // A blank text is before nothing, so a missing date does not count as past; equal texts give
    // false, so a date is not yet past on its own day.
    return !t.empty() && std::string_view(t) < other;
}

std::optional<double> parse_non_negative_decimal_input(std::string_view text) {
    const std::string t = trim_field_text(text);
    // Blank has to leave here, since front() on an empty string is undefined.
    if (t.empty()) return 0.0;
    // A rounding remainder like "-0.0000000001" still reads as 0; any other
    // minus is a negative quantity, refused.
    if (t.front() == '-') {
        const std::optional<double> rest = quantity_field_value(std::string_view(t).substr(1));
        // The part after the minus is judged by its size: 1e-10 is within 1e-9 and becomes 0,
        // while 2 is refused. The blank test turns away a lone "-".
        if (!rest || *rest > 1e-9 || is_blank(std::string_view(t).substr(1))) return std::nullopt;
        return 0.0;
    }
    return quantity_field_value(t);
}

std::string supplier_display_name(const Supplier& supplier) {
    std::string company = trim_text(supplier.company_name);
    if (!company.empty()) return company;
    return trim_text(supplier.name);
}

std::pair<bool, std::int64_t> cloud_push_ref_if_online(const cloud::CloudSession& session, bool flag,
                                                       std::int64_t id) {
    // The id is handed back even when the push is off, so a caller must test the first member
    // before using the second.
    const bool push = cloud::is_cloud_online_mode(session) && cloud::has_cloud_sign_in(session) && flag && id > 0;
    return {push, id};
}

std::string_view procurement_action_label(ProcurementAction action) {
    using A = ProcurementAction;
    switch (action) {
        case A::SaveSupplier: return imports::kSaveSupplierLabel;
        case A::SupplierFinance: return imports::kSupplierFinanceLabel;
        case A::DeleteSupplier: return imports::kDeleteSupplierLabel;
        case A::CreatePurchaseOrder: return imports::kCreatePoLabel;
        case A::PurchaseException: return imports::kOrderingExceptionLabel;
        case A::SplitDraftPurchaseOrders: return imports::kSplitDraftPosLabel;
        case A::ConfirmPurchaseOrder: return imports::kConfirmPoLabel;
        case A::PurchaseOrderHeader: return imports::kPoHeaderLabel;
        case A::PurchaseOrderLines: return imports::kPoLinesLabel;
        case A::CloseOrCancelPurchaseOrder: return imports::kCloseCancelPoLabel;
        case A::StockReplenishmentPurchaseOrder: return imports::kStockReplenishmentPoLabel;
        case A::GoodsReceipt: return imports::kGoodsReceiptLabel;
        case A::VendorInvoiceApPayment: return imports::kVendorInvoiceApPaymentLabel;
        case A::SourcingResponse: return imports::kSourcingResponseLabel;
        case A::BatchSourcingResponse: return imports::kBatchSourcingResponseLabel;
    }
    return {};
}

bool procurement_action_allowed(ProcurementAction action, const ProcurementPermissions& p) {
    using A = ProcurementAction;
    // Without access to the area a set flag counts for nothing.
    if (!p.can_access) return false;
    switch (action) {
        case A::SaveSupplier: return p.can_edit_suppliers;
        case A::SupplierFinance: return p.can_edit_supplier_finance;
        case A::DeleteSupplier: return p.can_delete_suppliers;
        case A::PurchaseException: return p.can_approve_exception;
        case A::CreatePurchaseOrder:
        case A::SplitDraftPurchaseOrders:
        case A::ConfirmPurchaseOrder:
        case A::PurchaseOrderHeader:
        case A::PurchaseOrderLines:
        case A::CloseOrCancelPurchaseOrder:
        case A::StockReplenishmentPurchaseOrder: return p.can_manage_po;
        case A::GoodsReceipt: return p.can_receive_goods;
        case A::VendorInvoiceApPayment: return p.can_record_ap;
        case A::SourcingResponse:
        case A::BatchSourcingResponse: return p.can_price_sourcing;
    }
    return false;
}

}  // namespace zarem::ui::procurement
