#include "ui/quote_builder/list/sourcing_list.h"

#include <array>
#include <string>

namespace zarem::ui::quote_builder {

bool sourcing_request_mergeable(const SourcingRequest& r) {
    return r.quote_id.value_or(0) <= 0 && r.status == SourcingStatus::Priced;
}

std::vector<std::int64_t> mergeable_sourcing_ids(const std::vector<SourcingRequest>& rows,
                                                 const std::set<std::int64_t>& selected) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows)
        if (selected.contains(r.id) && sourcing_request_mergeable(r)) out.push_back(r.id);
    return out;
}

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
        counts_.pending += r.status == SourcingStatus::PendingSourcing;
        counts_.priced += r.status == SourcingStatus::Priced;
        counts_.no_source += r.status == SourcingStatus::NoSource;
    }
}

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
