/*
 * Exercises the rules that turn the direct sales-order dialog's text into figures and orders, as
 * plain function calls with no window or database. Several tests are tables run in a loop: typed
 * strings go into StandaloneSoLine and StandaloneSoForm values, a rule function runs, and figures,
 * messages or field ids are compared. The same unreadable text is handled by purpose: the running
 * totals tolerate it, the order request refuses it, and the lines built for an escalation replace
 * it with defaults. The tests share no state, so their order does not matter.
 */
#include "ui/quote_builder/dialogs/standalone_so_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarem::ui::quote_builder {
namespace {

// Builds a line from raw text, so a case can carry input that does not parse, such as "abc" or
// "5tr". The unit is set to "Cái", which is also the fallback for a blank unit, so a test of that
// fallback has to blank the unit itself or it would pass without proving anything.
StandaloneSoLine typed(std::string name, std::string qty, std::string price, std::string vat) {
    StandaloneSoLine l;
    l.name = std::move(name);
    l.unit = "Cái";
    l.qty = std::move(qty);
    l.price = std::move(price);
    l.vat = std::move(vat);
    return l;
}

// The first case traces the rounding of shares. 10 percent of 3001 gives 300, and the exact shares
// are about 99.97 and 200.03. Rounded down they are 99 and 200, one short of 300; the missing unit
// goes to the first line, whose fraction is larger.
TEST(StandaloneSoRules, TotalsForMixedVatAndBothDiscountModes) {
    struct Case {
        const char* name;
        std::vector<StandaloneSoLine> lines;
        const char* discount;
        bool is_amount;
        std::int32_t default_vat;
        std::int64_t subtotal, discount_total, vat, total;
        // A line that counts as 0 still has an entry, so shares can be matched to lines by index.
        std::vector<std::int64_t> shares;
    };
    // VAT is taken on each line after its share of the discount. In the mixed case both lines are
    // worth 1,000,000 and lose 50,000, so 10 and 8 percent of 950,000 give 95,000 and 76,000. The
    // capped case leaves nothing to tax. The default rate steps in for "abc" and "7.5", which are
    // not whole numbers.
    const std::vector<Case> cases = {
        {"percent spread by value, the odd unit to the larger fraction",
         {typed("A", "1", "1000", "0"), typed("B", "1", "2001", "0")}, "10", false, 10, 3001, 300, 0, 2701, {100, 200}},
        {"mixed VAT after the discount",
         {typed("A", "2", "500000", "10"), typed("B", "1", "1000000", "8%")}, "100000", true, 10, 2'000'000, 100'000,
         95'000 + 76'000, 1'900'000 + 171'000, {50'000, 50'000}},
        {"an amount above the subtotal is capped", {typed("A", "1", "1000", "10")}, "5000", true, 10, 1000, 1000, 0, 0,
         {1000}},
        // The save refuses these discounts: the figures take nothing off.
        {"percent above 100 takes nothing", {typed("A", "1", "1000", "10")}, "150", false, 10, 1000, 0, 100, 1100, {0}},
        {"a fractional percent takes nothing", {typed("A", "1", "1000", "10")}, "12,5", false, 10, 1000, 0, 100, 1100,
         {0}},
        {"shorthand takes nothing", {typed("A", "1", "1000", "10")}, "5tr", true, 10, 1000, 0, 100, 1100, {0}},
        {"unreadable and negative quantities count as 0",
         {typed("A", "abc", "1000", "10"), typed("B", "-2", "1000", "10"), typed("C", "1.5", "1000", "10")}, "0", false,
         10, 1500, 0, 150, 1650, {0, 0, 0}},
        {"unreadable VAT falls back, 150 is 100",
         {typed("A", "1", "1000", "abc"), typed("B", "1", "1000", "7.5"), typed("C", "1", "1000", "150")}, "0", false, 5,
         3000, 0, 50 + 50 + 1000, 4100, {0, 0, 0}},
        {"a negative price counts as 0", {typed("A", "3", "-100", "10")}, "0", false, 10, 0, 0, 0, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StandaloneSoTotals t = standalone_so_totals(c.lines, c.discount, c.is_amount, c.default_vat);
        EXPECT_EQ(t.subtotal, c.subtotal);
        EXPECT_EQ(t.discount, c.discount_total);
        EXPECT_EQ(t.vat, c.vat);
        EXPECT_EQ(t.total, c.total);
        EXPECT_EQ(t.discount_shares, c.shares);
    }
}

TEST(StandaloneSoRules, ChecksRunInLineOrder) {
    struct Case {
        const char* name;
        std::vector<StandaloneSoLine> lines;
        const char* error;  // "" when the request is built
    };
    const std::vector<Case> cases = {
        {"no lines", {}, "Vui lòng thêm ít nhất 1 dòng hàng hóa."},
        {"the first line's quantity before the second line's name",
         {typed("A", "0", "1000", "10"), typed(" ", "1", "1000", "10")}, "Số lượng dòng #1 phải lớn hơn 0."},
        {"then the second line's name", {typed("A", "1", "1000", "10"), typed(" ", "1", "1000", "10")},
         "Vui lòng nhập Tên hàng hóa ở dòng #2."},
        {"a name is checked before the quantity on one line", {typed("", "0", "1", "10")},
         "Vui lòng nhập Tên hàng hóa ở dòng #1."},
        {"a quantity that does not read", {typed("A", "x", "1", "10")}, "Số lượng dòng #1 phải lớn hơn 0."},
        {"valid", {typed("A", "2", "1000", "8%")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_standalone_so_lines(c.lines, 10);
        // The first character decides, since an expected success is an empty string and not a null
        // pointer.
        if (*c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, c.error);
        } else {
            ASSERT_TRUE(r) << r.error().message;
            ASSERT_EQ(r->size(), 1u);
            // These values belong to the single valid case, typed with quantity "2" and VAT "8%".
            // Another valid case would need expected columns of its own.
            EXPECT_EQ((*r)[0].vat_percent, 8);
            EXPECT_DOUBLE_EQ((*r)[0].quantity, 2.0);
        }
    }
}

TEST(StandaloneSoRules, RequestWithAndWithoutCustomer) {
    // The padded name and the blank unit check the clean-up: outer spaces come off, and a unit
    // made only of spaces becomes "Cái".
    StandaloneSoLine l = typed("  Bơm  ", "1", "1000", "10");
    l.unit = " ";
    // The customer stays unset for the first request, which makes it a walk-in order: no customer
    // id, and "Khách lẻ" as the name.
    StandaloneSoForm form;
    form.po = " PO-1 ";
    // An empty deposit means 0, unlike a deposit with text that does not read, which is refused
    // further down.
    form.deposit = "";
    // The percent sign is accepted and dropped, so the stored value is 13.
    form.discount = "13%";
    form.note = " ghi chú ";
    auto walk_in = read_standalone_so_request({l}, form);
    ASSERT_TRUE(walk_in);
    EXPECT_FALSE(walk_in->customer_id.has_value());
    EXPECT_EQ(walk_in->customer_name, "Khách lẻ");
    EXPECT_EQ(walk_in->customer_po_no, "PO-1");
    EXPECT_EQ(walk_in->deposit_amount, 0);
    EXPECT_EQ(walk_in->discount_value, 13);
    EXPECT_EQ(walk_in->note, "ghi chú");
    EXPECT_EQ(walk_in->lines[0].item_name, "Bơm");
    EXPECT_EQ(walk_in->lines[0].unit, "Cái");

    // With both names filled in, the company name is the one that goes on the order.
    Customer c;
    c.id = 7;
    c.name = "Anh Minh";
    c.company_name = "Công ty Minh Long";
    form.customer = c;
    auto known = read_standalone_so_request({l}, form);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->customer_id, 7);
    EXPECT_EQ(known->customer_name, "Công ty Minh Long");
    // A deposit, discount, price or VAT that does not read is refused by
    // name, never sent as 0 or as the default rate.
    struct Refused {
        const char* deposit;
        const char* discount;
        const char* price;
        const char* vat;
        const char* message_start;
    };
    // Faults of one field are told apart by message: "-5" is a negative deposit while "5tr" does
    // not read at all, and "12,5" is a discount that is not whole while "abc" is not a number.
    const Refused refused[] = {
        {"-5", "", "1000", "10", "Tiền cọc yêu cầu không được âm."},
        {"5tr", "", "1000", "10", "Tiền cọc yêu cầu không hợp lệ"},
        {"", "abc", "1000", "10", "Chiết khấu không hợp lệ"},
        // The order stores a whole percent: "12,5" is refused, never applied as 13.
        {"", "12,5", "1000", "10", "Chiết khấu phải là số nguyên"},
        {"", "", "4,5", "10", "Đơn giá dòng #1 không hợp lệ"},
        {"", "", "1tr2", "10", "Đơn giá dòng #1 không hợp lệ"},
        {"", "", "1000", "abc", "VAT dòng #1 không hợp lệ"},
    };
    for (const Refused& r : refused) {
        StandaloneSoForm f = form;
        f.deposit = r.deposit;
        f.discount = r.discount;
        const auto got = read_standalone_so_request({typed("Bơm", "1", r.price, r.vat)}, f);
        // A fatal check, because error() is read next and that needs a failed result. After it
        // only the start of the message is compared, so the wording that follows may change
        // freely.
        ASSERT_FALSE(got) << r.message_start;
        EXPECT_TRUE(got.error().message.starts_with(r.message_start)) << got.error().message;
    }
}

// The new note opens with "Đặt lại từ đơn" and the order code, followed by the old note's lines,
// trimmed. Blank lines and lines that start with "[Hủy đơn" or "Đặt lại từ đơn" are dropped, so a
// reorder of a reorder does not pile up headers.
TEST(StandaloneSoRules, ReorderPrefill) {
    struct Case {
        const char* name;
        const char* note;
        std::int64_t discount_amount;
        bool with_lines;
        const char* expected_note;
        // A positive old discount is carried over as an amount, such as 250,000; zero or a
        // negative one becomes 0 in percent mode.
        bool is_amount;
        std::int64_t discount_value;
        std::int32_t vat;
    };
    const std::vector<Case> cases = {
        {"only system lines", "[Hủy đơn] lý do\n  Đặt lại từ đơn SO-1\n\n", 0, true, "Đặt lại từ đơn SO-9", false, 0, 8},
        {"user lines kept, release lines too",
         "Giao buổi sáng\n[Hủy đơn lúc 10h]\n[Giải phóng giữ chỗ] quá hạn\n  gọi trước  ", 250'000, true,
         "Đặt lại từ đơn SO-9\nGiao buổi sáng\n[Giải phóng giữ chỗ] quá hạn\ngọi trước", true, 250'000, 8},
        {"no lines: VAT 10", "", 0, false, "Đặt lại từ đơn SO-9", false, 0, 10},
        {"a negative discount is percent 0", "", -5, true, "Đặt lại từ đơn SO-9", false, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b2b::SalesOrderBundle b;
        b.order.id = 9;
        // The outer spaces show where the code is trimmed: the note uses "SO-9", while the title
        // keeps the stored text, hence its double space.
        b.order.so_code = " SO-9 ";
        b.order.customer_id = 4;
        b.order.note = c.note;
        b.order.discount_amount = c.discount_amount;
        Customer cust;
        cust.id = 4;
        b.customer = cust;
        // The two items have different rates, so an expected default of 8 points to the first
        // item. Without items the default is 10.
        if (c.with_lines) {
            SalesOrderItem a;
            a.item_name = "Bơm";
            a.ordered_qty = 0.5;
            a.unit_price = -10;
            a.vat_percent = 8;
            a.unit = " ";
            SalesOrderItem d;
            d.item_name = "Van";
            d.ordered_qty = 3;
            d.unit_price = 120'000;
            d.vat_percent = 10;
            d.unit = "Bộ";
            b.items = {a, d};
        }
        const StandaloneSoPreset p = reorder_standalone_so_preset(b);
        EXPECT_EQ(p.note, c.expected_note);
        EXPECT_EQ(p.discount_is_amount, c.is_amount);
        EXPECT_EQ(p.discount_value, c.discount_value);
        EXPECT_EQ(p.default_vat, c.vat);
        EXPECT_EQ(p.customer_id, 4);
        ASSERT_TRUE(p.customer.has_value());
        EXPECT_EQ(p.title, "Đặt lại đơn từ  SO-9 ");
        EXPECT_EQ(p.lines.size(), c.with_lines ? 2u : 0u);
        if (c.with_lines) {
            // The preset carries order items, and this call turns one into field text, where
            // 120,000 is written "120.000" with dots between thousands.
            const StandaloneSoLine first = standalone_so_line_from_order_item(p.lines[0]);
            EXPECT_EQ(first.qty, "1");      // 0.5 proposes 1
            EXPECT_EQ(first.price, "0");    // a negative price proposes 0
            EXPECT_EQ(first.unit, "Cái");
            const StandaloneSoLine second = standalone_so_line_from_order_item(p.lines[1]);
            EXPECT_EQ(second.qty, "3");
            EXPECT_EQ(second.price, "120.000");
            EXPECT_EQ(second.vat, "10");
            EXPECT_EQ(second.unit, "Bộ");
        }
    }
}

// Lines without a name are left out, so three typed lines give two results. In the lines that
// remain, quantity "x" becomes 1, price "abc" becomes 0, an empty VAT takes the default of 5 and
// an empty unit becomes "Cái".
TEST(StandaloneSoRules, EscalationCarriesNamedLinesWithTheirTypedValues) {
    std::vector<StandaloneSoLine> lines = {typed("Bơm", "2", "1.500.000", "8%"), typed("  ", "1", "5", "10"),
                                           typed("Van", "x", "abc", "")};
    lines[0].catalog_item_id = 3;
    lines[0].sku = "B-1";
    lines[0].cost_price = 900'000;
    lines[2].unit = "";
    // The last argument decides whether cost prices go along; with false, the cost of 900,000
    // comes out as 0.
    const auto hidden = standalone_so_escalation_lines(lines, 5, false);
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[0].catalog_item_id, 3);
    EXPECT_EQ(hidden[0].sku, "B-1");
    EXPECT_DOUBLE_EQ(hidden[0].quantity, 2.0);
    EXPECT_EQ(hidden[0].unit_price, 1'500'000);
    EXPECT_EQ(hidden[0].vat_percent, 8);
    // 2 times 1,500,000, without the 8 percent VAT.
    EXPECT_EQ(hidden[0].line_total, 3'000'000);
    EXPECT_EQ(hidden[0].cost_price, 0);
    EXPECT_EQ(hidden[0].sort_order, 1);
    EXPECT_EQ(hidden[1].item_name, "Van");
    EXPECT_EQ(hidden[1].sort_order, 3);  // its place in the dialog
    // Unlike the running totals, where an unreadable quantity counts as 0.
    EXPECT_DOUBLE_EQ(hidden[1].quantity, 1.0);
    EXPECT_EQ(hidden[1].unit_price, 0);
    EXPECT_EQ(hidden[1].vat_percent, 5);
    EXPECT_EQ(hidden[1].unit, "Cái");
    EXPECT_EQ(standalone_so_escalation_lines(lines, 5, true)[0].cost_price, 900'000);
}

// This check refuses unreadable values that standalone_so_escalation_lines would quietly replace.
// Unnamed lines are skipped, which is why "abc" and "5tr" pass in the first case, and an empty VAT
// is accepted.
TEST(StandaloneSoRules, EscalationReadsNamedLinesAndTheDiscountAsTheOrderWould) {
    struct Case {
        const char* name;
        std::vector<StandaloneSoLine> lines;
        const char* discount;
        bool is_amount;
        // The field id counts lines from 0 and the message from 1, so a bad price on the second
        // line gives "sso-line-price-1" together with "dòng #2".
        std::string at_fault;  // empty: passes
        const char* message_part = "";
    };
    const std::vector<Case> cases = {
        {"good lines and discount", {typed("A", "2", "1000", "10"), typed("", "abc", "5tr", "")}, "10", false, ""},
        {"a shorthand price", {typed("A", "1", "1000", "10"), typed("B", "1", "5tr", "")}, "0", false,
         "sso-line-price-1", "Đơn giá dòng #2"},
        {"a price above the limit", {typed("A", "1", "999999999999999", "")}, "0", false, "sso-line-price-0",
         "vượt quá"},
        {"a fractional VAT", {typed("A", "1", "1000", "4,5")}, "0", false, "sso-line-vat-0", "VAT dòng #1"},
        {"an unreadable quantity", {typed("A", "abc", "1000", "")}, "0", false, "sso-line-qty-0", "Số lượng dòng #1"},
        {"a fractional percent", {typed("A", "1", "1000", "")}, "12,5", false, "sso-discount", "Chiết khấu"},
        {"a shorthand amount", {typed("A", "1", "1000", "")}, "5tr", true, "sso-discount", "Chiết khấu"},
        {"a percent above 100", {typed("A", "1", "1000", "")}, "150", false, "sso-discount", "Chiết khấu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string at_fault;
        const Status checked = check_standalone_so_escalation(c.lines, 10, c.discount, c.is_amount, &at_fault);
        if (c.at_fault.empty()) {
            EXPECT_TRUE(checked) << checked.error().message;
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_EQ(at_fault, c.at_fault);
        EXPECT_NE(checked.error().message.find(c.message_part), std::string::npos) << checked.error().message;
    }
}

TEST(StandaloneSoRules, NewLines) {
    CatalogItem item;
    item.id = 5;
    item.sku = "X";
    item.name = "Bơm";
    item.unit = "  ";
    item.sell_price = 250'000;
    item.cost_price = 100'000;
    // A picked item starts with quantity 1, its sell price and the given VAT rate. The last
    // argument controls the cost price, which stays 0 when it is false.
    const StandaloneSoLine seen = standalone_so_catalog_line(item, 8, true);
    EXPECT_EQ(seen.catalog_item_id, 5);
    EXPECT_EQ(seen.unit, "Cái");
    EXPECT_EQ(seen.qty, "1");
    EXPECT_EQ(seen.price, "250.000");
    EXPECT_EQ(seen.vat, "8");
    EXPECT_EQ(seen.cost_price, 100'000);
    EXPECT_EQ(standalone_so_catalog_line(item, 8, false).cost_price, 0);
    // The missing catalogue id is what tells a free line from a picked one. The argument is its
    // VAT rate.
    const StandaloneSoLine free = standalone_so_free_line(5);
    EXPECT_FALSE(free.catalog_item_id.has_value());
    EXPECT_EQ(free.name, "");
    EXPECT_EQ(free.unit, "Cái");
    EXPECT_EQ(free.price, "0");
    EXPECT_EQ(free.vat, "5");
}

}  // namespace
}  // namespace zarem::ui::quote_builder
