#include "cloud/pull/documents.h"

#include <algorithm>

#include "utils/import_files.h"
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

void fill_document_lookup_maps(UserRole role, std::span<const Customer> customers,
                               std::span<const QuoteBundle> quotes, const KnownCustomerNames& known_names,
                               const KnownQuoteRefs& known_quote_refs, CloudDocumentTables& out) {
    out.customer_names.reserve(known_names.size() + customers.size());
    for (const auto& [id, name] : known_names) {
        std::string trimmed = trim_text(name);
        if (id >= 1 && !trimmed.empty()) out.customer_names.insert_or_assign(id, std::move(trimmed));
    }
    for (const auto& customer : customers) {
        std::string trimmed = trim_text(customer.name);
        if (customer.id >= 1 && !trimmed.empty()) out.customer_names.insert_or_assign(customer.id, std::move(trimmed));
    }

    out.quote_refs.reserve(known_quote_refs.size() + quotes.size());
    const auto add_ref = [&](std::int64_t id, std::string_view code, std::int32_t version) {
        std::string trimmed = trim_text(code);
        if (id < 1 || trimmed.empty()) return;
        out.quote_refs.insert_or_assign(id, CloudQuoteRef{std::move(trimmed), std::max<std::int32_t>(version, 1)});
    };
    for (const auto& [id, ref] : known_quote_refs) add_ref(id, ref.quote_code, ref.version);
    for (const auto& bundle : quotes) add_ref(bundle.quote.id, bundle.quote.quote_code, bundle.quote.version);

    if (role == UserRole::Sales) return;
    for (const auto& customer : customers) {
        if (!customer.cloud_id || *customer.cloud_id < 1 || is_blank(customer.name)) continue;
        out.customer_ids_by_name.insert_or_assign(imports::lower_trimmed_key(customer.name), *customer.cloud_id);
    }
}

CloudDeliveryNoteStatus delivery_note_status_for_cloud(std::string_view local_status) {
    const std::string s = folded(local_status);
    if (s == "pending_dispatch" || s == "draft") return {"draft", "pending_dispatch"};
    if (s == "invoiced") return {"invoiced", "invoiced"};
    if (s == "cancelled") return {"cancelled", "cancelled"};
    return {"delivered", "delivered"};
}

}  // namespace zarem::cloud
