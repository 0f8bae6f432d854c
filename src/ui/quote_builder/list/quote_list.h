#pragma once
// The quotation list's rules: presets, the date tests against a given today,
// the mine switch, and an index that folds every row's search texts and
// counts the chips once per load, so a key stroke only runs substring tests.
// No widget lives here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/codes.h"
#include "models/quote_records.h"
#include "utils/search.h"

namespace zarem::ui::quote_builder {

// Presets 0-7 are exactly the QuoteStatus of that number (6 meaning "counts
// as expired"); the others back the chips of the filter bar.
inline constexpr std::uint8_t kListPresetAll = 8;
inline constexpr std::uint8_t kListPresetDraft = 9;
inline constexpr std::uint8_t kListPresetPending = 10;
inline constexpr std::uint8_t kListPresetActive = 11;
inline constexpr std::uint8_t kListPresetApproved = 12;
inline constexpr std::uint8_t kListPresetClosed = 13;
inline constexpr std::uint8_t kListPresetFollowUp = 14;
inline constexpr std::uint8_t kListPresetExpiring = 15;

// A stored or typed date in ISO form: a typed date (DD/MM/YYYY, YYYY-MM-DD
// with "/", "-" or ".") first, else its first ten characters when they form
// an ISO date; none for anything else.
std::optional<std::string> normalize_list_date(std::string_view text);
// The ISO day `days` after an ISO day; none when the day is not one.
std::optional<std::string> iso_day_plus(std::string_view iso_day, int days);

// Draft to negotiating: the statuses a date can still close.
bool quote_status_is_open(QuoteStatus status);
bool is_quote_expired(const Quote& quote, std::string_view today);
bool quote_response_overdue(std::string_view response_deadline, QuoteStatus status,
                            std::string_view today);
// Sent or negotiating, not expired, and either overdue for a response or
// issued at least four days ago.
bool quote_follow_up_due(const Quote& quote, std::string_view today);
// Open and valid until a day from today to today + 7, both included.
bool quote_expiring_soon(const Quote& quote, std::string_view today);
bool quote_matches_list_filter(const Quote& quote, std::uint8_t preset, std::string_view today);

// The status the list shows: expired once an open quotation's validity has
// passed, whatever is stored.
QuoteStatus quote_shown_status(const Quote& quote, std::string_view today);

// The mine switch counts only for roles other than Sales (whose list the
// query already restricts) and only while somebody is signed in.
bool quote_mine_rule_applies(UserRole role, bool mine_only, std::string_view user_id);
// Creator and user compared trimmed, ASCII case ignored; a blank user owns nothing.
bool quote_owned_by_user(const Quote& quote, std::string_view user_id);
bool quote_mine_chip_shown(UserRole role, std::string_view user_id);

// The preset another view's shortcut selects.
std::uint8_t quote_list_preset_for_status(std::optional<QuoteStatus> status);
// "Lọc: Đã gửi" while a plain status preset is selected, else none.
std::optional<std::string> quote_list_filter_badge(std::uint8_t preset);

// The eleven texts a search runs over, in the list's order.
std::array<std::string, 11> quote_search_fields(const Quote& quote);

struct QuoteListChipCounts {
    std::size_t all = 0;
    std::size_t mine = 0;
    std::size_t draft = 0;
    std::size_t pending = 0;
    std::size_t active = 0;
    std::size_t approved = 0;
    std::size_t closed = 0;
    std::size_t follow_up = 0;
    std::size_t expiring = 0;
    bool operator==(const QuoteListChipCounts&) const = default;
};

struct QuoteListFilter {
    std::uint8_t preset = kListPresetAll;
    bool mine_only = false;
    UserRole role = UserRole::Admin;
    std::string user_id;
    std::string search;
};

// What one load needs for fast re-filtering: the folded haystack of each
// row, its preset answers under the day of the load, and the chip counts.
class QuoteListIndex {
public:
    void load(std::vector<Quote> rows, std::string_view user_id, std::string_view today);
    const std::vector<Quote>& rows() const { return rows_; }
    const QuoteListChipCounts& counts() const { return counts_; }
    const std::string& today() const { return today_; }
    // Indices of the rows that pass, in loaded order.
    std::vector<std::size_t> filter(const QuoteListFilter& filter) const;
    std::vector<std::size_t> filter(const QuoteListFilter& filter,
                                    const PreparedSearchQuery& query) const;

private:
    bool preset_matches(std::size_t row, std::uint8_t preset) const;

    std::vector<Quote> rows_;
    std::vector<PreparedSearchRow> haystacks_;
    std::vector<std::uint16_t> preset_bits_;  // bit p: matches preset 9 + p
    std::vector<std::string> owners_;         // trimmed, ASCII lower-cased creator ids
    QuoteListChipCounts counts_;
    std::string today_;
};

}  // namespace zarem::ui::quote_builder
