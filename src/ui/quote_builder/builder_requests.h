#pragma once
// Everything that puts a quotation into the builder goes through one request
// type and one guarded entry: a blank quotation, a blank one for a customer,
// a stored quotation, a new version or a copy of one, or a new quotation made
// from purchasing's answers. The guard protects unsaved work: with unsaved
// changes it asks first, through the view's dialog openers.
//
// Also here: the view's side of deleting a quotation and of loading two
// versions for the comparison dialog.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

class QuotesView;

namespace builder_request {
struct NewQuote {
    bool operator==(const NewQuote&) const = default;
};
struct NewQuoteForCustomer {
    std::optional<std::int64_t> customer_id;
    bool operator==(const NewQuoteForCustomer&) const = default;
};
struct OpenQuote {
    std::int64_t quote_id = 0;
    bool operator==(const OpenQuote&) const = default;
};
struct NewVersion {
    std::int64_t quote_id = 0;
    bool operator==(const NewVersion&) const = default;
};
struct CopyAsNewQuote {
    std::int64_t quote_id = 0;
    bool operator==(const CopyAsNewQuote&) const = default;
};
struct FromSourcingRequest {
    SourcingRequest request;
};
struct FromSourcingRequests {
    std::vector<SourcingRequest> requests;
};
}  // namespace builder_request

using QuoteBuilderRequest =
    std::variant<builder_request::NewQuote, builder_request::NewQuoteForCustomer,
                 builder_request::OpenQuote, builder_request::NewVersion,
                 builder_request::CopyAsNewQuote, builder_request::FromSourcingRequest,
                 builder_request::FromSourcingRequests>;

// The dialogs the builder opens and the list and dialog modules provide.
// An opener left empty opens nothing (and the guarded request is dropped,
// so unsaved edits are never discarded without asking).
struct QuoteBuilderDialogs {
    // "Thay đổi chưa được lưu": its confirm button runs
    // `apply_quote_builder_request(view, request)`, its cancel does nothing.
    std::function<void(QuotesView&, const std::string& label, const QuoteBuilderRequest& request)>
        confirm_unsaved_changes;
    // The lost-reason dialog of a rejection without a reason.
    std::function<void(QuotesView&)> open_reject_reason;
    // The direct sales-order dialog with no lines, and with the customer of
    // that id chosen once the customers have loaded.
    std::function<void(QuotesView&, std::optional<std::int64_t> customer_id)> open_blank_standalone_so;
    // "Hỏi giá sản phẩm mới": a sourcing request that belongs to no quotation.
    std::function<void(QuotesView&)> open_standalone_sourcing;
};

// How the unsaved-changes question names the open quotation: its display
// code, or "hiện tại" while it has no code.
std::string unsaved_quote_label(const Quote& quote);

// The guarded entry every other view and panel uses.
void request_quote_builder_open(QuotesView& view, QuoteBuilderRequest request);
// Carries the request out at once (the guard, or the confirmation on discard).
void apply_quote_builder_request(QuotesView& view, QuoteBuilderRequest request);

void open_quote_in_builder(QuotesView& view, std::int64_t quote_id);
// With the edit right and an id that is not 0.
void request_new_version(QuotesView& view, std::int64_t quote_id);
// With the edit right and an id above 0.
void request_quote_copy(QuotesView& view, std::int64_t quote_id);
// With the edit right; otherwise the warning "Vai trò {}, chỉ có quyền xem và xuất báo giá."
void start_new_quote(QuotesView& view);
// The shell's "new quotation for this customer": the view's data reloaded,
// then the request (or the same warning as `start_new_quote`).
void start_new_quote_for_customer(QuotesView& view, std::optional<std::int64_t> customer_id);
void open_blank_direct_sales_order(QuotesView& view, std::optional<std::int64_t> customer_id = std::nullopt);

// Installs a loaded quotation: settings, header, customer, lines, the
// per-line sourcing index, the inputs; then the side loads and the builder tab.
void load_quote_into_builder(QuotesView& view, QuoteBundle bundle, CompanySettings settings,
                             const std::vector<SourcingRequest>& sourcing);

// The background jobs behind `NewVersion` and `CopyAsNewQuote` (the request
// checks come first): `busy` while they run, the new quotation opened after.
void start_new_version_task(QuotesView& view, std::int64_t source_id);
void start_quote_copy_task(QuotesView& view, std::int64_t source_id);

// Deletion from the quote list after its confirmation: only Admin and
// Manager start it; a refusal or a result after a reset changes nothing.
void start_quote_deletion(QuotesView& view, std::int64_t quote_id, std::string reference);

// Loads two quotations for the comparison dialog; `done` runs on the UI
// thread while the view lives and its epoch is unchanged.
void spawn_load_compare_version(
    QuotesView& view, std::int64_t left_id, std::int64_t right_id,
    std::function<void(QuotesView&, Result<std::pair<QuoteBundle, QuoteBundle>>)> done);

}  // namespace zarem::ui::quote_builder
