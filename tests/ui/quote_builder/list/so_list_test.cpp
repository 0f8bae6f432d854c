/*
 * Pins down the sales-order list rules that need no widget: status labels, the deposit hold, the
 * credit-limit check, and the chip counts and filters. Each test builds orders in memory through
 * one shared helper and changes only the fields its rule reads. The deposit and credit tests walk
 * tables of cases whose names are printed on failure. The last test loads rows into an index
 * before asking it for counts and matches.
 */
#include "ui/quote_builder/list/so_list.h"

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

// Every order gets the same id and code, so tests with several rows tell them apart by position.
SalesOrder order(std::string status) {
    SalesOrder o;
    o.id = 1;
    o.so_code = "SO-1";
    o.status = std::move(status);
    return o;
}

// Labels ignore case and surrounding spaces, and an unknown status falls back to a general label
// instead of an empty one.
TEST(SoList, StatusLabels) {
    EXPECT_EQ(so_status_label(" Confirmed "), "Đã chốt");
    EXPECT_EQ(so_status_label("partially_delivered"), "Giao 1 phần");
    EXPECT_EQ(so_status_label("completed"), "Hoàn tất");
    EXPECT_EQ(so_status_label("weird"), "Đang xử lý");
}

// Either sign of payment ends the wait: "PAID" does so with only 2,000,000 of 5,000,000 received,
// and a full 5,000,000 does so while the status still says "unpaid".
TEST(SoList, AwaitingDeposit) {
    struct Case {
        const char* name;
        std::string status, deposit_status, override_by;
        std::int64_t required, paid;
        bool expected;
    };
    const Case cases[] = {
        {"partial deposit", "confirmed", "partial", "", 5'000'000, 2'000'000, true},
        {"paid in capitals", "confirmed", "PAID", "", 5'000'000, 2'000'000, false},
        {"override by", "confirmed", "partial", "boss", 5'000'000, 2'000'000, false},
        {"cancelled", "cancelled", "unpaid", "", 5'000'000, 0, false},
        {"fully paid", "confirmed", "unpaid", "", 5'000'000, 5'000'000, false},
        {"no deposit", "confirmed", "unpaid", "", 0, 0, false},
        {"overridden", "confirmed", "Overridden", "", 5'000'000, 0, false},
    };
    for (const auto& c : cases) {
        SalesOrder o = order(c.status);
        o.deposit_status = c.deposit_status;
        o.credit_override_by = c.override_by;
        o.deposit_required = c.required;
        o.deposit_paid = c.paid;
        EXPECT_EQ(so_awaiting_deposit(o), c.expected) << c.name;
    }
}

TEST(SoList, CreditLimitAndAttention) {
    b2b::CustomerCreditSummary s;
    s.credit_limit = 100'000'000;
    s.outstanding_ar = 90'000'000;
    struct Case {
        const char* name;
        std::string status;
        double ord, del;
        std::int64_t limit;
        std::string override_by;
        bool has_summary;
        bool expected;
    };
    // The undelivered share of the 30,000,000 order counts on top of the 90,000,000 owed. With 4
    // of 10 delivered, 18,000,000 is added and 108,000,000 passes the limit; with 9 of 10, only
    // 3,000,000 is added and 93,000,000 stays within it.
    const Case cases[] = {
        {"108,000,000 over 100,000,000", "confirmed", 10, 4, 100'000'000, "", true, true},
        {"limit 0 never over", "confirmed", 10, 4, 0, "", true, false},
        {"fully delivered", "partially_delivered", 10, 10, 100'000'000, "", true, false},
        {"cancelled", "cancelled", 10, 4, 100'000'000, "", true, false},
        {"completed", "completed", 10, 4, 100'000'000, "", true, false},
        {"override", "confirmed", 10, 4, 100'000'000, "x", true, false},
        {"no summary", "confirmed", 10, 4, 100'000'000, "", false, false},
        {"within limit", "confirmed", 10, 9, 100'000'000, "", true, false},
    };
    for (const auto& c : cases) {
        SalesOrder o = order(c.status);
        o.total_amount = 30'000'000;
        o.tot_ord = c.ord;
        o.tot_del = c.del;
        o.credit_override_by = c.override_by;
        auto sum = s;
        sum.credit_limit = c.limit;
        std::optional<b2b::CustomerCreditSummary> summary;
        if (c.has_summary) summary = sum;
        EXPECT_EQ(so_exceeds_credit_limit(o, summary), c.expected) << c.name;
        // These orders set no deposit, so attention here follows from credit alone.
        EXPECT_EQ(so_row_needs_attention(o, summary), c.expected) << c.name;
    }
    // The reverse case: without a credit summary, an unpaid deposit is enough to ask for
    // attention.
    SalesOrder dep = order("confirmed");
    dep.deposit_required = 10;
    dep.deposit_status = "unpaid";
    EXPECT_TRUE(so_row_needs_attention(dep, std::nullopt));
}

TEST(SoList, ChipsAndFilterCompareStatusExactly) {
    std::vector<b2b::SalesOrderListRow> rows(4);
    rows[0].order = order("completed");
    // The capital and trailing space keep this row out of the "confirmed" filter, although the
    // label function would accept them.
    rows[1].order = order("Confirmed ");
    rows[2].order = order("confirmed");
    rows[2].order.deposit_required = 5'000'000;
    rows[2].order.deposit_status = "partial";
    rows[2].order.customer_po_no = "PO-ĐÀ-Nẵng-9";
    rows[3].order = order("cancelled");
    rows[3].order.note = "giao gấp thứ hai";
    SoListIndex index;
    index.load(rows);
    // Chips overlap: row 2 counts as both confirmed and awaiting deposit, while row 1 counts only
    // in the total.
    EXPECT_EQ(index.counts(), (SoListChipCounts{4, 1, 0, 1, 1, 1}));
    // The "delivered" filter also takes completed orders.
    EXPECT_EQ(index.filter(std::string("delivered"), ""), std::vector<std::size_t>{0});
    EXPECT_EQ(index.filter(std::string("confirmed"), ""), std::vector<std::size_t>{2});
    EXPECT_EQ(index.filter(std::string("awaiting_deposit"), ""), std::vector<std::size_t>{2});
    // Search ignores case and Vietnamese marks, đ included, and matches part of a field.
    EXPECT_EQ(index.filter(std::nullopt, "po-da-nang"), std::vector<std::size_t>{2});
    EXPECT_EQ(index.filter(std::nullopt, "thu hai"), std::vector<std::size_t>{3});
    EXPECT_EQ(index.filter(std::nullopt, "").size(), 4u);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
