#pragma once
// The sourcing-request list's rules: status chip filter and counts, the
// search over the folded texts of each request (folded once per load), and
// the requests a user may merge into one new quotation.
#include <cstddef>
#include <cstdint>
#include <set>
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
