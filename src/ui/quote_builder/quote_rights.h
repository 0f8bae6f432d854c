#pragma once
// The one save operation of the builder: `change_quote_status` checks the
// rights (models/quote_rights.h), the locks, the target status and the typed
// line values, then hands copies to the save operation on the pool
// (quote_tasks.h) and applies what comes back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/session.h"
#include "models/actor.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/quote_rights.h"
#include "ui/quote_builder/quote_tasks.h"

class QLineEdit;

namespace zarem::ui::quote_builder {

class QuotesView;

// The typed values of a save (the rights rules and their refusal texts are
// in models/quote_rights.h).
inline constexpr const char* kInvalidQtyFormat = "Dòng #{} có số lượng không hợp lệ";
inline constexpr const char* kInvalidPriceFormat = "Dòng #{} có đơn giá không hợp lệ";
inline constexpr const char* kMissingQuoteCodeMessage = "Vui lòng nhập Mã báo giá trước khi lưu.";

// One header date input, marked as refused by a save (red, the refusal as
// its tooltip) or unmarked. A mark is dropped by the first edit that makes
// the text a date again (or blank).
void mark_header_date_input(QLineEdit* input, const std::string& refusal);
void recheck_header_date_mark(QLineEdit* input);

// The trimmed name; else the session's full name when signed in online; else "local".
std::string actor_name_or_local(std::string_view name, const cloud::CloudSession& session);

// ---------------------------------------------------------------------------
// The view's side

using zarem::ensure_quote_sales_owner;
void ensure_quote_sales_owner(QuotesView& view, std::string_view user_id, std::string_view user_name);

// The status picker: stores the picked status in the open quotation (and
// marks it changed) when the quotation may be edited, the role may set that
// status and it is a different one. Nothing is saved.
void pick_quote_status(QuotesView& view, QuoteStatus status);

// The builder's save with a target status: the checks in order, each
// refusal one warning; then the background save (`busy` and `saving` set,
// the inputs read-only until it returns).
void change_quote_status(QuotesView& view, QuoteStatus target, bool send, bool direct_order);
void request_quote_status_change(QuotesView& view, QuoteStatus target, bool send);
// The plain save: the status the picker holds, no send.
void apply_selected_quote_status(QuotesView& view);

// Starts the background save of a prepared input and applies its result
// (quote_jobs.cpp).
void start_quote_save(QuotesView& view, SaveQuoteInput input);
// Installs a landed save in the builder: header, stored status, code input,
// lines with their ids, sourcing and ordered quantities; no unsaved changes.
void install_saved_quote(QuotesView& view, SaveQuoteResult& saved);

// Approves the price exception of a quotation (the open one from the
// builder's banner, any from the list's row action).
void approve_open_quote_price_exception(QuotesView& view, std::int64_t quote_id,
                                        std::string label, bool shown_in_builder);

// The header and line inputs are read-only exactly while a save runs, so
// nothing typed meanwhile is lost when the stored quotation comes back.
void sync_builder_inputs_read_only(QuotesView& view);

}  // namespace zarem::ui::quote_builder
