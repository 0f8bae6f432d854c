// The e-invoice data workbook: grouping per order, refusals, quantities net
// of returns, the discount spread, series rules, both sheets and skip notes.
#include <gtest/gtest.h>

#include <cmath>

#include "export/einvoice.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "models/money.h"
#include "support/test_support.h"
#include "utils/vn_currency.h"

namespace zarem {
namespace {

using test::read_xlsx_book;

// Fills the fields a plain order line needs and leaves line_total, net_unit_price and
// catalog_item_id at their defaults. A test about lines that carry their own discounted price or a
// catalog link sets those fields afterwards.
SalesOrderItem so_line(std::int64_t id, std::string sku, std::string name, double qty, std::int64_t price,
                       std::int32_t vat) {
    SalesOrderItem i;
    i.id = id;
    i.sku = std::move(sku);
    i.item_name = std::move(name);
    i.unit = "Cái";
    i.ordered_qty = qty;
    i.unit_price = price;
    i.vat_percent = vat;
    return i;
}

// The first argument ties the delivered line to an order line by id. Passing 0 there together with
// a sku makes the builder match by code, and an empty sku or name leaves it to the order line to
// supply the text.
DeliveryNoteItem dn_line(std::int64_t so_item_id, double delivered, double returned = 0, std::string sku = {},
                         std::string name = {}) {
    DeliveryNoteItem i;
    i.so_item_id = so_item_id;
    i.delivered_qty = delivered;
    i.returned_qty = returned;
    i.sku = std::move(sku);
    i.item_name = std::move(name);
    return i;
}

// The status defaults to an ordinary dispatched note, so a test about refusals has to overwrite it
// on purpose.
EinvoiceDeliveryNote dn(std::string code, std::string date, std::vector<DeliveryNoteItem> items,
                        std::string status = "delivered") {
    EinvoiceDeliveryNote d;
    d.note.dn_code = std::move(code);
    d.note.delivery_date = std::move(date);
    d.note.status = std::move(status);
    d.items = std::move(items);
    return d;
}

// Sets neither a customer nor a discount. The fixed creation time matters: it is the date an
// invoice falls back to when its note has no delivery date, which a later test reads as
// 01/03/2025.
EinvoiceOrderSelection order(std::string code, std::vector<SalesOrderItem> items,
                             std::vector<EinvoiceDeliveryNote> notes) {
    EinvoiceOrderSelection s;
    s.order.so_code = std::move(code);
    s.order.created_at = "2025-03-01 09:00:00";
    s.items = std::move(items);
    s.delivery_notes = std::move(notes);
    return s;
}

// The fax and accent colour are set here because the workbook test reads both back: the fax in the
// seller line of the tax sheet, the colour as the fill of the header row.
CompanySettings seller() {
    CompanySettings s = test::company_with_bank();
    s.fax = "028 1234 5679";
    s.export_accent_color = "#1d4ed8";
    return s;
}

TEST(Einvoice, RmaDocuments) {
    struct Case {
        const char* name;
        std::string code, status, note;
        bool rma;
    };
    // Code and status count after trimming and without regard to case. The note text needs case
    // folding beyond ASCII, since "ĐỔI NÓNG" has to be recognised in capitals. For the code only
    // the beginning counts: " rma-20250301-01" is an RMA document, "DN-RMA" is not.
    const Case cases[] = {
        {"code begins with rma in lower case", " rma-20250301-01", "delivered", "", true},
        {"hot swap status", "DN-1", " Hot_Swap ", "", true},
        {"warranty status", "DN-1", "warranty", "", true},
        {"note names a free swap in capitals", "DN-1", "delivered", "Giao ĐỔI NÓNG 0Đ cho khách", true},
        {"note names warranty work", "DN-1", "delivered", "bảo hành 0đ", true},
        {"an ordinary delivery", "DN-1", "delivered", "Giao tận nơi", false},
        {"RMA inside the code is fine", "DN-RMA", "delivered", "", false},
    };
    for (const auto& c : cases) {
        DeliveryNote note;
        note.dn_code = c.code;
        note.status = c.status;
        note.note = c.note;
        EXPECT_EQ(is_rma_delivery_note(note), c.rma) << c.name;
    }
}

TEST(Einvoice, RowHeightEstimate) {
    // The figures fit 15.5 points per text line plus 6 of padding: one line gives 21.5, and 70
    // characters at width 34 wrap to three lines, 3 × 15.5 + 6 = 52.5. Empty text still takes one
    // line. 5000 characters at width 20 would need far more than 240, so the last case shows the
    // upper limit.
    EXPECT_DOUBLE_EQ(estimate_einvoice_row_height("", 34), 21.5);
    EXPECT_DOUBLE_EQ(estimate_einvoice_row_height("abc", 34), 21.5);
    EXPECT_DOUBLE_EQ(estimate_einvoice_row_height(std::string(70, 'x'), 34), 52.5);
    EXPECT_DOUBLE_EQ(estimate_einvoice_row_height(std::string(5000, 'x'), 20), 240);
}

// Each line row is as tall as its widest wrapped cell needs, in that
// cell's own column: a long code, a buyer's name or an e-mail address.
TEST(Einvoice, LineRowsFitEveryWrappedCell) {
    test::ScratchDir dir;
    struct Case {
        const char* name;
        std::string sku, buyer, email;
        double at_least;
    };
    // Each of the long cases stretches one column and keeps the others short, so a height worked
    // out from a single fixed column would fail at least one of them.
    const Case cases[] = {
        {"short texts", "VAN-10", "An", "a@b.vn", 21.0},
        {"a code of capitals", "HDD-SURV-8TB-SATA-7200/256MB-RAID", "An", "a@b.vn", 37.0},
        {"a long buyer", "VAN-10", "Nguyễn Văn An — Phòng Mua hàng Dự án", "a@b.vn", 37.0},
        {"a long e-mail", "VAN-10", "An", "ketoan.hoadon.dientu@congtyminhlong.com.vn", 37.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = order("SO-20250301-004", {so_line(1, c.sku, "Van", 1, 1'000, 10)},
                       {dn("DN-20250305-001", "2025-03-05", {dn_line(1, 1)})});
        Customer cu;
        cu.name = c.buyer;
        cu.company_name = "Công ty CP Minh Long";
        cu.tax_code = "0101234567";
        cu.email = c.email;
        s.customer = cu;
        const std::filesystem::path path = dir / (std::string(c.name) + ".xlsx");
        auto result = export_einvoice_workbook(seller(), {s}, path);
        ASSERT_TRUE(result) << result.error().message;
        const auto& d = read_xlsx_book(path).sheet("DuLieuHoaDon");
        ASSERT_TRUE(d.height(2).has_value());
        // Heights are stored in whole pixels of 0.75 point, so the limit gives way by one pixel
        // and a hair for rounding.
        EXPECT_GE(*d.height(2), c.at_least - 0.76);
        // The short case also has a ceiling. Without it, making every row tall would pass.
        if (c.at_least < 22) EXPECT_LT(*d.height(2), 30.0);
    }
}

TEST(Einvoice, Series) {
    // The clock stands in a year that no case mentions, so "1C27T" can only come from the current
    // date and not from a note, a delivery date or a constant.
    test::TestClock clock("2027-06-01 10:00:00");
    auto with_number = [](std::string number) {
        EinvoiceDeliveryNote d;
        d.note.einvoice_no = std::move(number);
        return d;
    };
    struct Case {
        const char* name;
        std::vector<EinvoiceDeliveryNote> notes;
        std::string date;
        std::string series;
    };
    // A number on a note wins over the date, and blank numbers are passed over until a note yields
    // a series. Otherwise the series is "1C", the last two digits of the year and "T": 2025-03-14
    // gives 1C25T. In the long-head case neither the head nor the whole number is accepted, so the
    // result 1C24T comes from the date.
    const Case cases[] = {
        {"text before the dash", {with_number(" 1C26TAA-0001234 ")}, "", "1C26TAA"},
        {"no separator, lower case", {with_number("1c25t")}, "", "1C25T"},
        {"a long head falls back to the whole number", {with_number("1C25TAAAAAAAAA/1")}, "2024-01-01", "1C24T"},
        {"the first note that yields one", {with_number("  "), with_number("2C24TBB/77")}, "", "2C24TBB"},
        {"year of the delivery date", {}, "2025-03-14", "1C25T"},
        {"year of a day-first date", {}, "14/03/2023", "1C23T"},
        {"no readable year: this year, not a fixed one", {}, "không rõ", "1C27T"},
    };
    for (const auto& c : cases) EXPECT_EQ(einvoice_series(c.notes, c.date), c.series) << c.name;
}

TEST(Einvoice, GroupRefusals) {
    struct Case {
        const char* name;
        EinvoiceOrderSelection selection;
        std::string message;
    };
    // Returns a fresh selection that would be accepted. Each block below spoils one thing in its
    // own copy, so the message it gets can be traced to that change.
    auto base = [] {
        return order("SO-9", {so_line(1, "A", "Hàng A", 5, 100000, 10)}, {dn("DN-9", "2025-03-02", {dn_line(1, 5)})});
    };
    std::vector<Case> cases;
    {
        auto s = base();
        s.delivery_notes.clear();
        cases.push_back({"no delivery note", s, "Vui lòng chọn ít nhất một phiếu xuất kho (DN) để xuất HĐĐT."});
    }
    {
        auto s = base();
        // The spaces and capitals are deliberate: the status has to be normalised before it is
        // compared, or a cancelled note would be invoiced.
        s.delivery_notes[0].note.status = " CANCELLED ";
        cases.push_back({"cancelled note", s, "Không thể xuất HĐĐT cho phiếu xuất kho đã hủy (DN-9)."});
    }
    {
        auto s = base();
        s.delivery_notes[0].note.status = "pending_dispatch";
        cases.push_back(
            {"unconfirmed note", s, "Không thể xuất HĐĐT cho yêu cầu xuất kho chưa xác nhận xuất (DN-9)."});
    }
    {
        auto s = base();
        // The status stays "delivered" and the line still matches the order, so the code prefix
        // alone causes the refusal.
        s.delivery_notes[0].note.dn_code = "RMA-5";
        cases.push_back({"rma document", s,
                         "Từ chối xuất HĐĐT: chứng từ RMA-5 là phiếu bảo hành / đổi nóng 0đ (RMA), không được phép "
                         "xuất hóa đơn bán mới."});
    }
    {
        auto s = base();
        // Neither the id 99 nor the sku "KHAC" exists on the order, so matching by id and by code
        // both fail. The message takes the item name from the delivery line, as there is no order
        // line to take it from.
        s.delivery_notes[0].items = {dn_line(99, 1, 0, "KHAC", "Hàng đổi")};
        cases.push_back({"line that matches nothing", s,
                         "Từ chối xuất HĐĐT: mặt hàng \"Hàng đổi\" trên phiếu DN-9 không khớp dòng thương mại nào trên "
                         "đơn hàng SO-9 (có thể là hàng bảo hành / đổi nóng 0đ)."});
    }
    {
        auto s = base();
        // The delivery line carries no name here, so the "Hàng A" in the message is read from the
        // matched order line.
        s.items[0].unit_price = 0;
        cases.push_back({"zero price", s,
                         "Từ chối xuất HĐĐT: mặt hàng \"Hàng A\" có đơn giá thương mại 0đ (chứng từ bảo hành / đổi "
                         "nóng RMA không được phép xuất HĐĐT bán mới)."});
    }
    {
        auto s = base();
        // Delivered 2 and returned 2 leaves a net quantity of 0. Such a line is dropped without an
        // error of its own, and the group fails because no line remains.
        s.delivery_notes[0].items = {dn_line(1, 2, 2)};
        cases.push_back({"everything returned", s,
                         "Không có dòng hàng thương mại nào có số lượng thực giao > 0 trên các phiếu xuất kho đã "
                         "chọn."});
    }
    for (const auto& c : cases) {
        auto g = build_einvoice_group(c.selection);
        ASSERT_FALSE(g) << c.name;
        EXPECT_EQ(g.error().message, c.message) << c.name;
    }
}

TEST(Einvoice, MatchingMergingAndReturns) {
    auto s = order("SO-1",
                   {so_line(1, "VAN-10", "Van điện từ", 10, 1250000, 10), so_line(2, "CB-8", "Cảm biến", 4, 875000, 8),
                    so_line(3, "ONG", "Ống", 20, 10000, 8)},
                   {dn("DN-1", "2025-03-05", {dn_line(1, 4), dn_line(0, 5, 2, " cb-8 ", ""), dn_line(3, 0)}),
                    dn("DN-2", "2025-03-07", {dn_line(1, 3)}), dn("DN-3", "2025-03-09", {dn_line(3, 1, 1)})});
    // Both sides share a catalog id, yet the delivery line has quantity 0. A successful match must
    // not bring a line without quantity into the invoice.
    s.items[2].catalog_item_id = 70;
    s.delivery_notes[0].items[2].catalog_item_id = 70;
    auto g = build_einvoice_group(s);
    ASSERT_TRUE(g) << g.error().message;
    // The order has three lines but "ONG" nets to zero on both notes that mention it, 0 on DN-1
    // and 1 - 1 on DN-3, so it disappears.
    ASSERT_EQ(g->lines.size(), 2u);
    EXPECT_EQ(g->lines[0].so_item_id, 1);
    EXPECT_EQ(g->lines[0].qty, 7);  // two notes delivering the same line
    // The code is the delivery note's own, trimmed but with its case kept, while the name left
    // empty there is filled from the order line.
    EXPECT_EQ(g->lines[1].sku, "cb-8");
    EXPECT_EQ(g->lines[1].name, "Cảm biến");
    EXPECT_EQ(g->lines[1].qty, 3);  // delivered 5, returned 2
    // DN-3 only brought back what it delivered: it adds no line and no code.
    EXPECT_EQ(g->document_no, "SO-1 (DN-1, DN-2)");
    // This is DN-2's date, the later of the two notes that count. DN-3 is dated 9 March but
    // contributes nothing, so it must not move the invoice date.
    EXPECT_EQ(g->date_text, "07/03/2025");
    EXPECT_TRUE(g->had_returns);
    // Returns alone don't call for an adjustment: while no note has an invoice number, the
    // returned quantity is simply deducted.
    EXPECT_FALSE(g->adjust);

    // The number goes on DN-2 while the returns are on DN-1 and DN-3. The adjustment flag
    // therefore combines both facts over the whole group, not note by note.
    s.delivery_notes[1].note.einvoice_no = "1C25TAA-0000088";
    g = build_einvoice_group(s);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->has_einvoice);
    EXPECT_TRUE(g->adjust);
    EXPECT_EQ(g->series, "1C25TAA");

    // With a single note the document number is the trimmed note code alone, without the order
    // code around it. No customer is attached, so the buyer comes from the order's own customer
    // name.
    auto single = order("SO-2", {so_line(1, "A", "A", 1, 10, 10)}, {dn(" DN-5 ", "", {dn_line(1, 1)})});
    single.order.customer_name = " Anh Tư ";
    g = build_einvoice_group(single);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->document_no, "DN-5");
    EXPECT_EQ(g->date_text, "01/03/2025");  // no delivery date: the order's creation date
    EXPECT_EQ(g->buyer, "Anh Tư");
}

TEST(Einvoice, DiscountSpread) {
    struct Case {
        const char* name;
        std::int64_t subtotal, discount;
        std::vector<SalesOrderItem> items;
        std::vector<std::int64_t> discounts;
    };
    auto two = [] { return std::vector<SalesOrderItem>{so_line(1, "A", "A", 6, 100000, 10), so_line(2, "B", "B", 4, 100000, 8)}; };
    auto priced = two();
    // Gross is 6 × 100000 = 600000, so a stored total of 540000 means the line already holds a
    // discount of 60000.
    priced[0].line_total = 540000;  // 10 % off the first line
    auto net_price = two();
    // Here the line total is left unset and the discount follows from the unit price: 4 × (100000
    // - 90000) = 40000.
    net_price[1].net_unit_price = 90000;
    // With plain lines the order discount is shared by gross value: 100000 × 600000 / 1000000 =
    // 60000 for the first and 40000 for the second. Once one line has its own net price, the order
    // discount is no longer spread and the other line gets 0; spreading it as well would deduct it
    // twice.
    const Case cases[] = {
        {"order discount by gross", 1000000, 100000, two(), {60000, 40000}},
        {"a discount of the whole order", 1000000, 1000000, two(), {600000, 400000}},
        {"no discount", 1000000, 0, two(), {0, 0}},
        {"lines priced themselves", 1000000, 100000, priced, {60000, 0}},
        {"a net unit price below the list price", 1000000, 100000, net_price, {0, 40000}},
    };
    for (const auto& c : cases) {
        auto s = order("SO-1", c.items, {dn("DN-1", "2025-03-05", {dn_line(1, 6), dn_line(2, 4)})});
        s.order.subtotal = c.subtotal;
        s.order.discount_amount = c.discount;
        auto g = build_einvoice_group(s);
        ASSERT_TRUE(g) << c.name;
        ASSERT_EQ(g->lines.size(), 2u) << c.name;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(g->lines[i].discount, c.discounts[i]) << c.name << " line " << i;
            EXPECT_EQ(g->lines[i].net, g->lines[i].gross - c.discounts[i]) << c.name;
            // VAT is charged on the net amount. In the first case line one has 600000 - 60000 =
            // 540000 net and 54000 VAT at 10 %, not 60000.
            EXPECT_EQ(g->lines[i].vat, percent_of_amount_rounded(g->lines[i].net, g->lines[i].rate)) << c.name;
        }
    }
}

// An order keeps its discount in its lines: each line stores its net total
// and net unit price once the discount is spread at creation. A delivery of
// part of a line is invoiced at its share of that net, so the first of two
// deliveries carries its part of the discount and VAT is charged after it.
TEST(Einvoice, PartDeliveriesCarryTheirShareOfTheOrderDiscount) {
    // 10 × 159.733 and 5 × 200.000 = 2.597.330 gross, 1.234.567 off,
    // shared by gross value as the creation path does.
    auto items = std::vector<SalesOrderItem>{so_line(1, "A", "Hàng A", 10, 159'733, 8),
                                             so_line(2, "B", "Hàng B", 5, 200'000, 10)};
    const std::int64_t subtotal = 1'597'330 + 1'000'000, discount = 1'234'567;
    const std::int64_t share_a = 759'245;  // 1.234.567 × 1.597.330 / 2.597.330, rounded
    // Line A keeps 838.085. The unit price below is that divided by 10 and rounded up from
    // 83.808,5, so multiplying it back by a quantity doesn't give the exact share.
    items[0].line_total = 1'597'330 - share_a;
    items[0].net_unit_price = 83'809;
    // The second line takes what is left of the discount instead of rounding its own share, so
    // both shares add up to exactly 1.234.567.
    items[1].line_total = 1'000'000 - (discount - share_a);
    items[1].net_unit_price = 104'936;
    struct Case {
        const char* name;
        double qty_a, qty_b;
    };
    const Case cases[] = {{"first delivery, part of each line", 4, 2},
                          {"second delivery, the rest", 6, 3},
                          {"everything at once", 10, 5}};
    std::int64_t whole_discount = 0;
    for (const auto& c : cases) {
        auto s = order("SO-1", items, {dn("DN-1", "2025-03-05", {dn_line(1, c.qty_a), dn_line(2, c.qty_b)})});
        s.order.subtotal = subtotal;
        s.order.discount_amount = discount;
        auto g = build_einvoice_group(s);
        ASSERT_TRUE(g) << c.name;
        ASSERT_EQ(g->lines.size(), 2u) << c.name;
        const double qty[] = {c.qty_a, c.qty_b};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& l = g->lines[i];
            // The expected net is a share of the line total, not quantity times the rounded unit
            // price. For 4 of 10 on line A that is 838.085 × 4 / 10 = 335.234, whereas 4 × 83.809
            // would give 335.236.
            const std::int64_t net = std::llround(items[i].line_total * qty[i] / items[i].ordered_qty);
            EXPECT_EQ(l.net, net) << c.name << " line " << i;
            EXPECT_GT(l.discount, 0) << c.name << " line " << i << ": no share of the order's discount";
            EXPECT_EQ(l.vat, percent_of_amount_rounded(net, l.rate)) << c.name << " line " << i;
        }
        // The third case delivers the same goods over again in one go, so adding it would count
        // the discount twice. It has no parts to round and must match the discount exactly.
        if (std::string(c.name) != "everything at once") whole_discount += g->discount;
        else EXPECT_EQ(g->discount, discount) << c.name;
    }
    // The two deliveries together carry the whole discount, to the đồng of
    // rounding each line's part.
    EXPECT_NEAR(static_cast<double>(whole_discount), static_cast<double>(discount), 2.0);
}

TEST(Einvoice, OneOrderWorkbookReadsBack) {
    test::TestClock clock;
    test::ScratchDir dir;
    // Only 2 of the 10 valves are delivered, which separates delivered from ordered quantities.
    // The third line is an item named as a trade discount; it tests the line type in column K and
    // also adds a 0 % rate to the tax sheet.
    auto s = order("SO-20250301-004",
                   {so_line(1, "VAN-10", "Van điện từ DN25", 10, 1250000, 10), so_line(2, "CB-8", "Cảm biến", 4, 875000, 8),
                    so_line(3, "CK", "Chiết khấu thương mại", 1, 1, 0)},
                   {dn("DN-20250305-001", "2025-03-05", {dn_line(1, 2), dn_line(2, 4), dn_line(3, 1)})});
    s.order.customer_po_no = " PO-KH-55 ";
    // The subtotal covers the whole order, 12500000 + 3500000 + 1, although the invoice covers
    // just the delivered part.
    s.order.subtotal = 16000001;
    s.order.discount_amount = 0;
    Customer c;
    c.name = "Nguyễn Văn An";
    c.company_name = "Công ty CP Minh Long";
    c.tax_code = "0101234567";
    c.address = "Hà Nội";
    c.email = "hd@minhlong.vn";
    s.customer = c;
    auto result = export_einvoice_workbook(seller(), {s}, dir / "hddt.xlsx");
    ASSERT_TRUE(result) << result.error().message;
    // On success the result holds the notes about skipped orders, so an empty list means nothing
    // was left out.
    EXPECT_TRUE(result->empty());

    const auto book = read_xlsx_book(dir / "hddt.xlsx");
    ASSERT_EQ(book.sheet_names(), (std::vector<std::string>{"DuLieuHoaDon", "TongHopThue"}));
    const auto& d = book.sheet("DuLieuHoaDon");
    EXPECT_EQ(d.orientation, "landscape");
    EXPECT_EQ(d.pane_top_left, "A2");
    // Landscape over as many pages across as the readable widths take, the
    // header row and the document number column on each of them.
    EXPECT_EQ(d.print_titles, "DuLieuHoaDon!$A:$A,DuLieuHoaDon!$1:$1");
    // Three pages across and 0 down: zero leaves the number of pages downwards open, so a long
    // list isn't shrunk to fit.
    EXPECT_EQ(d.fit_to_width, "3");
    EXPECT_EQ(d.fit_to_height, "0");
    EXPECT_EQ(*d.height(1), 33.75);  // 45 px
    EXPECT_EQ(d.text("A1"), "Số chứng từ");
    EXPECT_EQ(d.text("K1"), "Tính chất dòng hàng (1: HHDV / 2: Chiết khấu)");
    EXPECT_EQ(d.text("W1"), "Trạng thái điều chỉnh RMA");
    // Column numbers start at 1, so 11 is K and 23 is W.
    EXPECT_NEAR(d.col_widths.at(11), 26, 0.72);
    EXPECT_NEAR(d.col_widths.at(23), 28, 0.72);
    EXPECT_EQ(book.style_of(d, "A1").fill_color, "FF1D4ED8");
    EXPECT_EQ(book.style_of(d, "A1").font_color, "FFFFFFFF");

    EXPECT_EQ(d.text("A2"), "DN-20250305-001");
    // The note has no invoice number yet, so the series is made from the year of its delivery
    // date.
    EXPECT_EQ(d.text("B2"), "1C25T");
    EXPECT_EQ(d.text("C2"), "05/03/2025");
    EXPECT_EQ(d.text("D2"), "Nguyễn Văn An");
    EXPECT_EQ(d.text("E2"), "Công ty CP Minh Long");
    EXPECT_EQ(d.text("F2"), "0101234567");
    EXPECT_EQ(d.text("H2"), "hd@minhlong.vn");
    EXPECT_EQ(d.text("I2"), "TM/CK");
    EXPECT_EQ(d.number("J2"), 1);
    EXPECT_EQ(d.number("J4"), 3);
    EXPECT_EQ(d.text("K2"), "1: HHDV");
    EXPECT_EQ(d.text("K4"), "2: Chiết khấu");
    EXPECT_EQ(d.number("O2"), 2);
    EXPECT_EQ(d.number("P2"), 1250000);
    // The amounts are chained by formulas: quantity times price, less the discount in R, then VAT
    // on that net, then the sum. For row 2 this gives 2500000, 2500000, 250000 and 2750000.
    EXPECT_EQ(d.formula("Q2"), "=ROUND(O2*P2,0)");
    EXPECT_EQ(d.formula("S2"), "=Q2-R2");
    EXPECT_EQ(d.formula("U2"), "=ROUND(S2*T2/100,0)");
    EXPECT_EQ(d.formula("V2"), "=S2+U2");
    EXPECT_EQ(d.number("U2"), 250000);
    EXPECT_EQ(d.number("V3"), 3780000);
    EXPECT_EQ(d.text("W2"), "Bình thường");
    EXPECT_EQ(book.style_of(d, "A3").fill_color, "FFF8FAFC");  // the second data row is banded
    EXPECT_EQ(book.style_of(d, "A2").fill_color, "");
    // Three lines: the total row is row 5 and sums rows 2 to 4.
    EXPECT_EQ(d.text("P5"), "TỔNG CỘNG:");
    for (const char* col : {"Q", "R", "S", "U"})
        EXPECT_EQ(d.formula(std::string(col) + "5"), std::string("=SUM(") + col + "2:" + col + "4)") << col;
    EXPECT_EQ(d.formula("V5"), "=SUM(V2:V4)");
    // T holds the VAT rates, and a sum of percentages would mean nothing, so the total row leaves
    // it empty.
    EXPECT_FALSE(d.has("T5"));
    // Net plus VAT of the valves and of the sensors, plus the 0 % line of 1: 6530001. The tax
    // sheet has to arrive at the same figure by grouping per rate.
    const std::int64_t payable = 2500000 + 250000 + 3500000 + 280000 + 1;
    EXPECT_EQ(d.number("V5"), payable);

    const auto& t = book.sheet("TongHopThue");
    // Rows 1 to 5 describe the document and row 6 is the table header, so the frozen part ends
    // above row 7.
    EXPECT_EQ(t.pane_top_left, "A7");
    EXPECT_EQ(t.print_titles, "TongHopThue!$6:$6");
    EXPECT_EQ(t.text("A1"), "CÔNG TY TNHH ZAREM");
    EXPECT_TRUE(t.merged("A1:D1"));
    EXPECT_EQ(t.text("A2"), "MST bên bán: 0312345678 | Fax: 028 1234 5679");
    EXPECT_EQ(t.text("A3"),
              "Hồ sơ đề nghị xuất HĐĐT theo thực giao (DN): DN-20250305-001 | Ký hiệu: 1C25T | Đơn hàng: "
              "SO-20250301-004 (Ngày: 05/03/2025) | PO KH: PO-KH-55");
    EXPECT_EQ(t.text("A4"), "Bên mua: Công ty CP Minh Long (Nguyễn Văn An) | MST: 0101234567");
    EXPECT_EQ(t.text("A5"), "Trạng thái RMA: Bình thường (không có phát sinh điều chỉnh giảm)");
    EXPECT_EQ(t.text("A6"), "Thuế suất GTGT");
    EXPECT_EQ(*t.height(6), 27.75);  // 37 px
    // Rates are listed in ascending order, not in the order of the lines, which come as 10, 8 and
    // 0.
    EXPECT_EQ(t.text("A7"), "0%");
    EXPECT_EQ(t.text("A8"), "8%");
    EXPECT_EQ(t.text("A9"), "10%");
    EXPECT_EQ(t.number("B9"), 2500000);
    EXPECT_EQ(t.number("C9"), 250000);
    EXPECT_EQ(t.formula("D9"), "=B9+C9");
    EXPECT_EQ(book.style_of(t, "A8").fill_color, "FFF8FAFC");
    EXPECT_EQ(t.text("A10"), "TỔNG CỘNG:");
    EXPECT_EQ(t.formula("B10"), "=SUM(B7:B9)");
    EXPECT_EQ(t.formula("C10"), "=SUM(C7:C9)");
    EXPECT_EQ(t.formula("D10"), "=SUM(D7:D9)");
    EXPECT_EQ(t.number("D10"), payable);
    EXPECT_EQ(t.text("A12"), "Bằng chữ: " + amount_in_vietnamese_words(payable));
    // Notes about skipped orders stand four rows below the total. The total is in row 10 here, so
    // A14 has to stay empty when nothing was skipped.
    EXPECT_FALSE(t.has("A14"));
}

TEST(Einvoice, SeveralOrdersWithReturnsAndASkippedOrder) {
    test::TestClock clock;
    test::ScratchDir dir;
    // The three orders cover the three outcomes of a return: part returned after an invoice was
    // issued, part returned before one, and everything returned. DN-4 has no lines at all, yet the
    // skip note still names it with DN-3.
    auto returned = order("SO-1", {so_line(1, "A", "Hàng A", 5, 100000, 10)},
                          {dn("DN-1", "2025-03-02", {dn_line(1, 5, 2)})});
    returned.delivery_notes[0].note.einvoice_no = "1C25TAA-0000001";
    auto deducted = order("SO-2", {so_line(1, "B", "Hàng B", 3, 200000, 8)},
                          {dn("DN-2", "2025-03-03", {dn_line(1, 3, 1)})});
    auto all_back = order("SO-3", {so_line(1, "C", "Hàng C", 2, 50000, 10)},
                          {dn("DN-3", "2025-03-04", {dn_line(1, 2, 2)}), dn("DN-4", "2025-03-04", {})});
    auto result = export_einvoice_workbook(seller(), {returned, deducted, all_back}, dir / "hddt.xlsx");
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(*result,
              std::vector<std::string>{"Đã bỏ qua DN-3, DN-4 (SO SO-3): đã trả lại 100% số lượng thực giao."});

    const auto book = read_xlsx_book(dir / "hddt.xlsx");
    const auto& d = book.sheet("DuLieuHoaDon");
    // Delivered 5 less 2 returned. The quantity is already net, even though the row is flagged for
    // an adjustment invoice.
    EXPECT_EQ(d.number("O2"), 3);
    EXPECT_EQ(d.text("W2"), "Cần lập HĐ điều chỉnh giảm (RMA)");
    EXPECT_EQ(book.style_of(d, "W2").fill_color, "FFFEF3C7");
    EXPECT_EQ(book.style_of(d, "W2").font_color, "FFB45309");
    // The same kind of return without an invoice number gives a milder status, as the deduction
    // already settles it.
    EXPECT_EQ(d.text("W3"), "Đã trừ SL trả hàng RMA");
    EXPECT_EQ(d.number("J3"), 1);  // numbering starts again for each invoice
    EXPECT_EQ(d.formula("V4"), "=SUM(V2:V3)");

    const auto& t = book.sheet("TongHopThue");
    EXPECT_EQ(t.text("A3"), "Bảng kê xuất hàng loạt HĐĐT theo thực giao (2 chứng từ): DN-1; DN-2");
    EXPECT_EQ(t.text("A4"), "Tương thích mẫu nhập liệu MISA meInvoice / VNPT-Invoice / Viettel S-Invoice");
    EXPECT_EQ(*t.height(4), 21);  // 28 px
    EXPECT_EQ(t.text("A5"), "Cảnh báo RMA: Cần lập HĐ điều chỉnh giảm (RMA) cho 1 chứng từ: DN-1");
    // The 8 % row stands first although its order was exported second, so rates are sorted over
    // all orders together.
    EXPECT_EQ(t.text("A7"), "8%");
    EXPECT_EQ(t.text("A8"), "10%");
    EXPECT_EQ(t.text("A9"), "TỔNG CỘNG:");
    EXPECT_EQ(t.text("A13"), "Chứng từ đã bỏ qua (trả hàng 100%): Đã bỏ qua DN-3, DN-4 (SO SO-3): đã trả lại 100% số "
                             "lượng thực giao.");

    // Alone, the fully returned order fails, naming its skip note.
    auto alone = export_einvoice_workbook(seller(), {all_back}, dir / "alone.xlsx");
    // A skipped order is a note while others remain, but an error when nothing is left to invoice.
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message,
              "Không có dòng hàng thương mại nào còn lại để xuất HĐĐT (Đã bỏ qua DN-3, DN-4 (SO SO-3): đã trả lại 100% "
              "số lượng thực giao.).");
    // The refusal must come before anything is written, or an empty workbook would be left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "alone.xlsx"));
}

TEST(Einvoice, ExportRefusals) {
    test::ScratchDir dir;
    auto empty = export_einvoice_workbook(seller(), {}, dir / "a.xlsx");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "Vui lòng chọn ít nhất một đơn hàng / phiếu xuất kho để xuất HĐĐT.");

    // A refused order that is not a full return stops the whole export.
    auto good = order("SO-1", {so_line(1, "A", "A", 1, 10, 10)}, {dn("DN-1", "2025-03-02", {dn_line(1, 1)})});
    // This note is both an RMA document and fully returned. The RMA refusal has to win: treated as
    // a full return, the order would only be skipped and the export would go ahead with the other
    // one.
    auto rma = order("SO-2", {so_line(1, "A", "A", 1, 10, 10)}, {dn("RMA-2", "2025-03-02", {dn_line(1, 1, 1)})});
    auto refused = export_einvoice_workbook(seller(), {good, rma}, dir / "b.xlsx");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("chứng từ RMA-2 là phiếu bảo hành"), std::string::npos);
    // Neither attempt may leave a file, not even one holding just the valid order SO-1.
    EXPECT_EQ(dir.files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarem
