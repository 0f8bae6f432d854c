#include "cloud/pull/documents.h"

#include <algorithm>
#include <tuple>

#include "cloud/row_reader.h"
#include "models/record_fields.h"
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

namespace {

inline constexpr auto kCloudGoodsReceiptRowPulled = std::tuple{
    pulled("id", &CloudGoodsReceiptRow::id).must_be_given(),
    pulled("grn_code", &CloudGoodsReceiptRow::grn_code),
    pulled("po_id", &CloudGoodsReceiptRow::po_id).must_be_given(),
    pulled("po_code", &CloudGoodsReceiptRow::po_code),
    pulled("supplier_name", &CloudGoodsReceiptRow::supplier_name),
    pulled("receipt_date", &CloudGoodsReceiptRow::receipt_date),
    pulled("note", &CloudGoodsReceiptRow::note),
    pulled("received_by", &CloudGoodsReceiptRow::received_by),
    pulled("lines_json", &CloudGoodsReceiptRow::lines_json),
    pulled("total_received_qty", &CloudGoodsReceiptRow::total_received_qty),
    pulled("total_rejected_qty", &CloudGoodsReceiptRow::total_rejected_qty),
    pulled("total_received_value", &CloudGoodsReceiptRow::total_received_value),
    pulled("landed_cost", &CloudGoodsReceiptRow::landed_cost),
    pulled("batch_code", &CloudGoodsReceiptRow::batch_code),
    pulled("created_at", &CloudGoodsReceiptRow::created_at),
    pulled("updated_at", &CloudGoodsReceiptRow::updated_at),
};

inline constexpr auto kCloudPaymentAllocationRowPulled = std::tuple{
    pulled("id", &CloudPaymentAllocationRow::id).must_be_given(),
    pulled("payment_id", &CloudPaymentAllocationRow::payment_id).must_be_given(),
    pulled("ref_type", &CloudPaymentAllocationRow::ref_type),
    pulled("ref_id", &CloudPaymentAllocationRow::ref_id),
    pulled("allocated_amount", &CloudPaymentAllocationRow::allocated_amount),
    pulled("created_at", &CloudPaymentAllocationRow::created_at),
    pulled("updated_at", &CloudPaymentAllocationRow::updated_at),
};

inline constexpr auto kCloudRmaTicketItemRowPulled = std::tuple{
    pulled("id", &CloudRmaTicketItemRow::id).must_be_given(),
    pulled("rma_id", &CloudRmaTicketItemRow::rma_id).must_be_given(),
    pulled("dn_item_id", &CloudRmaTicketItemRow::dn_item_id),
    pulled("catalog_item_id", &CloudRmaTicketItemRow::catalog_item_id),
    pulled("sku", &CloudRmaTicketItemRow::sku),
    pulled("item_name", &CloudRmaTicketItemRow::item_name),
    pulled("unit", &CloudRmaTicketItemRow::unit),
    pulled("qty", &CloudRmaTicketItemRow::qty),
    pulled("condition", &CloudRmaTicketItemRow::condition),
    pulled("unit_refund_price", &CloudRmaTicketItemRow::unit_refund_price),
    pulled("serial_text", &CloudRmaTicketItemRow::serial_text),
    pulled("updated_at", &CloudRmaTicketItemRow::updated_at),
};

}  // namespace

Result<std::vector<CloudGoodsReceiptRow>> parse_cloud_goods_receipt_rows_json(std::string_view body) {
    return read_pulled_rows<kCloudGoodsReceiptRowPulled>(body);
}
Result<std::vector<CloudPaymentAllocationRow>> parse_cloud_payment_allocation_rows_json(std::string_view body) {
    return read_pulled_rows<kCloudPaymentAllocationRowPulled>(body);
}
Result<std::vector<CloudRmaTicketItemRow>> parse_cloud_rma_ticket_item_rows_json(std::string_view body) {
    return read_pulled_rows<kCloudRmaTicketItemRowPulled>(body);
}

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
