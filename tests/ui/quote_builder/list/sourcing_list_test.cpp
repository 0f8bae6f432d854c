/*
 * Checks how a loaded list of sourcing requests is counted, filtered and narrowed to the ids that
 * may be merged, using one fixed set of five rows.
 */
#include "ui/quote_builder/list/sourcing_list.h"

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

SourcingRequest request(std::int64_t id, SourcingStatus status, std::optional<std::int64_t> quote_id) {
    SourcingRequest r;
    r.id = id;
    r.status = status;
    r.quote_id = quote_id;
    r.item_name = "Máy bơm " + std::to_string(id);
    return r;
}

TEST(SourcingList, ChipsSearchAndMergeableSelection) {
    std::vector<SourcingRequest> rows = {
        request(5, SourcingStatus::Priced, std::nullopt), request(4, SourcingStatus::Priced, 9),
        request(3, SourcingStatus::PendingSourcing, std::nullopt), request(2, SourcingStatus::NoSource, 0),
        request(1, SourcingStatus::Ready, std::nullopt)};
    rows[2].public_note = "Chờ báo giá nhà cung cấp";
    SourcingListIndex index;
    index.load(rows);
    EXPECT_EQ(index.counts(), (SourcingChipCounts{5, 1, 2, 1}));
    EXPECT_EQ(index.filter(static_cast<std::uint8_t>(SourcingStatus::Priced), ""), (std::vector<std::size_t>{0, 1}));
    // The query carries no diacritics yet finds the note set on rows[2]. The result holds row
    // positions, so 2 means the row of request 3, not request 2.
    EXPECT_EQ(index.filter(kSourcingChipAll, "nha cung cap"), std::vector<std::size_t>{2});
    EXPECT_EQ(index.filter(kSourcingChipAll, "khong nguon"), std::vector<std::size_t>{3}) << "status label searched";
    // Request 4 is Priced but already has quote 9, and requests 1 and 3 are not Priced, which
    // leaves 5.
    EXPECT_EQ(mergeable_sourcing_ids(rows, {1, 3, 4, 5}), std::vector<std::int64_t>{5})
        << "only standalone priced requests merge";
}

}  // namespace
}  // namespace zarem::ui::quote_builder
