// Masking, the ledger search, the type filter, the date presets and the kind
// badge of the stock ledger.
#include <gtest/gtest.h>

#include "ui/inventory/ledger_rules.h"

#include "ui/inventory/inventory_tables.h"

namespace zarem::ui::inventory {
namespace {

// Builds a movement where the caller picks the kind, reference and note and the other fields stay
// fixed. Tests lean on the fixed ones: the nonzero unit_cost lets the masking test see it become
// 0, created_at is what a search for 07/03/2025 finds, and the actor's address is what kho@rovuda
// finds. Changing one of them here changes expected results further down.
db::InventoryMovement movement(MovementKind kind, const char* ref, const char* note) {
    db::InventoryMovement m;
    m.movement_type = kind;
    m.reference_code = ref;
    m.note = note;
    m.sku = "VAN-01";
    m.item_name = "Van bướm";
    m.unit_cost = 125000;
    m.created_at = "2025-03-07T14:05:09+07:00";
    m.actor_email = "kho@rovuda.vn";
    return m;
}

TEST(LedgerRules, MaskingForSalesPerKind) {
    struct Case {
        const char* name;
        db::InventoryMovement m;
        const char* ref;
        const char* note;
    };
    // The rows show what sets off a replacement and how far it goes. On In and PoReceipt both the
    // reference and the note are replaced; on the Out, Adjust and ReturnDefective rows the
    // reference survives and the note alone changes. The \xCC bytes are combining accents written
    // after their base letters, so that row checks that decomposed text is recognised like the
    // composed form.
    const Case cases[] = {
        {"PO reference in any case", movement(MovementKind::In, "  po-0042 ", "Nhập theo đơn"), "Nhập kho",
         "Nhập kho bổ sung"},
        {"receipt from a PO", movement(MovementKind::PoReceipt, "GRN-7", "Lô 1"), "Nhập kho", "Nhập kho bổ sung"},
        {"warranty centre with accents", movement(MovementKind::ReturnDefective, "RMA-1", "Gửi Trung Tâm Bảo Hành"),
         "RMA-1", "Cách ly / Xử lý bảo hành"},
        {"warranty centre without accents", movement(MovementKind::ReturnDefective, "RMA-2", "gui trung tam bao hanh"),
         "RMA-2", "Cách ly / Xử lý bảo hành"},
        {"RTV on an issue", movement(MovementKind::Out, "X-1", "Trả RTV cho hãng"), "X-1", "Điều chuyển / Xử lý kho"},
        {"supplier without accents", movement(MovementKind::Adjust, "K-1", "tra nha cung cap"), "K-1",
         "Điều chuyển / Xử lý kho"},
        {"PO named in the note", movement(MovementKind::Out, "X-2", "theo PO-77"), "X-2", "Điều chuyển / Xử lý kho"},
        {"decomposed vendor note", movement(MovementKind::Out, "X-3", "Nha\xCC\x80 cung ca\xCC\x82\xCC\x81p"), "X-3",
         "Điều chuyển / Xử lý kho"},
        {"plain movement", movement(MovementKind::DeliveryOut, "DN-5", "Giao khách"), "DN-5", "Giao khách"},
    };
    for (const Case& c : cases) {
        // Compares whole records, so with the flag true a change to any compared field fails the
        // case, not just one to the three checked below.
        const db::InventoryMovement admin = describe_stock_movement(c.m, true);
        EXPECT_EQ(admin, c.m) << c.name;
        const db::InventoryMovement sales = describe_stock_movement(c.m, false);
        EXPECT_EQ(sales.reference_code, c.ref) << c.name;
        EXPECT_EQ(sales.note, c.note) << c.name;
        // Holds for the plain movement too: its reference and note pass through untouched, yet its
        // cost still becomes 0. Hiding the cost therefore must not depend on whether a text was
        // replaced.
        EXPECT_EQ(sales.unit_cost, 0) << c.name;
    }
}

TEST(LedgerRules, ASalesSearchCannotFindAMaskedText) {
    // The first row loses its reference and note under masking, while the second already reads as
    // a plain receipt. After masking both contain "Nhập kho", which is why "nhap kho" finds two
    // rows.
    const std::vector<db::InventoryMovement> loaded{movement(MovementKind::PoReceipt, "PO-0042", "NCC Minh Phát"),
                                                    movement(MovementKind::In, "PN-1", "Nhập kho lẻ")};
    struct Case {
        const char* query;
        bool unmasked;
        std::size_t rows;
    };
    // The first four entries pair one query with both flags: a text that exists in the loaded row
    // must stop matching once the reader no longer sees it. "minh phat" also shows that accents
    // and case are ignored. "nhap xuat" expects 0 although "nhap" alone occurs in a note, so one
    // matching word is not enough.
    const Case cases[] = {
        {"po-0042", true, 1},  {"po-0042", false, 0}, {"minh phat", true, 1}, {"minh phat", false, 0},
        {"nhap kho", false, 2}, {"07/03/2025", false, 2}, {"kho@rovuda", false, 2}, {"nhap xuat", true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter_and_mask_ledger(loaded, LedgerTypeFilter::All, c.unmasked, c.query).size(), c.rows)
            << c.query << " unmasked=" << c.unmasked;
        // The same answer is asked of the two-step route, which prepares the rows once and filters
        // them afterwards. Both routes must agree on each count, so a change to masking or
        // matching has to reach both.
        const PreparedLedger prepared = prepare_ledger(loaded, c.unmasked);
        EXPECT_EQ(filter_prepared_ledger(prepared, LedgerTypeFilter::All, c.query).size(), c.rows) << c.query;
    }
}

TEST(LedgerRules, TypeFilterAndTheQueryOfTheStocktakeFilter) {
    struct Case {
        MovementKind kind;
        bool all, in, out, adjust, rma;
    };
    // No kind here passes more than one of the narrow filters. QuoteReserve and QuoteRelease pass
    // none of them, so those rows show under All alone, and the narrow lists together do not add
    // up to the whole ledger.
    const Case cases[] = {
        {MovementKind::In, true, true, false, false, false},
        {MovementKind::PoReceipt, true, true, false, false, false},
        {MovementKind::Out, true, false, true, false, false},
        {MovementKind::DeliveryOut, true, false, true, false, false},
        {MovementKind::Adjust, true, false, false, true, false},
        {MovementKind::QuoteReserve, true, false, false, false, false},
        {MovementKind::QuoteRelease, true, false, false, false, false},
        {MovementKind::ReturnGood, true, false, false, false, true},
        {MovementKind::ReturnDefective, true, false, false, false, true},
        {MovementKind::RmaSwapOut, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        // The number is there for the failure message, which then tells which kind broke.
        const int k = static_cast<int>(c.kind);
        EXPECT_EQ(movement_passes_type_filter(LedgerTypeFilter::All, c.kind), c.all) << k;
        EXPECT_EQ(movement_passes_type_filter(LedgerTypeFilter::In, c.kind), c.in) << k;
        EXPECT_EQ(movement_passes_type_filter(LedgerTypeFilter::Out, c.kind), c.out) << k;
        EXPECT_EQ(movement_passes_type_filter(LedgerTypeFilter::Adjust, c.kind), c.adjust) << k;
        EXPECT_EQ(movement_passes_type_filter(LedgerTypeFilter::Rma, c.kind), c.rma) << k;
    }
    // Adjust is the one filter that turns into a query value. In, Out and Rma each cover several
    // kinds in the table above, and like All they give no value.
    EXPECT_EQ(ledger_query_movement_type(LedgerTypeFilter::Adjust), std::optional<std::string>("adjust"));
    for (auto f : {LedgerTypeFilter::All, LedgerTypeFilter::In, LedgerTypeFilter::Out, LedgerTypeFilter::Rma})
        EXPECT_EQ(ledger_query_movement_type(f), std::nullopt);
}

TEST(LedgerRules, DatePresets) {
    struct Case {
        LedgerDatePreset preset;
        const char* today;
        LedgerDateRange range;
    };
    // Both ends count as days of the range. Seven days up to 10 March start at 10 − 6 = 4 March,
    // and thirty days start 29 days back, on 9 February. The 2024 row crosses a leap day: six days
    // before 2 March is 25 February. On the first of a month ThisMonth is a single day, and All
    // and Custom give two empty strings.
    const Case cases[] = {
        {LedgerDatePreset::Last7Days, "2025-03-10", {"2025-03-04", "2025-03-10"}},
        {LedgerDatePreset::Last30Days, "2025-03-10", {"2025-02-09", "2025-03-10"}},
        {LedgerDatePreset::ThisMonth, "2025-03-01", {"2025-03-01", "2025-03-01"}},
        {LedgerDatePreset::Last7Days, "2024-03-02", {"2024-02-25", "2024-03-02"}},
        {LedgerDatePreset::All, "2025-03-10", {"", ""}},
        {LedgerDatePreset::Custom, "2025-03-10", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(ledger_date_preset_range(c.preset, c.today), c.range) << c.today;
}

TEST(LedgerRules, KindBadgeTones) {
    struct Case {
        MovementKind kind;
        const char* note;
        const char* text;
        BadgeTone tone;
    };
    // In has two badges, chosen by the note: a cancelled issue gives the Info badge, with accents
    // ("Hủy phiếu xuất") or without ("huy PXK"). The remaining rows leave the note empty, so there
    // the kind alone decides.
    const Case cases[] = {
        {MovementKind::In, "", "Nhập kho", BadgeTone::Success},
        {MovementKind::In, "Hủy phiếu xuất DN-4", "Hoàn hủy PXK", BadgeTone::Info},
        {MovementKind::In, "huy PXK", "Hoàn hủy PXK", BadgeTone::Info},
        {MovementKind::QuoteRelease, "", "Hoàn kho báo giá", BadgeTone::Success},
        {MovementKind::PoReceipt, "", "Nhập theo PO", BadgeTone::Success},
        {MovementKind::ReturnGood, "", "Hoàn hàng tốt", BadgeTone::Success},
        {MovementKind::Adjust, "", "Kiểm kê", BadgeTone::Info},
        {MovementKind::ReturnDefective, "", "Nhận hàng lỗi cách ly", BadgeTone::Accent},
        {MovementKind::RmaSwapOut, "", "Xuất đổi nóng BH 0đ", BadgeTone::Accent},
        {MovementKind::Out, "", "Xuất kho", BadgeTone::Warning},
        {MovementKind::QuoteReserve, "", "Xuất theo báo giá", BadgeTone::Warning},
        {MovementKind::DeliveryOut, "", "Xuất giao DN", BadgeTone::Warning},
    };
    for (const Case& c : cases) {
        const MovementBadge b = movement_kind_badge(movement(c.kind, "", c.note));
        EXPECT_EQ(b.text, c.text) << c.note;
        EXPECT_EQ(b.tone, c.tone) << c.text;
    }
}

// A note, a name or a document narrower than its column shows whole on
// hover: the cell's tooltip is its whole text, and an empty cell has none.
TEST(LedgerRules, LongCellsCarryTheirWholeTextAsTooltip) {
    InventoryLedgerDelegate model(UserRole::Admin);
    db::InventoryMovement long_one = movement(MovementKind::Adjust, "Kiểm kê Excel",
                                              "Kiểm kê từ tệp kiem_ke_kho_tong_thang_01_2027_ban_cuoi.xlsx");
    db::InventoryMovement blank = movement(MovementKind::In, "", "");
    // The note cell also shows the actor's address, as the first expected tip has it after " · ".
    // Both have to be empty before the cell counts as empty.
    blank.actor_email.clear();
    model.set_rows({long_one, blank});
    // Looks a column up by its key, so the test survives a change of column order. A missing key
    // gives -1, which the assertion in the loop stops before it is used as an index.
    auto column = [&](const char* key) {
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.columns()[static_cast<std::size_t>(c)].key == key) return c;
        return -1;
    };
    struct Case {
        const char* key;
        int row;
        QString tip;
    };
    const Case cases[] = {
        {"note", 0, QString::fromUtf8("Kiểm kê từ tệp kiem_ke_kho_tong_thang_01_2027_ban_cuoi.xlsx · kho@rovuda.vn")},
        {"item_name", 0, QString::fromUtf8("Van bướm")},
        {"reference", 0, QString::fromUtf8("Kiểm kê Excel")},
        {"note", 1, QString()},
        {"reference", 1, QString()},
    };
    for (const Case& c : cases) {
        const int col = column(c.key);
        ASSERT_GE(col, 0) << c.key;
        // A cell without a tooltip gives an invalid QVariant, whose string is empty and so equals
        // the QString() in the table.
        EXPECT_EQ(model.index(c.row, col).data(Qt::ToolTipRole).toString(), c.tip) << c.key << " / row " << c.row;
    }
}

}  // namespace
}  // namespace zarem::ui::inventory
