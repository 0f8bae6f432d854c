/*
 * Checks compute_po_received_value_with_vat on bundles built in memory, with no database. The
 * value received comes from the receipts, or from the order's own received quantities when there
 * are none, with VAT added. What remains to be paid is that value less the amount already paid,
 * held at zero or above. The helpers build order lines and receipt lines, which are matched by
 * line id or by SKU to find the VAT rate.
 */
#include "db/b2b_ops/po_figures.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zarem::b2b {
namespace {

// The received quantity and unit cost matter only when there are no receipts, so they default to
// zero.
PurchaseOrderItem line(std::int64_t id, std::string sku, std::int64_t total, std::int32_t vat, double received = 0,
                       std::int64_t unit_cost = 0) {
    PurchaseOrderItem item;
    item.id = id;
    item.sku = std::move(sku);
    item.line_total = total;
    item.vat_percent = vat;
    item.received_qty = received;
    item.unit_cost = unit_cost;
    return item;
}

// A value of 0 makes the calculation fall back to quantity times unit cost.
GoodsReceiptLineSnapshot received(std::int64_t po_item_id, std::string sku, double qty, std::int64_t value,
                                  std::int64_t unit_cost = 0) {
    GoodsReceiptLineSnapshot l;
    l.po_item_id = po_item_id;
    l.sku = std::move(sku);
    l.received_qty = qty;
    l.line_value = value;
    l.unit_cost = unit_cost;
    return l;
}

TEST(PoFigures, ReceivedValueWithVat) {
    PurchaseOrderBundle po;
    po.order.status = "partially_received";
    po.order.total_amount = 30'000'000;
    po.order.ap_paid_amount = 5'000'000;
    // Weighted rate: (10 × 10M + 0 × 20M) / 30M = 3.33 → default 3.
    po.items = {line(1, "A-1", 10'000'000, 10, 2, 1'000'000), line(2, " b-2 ", 20'000'000, 0)};

    struct Case {
        const char* name;
        std::vector<GoodsReceipt> receipts;
        std::int64_t expected_received;
    };
    // The total is used when no line of the receipt counts, and the JSON text when the receipt has
    // no lines.
    auto receipt = [](std::vector<GoodsReceiptLineSnapshot> lines, std::int64_t total = 0, std::string json = "[]") {
        GoodsReceipt r;
        r.lines = std::move(lines);
        r.total_received_value = total;
        r.lines_json = std::move(json);
        return r;
    };
    // Without receipts, 2 × 1,000,000 at 10% gives 2,200,000. An unknown line takes the rounded
    // 3%, giving 1,030,000, but a receipt valued by its total takes the unrounded 3.33%, giving
    // 1,033,333. The two receipts are taxed by their own lines: 1,100,000 + 1,000,000.
    const std::vector<Case> cases = {
        {"no receipts: received quantities at unit cost", {}, 2'200'000},
        {"rate by line id", {receipt({received(1, "", 1, 1'000'000)})}, 1'100'000},
        {"rate by SKU, trimmed and lower-cased", {receipt({received(99, "B-2", 1, 1'000'000)})}, 1'000'000},
        {"unknown line: the default rate", {receipt({received(99, "X", 1, 1'000'000)})}, 1'030'000},
        {"no line value: quantity × unit cost", {receipt({received(1, "", 3, 0, 100'000)})}, 330'000},
        {"a line without quantity is skipped", {receipt({received(1, "", 0, 5'000'000)}, 1'000'000)}, 1'033'333},
        {"lines read from the stored text",
         {receipt({}, 0, R"([{"po_item_id":1,"sku":"","item_name":"","unit":"","received_qty":1,"rejected_qty":0,"unit_cost":0,"line_value":2000000}])")},
         2'200'000},
        {"two receipts add up",
         {receipt({received(1, "", 1, 1'000'000)}), receipt({received(2, "", 1, 1'000'000)})},
         2'100'000},
    };
    for (const auto& c : cases) {
        const auto f = compute_po_received_value_with_vat(po, c.receipts);
        EXPECT_EQ(f.received_value, c.expected_received) << c.name;
        EXPECT_EQ(f.po_total, 30'000'000) << c.name;
        EXPECT_EQ(f.ap_paid, 5'000'000) << c.name;
        // Every expected value in the table is below the 5,000,000 paid, so the remainder here is
        // 0; the next test has a positive one.
        const std::int64_t diff = c.expected_received - 5'000'000;
        EXPECT_EQ(f.ap_remaining, diff < 1 ? 0 : diff) << c.name;
    }
}

TEST(PoFigures, RemainingIsZeroWhenCancelledOrPaid) {
    PurchaseOrderBundle po;
    po.items = {line(1, "A", 1'000'000, 0, 1, 1'000'000)};
    // The status is recognised whatever its case and surrounding spaces. Without that, the
    // 1,000,000 received would be reported as still owed.
    po.order.status = " Cancelled ";
    EXPECT_EQ(compute_po_received_value_with_vat(po, {}).ap_remaining, 0);
    po.order.status = "ordered";
    EXPECT_EQ(compute_po_received_value_with_vat(po, {}).ap_remaining, 1'000'000);
    // Paying 2,000,000 against 1,000,000 received leaves 0, not a negative remainder.
    po.order.ap_paid_amount = 2'000'000;
    EXPECT_EQ(compute_po_received_value_with_vat(po, {}).ap_remaining, 0);
    // Negative stored amounts are read as zero in both figures.
    po.order.total_amount = -5;
    po.order.ap_paid_amount = -5;
    const auto f = compute_po_received_value_with_vat(po, {});
    EXPECT_EQ(f.po_total, 0);
    EXPECT_EQ(f.ap_paid, 0);
}

TEST(PoFigures, SumsSaturate) {
    PurchaseOrderBundle po;
    po.order.status = "ordered";
    GoodsReceipt big;
    // Two receipts of the largest 64-bit value would overflow if simply added; the sum must stop
    // at that maximum.
    big.lines = {received(0, "", 1, std::numeric_limits<std::int64_t>::max())};
    const std::vector<GoodsReceipt> receipts = {big, big};
    EXPECT_EQ(compute_po_received_value_with_vat(po, receipts).received_value,
              std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace zarem::b2b
