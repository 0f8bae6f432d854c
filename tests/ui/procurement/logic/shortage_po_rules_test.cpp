// The purchase order from ticked shortage lines: the opener's refusals and
// proposals, one line's amounts and the validation of the dialog's inputs.
#include <limits>

#include <gtest/gtest.h>

#include "ui/procurement/logic/shortage_po_rules.h"

namespace zarem::ui::procurement {
namespace {

b2b::StockShortageLine line(std::int64_t id, std::string so, std::string sku, std::int64_t required = 0) {
    b2b::StockShortageLine l;
    l.so_item_id = id;
    l.so_code = std::move(so);
    l.sku = std::move(sku);
    l.item_name = "Vật tư " + std::to_string(id);
    l.shortage_qty = 2;
    l.deposit_required = required;
    return l;
}

Supplier supplier(std::int64_t id, std::int32_t vat) {
    Supplier s;
    s.id = id;
    s.name = "NCC " + std::to_string(id);
    s.default_vat_percent = vat;
    return s;
}

TEST(ShortagePoRules, OpenerRefusalsInOrder) {
    const std::vector lines = {line(1, "SO-1", "A", 5'000'000), line(2, "SO-1", "B", 5'000'000), line(3, "SO-2", "C")};
    const std::vector suppliers = {supplier(9, 8)};
    struct Case {
        std::set<std::int64_t> selected;
        std::vector<Supplier> suppliers;
        std::string starts;
    };
    const Case cases[] = {
        {{}, suppliers, "Vui lòng chọn ít nhất 1 dòng"},
        // The blocked order is named once though two of its lines are ticked.
        {{1, 2, 3}, suppliers, "Cổng Tài chính chặn tạo PO: Đơn hàng SO-1 chưa đủ tiền cọc"},
        {{3}, {}, "Chưa có Nhà cung cấp nào."},
    };
    for (const Case& c : cases) {
        auto r = propose_po_from_shortage(lines, c.selected, 0, {}, {}, c.suppliers);
        ASSERT_FALSE(r) << c.starts;
        EXPECT_EQ(r.error().message.rfind(c.starts, 0), 0u) << r.error().message;
    }
    EXPECT_EQ(propose_po_from_shortage(lines, {1, 2, 3}, 0, {}, {}, suppliers).error().message.find("SO-1, SO-1"),
              std::string::npos);
}

TEST(ShortagePoRules, SupplierVatAndCostProposals) {
    auto l = line(1, "SO-1", "VAN-1");
    l.estimated_cost_price = 0;
    CatalogItem item;
    item.id = 5;
    item.sku = " VAN-1 ";
    item.preferred_supplier_id = 7;
    item.cost_price = 120'000;
    const std::vector suppliers = {supplier(9, 8), supplier(7, 150)};
    SourcingRequest pending;
    pending.sku = "van-1";
    pending.status = SourcingStatus::PendingSourcing;
    pending.supplier_id = 9;
    SourcingRequest priced = pending;
    priced.status = SourcingStatus::Priced;

    // A pending request does not count: the catalog's preferred supplier wins.
    auto r = propose_po_from_shortage({l}, {1}, 0, {pending}, {item}, suppliers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->supplier_id, 7);
    EXPECT_FALSE(r->supplier_from_sourcing);
    EXPECT_EQ(r->vat_percent, 100);  // clamped
    EXPECT_EQ(r->unit_costs, std::vector<std::int64_t>{120'000});
    // A priced request comes before the preferred supplier.
    r = propose_po_from_shortage({l}, {1}, 0, {pending, priced}, {item}, suppliers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->supplier_id, 9);
    EXPECT_TRUE(r->supplier_from_sourcing);
    EXPECT_EQ(r->vat_percent, 8);
    // The sourcing cost before the catalog cost; nothing known gives 0.
    item.latest_sourcing_cost = 99'000;
    EXPECT_EQ(propose_po_from_shortage({l}, {1}, 0, {}, {item}, suppliers)->unit_costs[0], 99'000);
    EXPECT_EQ(propose_po_from_shortage({l}, {1}, 0, {}, {}, suppliers)->unit_costs[0], 0);
    // Nothing names a supplier: none is chosen (the first of the list would
    // take the order on one click); only a sole supplier is the choice made.
    {
        struct Case {
            const char* name;
            std::vector<Supplier> suppliers;
            std::optional<std::int64_t> chosen;
            std::int32_t vat;
        };
        const Case cases[] = {
            {"two suppliers, no reason", suppliers, std::nullopt, 10},
            {"a sole supplier", {supplier(9, 8)}, 9, 8},
        };
        for (const Case& c : cases) {
            auto p = propose_po_from_shortage({l}, {1}, 0, {}, {}, c.suppliers);
            ASSERT_TRUE(p) << c.name;
            EXPECT_EQ(p->supplier_id, c.chosen) << c.name;
            EXPECT_FALSE(p->supplier_from_sourcing) << c.name;
            EXPECT_EQ(p->vat_percent, c.vat) << c.name;
        }
    }
    EXPECT_EQ(proposed_vat_percent(42, suppliers), 10);
}

TEST(ShortagePoRules, LineAmounts) {
    struct Case {
        const char* qty;
        const char* cost;
        std::int32_t vat;
        std::int64_t net;
        std::string text;
    };
    const Case cases[] = {
        {"2", "500000", 10, 1'000'000, "Gồm VAT: 1.100.000\u00A0đ (Net\u00A01.000.000)"},
        {"2", "500000", 0, 1'000'000, "Thành tiền: 1.000.000\u00A0đ"},
        {"0,5", "3", 0, 2, "Thành tiền: 2\u00A0đ"},  // 1.5 rounds away from zero
        {"abc", "1000", 0, 0, "Thành tiền: 0\u00A0đ"},
        {"-3", "1000", 0, 0, "Thành tiền: 0\u00A0đ"},
    };
    for (const Case& c : cases) {
        const auto a = shortage_po_line_amounts(c.qty, c.cost, c.vat);
        EXPECT_EQ(a.net, c.net) << c.qty << " " << c.cost;
        EXPECT_EQ(shortage_po_amount_text(a, c.vat), c.text) << c.qty;
    }
}

TEST(ShortagePoRules, TotalsWithAShortVatList) {
    // 2.5 x 1.000.001 rounds half away from zero to 2.500.003; the third
    // line has no VAT entry and counts at 0 %.
    const std::vector<ShortagePoLineInput> inputs = {{"2,5", "1000001"}, {"3", "33333"}, {"1", "1000"}};
    const ShortagePoTotals t = shortage_po_totals(inputs, {10, 8});
    EXPECT_EQ(t.net, 2'500'003 + 99'999 + 1'000);
    EXPECT_EQ(t.vat, 250'000 + 8'000);
    EXPECT_EQ(t.gross, t.net + t.vat);
    // The largest quantity at the largest price is beyond any sum: it saturates.
    const ShortagePoTotals huge =
        shortage_po_totals({{"1000000000000", "1000000000000"}, {"1000000000000", "1000000000000"}}, {});
    EXPECT_EQ(huge.gross, std::numeric_limits<std::int64_t>::max());
    // A cost the save refuses counts nothing, never what a raw reading made of it.
    const ShortagePoTotals refused = shortage_po_totals({{"1", "9000000000000000000"}, {"2", "5tr"}}, {});
    EXPECT_EQ(refused.gross, 0);
}

TEST(ShortagePoRules, SupplierSubtitleNamesTheAutomaticChoice) {
    const std::vector suppliers = {supplier(4, 10), supplier(9, 8)};
    struct Case {
        std::optional<std::int64_t> chosen, automatic;
        const char* text;
    };
    const Case cases[] = {
        {9, 9, "NCC: NCC 9 (Tự động chọn từ kết quả hỏi giá)"},
        {4, 9, "NCC: NCC 4"},  // another supplier picked: the note goes
        {4, std::nullopt, "NCC: NCC 4"},
        {std::nullopt, 9, "NCC: Chọn Nhà cung cấp bên dưới"},
        {77, 77, "NCC: Chọn Nhà cung cấp bên dưới"},  // not in the list
    };
    for (const Case& c : cases) EXPECT_EQ(shortage_po_supplier_subtitle(c.chosen, c.automatic, suppliers), c.text);
}

TEST(ShortagePoRules, ValidationOrderAndTexts) {
    const std::vector lines = {line(1, "SO-1", "A"), line(2, "SO-1", "B")};
    auto form = [] {
        ShortagePoForm f;
        f.supplier_id = 9;
        f.inputs = {{"2", "0"}, {"1", "150.000"}};  // a gift line is typed as 0
        f.vat_percents = {10};  // shorter than the lines
        return f;
    };
    struct Case {
        const char* name;
        ShortagePoForm form;
        std::string error;
        std::string at_fault = "";
    };
    std::vector<Case> cases;
    cases.push_back({"no supplier", [&] { auto f = form(); f.supplier_id.reset(); return f; }(), "Vui lòng chọn Nhà cung cấp."});
    cases.push_back({"bad date", [&] { auto f = form(); f.expected_date = "32/13/2026"; return f; }(),
                     "Ngày dự kiến về kho phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."});
    cases.push_back({"bad due", [&] { auto f = form(); f.due_date = "mai"; return f; }(),
                     "Hạn thanh toán NCC phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD."});
    cases.push_back({"qty text", [&] { auto f = form(); f.inputs[0].qty_text = "abc"; return f; }(),
                     "Số lượng đặt mua không hợp lệ cho \"Vật tư 1\"."});
    cases.push_back({"qty zero", [&] { auto f = form(); f.inputs[1].qty_text = "0"; return f; }(),
                     "Số lượng đặt mua phải > 0 cho \"Vật tư 2\"."});
    cases.push_back({"cost typo", [&] { auto f = form(); f.inputs[1].cost_text = "15O.000"; return f; }(),
                     "Đơn giá vốn của \"Vật tư 2\" không hợp lệ: \"15O.000\"", "po-line-cost-1"});
    // A cleared prefill is no order at 0 (a gift is typed as 0).
    cases.push_back({"cost cleared", [&] { auto f = form(); f.inputs[1].cost_text = "  "; return f; }(),
                     "Chưa nhập đơn giá vốn cho \"Vật tư 2\"", "po-line-cost-1"});
    // What the readers refuse that a hand reading took.
    cases.push_back({"qty in scientific notation", [&] { auto f = form(); f.inputs[0].qty_text = "1e9"; return f; }(),
                     "Số lượng đặt mua không hợp lệ cho \"Vật tư 1\".", "po-line-qty-0"});
    cases.push_back({"qty above the bound",
                     [&] { auto f = form(); f.inputs[1].qty_text = "1000000000000000"; return f; }(),
                     "Số lượng đặt mua không hợp lệ cho \"Vật tư 2\".", "po-line-qty-1"});
    cases.push_back({"cost with a fraction of a đồng",
                     [&] { auto f = form(); f.inputs[1].cost_text = "4,5"; return f; }(),
                     "Đơn giá vốn của \"Vật tư 2\"", "po-line-cost-1"});
    cases.push_back({"cost in millions", [&] { auto f = form(); f.inputs[0].cost_text = "5tr"; return f; }(),
                     "Đơn giá vốn của \"Vật tư 1\" không hợp lệ: \"5tr\"", "po-line-cost-0"});
    cases.push_back({"cost above the bound",
                     [&] { auto f = form(); f.inputs[0].cost_text = "1000000000000000"; return f; }(),
                     "Đơn giá vốn của \"Vật tư 1\"", "po-line-cost-0"});
    for (const Case& c : cases) {
        std::string at_fault;
        auto r = validate_shortage_po_form(c.form, lines, &at_fault);
        ASSERT_FALSE(r) << c.name;
        // The cost refusals carry the reader's reason after the line's name
        // (they once stopped at "Đơn giá vốn không hợp lệ cho …").
        EXPECT_TRUE(r.error().message.starts_with(c.error)) << c.name << ": " << r.error().message;
        if (!c.at_fault.empty()) EXPECT_EQ(at_fault, c.at_fault) << c.name;
    }
    auto f = form();
    f.expected_date = "31/12/2026";
    auto ok = validate_shortage_po_form(f, lines);
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->expected_date, "2026-12-31");
    EXPECT_EQ(ok->ap_due_date, "");
    ASSERT_EQ(ok->lines.size(), 2u);
    EXPECT_EQ(ok->lines[0].sales_order_item_id, 1);
    EXPECT_EQ(ok->lines[0].unit_cost, 0);  // the 0 typed
    EXPECT_EQ(ok->lines[0].vat_percent, 10);
    EXPECT_EQ(ok->lines[1].unit_cost, 150'000);
    EXPECT_EQ(ok->lines[1].vat_percent, 0);
}

}  // namespace
}  // namespace zarem::ui::procurement
