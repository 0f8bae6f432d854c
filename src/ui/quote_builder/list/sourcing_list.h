#pragma once
// The sourcing-request list's rules: status chip filter and counts, the
// search over the folded texts of each request (folded once per load), and
// the requests a user may merge into one new quotation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/business_records.h"
#include "models/codes.h"
#include "utils/search.h"

namespace zarem::ui::quote_builder {

inline constexpr std::uint8_t kSourcingChipAll = 255;

struct SourcingChipCounts {
    std::size_t all = 0;
    std::size_t pending = 0;
    std::size_t priced = 0;
    std::size_t no_source = 0;
    bool operator==(const SourcingChipCounts&) const = default;
};

// A standalone request (no quotation) that purchasing has priced.
bool sourcing_request_mergeable(const SourcingRequest& request);
// Ticked ids that still qualify, in list order; others stay ticked but count for nothing.
std::vector<std::int64_t> mergeable_sourcing_ids(const std::vector<SourcingRequest>& rows,
                                                 const std::set<std::int64_t>& selected);

// What one request's card shows, decided without widgets.
struct SourcingCardBadge {
    std::string text;
    BadgeTone tone = BadgeTone::Neutral;
    bool operator==(const SourcingCardBadge&) const = default;
};

enum class SourcingCardAction : std::uint8_t {
    OpenQuote,    // "sr-open-quote": the request's quotation
    CreateQuote,  // "sr-create-quote": a new quotation from this request
    None,         // a muted text instead
};

struct SourcingCard {
    bool merge_box = false;  // the merge check box is shown
    bool merge_ticked = false;
    bool danger_border = false;
    std::optional<SourcingCardBadge> origin;  // "Hỏi giá độc lập" or "BG: <code>"
    std::string sku;                          // trimmed; empty: none shown
    std::string quantity;                     // "SL: 2 Cái"
    std::vector<SourcingCardBadge> badges;
    std::optional<SourcingCardBadge> note;  // Info for a note, Danger for the no-source warning
    std::vector<std::string> footer;        // "Người yêu cầu: …", "Phản hồi bởi: …"
    SourcingCardAction action = SourcingCardAction::None;
    std::string action_text;  // the button's label, or the muted text
    bool action_enabled = true;
};

// `can_edit` is the quotation edit right of the role; purchasing's costs and
// supplier are shown to every role but Sales; `today` is "YYYY-MM-DD".
SourcingCard sourcing_card_content(const SourcingRequest& request, UserRole role, bool can_edit,
                                   bool ticked, bool busy, std::string_view today);

class SourcingListIndex {
public:
    void load(std::vector<SourcingRequest> rows);
    const std::vector<SourcingRequest>& rows() const { return rows_; }
    const SourcingChipCounts& counts() const { return counts_; }
    std::vector<std::size_t> filter(std::uint8_t status_filter, std::string_view search) const;

private:
    std::vector<SourcingRequest> rows_;
    std::vector<PreparedSearchRow> haystacks_;
    SourcingChipCounts counts_;
};

}  // namespace zarem::ui::quote_builder
