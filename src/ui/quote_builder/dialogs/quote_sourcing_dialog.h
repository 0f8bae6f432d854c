#pragma once
// "Gửi hỏi giá Mua hàng (Cấp dòng)": the lines of the open quotation that
// purchasing should price, ticked by need (short stock, off-catalog, no
// price, no source) or the one line the user asked from, with the date the
// answer is needed by. The task saves the quotation first when it holds
// anything unsaved (keeping its stored status, so a status picked but not
// saved stays for the builder's own save and its checks), then writes one
// pending request per ticked line and reloads the quotation.
//
// The save's ids come back even when a later step fails, and the builder
// takes them before the error shows, so the next save updates that
// quotation instead of inserting it a second time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/b2b_ops/quote_ops.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "models/result.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/quote_tasks.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kQuoteSourcingDialogId = "quote-sourcing-dialog";
inline constexpr const char* kQuoteSourcingActionLabel = "gửi hỏi giá Mua hàng";
inline constexpr const char* kNoSourcingLineTickedMessage = "Vui lòng chọn ít nhất 1 dòng hàng.";
inline constexpr const char* kSourcingQuoteCodeMissingMessage = "Vui lòng nhập Mã báo giá trước khi gửi hỏi giá.";

// One tick per line: only `single` when it names a line, else the lines
// that need sourcing.
std::vector<bool> initial_sourcing_ticks(const std::vector<QuoteItem>& lines, const AvailableStockMap& stock,
                                         std::optional<std::size_t> single);
// "Khả dụng: 3 Cái" for a catalog line, "Hàng mới ngoài danh mục" otherwise.
std::string sourcing_line_availability_text(const QuoteItem& line, const AvailableStockMap& stock);

struct QuoteSourcingInput {
    Quote header;  // as the builder holds it, inputs read
    std::vector<QuoteItem> lines;
    std::vector<std::size_t> ticked;  // ascending line indexes
    std::string needed_by;            // "" or YYYY-MM-DD
    std::string requester_name;
    std::string requester_id;
    bool needs_save = false;
    QuoteStatus stored_status = QuoteStatus::Draft;  // what the save keeps
    bool hide_costs = false;
};

struct QuoteSourcingOutcome {
    // The save, when one ran and landed: kept whatever happens next.
    std::optional<b2b::SaveQuoteResult> saved;
    // The first failure (the guard, the save, the requests); none on success.
    std::optional<std::string> error;
    std::size_t written = 0;
    std::optional<QuoteBundle> bundle;  // the reloaded quotation
    CompanySettings settings;
    std::vector<SourcingRequest> sourcing;
    // The requests were written but the quotation could not be read back.
    std::optional<std::string> reload_warning;
};

// The background work: the Online guard, the save when needed (the view's
// save job), the requests (its request job), a sync request and the reload.
QuoteSourcingOutcome send_quote_lines_for_sourcing(const db::SharedDatabase& shared, const Actor& actor,
                                                   const QuoteSourcingInput& input, const QuoteBuilderJobs& jobs);

// The whole quotation (`single_line` false) or the line at `line_index`.
void open_quote_sourcing_dialog(QuotesView& view, bool single_line, std::size_t line_index);

}  // namespace zarem::ui::quote_builder
