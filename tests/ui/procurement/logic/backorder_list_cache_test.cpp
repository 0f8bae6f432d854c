// The backorder lines' haystacks and gates prepared beside the load: the
// same as the tab's own rebuild, taken over only when made for the lines and
// tolerance that arrived, and adopted by the view's load step.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/procurement/logic/backorder_rules.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {
namespace {

std::vector<b2b::StockShortageLine> lines() {
    std::vector<b2b::StockShortageLine> out;
    for (int i = 0; i < 12; ++i) {
        b2b::StockShortageLine l;
        l.so_item_id = 100 + i;
        l.so_code = "SO-" + std::to_string(i);
        l.customer_name = i % 2 ? "Công ty Hòa Bình" : "Nhà máy Đồng Nai";
        l.sku = "VAN-" + std::to_string(i);
        l.item_name = "Van điện từ";
        l.shortage_qty = 2;
        l.deposit_required = i % 3 == 0 ? 5'000'000 : 0;
        l.deposit_paid = i % 3 == 0 ? 4'990'000 : 0;  // passes within a 50.000 đ tolerance only
        out.push_back(l);
    }
    return out;
}

TEST(BackorderListPreparation, SameAsTheTabsOwnAndOnlyForTheListItWasMadeFor) {
    const auto list = lines();
    const BackorderListCache own = prepare_backorder_list_cache(list, 50'000, 3);
    BackorderListCache adopted;
    ASSERT_TRUE(adopt_backorder_list_cache(adopted, prepare_loaded_backorder_list_cache(list, 50'000), 3, list.size(),
                                           50'000));
    EXPECT_EQ(adopted.data_version, 3u);
    EXPECT_EQ(adopted.passes, own.passes);
    EXPECT_EQ(adopted.eligible, own.eligible);
    EXPECT_EQ(filter_backorder_indexes(adopted, kBackorderFilterAll, "hoa binh"),
              filter_backorder_indexes(own, kBackorderFilterAll, "hoa binh"));

    struct Case {
        const char* name;
        std::size_t count;
        std::int64_t tolerance;
        bool with_cache;
    };
    const Case refused[] = {
        {"other line count", list.size() + 1, 50'000, true},
        {"other tolerance", list.size(), 0, true},
        {"nothing prepared", list.size(), 50'000, false},
    };
    for (const Case& c : refused) {
        BackorderListCache cache;
        auto prepared = c.with_cache ? prepare_loaded_backorder_list_cache(list, 50'000) : nullptr;
        EXPECT_FALSE(adopt_backorder_list_cache(cache, std::move(prepared), 5, c.count, c.tolerance)) << c.name;
        EXPECT_NE(cache.data_version, 5u) << c.name;
    }
}

TEST(BackorderListPreparation, TheViewAdoptsWhatTheLoadPrepared) {
    test::TempDataDir dir;
    auto database = test::open_test_database(dir, "thieu.db", StorageMode::Offline);
    ProcurementLoaders none;
    none.full = [](const db::SharedDatabase&, const std::string&) -> Result<ProcurementSnapshot> {
        return fail("off");
    };
    ProcurementView view(database, UserRole::Admin, nullptr, none);
    view.hooks.warn = {};
    background_pool().waitForDone();
    ProcurementSnapshot snapshot;
    snapshot.backorder_lines = lines();
    snapshot.bank_fee_tolerance_vnd = 50'000;
    snapshot.backorder_list = prepare_loaded_backorder_list_cache(snapshot.backorder_lines, 50'000);
    // A mark the tab's own rebuild would never make: seen only when the
    // prepared cache was taken over as it is.
    snapshot.backorder_list->passes[1] = 0;
    view.apply_procurement_load_result(view.load_generation.begin(), std::move(snapshot));
    EXPECT_EQ(view.backorder_cache.data_version, view.backorder_data_version);
    ASSERT_EQ(view.backorder_cache.passes.size(), 12u);
    EXPECT_EQ(view.backorder_cache.passes[1], 0);

    // Without a prepared cache the view rebuilds it itself.
    ProcurementSnapshot plain;
    plain.backorder_lines = lines();
    plain.bank_fee_tolerance_vnd = 50'000;
    view.apply_procurement_load_result(view.load_generation.begin(), std::move(plain));
    EXPECT_EQ(view.backorder_cache.data_version, view.backorder_data_version);
    EXPECT_EQ(view.backorder_cache.passes[1], 1);
    background_pool().waitForDone();
}

}  // namespace
}  // namespace zarem::ui::procurement
