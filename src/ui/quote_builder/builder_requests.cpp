// The builder's requests: what each one does to the view, the guard that asks
// before unsaved edits are replaced, and the install of a loaded quotation.
#include "ui/quote_builder/builder_requests.h"

#include <QString>

#include <algorithm>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {
namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool can_edit_quotes(UserRole role) { return quote_builder_permissions_for_role(role).can_edit_quote; }

bool hides_costs(UserRole role) { return !quote_builder_permissions_for_role(role).can_view_internal_cost; }

// Looks for the key alone: a lead time column already present keeps its label, settings and place.
// Otherwise the list is copied, extended at the end and set through the builder, since the quote
// is only readable here.
void add_lead_time_column(QuoteBuilder& builder) {
    const std::vector<ColumnDef>& columns = builder.quote().column_config;
    const bool present =
        std::any_of(columns.begin(), columns.end(), [](const ColumnDef& c) { return c.key == "lead_time"; });
    if (present) return;
    std::vector<ColumnDef> with = columns;
    with.push_back(ColumnDef{"lead_time", "Tiến độ", true});
    builder.set_columns(std::move(with));
}

// A field that exists but is blank counts as no lead time.
bool has_lead_time(const QuoteItem& line) {
    auto it = line.custom_fields.find("lead_time");
    return it != line.custom_fields.end() && !is_blank(it->second);
}

// Replaces whatever the builder holds without asking, so callers come through the unsaved-edits
// guard first. The new quotation is marked clean, so leaving it untouched raises no question
// later.
void open_blank(QuotesView& view) {
    reset_builder_to_new_quote(view);
    view.builder().set_dirty(false);
    switch_quotes_view_tab(view, kBuilderTab);
}

// Loads in the background, with busy keeping a second open from starting meanwhile. The builder
// keeps its present quotation until a load succeeds; a failure, a missing quotation or a refused
// one only shows a toast.
void open_stored(QuotesView& view, std::int64_t quote_id) {
    if (view.busy) return;
    view.busy = true;
    view.request_redraw();
    const std::uint64_t epoch = view.view_epoch;
    const UserRole role = view.role;
    // Costs are redacted by the loader, according to the role at the time of asking.
    const bool redact = hides_costs(role);
    auto loader = view.loaders.open_quote;
    auto shared = view.database;
    run_in_background(
        &view, [loader, shared, role, quote_id, redact] { return loader(shared, role, quote_id, redact); },
        [epoch](QuotesView& v, Result<std::optional<OpenQuoteLoad>> loaded) {
            // The epoch was noted at the start; if it has changed since, the result belongs to an
            // earlier state of the view and is dropped.
            if (v.view_epoch != epoch) return;
            v.busy = false;
            if (!loaded) {
                push_error_toast(&v, qs(fmt::format("Không thể mở báo giá: {}", loaded.error().message)));
            } else if (!*loaded) {
                // The read worked but no quotation has this id, hence a warning and not an error.
                push_warning_toast(&v, qs("Không tìm thấy báo giá được chọn."));
            } else if (quote_owned_by_other_sales(v.role, (*loaded)->bundle.quote.created_by_id, v.user_id)) {
                push_warning_toast(&v, qs("Bạn không có quyền mở hoặc xuất báo giá của nhân viên Kinh doanh khác."));
            } else {
                OpenQuoteLoad& load = **loaded;
                load_quote_into_builder(v, std::move(load.bundle), std::move(load.settings), load.sourcing);
                // Has to come after the load, which sets these quantities to empty.
                v.builder().set_ordered_qty_by_line(std::move(load.ordered));
            }
            v.request_redraw();
        });
}

// The blank quotation opens at once and the customer follows when loaded. No id, or one of 0 or
// less, ends with the blank quotation; a customer that isn't found leaves it blank too, without a
// toast.
void open_for_customer(QuotesView& view, std::optional<std::int64_t> customer_id) {
    open_blank(view);
    if (!customer_id || *customer_id <= 0) return;
    const std::uint64_t epoch = view.view_epoch;
    const std::int64_t id = *customer_id;
    auto loader = view.loaders.customer_for_new_quote;
    auto shared = view.database;
    run_in_background(
        &view, [loader, shared, id] { return loader(shared, id); },
        [epoch](QuotesView& v, std::optional<Customer> customer) {
            // Only the blank quotation it was asked for takes it.
            if (v.view_epoch != epoch || v.builder().quote().id != 0 || !customer) return;
            set_builder_customer(v, *customer);
            v.builder().set_dirty(false);
        });
}

// Makes one line per request in a new quotation. `merged` tells a selection of several from a
// single request: it clears the selection and chooses the toast.
void open_from_sourcing(QuotesView& view, const std::vector<SourcingRequest>& requests, bool merged) {
    // Has to come first: the lines below are numbered from the builder's line count and take their
    // VAT rate from the new quote.
    reset_builder_to_new_quote(view);
    bool lead_time = false;
    for (const SourcingRequest& request : requests) {
        QuoteItem line = line_from_sourcing_request(request, view.role, view.builder().quote().vat_percent);
        // Numbered from 1 in the order of the requests: with two lines already there, the next
        // gets 3.
        line.sort_order = static_cast<std::int32_t>(view.builder().lines().size()) + 1;
        lead_time = lead_time || has_lead_time(line);
        view.builder().append_line(std::move(line));
    }
    // One line with a lead time is enough to need the column, and it is added once, after all
    // lines are in.
    if (lead_time) add_lead_time_column(view.builder());
    if (merged) view.sourcing_requests().clear_selection();
    view.builder().set_lines_changed(true);
    // The lines exist only in the builder so far, so replacing them must ask the user first.
    view.builder().set_dirty(true);
    reload_builder_catalog(view);
    switch_quotes_view_tab(view, kBuilderTab);
    if (merged)
        push_success_toast(&view, qs(fmt::format("Đã gộp {} mục hỏi giá vào 1 báo giá mới.",
                                                 format_count(view.builder().lines().size()))));
    else
        push_success_toast(&view, qs(fmt::format("Đã khởi tạo báo giá mới từ kết quả hỏi giá \"{}\".",
                                                 view.builder().lines().empty()
                                                     ? std::string()
                                                     : view.builder().lines().front().item_name)));
    view.request_redraw();
}

}  // namespace

std::string unsaved_quote_label(const Quote& quote) {
    if (is_blank(quote.quote_code)) return "hiện tại";
    return quote_document_reference(quote);
}

// The way in for requests that replace the builder's content. A clean builder applies the request
// at once. Otherwise the dialog hook receives the quotation's label and the request; with no hook
// installed the request is dropped and the edits stay.
void request_quote_builder_open(QuotesView& view, QuoteBuilderRequest request) {
    if (!view.builder().dirty()) {
        apply_quote_builder_request(view, std::move(request));
        return;
    }
    // Unsaved edits are only ever discarded by the user's own answer.
    if (view.dialogs.confirm_unsaved_changes)
        view.dialogs.confirm_unsaved_changes(view, unsaved_quote_label(view.builder().quote()), request);
}

// Carries the request out without looking at unsaved edits, so it must run only once they are
// known to be absent or given up.
void apply_quote_builder_request(QuotesView& view, QuoteBuilderRequest request) {
    std::visit(
        [&view](auto& r) {
            using R = std::decay_t<decltype(r)>;
            // The branches are chosen at compile time because the request types have different
            // fields. A new type without a branch would compile and do nothing.
            if constexpr (std::is_same_v<R, builder_request::NewQuote>) {
                open_blank(view);
            } else if constexpr (std::is_same_v<R, builder_request::NewQuoteForCustomer>) {
                open_for_customer(view, r.customer_id);
            } else if constexpr (std::is_same_v<R, builder_request::OpenQuote>) {
                open_stored(view, r.quote_id);
            } else if constexpr (std::is_same_v<R, builder_request::NewVersion>) {
                // Role and busy are tested again although the callers below check the role: the
                // question about unsaved edits may have stood open in between.
                if (r.quote_id == 0 || !can_edit_quotes(view.role) || view.busy) return;
                start_new_version_task(view, r.quote_id);
            } else if constexpr (std::is_same_v<R, builder_request::CopyAsNewQuote>) {
                if (r.quote_id <= 0 || !can_edit_quotes(view.role) || view.busy) return;
                start_quote_copy_task(view, r.quote_id);
            } else if constexpr (std::is_same_v<R, builder_request::FromSourcingRequest>) {
                open_from_sourcing(view, {r.request}, false);
            } else if constexpr (std::is_same_v<R, builder_request::FromSourcingRequests>) {
                // Checked before the builder is reset, so an empty selection doesn't wipe it.
                if (r.requests.empty()) return;
                open_from_sourcing(view, r.requests, true);
            }
        },
        request);
}

// No edit right is needed here, since roles that only view and export also open quotations.
void open_quote_in_builder(QuotesView& view, std::int64_t quote_id) {
    request_quote_builder_open(view, builder_request::OpenQuote{quote_id});
}

// Refuses an id of 0 or a role without the edit right silently, before the user could be asked
// about unsaved edits for nothing.
void request_new_version(QuotesView& view, std::int64_t quote_id) {
    if (quote_id == 0 || !can_edit_quotes(view.role)) return;
    request_quote_builder_open(view, builder_request::NewVersion{quote_id});
}

// Stricter than a new version on the id: negative ones are refused as well as 0.
void request_quote_copy(QuotesView& view, std::int64_t quote_id) {
    if (quote_id <= 0 || !can_edit_quotes(view.role)) return;
    request_quote_builder_open(view, builder_request::CopyAsNewQuote{quote_id});
}

// Unlike the version and copy requests, a refusal is explained to the user with a toast naming
// their role.
void start_new_quote(QuotesView& view) {
    if (!can_edit_quotes(view.role)) {
        push_warning_toast(&view, qs(fmt::format("Vai trò {}, chỉ có quyền xem và xuất báo giá.",
                                                 user_role_label(view.role))));
        return;
    }
    request_quote_builder_open(view, builder_request::NewQuote{});
}

void start_new_quote_for_customer(QuotesView& view, std::optional<std::int64_t> customer_id) {
    // Comes before the role check, so the view's data is refreshed even when the new quotation is
    // then refused.
    reload_quotes_view_data(view);
    if (!can_edit_quotes(view.role)) {
        push_warning_toast(&view, qs(fmt::format("Vai trò {}, chỉ có quyền xem và xuất báo giá.",
                                                 user_role_label(view.role))));
        return;
    }
    request_quote_builder_open(view, builder_request::NewQuoteForCustomer{customer_id});
}

// Leaves the builder alone, so there is no question about unsaved edits; without the hook nothing
// happens.
void open_blank_direct_sales_order(QuotesView& view, std::optional<std::int64_t> customer_id) {
    if (view.dialogs.open_blank_standalone_so) view.dialogs.open_blank_standalone_so(view, customer_id);
}

// Replaces the builder's whole state and shows its tab. It doesn't check for unsaved edits, which
// is up to the caller. The order matters: the state is set first, then the inputs are written from
// it, then the quotation is marked clean.
void load_quote_into_builder(QuotesView& view, QuoteBundle bundle, CompanySettings settings,
                             const std::vector<SourcingRequest>& sourcing) {
    view.builder().set_settings(std::move(settings));
    view.builder().set_price_notice({});
    view.builder().set_sync_header_inputs(false);
    // Read before the quote is moved on the next line. An id of 7 gives the stored status; an id
    // of 0, not yet saved, gives none.
    view.builder().set_saved_status(bundle.quote.id > 0 ? std::optional(bundle.quote.status) : std::nullopt);
    view.builder().set_quote(std::move(bundle.quote));
    view.builder().set_customer(std::move(bundle.customer));
    view.builder().set_lines(std::move(bundle.items));
    // Back to the start before the line inputs are rebuilt for the current page below; a page kept
    // from a longer quotation might not exist in this one.
    view.builder().reset_line_pager();
    view.builder().clear_marks();
    // Emptied so that the previous quotation's quantities don't stay on; a caller that has the new
    // ones sets them after this call.
    view.builder().set_ordered_qty_by_line({});
    view.builder().set_sourcing(sourcing);
    write_quote_into_builder_inputs(view);
    rebuild_line_inputs_for_page(view);
    // Only after the inputs are filled, so that filling them can't leave a freshly loaded
    // quotation marked as edited.
    view.builder().set_dirty(false);
    load_missing_line_thumbnails(view);
    reload_builder_catalog(view);
    reload_customer_credit(view);
    switch_quotes_view_tab(view, kBuilderTab);
}

}  // namespace zarem::ui::quote_builder
