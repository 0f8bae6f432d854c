/*
 * Prepares the sourcing-request list: which requests may be merged, what each card says and
 * offers, and which rows pass the status chip and search. SourcingListIndex does the costly text
 * preparation and the counting once per load, so filtering only compares prepared data. The card
 * and merge helpers keep no state and share one notion of a standalone request, one whose quote id
 * is absent or not positive.
 */
#include "ui/quote_builder/list/sourcing_list.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "ui/quote_builder/helpers.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {

bool sourcing_request_mergeable(const SourcingRequest& r) {
    // A missing id, 0 and a negative id all mean "not tied to a quote". Only a standalone request
    // that already has a price can be merged.
    return r.quote_id.value_or(0) <= 0 && r.status == SourcingStatus::Priced;
}

// Walks the rows rather than the selection, so the ids come out in list order, and a ticked
// request that is gone or no longer mergeable drops out.
std::vector<std::int64_t> mergeable_sourcing_ids(const std::vector<SourcingRequest>& rows,
                                                 const std::set<std::int64_t>& selected) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows)
        if (selected.contains(r.id) && sourcing_request_mergeable(r)) out.push_back(r.id);
    return out;
}

// Builds the card as plain content; badges and footer lines keep the order in which they are added
// here. `today` is passed in so that expiry does not depend on a clock read inside.
SourcingCard sourcing_card_content(const SourcingRequest& r, UserRole role, bool can_edit, bool ticked,
                                   bool busy, std::string_view today) {
    SourcingCard card;
    const bool standalone = r.quote_id.value_or(0) <= 0;
    card.merge_box = can_edit && sourcing_request_mergeable(r);
    // A tick left over from before the request stopped being mergeable is not shown.
    card.merge_ticked = card.merge_box && ticked;
    card.danger_border = r.status == SourcingStatus::NoSource;
    // A request tied to a quote whose code is blank gets no origin badge at all.
    if (standalone)
        card.origin = SourcingCardBadge{"Hỏi giá độc lập", BadgeTone::Info};
    else if (!is_blank(r.quote_code))
        card.origin = SourcingCardBadge{fmt::format("BG: {}", trim_text(r.quote_code)), BadgeTone::Neutral};
    card.sku = trim_text(r.sku);
    card.quantity = fmt::format("SL: {} {}", format_quantity(r.requested_qty), r.unit);

    auto badge = [&](std::string text, BadgeTone tone) { card.badges.push_back({std::move(text), tone}); };
    if (!is_blank(r.needed_by)) badge(fmt::format("Hạn cần: {}", format_date_dmy(trim_text(r.needed_by))), BadgeTone::Neutral);
    // Prices below 1 count as not given and produce no badge.
    if (r.suggested_sell_price >= 1)
        badge(fmt::format("Giá đề xuất: {} đ", format_thousands_dot(r.suggested_sell_price)), BadgeTone::Success);
    if (r.floor_price >= 1) badge(fmt::format("Giá sàn: {} đ", format_thousands_dot(r.floor_price)), BadgeTone::Info);
    if (!is_blank(r.lead_time)) badge(fmt::format("Tiến độ: {}", trim_text(r.lead_time)), BadgeTone::Info);
    if (!is_blank(r.price_valid_until)) {
        const std::string shown = format_date_dmy(trim_text(r.price_valid_until));
        // Only a date before today turns the badge red; a price valid until today is still shown
        // as valid.
        if (date_text_is_before_day(r.price_valid_until, today))
            badge(fmt::format("Hết hạn giá NCC: {}", shown), BadgeTone::Danger);
        else
            badge(fmt::format("Hạn giá NCC: {}", shown), BadgeTone::Neutral);
    }
    // Cost price and supplier are left out of the content itself for Sales, so the widget drawing
    // the card never receives them.
    if (role != UserRole::Sales) {
        if (r.cost_price >= 1) badge(fmt::format("Giá vốn: {} đ", format_thousands_dot(r.cost_price)), BadgeTone::Neutral);
        if (!is_blank(r.supplier_name)) badge(fmt::format("NCC: {}", trim_text(r.supplier_name)), BadgeTone::Neutral);
    }

    const std::string note = trim_text(r.public_note);
    // A request without a source always gets a red note, with a standard text when purchasing
    // wrote nothing. In other states an empty note leaves the card without one.
    if (r.status == SourcingStatus::NoSource) {
        card.note = SourcingCardBadge{
            note.empty() ? std::string("Mua hàng báo Không nguồn — vui lòng trao đổi với Mua hàng hoặc chọn mã thay thế.")
                         : fmt::format("Mua hàng báo Không nguồn: {}", note),
            BadgeTone::Danger};
    } else if (!note.empty()) {
        // Until purchasing answers, the note is still the requester's own.
        const bool requester_note = r.status == SourcingStatus::PendingSourcing && is_blank(r.responded_by);
        // The format string is chosen at run time, so fmt cannot check it at compile time; both
        // variants must keep exactly one placeholder.
        card.note = SourcingCardBadge{
            fmt::format(fmt::runtime(requester_note ? "Thông số / Ghi chú yêu cầu: {}" : "Phản hồi Mua hàng: {}"), note),
            BadgeTone::Info};
    }
    if (!is_blank(r.requested_by)) card.footer.push_back(fmt::format("Người yêu cầu: {}", trim_text(r.requested_by)));
    if (!is_blank(r.responded_by)) card.footer.push_back(fmt::format("Phản hồi bởi: {}", trim_text(r.responded_by)));

    // A linked request offers its quote whatever its status and even without edit rights. Creating
    // a quote needs a standalone, priced request and edit rights; in the remaining cases the text
    // merely states why there is nothing to do, and the action keeps its default.
    if (!standalone) {
        card.action = SourcingCardAction::OpenQuote;
        card.action_text = "Mở báo giá";
        card.action_enabled = !busy;
    } else if (r.status == SourcingStatus::Priced && can_edit) {
        card.action = SourcingCardAction::CreateQuote;
        card.action_text = "Lập Báo giá";
        card.action_enabled = !busy;
    } else {
        card.action_text = r.status == SourcingStatus::PendingSourcing ? "Đang chờ Mua hàng"
                           : r.status == SourcingStatus::NoSource     ? "Không nguồn"
                                                                      : "Chỉ xem";
    }
    return card;
}

// Keeps haystacks_[i] describing rows_[i], which filter depends on. The rows are moved in first
// because the search fields are views into their strings.
void SourcingListIndex::load(std::vector<SourcingRequest> rows) {
    rows_ = std::move(rows);
    haystacks_.clear();
    haystacks_.reserve(rows_.size());
    counts_ = {};
    counts_.all = rows_.size();
    for (const auto& r : rows_) {
        const std::array<std::string_view, 8> fields = {r.quote_code,  r.sku,          r.item_name,
                                                        r.lead_time,   r.public_note,  r.requested_by,
                                                        r.responded_by, sourcing_status_label(r.status)};
        haystacks_.push_back(prepare_search_row(std::span<const std::string_view>(fields)));
        // Each comparison adds 1 or 0, so one pass fills all the chip counts.
        counts_.pending += r.status == SourcingStatus::PendingSourcing;
        counts_.priced += r.status == SourcingStatus::Priced;
        counts_.no_source += r.status == SourcingStatus::NoSource;
    }
}

// Returns positions in the loaded rows, in their order; they go stale at the next load. The chip
// value is compared with the numeric value of the status, and a search without words lets every
// row of that status through.
std::vector<std::size_t> SourcingListIndex::filter(std::uint8_t status_filter, std::string_view search) const {
    const PreparedSearchQuery query = prepare_search_query(search);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (status_filter != kSourcingChipAll && static_cast<std::uint8_t>(rows_[i].status) != status_filter)
            continue;
        if (!query.words.empty() && !prepared_row_matches(haystacks_[i], query)) continue;
        out.push_back(i);
    }
    return out;
}

}  // namespace zarem::ui::quote_builder
