/*
 * Decides which quotations the list shows under a preset, the mine switch and a search, with dates
 * judged against a day the caller passes in. The free functions judge one quotation at a time;
 * QuoteListIndex::load runs such tests once per row and stores the answers in vectors parallel to
 * the rows, and filter combines them, so the chip presets need no date parsing on a key stroke.
 * The answers hold for the day given to load, so a new day needs a new load. Filtering yields row
 * positions, which are good only until the next load.
 */
#include "ui/quote_builder/list/quote_list.h"

#include <chrono>
#include <iterator>

#include <fmt/format.h>

#include "db/b2b_ops/common.h"
#include "ui/quote_builder/helpers.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {

namespace {

std::string_view first_ten(std::string_view text) { return text.substr(0, 10); }

// substr(0, 10) on a shorter text returns what there is without failing, so the length needs its
// own test.
bool has_ten(std::string_view text) { return text.size() >= 10; }

}  // namespace

std::optional<std::string> normalize_list_date(std::string_view text) {
    std::string t = trim_text(text);
    if (t.empty()) return std::nullopt;
    // The typed form goes first; the slice below serves a longer stored text that starts with a
    // day, so "2024-05-01 08:30" gives "2024-05-01" even when the typed-date parse refuses it.
    if (auto iso = parse_user_date_input(t)) return *iso;
    if (t.size() >= 10 && is_iso_date_text(std::string_view(t).substr(0, 10))) return t.substr(0, 10);
    return std::nullopt;
}

std::optional<std::string> iso_day_plus(std::string_view iso_day, int days) {
    if (!has_ten(iso_day) || !is_iso_date_text(first_ten(iso_day))) return std::nullopt;
    using namespace std::chrono;
    // Reads n digits from position `at` without checking them; the ISO test above has to come
    // first.
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (iso_day[i] - '0');
        return v;
    };
    year_month_day ymd{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))},
                       day{static_cast<unsigned>(num(8, 2))}};
    // Going through sys_days counts calendar days, so month ends and leap years carry:
    // "2024-02-28" plus 2 gives "2024-03-01".
    year_month_day next{sys_days{ymd} + std::chrono::days{days}};
    // A year outside 0 to 9999 would break the ten-character form, and with it the comparison of
    // days as text in quote_expiring_soon.
    if (!next.ok() || int(next.year()) < 0 || int(next.year()) > 9999) return std::nullopt;
    return fmt::format("{:04}-{:02}-{:02}", int(next.year()), unsigned(next.month()),
                       unsigned(next.day()));
}

bool quote_status_is_open(QuoteStatus status) {
    return status == QuoteStatus::Draft || status == QuoteStatus::PendingApproval ||
           status == QuoteStatus::Sent || status == QuoteStatus::Negotiating;
}

// A stored Expired counts whatever its date, while an approved, rejected or superseded quotation
// does not expire by date. For the open ones the last valid day itself still counts as valid.
bool is_quote_expired(const Quote& quote, std::string_view today) {
    if (quote.status == QuoteStatus::Expired) return true;
    if (!quote_status_is_open(quote.status)) return false;
    return date_text_is_before_day(quote.valid_until, today);
}

bool quote_response_overdue(std::string_view response_deadline, QuoteStatus status,
                            std::string_view today) {
    return quote_status_is_open(status) && date_text_is_before_day(response_deadline, today);
}

// An overdue response settles it without looking at the issue date; only otherwise does the age
// count. Issued on 2024-05-01, a quotation is due from 2024-05-05 (4 days) and not yet on
// 2024-05-04 (3 days). An issue date that does not start with an ISO day gives false.
bool quote_follow_up_due(const Quote& quote, std::string_view today) {
    if (quote.status != QuoteStatus::Sent && quote.status != QuoteStatus::Negotiating) return false;
    if (is_quote_expired(quote, today)) return false;
    if (quote_response_overdue(quote.response_deadline, quote.status, today)) return true;
    std::string issue = trim_text(quote.issue_date);
    if (!has_ten(issue) || !has_ten(today)) return false;
    if (!is_iso_date_text(first_ten(issue)) || !is_iso_date_text(first_ten(today))) return false;
    auto days = b2b::days_between_date_texts(first_ten(issue), first_ten(today));
    return days && *days >= 4;
}

bool quote_expiring_soon(const Quote& quote, std::string_view today) {
    if (!quote_status_is_open(quote.status)) return false;
    if (date_text_is_before_day(quote.valid_until, today)) return false;
    auto valid = normalize_list_date(quote.valid_until);
    if (!valid) return false;
    if (!has_ten(today) || !is_iso_date_text(first_ten(today))) return false;
    std::string day(first_ten(today));
    // Both ends are zero-padded ISO days, so comparing the texts compares the dates: with today
    // 2024-05-28 the limit is 2024-06-04, and 2024-06-05 is out. Should the addition give no day,
    // the window shrinks to today alone.
    std::string limit = iso_day_plus(day, 7).value_or(day);
    return day <= *valid && *valid <= limit;
}

// Presets may overlap, so the chip counts need not add up to the total. A pending quotation past
// its validity matches both Pending and Closed, whereas a draft or sent one in that position
// leaves its own chip for Closed. A number that is neither a status nor a chip matches nothing.
bool quote_matches_list_filter(const Quote& quote, std::uint8_t preset, std::string_view today) {
    switch (preset) {
        case kListPresetAll: return true;
        case kListPresetDraft:
            return quote.status == QuoteStatus::Draft && !is_quote_expired(quote, today);
        case kListPresetPending: return quote.status == QuoteStatus::PendingApproval;
        case kListPresetActive:
            return (quote.status == QuoteStatus::Sent || quote.status == QuoteStatus::Negotiating) &&
                   !is_quote_expired(quote, today);
        case kListPresetApproved: return quote.status == QuoteStatus::Approved;
        case kListPresetClosed:
            return quote.status == QuoteStatus::Rejected || quote.status == QuoteStatus::Expired ||
                   quote.status == QuoteStatus::Superseded ||
                   (quote_status_is_open(quote.status) && is_quote_expired(quote, today));
        case kListPresetFollowUp: return quote_follow_up_due(quote, today);
        case kListPresetExpiring: return quote_expiring_soon(quote, today);
        default: break;
    }
    // Expired is the one status preset not compared with the stored value: a sent quotation past
    // its validity passes here, and it also passes the Sent preset below, which looks at the
    // stored status alone.
    if (preset == static_cast<std::uint8_t>(QuoteStatus::Expired)) return is_quote_expired(quote, today);
    if (preset < kQuoteStatusCount) return static_cast<std::uint8_t>(quote.status) == preset;
    return false;
}

// The closed outcomes return before the date test, so an approved quotation whose validity has
// passed still shows as approved.
QuoteStatus quote_shown_status(const Quote& quote, std::string_view today) {
    if (quote.status == QuoteStatus::Approved || quote.status == QuoteStatus::Rejected ||
        quote.status == QuoteStatus::Superseded)
        return quote.status;
    if (date_text_is_before_day(quote.valid_until, today)) return QuoteStatus::Expired;
    return quote.status;
}

bool quote_mine_rule_applies(UserRole role, bool mine_only, std::string_view user_id) {
    return role != UserRole::Sales && mine_only && !is_blank(user_id);
}

// QuoteListIndex::filter does not call this: it compares the ids in owners_, trimmed and folded
// the same way, so the two have to change together.
bool quote_owned_by_user(const Quote& quote, std::string_view user_id) {
    std::string user = trim_text(user_id);
    if (user.empty()) return false;
    return equals_ignore_ascii_case(trim_text(quote.created_by_id), user);
}

bool quote_mine_chip_shown(UserRole role, std::string_view user_id) {
    return role != UserRole::Sales && !is_blank(user_id);
}

// Sent and Negotiating keep their own number instead of the Active chip, which would mix the two.
// No chip stands for such a number, so quote_list_filter_badge names the status instead.
std::uint8_t quote_list_preset_for_status(std::optional<QuoteStatus> status) {
    if (!status) return kListPresetAll;
    switch (*status) {
        case QuoteStatus::Draft: return kListPresetDraft;
        case QuoteStatus::PendingApproval: return kListPresetPending;
        case QuoteStatus::Approved: return kListPresetApproved;
        default: return static_cast<std::uint8_t>(*status);
    }
}

std::optional<std::string> quote_list_filter_badge(std::uint8_t preset) {
    if (preset >= kQuoteStatusCount) return std::nullopt;
    return fmt::format("Lọc: {}", quote_status_label(static_cast<QuoteStatus>(preset)));
}

std::array<std::string, 11> quote_search_fields(const Quote& quote) {
    return {quote.quote_code,   quote_document_reference(quote), quote.customer_name,
            quote.created_by_name, quote.sender_name,             quote.sender_email,
            quote.sender_phone, quote.notes,                     quote.issue_date,
            quote.valid_until,  quote.lost_reason};
}

// Rebuilds all the vectors together, because filter relies on rows_, haystacks_, preset_bits_ and
// owners_ sharing one index per row. The user id serves only the mine count.
void QuoteListIndex::load(std::vector<Quote> rows, std::string_view user_id,
                          std::string_view today) {
    rows_ = std::move(rows);
    today_ = std::string(today);
    haystacks_.clear();
    preset_bits_.clear();
    owners_.clear();
    haystacks_.reserve(rows_.size());
    preset_bits_.reserve(rows_.size());
    owners_.reserve(rows_.size());
    counts_ = {};
    counts_.all = rows_.size();
    std::string user = ascii_lower(trim_text(user_id));
    for (const Quote& q : rows_) {
        auto fields = quote_search_fields(q);
        haystacks_.push_back(prepare_search_row(std::span<const std::string>(fields)));
        // The expiry test reads a typed date; take it once and derive the presets from it.
        const bool expired = is_quote_expired(q, today_);
        const QuoteStatus st = q.status;
        // The order must follow the presets from kListPresetDraft up, because position p becomes
        // bit p. A sent quotation issued 5 days ago and valid for 3 more sets bits 2, 5 and 6
        // (active, follow-up, expiring), so its bits are 4 + 32 + 64 = 100. The conditions repeat
        // those of quote_matches_list_filter and have to agree with it.
        const bool answers[] = {
            st == QuoteStatus::Draft && !expired,
            st == QuoteStatus::PendingApproval,
            (st == QuoteStatus::Sent || st == QuoteStatus::Negotiating) && !expired,
            st == QuoteStatus::Approved,
            st == QuoteStatus::Rejected || st == QuoteStatus::Expired || st == QuoteStatus::Superseded ||
                (quote_status_is_open(st) && expired),
            (st == QuoteStatus::Sent || st == QuoteStatus::Negotiating) && !expired && quote_follow_up_due(q, today_),
            quote_status_is_open(st) && !expired && quote_expiring_soon(q, today_),
        };
        std::uint16_t bits = 0;
        for (std::size_t p = 0; p < std::size(answers); ++p)
            if (answers[p]) bits |= std::uint16_t(1u << p);
        preset_bits_.push_back(bits);
        owners_.push_back(ascii_lower(trim_text(q.created_by_id)));
        // Without the empty test, rows with a blank creator would count as mine while nobody is
        // signed in.
        if (!user.empty() && owners_.back() == user) ++counts_.mine;
        auto has = [&](std::uint8_t p) { return (bits >> (p - kListPresetDraft)) & 1u; };
        counts_.draft += has(kListPresetDraft);
        counts_.pending += has(kListPresetPending);
        counts_.active += has(kListPresetActive);
        counts_.approved += has(kListPresetApproved);
        counts_.closed += has(kListPresetClosed);
        counts_.follow_up += has(kListPresetFollowUp);
        counts_.expiring += has(kListPresetExpiring);
    }
}

// Chip presets read their stored bit; the others are worked out on each call, under the same day
// the bits were made for.
bool QuoteListIndex::preset_matches(std::size_t row, std::uint8_t preset) const {
    if (preset >= kListPresetDraft && preset <= kListPresetExpiring)
        return (preset_bits_[row] >> (preset - kListPresetDraft)) & 1u;
    return quote_matches_list_filter(rows_[row], preset, today_);
}

std::vector<std::size_t> QuoteListIndex::filter(const QuoteListFilter& filter) const {
    return this->filter(filter, prepare_search_query(filter.search));
}

// Takes the words from `query` and does not read filter.search, so one prepared query can serve
// the whole pass. The text search comes last, after the cheaper tests have dropped what they can.
std::vector<std::size_t> QuoteListIndex::filter(const QuoteListFilter& filter,
                                                const PreparedSearchQuery& query) const {
    std::vector<std::size_t> out;
    const bool mine = quote_mine_rule_applies(filter.role, filter.mine_only, filter.user_id);
    const std::string user = ascii_lower(trim_text(filter.user_id));
    const bool any_words = !query.words.empty();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // The mine rule holds only for a non-blank user, so an empty `user` cannot match rows with
        // a blank creator here.
        if (mine && owners_[i] != user) continue;
        if (!preset_matches(i, filter.preset)) continue;
        if (any_words && !prepared_row_matches(haystacks_[i], query)) continue;
        out.push_back(i);
    }
    return out;
}

}  // namespace zarem::ui::quote_builder
