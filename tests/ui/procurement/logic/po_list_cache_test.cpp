// The purchase-order list prepared beside the load: the same figures and
// counts as the tab's own rebuild, taken over only when made for the list
// that arrived, and adopted by the view's load step instead of recomputed.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/procurement/logic/po_tab_logic.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {
namespace {

std::vector<b2b::PurchaseOrderBundle> orders() {
    std::vector<b2b::PurchaseOrderBundle> out;
    const char* statuses[] = {"draft", "ordered", "partially_received", "received", "cancelled"};
    for (int i = 0; i < 10; ++i) {
        b2b::PurchaseOrderBundle b;
        b.order.id = i + 1;
        b.order.po_code = "PO-" + std::to_string(i);
        b.order.supplier_name = "NCC " + std::to_string(i % 3);
        b.order.status = statuses[i % 5];
        b.order.ap_due_date = i % 2 ? "2025-01-01" : "";
        PurchaseOrderItem l;
        l.sku = "VAN-" + std::to_string(i);
        l.item_name = "Van điện từ";
        l.ordered_qty = 10;
        l.received_qty = i % 5 >= 2 ? 5 : 0;
        l.unit_cost = 100'000;
        l.line_total = 1'000'000;
        l.vat_percent = 10;
        b.items.push_back(l);
        out.push_back(std::move(b));
    }
    return out;
}

ReceiptsByPo receipts() {
    ReceiptsByPo out;
    GoodsReceipt r;
    r.po_id = 3;
    r.total_received_value = 500'000;
    out[3].push_back(r);
    return out;
}

TEST(PoListPreparation, SameAsTheTabsOwnRebuild) {
    const auto list = orders();
    const auto by_po = receipts();
    PoListCache rebuilt;
    refresh_po_list_cache(rebuilt, 1, list, by_po, PoStatusFilter::All, "", "2025-06-10");

    PoListCache adopted;
    ASSERT_TRUE(adopt_po_list_cache(adopted, prepare_po_list_cache(list, by_po, "2025-06-10"), 1, list.size()));
    refresh_po_list_cache(adopted, 1, list, by_po, PoStatusFilter::All, "", "2025-06-10");
    EXPECT_EQ(adopted.counts, rebuilt.counts);
    EXPECT_EQ(adopted.matching, rebuilt.matching);
    ASSERT_EQ(adopted.figures.size(), rebuilt.figures.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(adopted.figures[i].ap.ap_remaining, rebuilt.figures[i].ap.ap_remaining) << i;
        EXPECT_EQ(adopted.figures[i].receipt_count, rebuilt.figures[i].receipt_count) << i;
    }
    // A search still goes through the adopted haystacks.
    refresh_po_list_cache(adopted, 1, list, by_po, PoStatusFilter::All, "van-7", "2025-06-10");
    EXPECT_EQ(adopted.matching, std::vector<std::size_t>{7});
}

TEST(PoListPreparation, ALeftoverForAnotherListIsNotTaken) {
    const auto list = orders();
    PoListCache cache;
    cache.data_version = 4;
    EXPECT_FALSE(adopt_po_list_cache(cache, prepare_po_list_cache(list, {}, "2025-06-10"), 5, list.size() + 1));
    EXPECT_FALSE(adopt_po_list_cache(cache, nullptr, 5, list.size()));
    EXPECT_EQ(cache.data_version, 4u);
    // The next refresh then works the figures out for the new version.
    refresh_po_list_cache(cache, 5, list, {}, PoStatusFilter::All, "", "2025-06-10");
    EXPECT_EQ(cache.figures.size(), list.size());
    EXPECT_EQ(cache.data_version, 5u);
}

TEST(PoListPreparation, TheViewAdoptsWhatTheLoadPrepared) {
    test::TempDataDir dir;
    auto database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
    ProcurementLoaders none;
    none.full = [](const db::SharedDatabase&, const std::string&) -> Result<ProcurementSnapshot> {
        return fail("off");
    };
    ProcurementView view(database, UserRole::Admin, nullptr, none);
    view.hooks.warn = {};
    background_pool().waitForDone();
    ProcurementSnapshot snapshot;
    snapshot.purchase_orders = orders();
    snapshot.po_list = prepare_po_list_cache(snapshot.purchase_orders, {}, today_date_text());
    // A mark the tab's own computation would never make: seen only when the
    // prepared figures were taken over as they are.
    snapshot.po_list->figures[0].receipt_count = 99;
    view.apply_procurement_load_result(view.load_generation.begin(), std::move(snapshot));
    EXPECT_EQ(view.po_cache.data_version, view.po_data_version);
    ASSERT_EQ(view.po_cache.figures.size(), 10u);
    EXPECT_EQ(view.po_cache.figures[0].receipt_count, 99u);

    // Without a prepared list the view works the figures out itself.
    ProcurementSnapshot plain;
    plain.purchase_orders = orders();
    view.apply_procurement_load_result(view.load_generation.begin(), std::move(plain));
    EXPECT_EQ(view.po_cache.data_version, view.po_data_version);
    EXPECT_EQ(view.po_cache.figures[0].receipt_count, 0u);
    background_pool().waitForDone();
}

}  // namespace
}  // namespace zarem::ui::procurement
