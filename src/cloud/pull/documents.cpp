#include "cloud/pull/documents.h"

#include "utils/text.h"

namespace zarem::cloud {
namespace {

std::string folded(std::string_view text) { return ascii_lower(trim_text(text)); }

// The first of two texts that is not blank, folded.
std::string folded_first_given(std::string_view preferred, std::string_view fallback) {
    std::string first = folded(preferred);
    return first.empty() ? folded(fallback) : first;
}

}  // namespace

std::string fold_cloud_payment_status(std::string_view status) {
    std::string s = folded(status);
    return s.empty() ? std::string("posted") : s;
}

std::string fold_cloud_payment_direction(std::string_view ledger_direction, std::string_view direction) {
    return folded_first_given(ledger_direction, direction);
}

std::string fold_cloud_payment_ref_type(std::string_view ledger_ref_type, std::string_view ref_type) {
    return folded_first_given(ledger_ref_type, ref_type);
}

std::string fold_cloud_rma_status(std::string_view workflow_status, std::string_view status) {
    std::string s = folded_first_given(workflow_status, status);
    return s.empty() ? std::string("received") : s;
}

std::string delivery_note_status_from_cloud(std::string_view status, std::string_view dispatch_state) {
    const std::string s = folded(status);
    const std::string d = folded(dispatch_state);
    if (s == "draft" && (d.empty() || d == "pending_dispatch" || d == "draft")) return "pending_dispatch";
    if (!s.empty()) return s;
    if (!d.empty()) return d;
    return "delivered";
}

CloudDeliveryNoteStatus delivery_note_status_for_cloud(std::string_view local_status) {
    const std::string s = folded(local_status);
    if (s == "pending_dispatch" || s == "draft") return {"draft", "pending_dispatch"};
    if (s == "invoiced") return {"invoiced", "invoiced"};
    if (s == "cancelled") return {"cancelled", "cancelled"};
    return {"delivered", "delivered"};
}

}  // namespace zarem::cloud
