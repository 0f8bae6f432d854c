/*
 * Checks the quick jump from its plain functions up to the dialog on screen. Readers turn stored
 * documents into entries, each with a title, subtitle, kind and target route; the filter picks
 * entries from the role's commands and that index, and the dialog shows them and emits the chosen
 * route. The plain tests need no window and mostly compare exact texts, counts and order, so a
 * changed label or an added command shows up here. The dialog tests load the index in the
 * background, so they pump events through wait_until before they read any loaded state.
 */
#include "ui/app/quick_jump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <stdexcept>
#include <utility>

#include "support/test_support.h"
#include "ui/app/quick_jump_dialog.h"
#include "ui/app/shell_fakes.h"

namespace zarem::app {
namespace {

using RK = ShellRoute::Kind;

std::vector<std::string> titles(const std::vector<QuickJumpEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.title);
    return out;
}
// The filter holds pointers into the lists it searched, so those lists must still be alive and
// unchanged when the titles are read here.
std::vector<std::string> titles(const QuickJumpFilter& f) {
    std::vector<std::string> out;
    for (const auto* e : f.shown) out.push_back(e->title);
    return out;
}

// Pins the command list of five roles by its exact size as well as by sample titles. A command
// added to a role fails on the count even when no title here mentions it.
TEST(QuickJump, CommandsByRole) {
    struct Case {
        UserRole role;
        std::size_t count;
        std::vector<std::string> must_have;
        std::vector<std::string> must_not_have;
    };
    const std::vector<Case> cases = {
        {UserRole::Admin, 20, {"Tạo báo giá mới", "Xử lý Hỏi giá", "Cài đặt hệ thống"},
         {"Hỏi giá sản phẩm", "Hồ sơ Pháp lý & Ngân hàng công ty (Chỉ đọc)"}},
        {UserRole::Manager, 20, {"Sổ quỹ Thu – Chi"}, {"Hỏi giá sản phẩm"}},
        {UserRole::Sales, 11, {"Hỏi giá sản phẩm", "Tạo báo giá mới"},
         {"Xử lý Hỏi giá", "Đơn mua hàng (PO)", "Nhà cung cấp (NCC)", "Sổ cái Xuất – Nhập – Tồn", "Sổ quỹ Thu – Chi",
          "Cài đặt hệ thống", "Hồ sơ Pháp lý & Ngân hàng công ty (Chỉ đọc)"}},
        {UserRole::Purchasing, 14, {"Xử lý Hỏi giá", "Hàng thiếu cần mua (Backorders)"},
         {"Tạo báo giá mới", "Công nợ Phải thu (AR)", "Cài đặt hệ thống"}},
        {UserRole::Accountant, 17, {"Hồ sơ Pháp lý & Ngân hàng công ty (Chỉ đọc)", "Bảng kê HĐĐT & Lãi gộp"},
         {"Cài đặt hệ thống", "Tạo báo giá mới", "Xử lý Hỏi giá"}},
    };
    for (const Case& c : cases) {
        // The order matters as well as the content: the dashboard must come first for each of
        // these roles, and the dialog tests later rely on list positions when they click a row.
        const auto list = build_quick_jump_commands(c.role);
        const auto t = titles(list);
        EXPECT_EQ(list.size(), c.count) << user_role_code(c.role);
        for (const auto& title : c.must_have)
            EXPECT_NE(std::find(t.begin(), t.end(), title), t.end()) << title;
        for (const auto& title : c.must_not_have)
            EXPECT_EQ(std::find(t.begin(), t.end(), title), t.end()) << title;
        for (const auto& e : list) EXPECT_EQ(e.kind, "Màn hình");
        EXPECT_EQ(list.front().title, "Tổng quan");
        EXPECT_EQ(list.front().target.kind, RK::Dashboard);
    }
    // Each command opens its screen with nothing searched.
    const auto admin = build_quick_jump_commands(UserRole::Admin);
    // Positions are pinned on purpose. The whole route is compared, so a command that carried a
    // leftover search text or id would fail even with the right kind.
    EXPECT_EQ(admin.back().target, ShellRoute::of(RK::CompanyProfile));
    EXPECT_EQ(admin[2].target, ShellRoute::of(RK::NewQuoteForCustomer));

    // Online and signed out: the cloud panel alone.
    const auto out = quick_jump_commands_for_session(test_fakes::online_signed_out());
    // Signed out, the role's own screens are left out. The status text counts what can be
    // searched, so a blank query over this one command reads "1 mục".
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].title, "Zarem Cloud & Tài khoản");
    const auto f = filter_quick_jump_entries(out, {}, "");
    EXPECT_EQ(quick_jump_status_text(false, "", f.total), "Nhập để tìm nhanh trong 1 mục");
}

// Builds n quotations with ids 1 to n and three-digit codes, so a row can be traced back to its
// number. Odd ones have a customer name and even ones have none: 43 can be found by customer, 44
// cannot.
std::vector<QuickJumpEntry> sample_quotes(int n) {
    std::vector<QuickJumpEntry> out;
    for (int i = 1; i <= n; ++i) {
        Quote q;
        q.id = i;
        q.quote_code = fmt::format("BG-20250301-{:03}", i);
        q.version = 1;
        q.customer_name = i % 2 ? "Công ty Ánh Dương" : "";
        q.issue_date = "2025-03-01";
        out.push_back(quote_jump_entry(q));
    }
    return out;
}

TEST(QuickJump, Filtering) {
    // Admin has 20 commands. With 45 quotations and one ticket the whole searchable set is 66,
    // well over the 30 rows a result shows, so shown and total can be told apart.
    const auto commands = build_quick_jump_commands(UserRole::Admin);
    auto documents = sample_quotes(45);
    RmaTicket t;
    t.id = 1;
    t.rma_code = "RMA-20250301-001";
    documents.push_back(rma_ticket_jump_entry(t, true));

    // A blank query: the first 30, commands first; the total counts everything.
    for (const char* blank : {"", "   "}) {
        const auto f = filter_quick_jump_entries(commands, documents, blank);
        EXPECT_EQ(f.shown.size(), 30u);
        EXPECT_EQ(f.total, commands.size() + documents.size());
        // Compares addresses, not texts: the result must point at the caller's own entries. With
        // 20 commands in front, index 20 is the first document.
        EXPECT_EQ(f.shown.front(), &commands.front());
        EXPECT_EQ(f.shown[20], &documents.front());
    }
    // 45 quotations match their code: 30 shown, 45 counted.
    auto f = filter_quick_jump_entries(commands, documents, "BG-20250301");
    EXPECT_EQ(f.shown.size(), 30u);
    EXPECT_EQ(f.total, 45u);
    EXPECT_EQ(quick_jump_status_text(false, "BG-20250301", f.total), "45 kết quả phù hợp");
    // Kind labels are searchable: "bg" finds every quotation and the command that names it.
    f = filter_quick_jump_entries(commands, documents, "bg");
    // The 45 quotations match through their kind and code, and one command matches as well, which
    // makes 46. The command is listed first because commands go ahead of documents.
    EXPECT_EQ(f.total, 46u);
    EXPECT_EQ(f.shown.front()->title, "Danh sách Báo giá");
    f = filter_quick_jump_entries(commands, documents, "màn hình");
    // Each command has the kind "Màn hình" and no document here has it, so this query returns
    // exactly the commands.
    EXPECT_EQ(f.total, commands.size());
    f = filter_quick_jump_entries(commands, documents, "rma");
    EXPECT_EQ(titles(f), (std::vector<std::string>{"Bảo hành & Đổi trả (RMA)", "RMA-20250301-001"}));
    // Unaccented words find accented titles; every word must match.
    f = filter_quick_jump_entries(commands, documents, "anh duong 044");  // a walk-in customer
    EXPECT_EQ(titles(f), std::vector<std::string>{});
    f = filter_quick_jump_entries(commands, documents, "anh duong 043");
    // The title adds the version to the code, so quotation 43 in version 1 reads
    // "BG-20250301-043.1". The customer name is not in the title, so a match may come from the
    // entry's other texts.
    EXPECT_EQ(titles(f), std::vector<std::string>{"BG-20250301-043.1"});
    f = filter_quick_jump_entries(commands, documents, "khong co gi");
    EXPECT_TRUE(f.shown.empty());
    EXPECT_EQ(f.total, 0u);
    // While the index is loading, that message wins over the result count; "0 results" would
    // mislead before the documents have arrived.
    EXPECT_EQ(quick_jump_status_text(true, "x", 0),
              "Đang lập chỉ mục chứng từ BG / SO / PO / DN / RMA / SKU / KH / NCC...");
}

// The fingerprint that skips most texts must never change an answer: the
// filter agrees with matching the four texts one by one.
TEST(QuickJump, SieveNeverChangesTheAnswer) {
    // Ten names times three subtitles give 30 documents. They mix accents, capitals, digits,
    // punctuation and a one-letter name, the inputs where a shortcut based on folded text is most
    // likely to disagree with the full match.
    std::vector<QuickJumpEntry> documents;
    const char* const names[] = {"Công ty Ánh Dương", "CTY ABC-123", "Đại Phát (HN)", "Nguyễn Văn Đức", "Bơm ly tâm 3/4\"",
                                 "Kho K1-02", "van điện từ", "ĐÀ NẴNG", "abc123", "x"};
    int id = 0;
    for (const char* n : names)
        for (const char* sub : {"", "MST 0312345678", "Kệ A-01 · Giá bán 1.250.000 đ"})
            documents.push_back(make_quick_jump_entry(ShellRoute::of(RK::Catalog, n, ++id), n, sub, "tu khoa", "SKU"));
    const auto commands = build_quick_jump_commands(UserRole::Admin);
    // Includes queries that differ only in separators, such as "abc 123" and "abc123", one-letter
    // queries, queries likely to find nothing, and one whose words sit in different fields of an
    // entry.
    const char* const queries[] = {"a",     "abc123", "ABC-123", "abc 123", "anh duong", "dương", "đức", "duc",
                                   "k1 02", "k102",   "3/4",     "1.250",   "1250",      "mst",   "x",   "xy",
                                   "da nang", "đà",   "kinh doanh", "man hinh", "q", "0312", "tu khoa van"};
    for (const char* q : queries) {
        std::size_t expected = 0;
        // The as_const is needed: both addresses in the braced list must have the same type, and
        // commands is const while documents is not.
        for (const std::vector<QuickJumpEntry>* list : {&commands, &std::as_const(documents)})
            for (const auto& e : *list) {
                const std::string_view fields[] = {e.title, e.subtitle, e.keywords, e.kind};
                // This slow match over the four texts is the reference. A text field added to the
                // search must be added to this list too, or the two counts drift apart.
                if (search_text_matches(std::span<const std::string_view>(fields), std::string_view(q))) ++expected;
            }
        // Totals are compared because the shown rows stop at 30, while a short query can match
        // more of the 50 entries than that.
        EXPECT_EQ(filter_quick_jump_entries(commands, documents, q).total, expected) << q;
    }
}

// The dialog searches each part once for a query and puts the parts'
// answers together: together they are the answer over the whole index,
// row for row, however the index is cut.
TEST(QuickJump, PartsSearchedApartGiveTheWholeAnswer) {
    const auto commands = build_quick_jump_commands(UserRole::Admin);
    const auto documents = sample_quotes(45);
    // The cuts cover the extremes and uneven ends: 1 gives 45 single-entry parts, 7 gives six full
    // parts and one of 3, 30 gives parts of 30 and 15, and 45 leaves the index in one piece.
    for (const std::size_t cut : {std::size_t(1), std::size_t(7), std::size_t(30), std::size_t(45)}) {
        std::vector<std::vector<QuickJumpEntry>> parts(1);
        for (const auto& e : documents) {
            // A new part is opened only when another entry is waiting for it, so no empty part is
            // left at the end when the cut divides 45 evenly.
            if (parts.back().size() == cut) parts.emplace_back();
            parts.back().push_back(e);
        }
        for (const char* q : {"", "bg", "BG-20250301", "anh duong 043", "màn hình", "khong co gi"}) {
            // The commands' answer goes in first and the parts follow in index order. The combined
            // rows depend on this order, as it is what puts commands above documents.
            std::vector<QuickJumpFilter> each{filter_quick_jump_list(commands, q)};
            for (const auto& part : parts) each.push_back(filter_quick_jump_list(part, q));
            std::vector<const QuickJumpFilter*> pointers;
            // Addresses are taken only once the vector has stopped growing; a later push_back
            // could move the filters and leave these pointers dangling.
            for (const auto& f : each) pointers.push_back(&f);
            const QuickJumpFilter together = combine_quick_jump_filters(pointers);
            const QuickJumpFilter whole = filter_quick_jump_parts(commands, parts, q);
            EXPECT_EQ(together.total, whole.total) << q << " cut " << cut;
            // The shown rows are pointers, so equality means the very same entries in the same
            // order, not just rows with equal titles.
            EXPECT_EQ(together.shown, whole.shown) << q << " cut " << cut;
        }
    }
}

// Moves wrap at both ends. A current row beyond the list counts as the last one: with 3 rows and
// current 10, a step down lands on 0 and a step up on 1. An empty list gives 0.
TEST(QuickJump, SelectionMoves) {
    struct Case {
        std::size_t n, current;
        int step;
        std::size_t want;
    };
    const std::vector<Case> cases = {
        {3, 0, -1, 2}, {3, 2, +1, 0}, {3, 1, +1, 2}, {3, 10, +1, 0}, {3, 10, -1, 1},
        {1, 0, +1, 0}, {1, 0, -1, 0}, {0, 5, +1, 0}, {30, 29, +1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quick_jump_move(c.n, c.current, c.step), c.want) << c.n << " " << c.current << " " << c.step;
    // Here the selection comes first and the row count second, the reverse of quick_jump_move. Row
    // 7 of 3 is held to the last row, 2; with no rows the answer is 0, not an unsigned wrap below
    // zero.
    EXPECT_EQ(quick_jump_shown_selection(7, 3), 2u);
    EXPECT_EQ(quick_jump_shown_selection(7, 0), 0u);
}

TEST(QuickJump, EntryTexts) {
    Customer c1;
    c1.id = 1;
    c1.name = "Anh Tuấn";
    c1.phone = "0901";
    // Copied before the company is filled in, so c2 keeps the phone. Its expected subtitle shows
    // the tax number in place of the phone, with the surrounding spaces removed.
    Customer c2 = c1;
    c2.company_name = "Công ty Minh Long";
    c2.tax_code = " 0312345678 ";
    Customer c3;
    c3.name = "Chị Lan";
    struct Case {
        QuickJumpEntry entry;
        std::string title, subtitle;
        std::string_view kind;
        ShellRoute target;
    };
    Supplier s1;
    s1.id = 4;
    s1.name = "NCC Bắc";
    Supplier s2 = s1;
    s2.brands_note = "ABB, Siemens";
    Supplier s3 = s1;
    s3.phone = "028 1234";
    CatalogItem item;
    item.name = "Van điện từ";
    item.category = "Van";
    item.bin_location = " A-01 ";
    item.unit = "Cái";
    item.sell_price = 1250000;
    // Available stock is what is on hand less what is reserved, never shown below zero: 2 - 5
    // gives "Khả dụng 0 Cái", not -3.
    item.stock_qty = 2;
    item.reserved_qty = 5;
    // A location that names its shelf already is not named twice; a code
    // merely starting with the letters is.
    CatalogItem shelf_named = item;
    shelf_named.bin_location = " Kệ H-19 ";
    CatalogItem shelf_lower = item;
    // The shelf word is recognised without its accent and in lower case, and the location is then
    // shown as typed: "ke A1", not "Kệ ke A1".
    shelf_lower.bin_location = "ke A1";
    CatalogItem shelf_code = item;
    shelf_code.bin_location = "KE2-01";
    // The sparse variant: empty category, location and unit must leave no stray separators in the
    // subtitle. It is also the one item with a SKU, which then leads the title and becomes the
    // route's search text instead of the name. The stock of 7.5 is written with a decimal comma.
    CatalogItem item2 = item;
    item2.sku = " SKU-9 ";
    item2.category.clear();
    item2.bin_location.clear();
    item2.unit.clear();
    item2.stock_qty = 7.5;
    item2.reserved_qty = 0;
    // No customer and no issue date are set, so the subtitle falls back to "Khách lẻ" for the name
    // and a dash for the date.
    Quote q;
    q.id = 3;
    q.quote_code = "BG-1";
    q.version = 2;
    q.status = QuoteStatus::Sent;
    SalesOrder so;
    so.id = 9;
    so.so_code = "SO-1";
    so.customer_name = "Minh Long";
    so.created_at = "2025-03-07 10:00:00";
    DeliveryNote dn;
    dn.id = 5;
    dn.dn_code = "DN-1";
    dn.so_code = "SO-1";
    dn.customer_name = "Minh Long";
    PurchaseOrder po;
    po.id = 6;
    po.po_code = "PO-1";
    po.supplier_name = "NCC Bắc";
    po.order_date = "2025-03-05";
    RmaTicket vendor_ticket;
    vendor_ticket.id = 2;
    vendor_ticket.rma_code = "RMA-2";
    vendor_ticket.supplier_name = "NCC Bắc";
    vendor_ticket.sku = "SKU-9";
    vendor_ticket.item_name = "Van";
    vendor_ticket.created_at = "2025-03-06 09:00:00";

    // The entries are built while this table is initialised, so any change to a sample must be
    // made above it. The routes differ by kind: some carry a text to search the list with, some an
    // id as well, and a quotation is opened by id alone with no text.
    const std::vector<Case> cases = {
        {customer_jump_entry(c1), "Anh Tuấn", "Anh Tuấn · 0901", "KH", ShellRoute::of(RK::Customers, "Anh Tuấn")},
        {customer_jump_entry(c2), "Công ty Minh Long", "Anh Tuấn · MST 0312345678", "KH",
         ShellRoute::of(RK::Customers, "Công ty Minh Long")},
        {customer_jump_entry(c3), "Chị Lan", "Chị Lan · ", "KH", ShellRoute::of(RK::Customers, "Chị Lan")},
        {supplier_jump_entry(s1), "NCC Bắc", "NCC Bắc", "NCC", ShellRoute::of(RK::Supplier, "NCC Bắc", 4)},
        {supplier_jump_entry(s2), "NCC Bắc", "NCC Bắc · ABB, Siemens", "NCC", ShellRoute::of(RK::Supplier, "NCC Bắc", 4)},
        {supplier_jump_entry(s3), "NCC Bắc", "NCC Bắc · 028 1234", "NCC", ShellRoute::of(RK::Supplier, "NCC Bắc", 4)},
        {catalog_item_jump_entry(item), "Van điện từ", "Van · Kệ A-01 · Giá bán 1.250.000 đ · Khả dụng 0 Cái", "SKU",
         ShellRoute::of(RK::Catalog, "Van điện từ")},
        {catalog_item_jump_entry(shelf_named), "Van điện từ", "Van · Kệ H-19 · Giá bán 1.250.000 đ · Khả dụng 0 Cái",
         "SKU", ShellRoute::of(RK::Catalog, "Van điện từ")},
        {catalog_item_jump_entry(shelf_lower), "Van điện từ", "Van · ke A1 · Giá bán 1.250.000 đ · Khả dụng 0 Cái",
         "SKU", ShellRoute::of(RK::Catalog, "Van điện từ")},
        {catalog_item_jump_entry(shelf_code), "Van điện từ", "Van · Kệ KE2-01 · Giá bán 1.250.000 đ · Khả dụng 0 Cái",
         "SKU", ShellRoute::of(RK::Catalog, "Van điện từ")},
        {catalog_item_jump_entry(item2), "SKU-9 — Van điện từ", "Giá bán 1.250.000 đ · Khả dụng 7,5", "SKU",
         ShellRoute::of(RK::Catalog, "SKU-9")},
        {quote_jump_entry(q), "BG-1.2", "Khách lẻ · Đã gửi · —", "BG", ShellRoute::of(RK::OpenQuote, {}, 3)},
        {sales_order_jump_entry(so), "SO-1", "Minh Long · 07/03/2025", "SO", ShellRoute::of(RK::SalesOrders, "SO-1")},
        {delivery_note_jump_entry(dn), "DN-1", "SO-1 · Minh Long · —", "DN", ShellRoute::of(RK::DeliveryNote, "DN-1", 5)},
        {purchase_order_jump_entry(po), "PO-1", "NCC Bắc · 05/03/2025", "PO", ShellRoute::of(RK::PurchaseOrder, "PO-1", 6)},
        {rma_ticket_jump_entry(vendor_ticket, true), "RMA-2", "NCC Bắc · SKU-9 — Van · 06/03/2025", "RMA",
         ShellRoute::of(RK::RmaTicket, "RMA-2", 2)},
        // A Sales user never sees the supplier side.
        {rma_ticket_jump_entry(vendor_ticket, false), "RMA-2", "Đối tác RMA · SKU-9 — Van · 06/03/2025", "RMA",
         ShellRoute::of(RK::RmaTicket, "RMA-2", 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry.title, c.title);
        EXPECT_EQ(c.entry.subtitle, c.subtitle) << c.title;
        EXPECT_EQ(c.entry.kind, c.kind) << c.title;
        EXPECT_EQ(c.entry.target, c.target) << c.title;
    }
    EXPECT_EQ(quote_status_label(QuoteStatus::Sent), "Đã gửi");
    struct Tone {
        const char* kind;
        BadgeTone tone;
    };
    // The last row shows that kinds are matched by exact case: "bg" is not "BG" and falls back to
    // the neutral tone.
    for (const Tone& t : std::vector<Tone>{{"Màn hình", BadgeTone::Neutral}, {"BG", BadgeTone::Info},
                                          {"SKU", BadgeTone::Info}, {"SO", BadgeTone::Success},
                                          {"KH", BadgeTone::Success}, {"DN", BadgeTone::Warning},
                                          {"RMA", BadgeTone::Danger}, {"PO", BadgeTone::Accent},
                                          {"NCC", BadgeTone::Accent}, {"bg", BadgeTone::Neutral}})
        EXPECT_EQ(quick_jump_kind_tone(t.kind), t.tone) << t.kind;
}

// Fake readers stand in for the database, which lets the test see which tables are read for a role
// and what happens when one read fails.
TEST(QuickJump, IndexKindsAndFailingReaders) {
    QuickJumpReaders r;
    int calls = 0;
    r.quotes = [&](const db::SharedDatabase&, UserRole role, std::string_view key) -> Result<std::vector<Quote>> {
        // Counted so the end of the test can tell that the quotations were read exactly once; the
        // two checks below confirm that the role and user key reach the reader unchanged.
        ++calls;
        EXPECT_EQ(role, UserRole::Sales);
        EXPECT_EQ(key, "u-1");
        Quote a, b;
        a.quote_code = "BG-1";
        a.version = 1;
        a.status = QuoteStatus::Superseded;  // revised: only the newer version counts
        b.quote_code = "BG-1";
        b.version = 2;
        return std::vector<Quote>{a, b};
    };
    r.sales_orders = [](const db::SharedDatabase&, UserRole, std::string_view) -> Result<std::vector<SalesOrder>> {
        // A failed read must cost only its own kind: the quotations and the customer are still
        // expected in the index.
        return fail("bảng hỏng");
    };
    r.purchase_orders = [&](const db::SharedDatabase&) -> Result<std::vector<PurchaseOrder>> {
        // Returning an empty list alone would hide a forbidden read, because the index would look
        // the same. The failure is raised in the reader so that the call itself counts as the
        // error.
        ADD_FAILURE() << "purchase orders read for Sales";
        return std::vector<PurchaseOrder>{};
    };
    r.suppliers = [&](const db::SharedDatabase&) -> Result<std::vector<Supplier>> {
        ADD_FAILURE() << "suppliers read for Sales";
        return std::vector<Supplier>{};
    };
    r.customers = [](const db::SharedDatabase&) -> Result<std::vector<Customer>> {
        Customer c;
        c.name = "Chị Lan";
        return std::vector<Customer>{c};
    };
    // The empty database handle is enough because the fakes set here ignore it.
    const auto index = build_quick_jump_index({}, UserRole::Sales, "u-1", false, r);
    EXPECT_EQ(titles(index), (std::vector<std::string>{"BG-1.2", "Chị Lan"}));
    EXPECT_EQ(calls, 1);
}

TEST(QuickJump, IndexFromTheDatabase) {
    // Declared before the database so that it is destroyed after it: the directory outlives the
    // file opened inside it.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    {
        // The inner scope releases the guard before the index is built, since the readers work on
        // this same shared database.
        auto g = db::lock_database(database);
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec(
            "INSERT INTO customers (id, name, company_name, tax_code) VALUES (1, 'Anh Tuấn', 'Minh Long', '031');"
            "INSERT INTO suppliers (id, name, phone) VALUES (1, 'NCC Bắc', '028');"
            "INSERT INTO catalog_items (id, sku, name, unit, sell_price, stock_qty) VALUES (1, 'SKU-1', 'Van', 'Cái', "
            "1000, 3);"
            "INSERT INTO quotes (id, quote_code, version, customer_id, issue_date, status) VALUES (1, 'BG-1', 1, 1, "
            "'2025-03-01', 'draft');"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, created_at) VALUES (1, 'SO-1', "
            "1, 'Minh Long', 'confirmed', '2025-03-02 08:00:00');"
            "INSERT INTO purchase_orders (id, po_code, supplier_name, status, order_date) VALUES (1, 'PO-1', 'NCC "
            "Bắc', 'draft', '2025-03-03');"
            "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, customer_name, delivery_date) VALUES (1, "
            "'DN-1', 1, 'SO-1', 'Minh Long', '2025-03-04');"
            "INSERT INTO rma_tickets (id, rma_code, ticket_type, so_id, status) VALUES (1, 'RMA-1', "
            "'warranty_repair', 1, 'received');"));
    }
    const auto index = build_quick_jump_index(database, UserRole::Admin, "", true, default_quick_jump_readers());
    std::vector<std::string_view> kinds;
    for (const auto& e : index) kinds.push_back(e.kind);
    // One row per table makes this the order of the index itself. The rows were inserted in
    // another order, customers first, so the order comes from the builder and not from the
    // inserts.
    EXPECT_EQ(kinds, (std::vector<std::string_view>{"BG", "SO", "PO", "DN", "RMA", "NCC", "SKU", "KH"}));
    // The quotation row stores only the customer's id. The name shown is the company, "Minh Long",
    // and not the contact "Anh Tuấn"; the ISO date is turned into day/month/year.
    EXPECT_EQ(index[0].subtitle, "Minh Long · Nháp · 01/03/2025");
    const auto f = filter_quick_jump_entries({}, index, "minh long");
    EXPECT_EQ(f.total, 4u);  // the quotation, the order, the delivery note and the customer
}

// Polls a condition while keeping the event loop running, without which loaded parts could not
// reach the dialog. The predicate runs many times, so it must have no side effects. On timeout the
// result is false rather than a failure, so callers must check it.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns as soon as nothing is pending, so this short sleep keeps the loop
        // from spinning at full speed and leaves time for the loading threads.
        QThread::msleep(1);
    }
    // Asked once more after the deadline, so a condition met during the last turn still counts.
    return done();
}

TEST(QuickJumpDialog, KeysRowsAndTheIndexArriving) {
    QMainWindow window;
    window.resize(1280, 820);
    window.show();
    auto commands = build_quick_jump_commands(UserRole::Admin);
    auto* dialog = new QuickJumpDialog(commands, false, [] { return sample_quotes(3); }, &window);
    // The dialog deletes itself after closing. This pointer turns null at that moment, so the last
    // check can see it gone without touching freed memory.
    QPointer<QuickJumpDialog> guard(dialog);
    dialog->open();
    auto* status = dialog->findChild<QLabel*>("quick-jump-status");
    ASSERT_NE(status, nullptr);
    // Waits before any count is read: 20 commands and 3 loaded quotations make the 23 in the
    // status text.
    ASSERT_TRUE(wait_until([&] { return !dialog->state().loading; }));
    EXPECT_EQ(status->text(), QStringLiteral("Nhập để tìm nhanh trong 23 mục"));
    EXPECT_EQ(dialog->input()->placeholderText(),
              QStringLiteral("Tìm màn hình, mã BG / SO / PO / DN / RMA, SKU, KH, NCC... (Enter để mở)"));
    QTest::keyClicks(dialog->input(), "BG-2025");
    // Read with no wait, so filtering must finish within the key press itself.
    EXPECT_EQ(status->text(), QStringLiteral("3 kết quả phù hợp"));
    EXPECT_TRUE(dialog->findChild<QWidget*>("quick-jump-row-2")->isVisible());
    // The row widget still exists from the longer list and is merely hidden, so code looking rows
    // up by name has to check visibility too.
    EXPECT_FALSE(dialog->findChild<QWidget*>("quick-jump-row-3")->isVisible());
    // Up from the first wraps to the last; Down then wraps to the first.
    QTest::keyClick(dialog->input(), Qt::Key_Up);
    EXPECT_EQ(dialog->state().selected, 2u);
    QTest::keyClick(dialog->input(), Qt::Key_Down);
    EXPECT_EQ(dialog->state().selected, 0u);
    // Shift does not stop a move, whereas Ctrl does.
    QTest::keyClick(dialog->input(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(dialog->state().selected, 1u);
    QTest::keyClick(dialog->input(), Qt::Key_Down, Qt::ControlModifier);  // not a move
    EXPECT_EQ(dialog->state().selected, 1u);
    // Typing brings the selection back to the first row.
    QTest::keyClick(dialog->input(), Qt::Key_0);
    // "BG-20250" still matches all three quotations, so row 1 would have remained valid; the reset
    // comes from the typing and not from a lost row.
    EXPECT_EQ(dialog->state().selected, 0u);
    // Back to "BG-2025" with the first row selected, so one Down reaches the second quotation and
    // Return must give the route with id 2.
    QTest::keyClick(dialog->input(), Qt::Key_Backspace);

    std::vector<ShellRoute> chosen;
    QObject::connect(dialog, &QuickJumpDialog::entry_chosen, [&](const ShellRoute& r) { chosen.push_back(r); });
    QTest::keyClick(dialog->input(), Qt::Key_Down);
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], ShellRoute::of(RK::OpenQuote, {}, 2));
    EXPECT_TRUE(wait_until([&] { return guard.isNull(); }));  // closed and gone
}

// The index in parts: a part is searchable as soon as it lands, the parts are
// listed in their own order whatever order they land in, a part whose
// loader throws is left out without the dialog staying "loading", and a
// reload drops what the older load still delivers.
TEST(QuickJumpDialog, PartsLandInAnyOrderAndAreListedInTheirOwn) {
    QMainWindow window;
    window.show();
    // The loaders run on other threads, hence the atomics. The first loader looks at hold once
    // when it starts and then polls release, so clearing hold lets later calls pass but does not
    // free one already waiting.
    std::atomic<bool> hold{true};
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    std::atomic<int> first_part_calls{0};
    std::atomic<int> first_part_done{0};
    // Every entry shares the keyword "chung", so one query matches them all and the list shows
    // purely which parts have landed and in what order.
    auto entry = [](std::string title, const char* kind, std::int64_t id) {
        return make_quick_jump_entry(ShellRoute::of(RK::Catalog, title, id), title, {}, "chung", kind);
    };
    std::vector<QuickJumpDialog::IndexLoader> parts{
        [&] {
            ++started;
            // The call number becomes part of the title, so "BG-1", "BG-2" and "BG-3" tell which
            // load a row came from.
            const int call = ++first_part_calls;
            // Held, when asked, until the later parts are on screen.
            if (hold)
                while (!release) QThread::msleep(2);
            auto out = std::vector<QuickJumpEntry>{entry("BG-" + std::to_string(call), "BG", 1)};
            // Raised on the loading thread before the result is handed over, so this count alone
            // does not mean the dialog has received the part.
            ++first_part_done;
            return out;
        },
        [&] {
            ++started;
            return std::vector<QuickJumpEntry>{entry("SO-1", "SO", 2), entry("SO-2", "SO", 3)};
        },
        [&]() -> std::vector<QuickJumpEntry> {
            ++started;
            // The failed part still has to count as finished, otherwise parts_pending would never
            // fall to 1 below.
            throw std::runtime_error("đọc hỏng");
        },
        [&] {
            ++started;
            return std::vector<QuickJumpEntry>{entry("KH-1", "KH", 4)};
        },
    };
    auto* dialog = new QuickJumpDialog({}, false, parts, &window);
    dialog->open();
    // The query is typed while parts are still loading, so each part that lands has to be filtered
    // by the text already in the box.
    QTest::keyClicks(dialog->input(), "chung");
    // Three at a time: the fourth starts when the second or the third ends.
    ASSERT_TRUE(wait_until([&] { return started == 4 && dialog->state().parts_pending == 1; }));
    EXPECT_TRUE(dialog->state().loading);
    EXPECT_EQ(titles(dialog->current_filter()), (std::vector<std::string>{"SO-1", "SO-2", "KH-1"}));
    EXPECT_TRUE(dialog->findChild<QWidget*>("quick-jump-row-2")->isVisible());

    release = true;
    ASSERT_TRUE(wait_until([&] { return !dialog->state().loading; }));
    // The first part landed last yet is listed first: its place was kept for it.
    EXPECT_EQ(titles(dialog->current_filter()), (std::vector<std::string>{"BG-1", "SO-1", "SO-2", "KH-1"}));
    EXPECT_EQ(dialog->findChild<QLabel*>("quick-jump-status")->text(), QStringLiteral("4 kết quả phù hợp"));

    // A reload while the older load's first part is held: that part, landing
    // after the newer load's, is dropped.
    release = false;
    dialog->reload_index();
    // Both conditions are needed: the second load's first part has started, and its other three
    // have already been dealt with.
    ASSERT_TRUE(wait_until([&] { return first_part_calls == 2 && dialog->state().parts_pending == 1; }));
    // Lets the third call run straight through while the second still waits on release, which
    // makes the newer load finish before the older one.
    hold = false;
    dialog->reload_index();
    ASSERT_TRUE(wait_until([&] { return !dialog->state().loading; }));
    EXPECT_EQ(titles(dialog->current_filter()), (std::vector<std::string>{"BG-3", "SO-1", "SO-2", "KH-1"}));
    release = true;
    // All three calls must have ended before the test returns too, because the loaders capture its
    // local variables by reference.
    ASSERT_TRUE(wait_until([&] { return first_part_done == 3; }));
    // Gives the old part time to be delivered and wrongly accepted; without the pause the next
    // check could pass simply by looking too early.
    QTest::qWait(30);
    EXPECT_EQ(titles(dialog->current_filter()), (std::vector<std::string>{"BG-3", "SO-1", "SO-2", "KH-1"}));
    dialog->close();
}

TEST(QuickJumpDialog, ClickNothingShownAndSignedOut) {
    QMainWindow window;
    window.show();
    // Sales has 11 commands, which with 40 quotations makes 51 entries, enough to go past the 30
    // rows and bring up the truncation note.
    auto* dialog = new QuickJumpDialog(build_quick_jump_commands(UserRole::Sales), false,
                                       [] { return sample_quotes(40); }, &window);
    dialog->open();
    ASSERT_TRUE(wait_until([&] { return !dialog->state().loading; }));
    EXPECT_NE(dialog->findChild<QWidget*>("list-truncation-note"), nullptr);  // 30 of 51
    QTest::keyClicks(dialog->input(), "zzzz");
    auto* empty = dialog->findChild<QLabel*>("quick-jump-empty");
    EXPECT_TRUE(empty->isVisible());
    // With no row shown there is nothing to open, so the button is disabled along with the empty
    // message appearing.
    EXPECT_FALSE(dialog->findChild<QPushButton*>("quick-jump-open-first")->isEnabled());
    QTest::keyClick(dialog->input(), Qt::Key_Down);  // nothing to move
    EXPECT_EQ(dialog->state().selected, 0u);
    // Clearing the query brings the full list back, commands first. Row 1 is then the second Sales
    // command, the quotation list, as row 0 is the dashboard.
    dialog->input()->clear();
    std::vector<ShellRoute> chosen;
    QObject::connect(dialog, &QuickJumpDialog::entry_chosen, [&](const ShellRoute& r) { chosen.push_back(r); });
    QTest::mouseClick(dialog->findChild<QWidget*>("quick-jump-row-1"), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].kind, RK::QuoteList);

    int loads = 0;
    // Opened as signed out, the dialog must neither call its loader nor report that it is loading,
    // and its prompt asks the user to sign in instead.
    auto* signed_out = new QuickJumpDialog(quick_jump_commands_for_session(test_fakes::online_signed_out()), true,
                                           [&] {
                                               ++loads;
                                               return sample_quotes(1);
                                           },
                                           &window);
    signed_out->open();
    EXPECT_FALSE(signed_out->state().loading);
    EXPECT_EQ(signed_out->input()->placeholderText(), QStringLiteral("Đăng nhập Zarem Cloud để mở tra cứu chứng từ..."));
    EXPECT_EQ(signed_out->findChild<QLabel*>("quick-jump-status")->text(),
              QStringLiteral("Nhập để tìm nhanh trong 1 mục"));
    // Gives a load queued by open() a turn to start; checking the counter at once would miss it.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads, 0);
    signed_out->close();
}

}  // namespace
}  // namespace zarem::app
