/*
 * Checks the rules behind the goods receipt and supplier payment dialogs, then the payment save
 * and voucher export on a real database. On the receipt side an order bundle first decides whether
 * the dialog opens, next yields the rows with open quantity and their first texts, and the typed
 * texts are finally checked into input lines. On the payment side the figures of an order give the
 * cap, the proposed amount and the QR amount, while the supplier ledger only affects what the
 * dialog states. The save tests pass in their own cloud calls, so each can count, record or fail
 * them without a network.
 */
#include "ui/procurement/logic/receipt_ap_rules.h"

#include <QImage>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "db/b2b_ops/document_payments.h"
#include "export/excel_sheet_reader.h"
#include "export/excel_test_support.h"
#include "support/test_support.h"
#include "utils/bank_qr.h"

namespace zarem::ui::procurement {
namespace {

// The name doubles as SKU, so the messages below that quote "Van" show the line whichever of the
// two they use. The cost defaults to 0, which the dialog treats as no price.
PurchaseOrderItem item(std::int64_t id, const char* name, double ordered, double received, double rejected,
                       std::int64_t cost = 0) {
    PurchaseOrderItem i;
    i.id = id;
    i.item_name = name;
    i.sku = name;
    i.ordered_qty = ordered;
    i.received_qty = received;
    i.rejected_qty = rejected;
    i.unit_cost = cost;
    return i;
}

b2b::PurchaseOrderBundle order(std::string status, std::vector<PurchaseOrderItem> items) {
    b2b::PurchaseOrderBundle po;
    po.order.id = 10;
    po.order.po_code = "PO-10";
    po.order.status = std::move(status);
    po.items = std::move(items);
    return po;
}

// What is open on a line is ordered minus received minus rejected: 10 - 6 - 0 = 4 for the open
// line and 10 - 6 - 4 = 0 for the finished one. Rejected goods use up the order just as received
// goods do.
TEST(GoodsReceiptRules, WhichOrdersOpenTheDialog) {
    const auto open_line = item(1, "Van", 10, 6, 0);
    const auto done_line = item(2, "Bơm", 10, 6, 4);
    const auto over_line = item(3, "Ống", 5, 4, 3);  // stored over the order: 0 open, not negative
    const auto crumb = item(4, "Keo", 1, 0.9999995, 0);  // within the tolerance
    struct Case {
        const char* name;
        UserRole role;
        std::string status;
        std::vector<PurchaseOrderItem> items;
        GrnOpening expected;
    };
    // The role and the status can each close the dialog without a message, even with quantity
    // open. A draft gets a warning and a fully received order gets a notice. The status match is
    // case-sensitive, so "Cancelled" is not taken for "cancelled" and goes on to open.
    const std::vector<Case> cases = {
        {"purchasing, ordered", UserRole::Purchasing, "ordered", {open_line}, GrnOpening::Open},
        {"manager, partly received", UserRole::Manager, "partially_received", {open_line}, GrnOpening::Open},
        {"closed goes on: the operation refuses it", UserRole::Admin, "closed", {open_line}, GrnOpening::Open},
        {"accountant may not receive", UserRole::Accountant, "ordered", {open_line}, GrnOpening::Nothing},
        {"sales may not receive", UserRole::Sales, "ordered", {open_line}, GrnOpening::Nothing},
        {"cancelled", UserRole::Admin, "cancelled", {open_line}, GrnOpening::Nothing},
        {"received", UserRole::Admin, "received", {open_line}, GrnOpening::Nothing},
        {"draft: the warning", UserRole::Admin, "draft", {open_line}, GrnOpening::DraftWarning},
        {"status compared exactly", UserRole::Admin, "Cancelled", {open_line}, GrnOpening::Open},
        {"nothing open", UserRole::Admin, "ordered", {done_line, over_line, crumb}, GrnOpening::AllReceived},
        {"no lines", UserRole::Admin, "ordered", {}, GrnOpening::AllReceived},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grn_opening_for(procurement_permissions_for_role(c.role), order(c.status, c.items)), c.expected)
            << c.name;
    EXPECT_EQ(grn_draft_warning_text("PO-11"),
              "PO PO-11 đang ở trạng thái Nháp — vui lòng bấm \"Xác nhận\" đặt hàng NCC trước khi nhập kho (GRN).");
    EXPECT_EQ(grn_all_received_text("PO-12"), "Đơn mua hàng PO-12 đã hoàn tất nhập kho toàn bộ dòng hàng.");
}

TEST(GoodsReceiptRules, RowsAndTheirFirstTexts) {
    // Line B has 10 - 6 - 4 = 0 open and drops out, so rows no longer line up with the order's
    // items by index. Each row therefore carries the id of its order line.
    const auto rows = next_grn_line_rows(order(
        "ordered", {item(1, "A", 12.5, 0, 0, 250000), item(2, "B", 10, 6, 4), item(3, "C", 5, 1, 1, 0)}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].po_item_id, 1);
    EXPECT_EQ(rows[1].po_item_id, 3);
    EXPECT_EQ(rows[1].open_qty, 3);
    // The received field starts with everything still open, so a full delivery needs no typing.
    // The cost is written with dots between thousands.
    const GrnRowTexts a = initial_grn_row_texts(rows[0]);
    EXPECT_EQ(a.received, "12,5");  // the decimal comma the dialog's labels write
    EXPECT_EQ(a.rejected, "0");
    EXPECT_EQ(a.unit_cost, "250.000");
    const GrnRowTexts c = initial_grn_row_texts(rows[1]);
    EXPECT_EQ(c.received, "3");
    // A cost of 0 is shown as blank and not as "0", because it means that no price is known.
    EXPECT_EQ(c.unit_cost, "");
}

TEST(GoodsReceiptRules, SubmitChecksRowByRow) {
    // Five Van and two Bơm are open. The texts in each case below belong to these rows by
    // position.
    const std::vector<GrnLineRow> rows = next_grn_line_rows(
        order("ordered", {item(1, "Van", 5, 0, 0, 1000), item(2, "Bơm", 2, 0, 0, 1000)}));
    using Lines = std::vector<b2b::GoodsReceiptLineInput>;
    // lines holds what an accepted submit returns, and nullopt marks a refusal, in which case
    // error is the exact message.
    struct Case {
        const char* name;
        std::vector<GrnRowTexts> texts;
        std::optional<Lines> lines;
        std::string error;
    };
    // Within a row the received text is judged before the rejected one, so {"-1", "x"} reports the
    // received quantity. The sum is checked next: 5 + 1 = 6 is over the 5 open, while 5 +
    // 0.0000005 still passes. The cost is read only for a row with some quantity, so "abc" beside
    // two zeros does no harm. A blank cost or "0" is passed on as 0.
    const std::vector<Case> cases = {
        {"blank rejected is 0", {{"5", "", ""}, {"0", "0", ""}}, Lines{{1, 5, 0, 0}}, ""},
        {"within the tolerance", {{"5", "0.0000005", ""}, {"", "", ""}}, Lines{{1, 5, 0.0000005, 0}}, ""},
        {"over what is open",
         {{"5", "1", ""}, {"1", "", ""}},
         std::nullopt,
         "\"Van\": Tổng SL nhập (5) + từ chối (1) vượt SL còn lại (5)."},
        {"negative received", {{"-1", "x", ""}, {"", "", ""}}, std::nullopt,
         "Số lượng nhập đạt không hợp lệ (hoặc âm) cho \"Van\"."},
        {"letters in rejected", {{"1", "abc", ""}, {"", "", ""}}, std::nullopt,
         "Số lượng từ chối / lỗi không hợp lệ (hoặc âm) cho \"Van\"."},
        {"the first bad row decides", {{"9", "", ""}, {"zz", "", ""}}, std::nullopt,
         "\"Van\": Tổng SL nhập (9) + từ chối (0) vượt SL còn lại (5)."},
        {"a row at 0 and 0 is left out, even with a bad cost",
         {{"0", "0", "abc"}, {"2", "", ""}},
         Lines{{2, 2, 0, 0}},
         ""},
        // A received row's cost that does not read is refused, never stored as 0.
        {"a negative cost", {{"0", "0", ""}, {"2", "", "-5"}}, std::nullopt,
         "Đơn giá nhập của \"Bơm\" không được âm."},
        {"a cost in words", {{"1", "", "mười triệu"}, {"", "", ""}}, std::nullopt,
         "Đơn giá nhập của \"Van\" không hợp lệ: \"mười triệu\" không phải số tiền (nhập số đồng, vd: 1.500.000)."},
        {"costs: typed, blank, not positive",
         {{"1", "", "1.200.000"}, {"1", "1", "0"}},
         Lines{{1, 1, 0, 1200000}, {2, 1, 1, 0}},
         ""},
        {"nothing at all", {{"0", "0", ""}, {"", "", ""}}, std::nullopt,
         "Vui lòng nhập ít nhất 1 dòng có SL nhập đạt hoặc SL từ chối > 0."},
    };
    for (const Case& c : cases) {
        auto r = check_grn_submit(rows, c.texts);
        // Both sides must agree on success before either error() or the lines are read below.
        ASSERT_EQ(r.has_value(), c.lines.has_value()) << c.name << (r ? "" : ": " + r.error().message);
        if (!r) {
            EXPECT_EQ(r.error().message, c.error) << c.name;
            continue;
        }
        // The sizes must match first, as the loop indexes the expected lines by the positions of
        // the actual ones.
        ASSERT_EQ(r->size(), c.lines->size()) << c.name;
        for (std::size_t i = 0; i < r->size(); ++i) {
            EXPECT_EQ((*r)[i].po_item_id, (*c.lines)[i].po_item_id) << c.name;
            EXPECT_DOUBLE_EQ((*r)[i].received_qty, (*c.lines)[i].received_qty) << c.name;
            EXPECT_DOUBLE_EQ((*r)[i].rejected_qty, (*c.lines)[i].rejected_qty) << c.name;
            EXPECT_EQ((*r)[i].unit_cost, (*c.lines)[i].unit_cost) << c.name;
        }
    }
}

TEST(GoodsReceiptRules, ReceiverSuccessTextAndTheDeliveryNoteOffer) {
    // The email identifies the receiver when it is not blank, otherwise the name does, and both
    // are trimmed. In the second actor the email is a single space, which counts as blank.
    EXPECT_EQ(grn_received_by(Actor{UserRole::Purchasing, "u", "Mua hàng", " kho@congty.vn "}), "kho@congty.vn");
    EXPECT_EQ(grn_received_by(Actor{UserRole::Purchasing, "", " Mua hàng ", " "}), "Mua hàng");
    b2b::GoodsReceiptOutcome o;
    // The received total splits into reserved and freely available stock, 2 + 5,5 = 7,5. The
    // rejected unit is not part of it and is reported on its own.
    o.total_received_qty = 7.5;
    o.reserved_qty = 2;
    o.unreserved_qty = 5.5;
    o.total_rejected_qty = 1;
    EXPECT_EQ(grn_success_text("PO-10", o),
              "Nhập kho PO-10 thành công: nhận 7,5 (tự giữ chỗ SO: 2, tồn khả dụng mới: 5,5, từ chối: 1).");
    struct Case {
        double reserved;
        bool offered;
    };
    // The offer needs a reserved quantity strictly above 0.000001. Anything up to that is treated
    // as a rounding remainder, so 0.000001 itself does not trigger it.
    for (const Case& c : {Case{0, false}, Case{0.000001, false}, Case{0.0000011, true}, Case{2, true}}) {
        o.reserved_qty = c.reserved;
        EXPECT_EQ(grn_offers_delivery_note(o), c.offered) << c.reserved;
    }
}

// The arguments run total, received, paid, remaining. Nothing is derived here, so a case has to
// supply a remaining amount that fits the other three.
b2b::PoApFigures figures(std::int64_t total, std::int64_t received, std::int64_t paid, std::int64_t remaining) {
    return b2b::PoApFigures{total, received, paid, remaining};
}

// The cap follows the larger of what was ordered and what was received, less what was paid. With
// nothing received it is 10.000.000 - 4.000.000 = 6.000.000, an advance. With 1.500.000 received
// on an order of 1.000.000 it is 1.500.000 - 200.000 = 1.300.000. An overpaid order gives 0, never
// a negative cap.
TEST(ApRules, CapFillAndQrAmount) {
    struct Case {
        const char* name;
        b2b::PoApFigures f;
        std::int64_t cap;
        std::int64_t fill;
    };
    const Case cases[] = {
        {"nothing received: an advance up to the total", figures(10'000'000, 0, 4'000'000, 0), 6'000'000, 6'000'000},
        {"received above the total: the remaining", figures(1'000'000, 1'500'000, 200'000, 1'300'000), 1'300'000,
         1'300'000},
        {"paid in full", figures(1'000'000, 1'000'000, 1'000'000, 0), 0, 0},
        {"overpaid", figures(1'000'000, 0, 1'500'000, 0), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ap_payable_cap(c.f), c.cap) << c.name;
        EXPECT_EQ(ap_fill_amount(c.f), c.fill) << c.name;
    }
    // Here the proposal and the cap differ: 1.100.000 - 600.000 = 500.000 is owed for received
    // goods, while up to 2.000.000 - 600.000 = 1.400.000 may be paid. A blank field takes the
    // first, and a typed amount may reach the second.
    const auto f = figures(2'000'000, 1'100'000, 600'000, 500'000);
    EXPECT_EQ(ap_qr_amount("", f), 500'000);
    EXPECT_EQ(ap_qr_amount("1.400.000", f), 1'400'000);
    // Unreadable, negative or above what may be paid: no code rather than one
    // for a sum nobody typed.
    for (const char* refused : {"abc", "-5", "5tr", "1.400.001", "99.999.999.999.999.999"})
        EXPECT_EQ(ap_qr_amount(refused, f), std::nullopt) << refused;
    // A blank field with nothing to pay gives the amount 0, which is a value and distinct from the
    // nullopt of a refused text.
    EXPECT_EQ(ap_qr_amount("", figures(0, 0, 0, 0)), 0);
}

// The dialog states what the supplier ledger leaves owed on the order, and
// the credit he holds; what a voucher may pay stays the order's own (the cap
// and fill above).
TEST(ApRules, TheDialogStatesTheLedgersDebtAndTheSuppliersCredit) {
    constexpr std::int64_t kPo = 7;
    // An order with nothing open gets no entry in open_by_po, so the code under test has to read
    // an absent order as 0 owed.
    auto ledger = [](std::int64_t open_here, std::int64_t outstanding, std::int64_t credit) {
        b2b::SupplierApSummary s;
        s.outstanding_ap = outstanding;
        s.credit_balance = credit;
        if (open_here > 0) s.open_by_po = {{kPo, open_here}};
        return std::optional<b2b::SupplierApSummary>(s);
    };
    // paid_then is what had been paid on the order when the ledger was read, and now.paid is the
    // present figure. The difference moves the ledger's amounts forward without reading it again.
    struct Case {
        const char* name;
        b2b::PoApFigures now;
        std::optional<b2b::SupplierApSummary> ledger;
        std::int64_t paid_then;
        ApLedgerStanding standing;
        std::optional<std::string> line;
    };
    // A payment made since settles this order first, then the supplier's other debt, and what is
    // left becomes credit: of 8.000.000 paid, 5.000.000 goes to the order, 2.000.000 to the rest
    // of the 7.000.000 outstanding and 1.000.000 is credit. A void runs the other way: 3.000.000
    // taken back uses up the 1.000.000 credit and leaves 2.000.000 owed.
    const Case cases[] = {
        {"no ledger read yet: the order's own figure", figures(2'231'250, 2'231'250, 0, 2'231'250), std::nullopt, 0,
         {2'231'250, 0}, std::nullopt},
        {"the ledger agrees with the order", figures(2'231'250, 2'231'250, 0, 2'231'250), ledger(2'231'250, 2'231'250, 0),
         0, {2'231'250, 0}, std::nullopt},
        {"covered by a vendor credit above the debt", figures(2'231'250, 2'231'250, 0, 2'231'250),
         ledger(0, 0, 10'268'750), 0, {0, 10'268'750},
         "Dư có NCC: 10.268.750 đ — NCC đang giữ khoản này, trừ vào các lần nhập sau. HĐ của PO vẫn còn 2.231.250 đ "
         "có thể chi."},
        {"partly covered by a credit now spent", figures(5'000'000, 5'000'000, 0, 5'000'000), ledger(3'000'000, 3'000'000, 0),
         0, {3'000'000, 0}, "Giảm trừ/tạm ứng NCC đã bù cho PO này: 2.000.000 đ. HĐ của PO vẫn còn 5.000.000 đ có thể chi."},
        {"paid since: this order first", figures(5'000'000, 5'000'000, 1'000'000, 4'000'000),
         ledger(5'000'000, 7'000'000, 0), 0, {4'000'000, 0}, std::nullopt},
        {"paid since beyond every receipt: the rest is his credit", figures(5'000'000, 5'000'000, 8'000'000, 0),
         ledger(5'000'000, 7'000'000, 0), 0, {0, 1'000'000},
         "Dư có NCC: 1.000.000 đ — NCC đang giữ khoản này, trừ vào các lần nhập sau."},
        {"paid while covered: all of it his credit", figures(2'231'250, 2'231'250, 2'231'250, 0),
         ledger(0, 0, 10'268'750), 0, {0, 12'500'000},
         "Dư có NCC: 12.500.000 đ — NCC đang giữ khoản này, trừ vào các lần nhập sau."},
        {"a payment voided since takes back his credit first", figures(5'000'000, 5'000'000, 0, 5'000'000),
         ledger(0, 0, 1'000'000), 3'000'000, {2'000'000, 0},
         "Giảm trừ/tạm ứng NCC đã bù cho PO này: 3.000.000 đ. HĐ của PO vẫn còn 5.000.000 đ có thể chi."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApLedgerStanding s = ap_ledger_standing(c.now, c.ledger, kPo, c.paid_then);
        EXPECT_EQ(s, c.standing) << s.owed << " / " << s.supplier_credit;
        // A credit is what the line states first, and without one it states the part of the
        // order's remaining amount that the ledger no longer shows as owed, such as 5.000.000 -
        // 3.000.000 = 2.000.000. When the two agree there is no line.
        EXPECT_EQ(ap_ledger_credit_line(s, c.now), c.line);
    }
}

TEST(ApRules, VietQrImageOnlyWithBankData) {
    // A blank bank code or account number gives no image, since a code without either could not
    // direct a transfer.
    EXPECT_FALSE(build_ap_payment_vietqr_image("", "0123456789", 1000, "TT PO-1"));
    EXPECT_FALSE(build_ap_payment_vietqr_image("970436", "", 1000, "TT PO-1"));
    auto with_amount = build_ap_payment_vietqr_image("970436", "0123456789", 500'000, "TT PO-1");
    // Leaving the amount out still gives a valid code, one that names the account and the text but
    // no sum.
    auto fixed = build_ap_payment_vietqr_image("970436", "0123456789", std::nullopt, "TT PO-1");
    ASSERT_TRUE(with_amount);
    ASSERT_TRUE(fixed);
    EXPECT_NE(*with_amount, *fixed);  // the amount is in the payload
    // The image is the payload's own code.
    const auto payload = build_vietqr_payload("970436", "0123456789", true, 500'000, "TT PO-1");
    ASSERT_TRUE(payload);
    // Compares the whole PNG byte for byte, so the builder has to pass bank, account, amount and
    // text on unchanged and render them with the same size argument.
    EXPECT_EQ(*with_amount, *render_qr_code_png(*payload, 5));
    QImage image;
    EXPECT_TRUE(image.loadFromData(with_amount->data(), static_cast<int>(with_amount->size()), "PNG"));
    EXPECT_EQ(ap_qr_content("PO-10"), "TT PO-10");
}

// A refusal names the input it is about, for the dialog to put the focus there.
TEST(ApRules, SubmitRefusalNamesItsField) {
    // Leaves 10.000.000 - 4.000.000 = 6.000.000 to pay, which is why 6000001 is refused below.
    const auto f = figures(10'000'000, 0, 4'000'000, 0);
    struct Case {
        ApSubmitTexts texts;
        const char* field;
    };
    // The first row has both a bad due date and a bad amount, and the due date is named because it
    // is checked first. A wholly blank form points at the amount. A bad payment date is reported
    // even when no amount was typed.
    const Case cases[] = {
        {{"", "31/02/2026", "abc", "", "", ""}, "ap-due-date"},
        {{"HD-1", "", "5tr", "", "", ""}, "ap-amount"},
        {{"HD-1", "", "4,5", "", "", ""}, "ap-amount"},
        {{"", "", "", "", "", ""}, "ap-amount"},
        {{"", "", "6000001", "", "", ""}, "ap-amount"},
        {{"HD-1", "", "", "abc", "", ""}, "ap-payment-date"},
        {{"", "", "100000", "31/02/2026", "", ""}, "ap-payment-date"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a field name left by an earlier case cannot make a
        // later one pass.
        std::string at_fault;
        auto r = check_ap_submit(c.texts, f, false, "cash", "2026-03-09", &at_fault);
        ASSERT_FALSE(r) << c.field << " " << c.texts.amount;
        EXPECT_EQ(at_fault, c.field) << r.error().message;
    }
}

TEST(ApRules, SubmitChecksInTheirOrder) {
    const auto f = figures(10'000'000, 0, 4'000'000, 0);  // cap 6.000.000
    // The texts run invoice number, due date, amount, payment date, bank reference, note. due,
    // pdate and amount are compared only for accepted cases.
    struct Case {
        const char* name;
        ApSubmitTexts texts;
        bool has_invoice_info;
        std::string error;  // empty: accepted
        std::string due, pdate;
        std::int64_t amount;
    };
    // The current day is passed in, so the case with a blank payment date has a fixed result.
    const std::string today = "2026-03-09";
    // A blank amount means that only invoice data is saved, whereas a typed "0" is refused as a
    // payment of nothing. Without an amount the payment date must still be readable, but it is not
    // kept, so the first case returns it empty. An all-blank form is accepted only when the order
    // already has invoice data, which it then clears. A bank reference or note alone is not enough
    // to save.
    const std::vector<Case> cases = {
        {"only an invoice number", {"HD-1", "", "", "09/03/2026", "", ""}, false, "", "", "", 0},
        {"a bad due date before the amount", {"", "31/02/2026", "abc", "", "", ""}, false,
         "Hạn thanh toán AP phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.", "", "", 0},
        {"letters as the amount", {"HD-1", "", "abc", "", "", ""}, false,
         "Số tiền thanh toán không hợp lệ: \"abc\" không phải số tiền (nhập số đồng, vd: 1.500.000).", "", "", 0},
        {"a negative amount", {"HD-1", "", "-500000", "", "", ""}, false, "Số tiền thanh toán không được âm.", "",
         "", 0},
        {"zero amount even with an invoice", {"HD-1", "", "0", "", "", ""}, false,
         "Số tiền thanh toán phải lớn hơn 0 (hoặc để trống nếu chỉ lưu số hóa đơn / hạn AP).", "", "", 0},
        {"nothing to save", {" ", " ", "", "09/03/2026", "x", "y"}, false,
         "Vui lòng nhập Số hóa đơn đầu vào, Hạn AP hoặc Số tiền thanh toán NCC (> 0).", "", "", 0},
        {"all blank on an order with invoice data clears it", {"", "", "", "", "", ""}, true, "", "", "", 0},
        {"a due date only", {"", "2026-04-30", "", "", "", ""}, false, "", "2026-04-30", "", 0},
        {"a bad payment date", {"", "", "100000", "31/02/2026", "", ""}, false,
         "Ngày thanh toán phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.", "", "", 0},
        {"a bad payment date with the invoice alone", {"HD-1", "", "", "32/13/2027", "", ""}, false,
         "Ngày thanh toán phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.", "", "", 0},
        {"day-month-year payment date", {"", "", "100000", "05/03/2026", "", ""}, false, "", "", "2026-03-05",
         100000},
        {"year-month-day payment date", {"", "", "100000", "2026-03-05", "", ""}, false, "", "", "2026-03-05",
         100000},
        {"blank payment date is today", {"", "", "100000", "", "", ""}, false, "", "", "2026-03-09", 100000},
        {"exactly the cap", {"", "", "6.000.000", "", "", ""}, false, "", "", "2026-03-09", 6'000'000},
        {"one above the cap", {"", "", "6000001", "", "", ""}, false,
         "Số tiền chi (6.000.001 đ) vượt quá phần còn lại tối đa của PO (6.000.000 đ).", "", "", 0},
    };
    for (const Case& c : cases) {
        auto r = check_ap_submit(c.texts, f, c.has_invoice_info, "cash", today);
        if (!c.error.empty()) {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message, c.error) << c.name;
            // A refused submit has no value, so the field checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        EXPECT_EQ(r->ap_due_date, c.due) << c.name;
        EXPECT_EQ(r->payment_date, c.pdate) << c.name;
        EXPECT_EQ(r->amount, c.amount) << c.name;
        EXPECT_EQ(r->method, "cash") << c.name;
    }
    // Surrounding blanks are removed from the invoice number, the bank reference and the note,
    // while the chosen method is handed through as given.
    auto trimmed = check_ap_submit({" HD-9 ", "", "", "", " UNC-1 ", " đợt 1 "}, f, false, "bank_transfer", today);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->invoice_no, "HD-9");
    EXPECT_EQ(trimmed->bank_ref, "UNC-1");
    EXPECT_EQ(trimmed->note, "đợt 1");
}

TEST(ApRules, MessagesHistoryLinesAndVoucherNames) {
    ApInvoicePaymentOutcome o;
    // The amount is still 0 here, so the message speaks of the invoice data only and offers no
    // voucher to print.
    EXPECT_EQ(ap_save_message("PO-10", o), "Đã cập nhật Hóa đơn đầu vào / Hạn AP cho PO-10.");
    o.amount = 2'000'000;
    // The hint about printing closes each message about a recorded payment, after any cloud
    // status.
    const std::string tail = ". Bạn có thể bấm \"In Phiếu chi (PDF/Excel)\" ở lịch sử bên dưới ngay lập tức.";
    EXPECT_EQ(ap_save_message("PO-10", o), "Đã ghi nhận chi trả AP 2.000.000 đ cho PO-10" + tail);
    o.synced = true;
    EXPECT_EQ(ap_save_message("PO-10", o), "Đã ghi nhận chi trả AP 2.000.000 đ cho PO-10 · Đã đồng bộ Cloud" + tail);
    o.synced = false;
    o.cloud_error = "Ghi nhận thanh toán (AR/AP) trên Cloud thất bại";
    // The notice adds the cloud error in brackets after the message, so the user sees both that
    // the payment was kept locally and why it was not synced.
    EXPECT_EQ(ap_save_notice("PO-10", o), "Đã ghi nhận chi trả AP 2.000.000 đ cho PO-10 · Đã lưu cục bộ (chưa đồng bộ "
                                          "Cloud)" + tail + " (Ghi nhận thanh toán (AR/AP) trên Cloud thất bại)");

    PaymentRecord p;
    p.id = 57;
    // Mixed case and blanks are deliberate: the direction has to be recognised after trimming and
    // without regard to case.
    p.direction = " AP ";
    p.amount = 1'500'000;
    p.payment_date = "2026-03-05";
    p.method = "bank_transfer";
    EXPECT_TRUE(is_ap_direction(p));
    // rfind with position 0 tests for a prefix. The text after the bracket, where the method goes,
    // is left open.
    EXPECT_EQ(ap_history_main_line(p).rfind("PC-57 · 05/03/2026 · 1.500.000 đ (", 0), 0u) << ap_history_main_line(p);
    // With no reference, confirmer or note the line is a dash, so the history row is not empty.
    EXPECT_EQ(ap_history_detail_line(p), "—");
    p.bank_ref = " UNC-9 ";
    p.confirmed_by = "Kế toán";
    p.note = " đợt 2 ";
    EXPECT_EQ(ap_history_detail_line(p), "UNC: UNC-9 · XN: Kế toán · đợt 2");
    p.status = "voided";
    // A voided payment without a reason gets the general void label in front. Once a reason is set
    // below, the line starts with that reason instead.
    EXPECT_EQ(ap_history_detail_line(p), "Đã hủy (Void) · UNC: UNC-9 · XN: Kế toán · đợt 2");
    p.void_reason = " nhập nhầm ";
    EXPECT_EQ(ap_history_detail_line(p).rfind("Lý do hủy: nhập nhầm · ", 0), 0u);
    p.direction = "ar";
    EXPECT_FALSE(is_ap_direction(p));

    // The file name is built from the payment's id alone, so neither the void nor the changed
    // direction alters it.
    EXPECT_EQ(ap_voucher_stem(p), "PC-57");
    PaymentRecord sparse;
    // Two blanks count as empty, so the order's code fills the field. Texts that are really there,
    // such as the old partner name further down, are left as they stand.
    sparse.ref_code = "  ";
    const PaymentRecord filled = ap_voucher_record(sparse, "PO-10", "Công ty Ánh Dương");
    EXPECT_EQ(filled.ref_code, "PO-10");
    EXPECT_EQ(filled.partner_name, "Công ty Ánh Dương");
    sparse.ref_code = "PO-OLD";
    sparse.partner_name = "Tên cũ";
    EXPECT_EQ(ap_voucher_record(sparse, "PO-10", "X").partner_name, "Tên cũ");
    EXPECT_EQ(ap_voucher_record(sparse, "PO-10", "X").ref_code, "PO-OLD");
}

// The save and the voucher on a real database.
class ApActions : public ::testing::Test {
protected:
    void SetUp() override {
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db.has_value());
        // The local id 10 and the cloud id 77 differ so that a mix-up shows. One of two units has
        // been received, which separates received value from order total, and HD-OLD lets a test
        // see whether the invoice was touched.
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, name, company_name, tax_code, address) "
            "VALUES (1, 'Anh Ba', 'Công ty Ánh Dương', '0301112223', '12 Lê Lợi, Q.1');"
            "INSERT INTO purchase_orders (id, cloud_id, po_code, supplier_id, supplier_name, status, order_date, "
            "total_amount, vendor_invoice_no) VALUES (10, 77, 'PO-10', 1, 'Công ty Ánh Dương', 'ordered', "
            "'2026-03-01', 2000000, 'HD-OLD');"
            "INSERT INTO purchase_order_items (id, po_id, sku, item_name, ordered_qty, received_qty, unit_cost, "
            "line_total, vat_percent) VALUES (1, 10, 'VAN-1', 'Van', 2, 1, 1000000, 2000000, 10);"));
        ctx.actor = Actor{UserRole::Accountant, "u-acc", "Kế toán Lan", "ketoan@congty.vn"};
    }
    // Only the amount varies between tests. The invoice number differs from the seeded one, so a
    // save that went through can be recognised by it.
    ApInvoicePaymentRequest request(std::int64_t amount) {
        ApInvoicePaymentRequest r;
        r.po_id = 10;
        r.invoice_no = "HD-NEW";
        r.ap_due_date = "2026-04-30";
        r.payment_date = "2026-03-05";
        r.amount = amount;
        r.bank_ref = "UNC-1";
        return r;
    }
    // Joins number and due date so that one comparison covers both. In SQL a NULL on either side
    // makes the whole text NULL, which comes back here as an empty string.
    std::string invoice() {
        auto db = db::lock_database(shared);
        auto v = (*db)->query_text("SELECT vendor_invoice_no || '|' || ap_due_date FROM purchase_orders WHERE id = 10");
        return v && *v ? **v : std::string();
    }
    // Reads the newest payment only. A NULL cloud_id becomes nullopt, and that is how a payment
    // not yet known to the cloud looks.
    std::optional<std::int64_t> cloud_id_of_payment() {
        auto db = db::lock_database(shared);
        auto v = (*db)->query_i64("SELECT cloud_id FROM payment_records ORDER BY id DESC LIMIT 1");
        return v && *v ? std::optional<std::int64_t>(**v) : std::nullopt;
    }
    // Keep this above shared: the database is opened inside the directory and has to be destroyed
    // before it.
    test::TempDataDir dir;
    db::SharedDatabase shared = test::open_test_database(dir);
    ProcurementActionContext ctx;
};

TEST_F(ApActions, OfflineSavesWithoutACloudCall) {
    int calls = 0;
    cloud::CloudRpcCalls rpc;
    // The fake would succeed if it were called, so only the counter can reveal a call made while
    // offline.
    rpc.record_payment = [&](const cloud::CloudSession&, const cloud::RecordPaymentRpcPayload&) -> cloud::CloudRpcResult {
        ++calls;
        return std::optional<nlohmann::json>(nlohmann::json{{"payment_id", 5}});
    };
    ctx.session.storage_mode = StorageMode::Offline;
    auto out = save_ap_invoice_payment_action(shared, ctx, request(600'000), rpc);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(out->amount, 600'000);
    EXPECT_FALSE(out->synced);
    EXPECT_FALSE(out->cloud_error);
    ASSERT_EQ(out->payments.size(), 1u);
    // The confirmer recorded on the payment is the actor's name, not his email or user id.
    EXPECT_EQ(out->payments[0].confirmed_by, "Kế toán Lan");
    ASSERT_TRUE(out->figures);
    // Received 1 × 1.000.000 + 10 % = 1.100.000; paid 600.000.
    EXPECT_EQ(out->figures->received_value, 1'100'000);
    EXPECT_EQ(out->figures->ap_remaining, 500'000);
    EXPECT_EQ(invoice(), "HD-NEW|2026-04-30");
    // Offline there is no cloud status to report, so the message must not mention the cloud at
    // all.
    EXPECT_EQ(ap_save_message("PO-10", *out).find("Cloud"), std::string::npos);
}

TEST_F(ApActions, OnlineTheCloudIdIsStoredAndAFailureOnlyWarns) {
    // The mode, the user id and the token are all set, so the session counts as signed in and the
    // cloud call is made.
    ctx.session.storage_mode = StorageMode::Online;
    ctx.session.user_id = "u-acc";
    ctx.session.access_token = "tok";
    std::vector<cloud::RecordPaymentRpcPayload> sent;
    cloud::CloudRpcCalls ok;
    ok.record_payment = [&](const cloud::CloudSession&, const cloud::RecordPaymentRpcPayload& p) -> cloud::CloudRpcResult {
        sent.push_back(p);
        return std::optional<nlohmann::json>(nlohmann::json{{"payment_id", 901}});
    };
    auto out = save_ap_invoice_payment_action(shared, ctx, request(300'000), ok);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_TRUE(out->synced);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].direction, "ap");
    EXPECT_EQ(sent[0].ref_type, "po");
    EXPECT_EQ(sent[0].ref_id, 77);  // the order's cloud id, not its local one
    EXPECT_EQ(sent[0].amount, 300'000);
    EXPECT_EQ(sent[0].payment_date, "2026-03-05");
    EXPECT_EQ(sent[0].bank_ref, "UNC-1");
    ASSERT_TRUE(sent[0].event_id);
    // The cloud call and the local record share one event id, which ties the two together as the
    // same payment.
    EXPECT_EQ(*sent[0].event_id, out->payments.at(0).event_id);
    // The id returned by the cloud call is written back to the local payment row.
    EXPECT_EQ(cloud_id_of_payment(), 901);

    cloud::CloudRpcCalls broken;
    broken.record_payment = [](const cloud::CloudSession&, const cloud::RecordPaymentRpcPayload&) -> cloud::CloudRpcResult {
        return fail("Ghi nhận thanh toán (AR/AP) trên Cloud thất bại");
    };
    // This second payment brings the total to 500.000, still within what the order allows, so the
    // cloud call is the only thing that fails. The action as a whole succeeds, and the failure is
    // carried in cloud_error.
    auto warned = save_ap_invoice_payment_action(shared, ctx, request(200'000), broken);
    ASSERT_TRUE(warned) << warned.error().message;
    EXPECT_FALSE(warned->synced);
    ASSERT_TRUE(warned->cloud_error);
    EXPECT_EQ(*warned->cloud_error, "Ghi nhận thanh toán (AR/AP) trên Cloud thất bại");
    EXPECT_EQ(warned->payments.size(), 2u);  // kept locally
    // The newest row is the second payment. Having no cloud id, it can be told apart from the
    // first one, which has 901.
    EXPECT_FALSE(cloud_id_of_payment());
}

TEST_F(ApActions, ARefusedPaymentLeavesTheInvoiceUnchanged) {
    ctx.session.storage_mode = StorageMode::Offline;
    // The request is one đồng above the order total of 2.000.000 with nothing paid yet. The action
    // applies its own limit here, as check_ap_submit has not been called before it.
    auto out = save_ap_invoice_payment_action(shared, ctx, request(2'000'001), {});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message.rfind("Số tiền chi (2.000.001 đ) vượt quá công nợ còn lại", 0), 0u)
        << out.error().message;
    // The request also carried HD-NEW and a due date. Invoice and payment have to be saved
    // together or not at all, so the old number and the empty due date must still be there.
    EXPECT_EQ(invoice(), "HD-OLD|");
}

TEST_F(ApActions, VoucherFillsThePartnerGapsFromTheSupplier) {
    test::ScratchDir out_dir;
    struct Case {
        const char* name;
        // With a partner id, the supplier's record fills the blank fields. Without one, there is
        // nothing to look up and the voucher shows just the texts it was given.
        std::optional<std::int64_t> partner_id;
        std::string partner_name, tax_code, address;
        std::string line_partner, line_ids;
    };
    // In the last case the tax code is blank, so its label is left out of the line along with the
    // separator and only the address is printed.
    const std::vector<Case> cases = {
        {"gaps from the supplier", 1, "", "", "", "Công ty Ánh Dương", "MST: 0301112223 | Địa chỉ: 12 Lê Lợi, Q.1"},
        {"a given name stays", 1, "Tên trên phiếu", "", "", "Tên trên phiếu",
         "MST: 0301112223 | Địa chỉ: 12 Lê Lợi, Q.1"},
        {"no partner: the texts as given", std::nullopt, "NCC lẻ", "", "Chợ Lớn", "NCC lẻ", "Địa chỉ: Chợ Lớn"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The payment exists only in this input and was never inserted, so the voucher is written
        // from the record passed in and not from payment_records.
        ApVoucherFileInput in;
        in.payment.id = 57;
        in.payment.direction = "ap";
        in.payment.ref_type = "po";
        in.payment.ref_id = 10;
        in.payment.ref_code = "PO-10";
        in.payment.partner_id = c.partner_id;
        in.payment.partner_name = c.partner_name;
        in.payment.amount = 500'000;
        in.payment.payment_date = "2026-03-05";
        in.partner_tax_code = c.tax_code;
        in.partner_address = c.address;
        // The spreadsheet form is chosen because the test can read its cells back and compare the
        // text.
        in.pdf = false;
        // The counter gives each case its own file, so one case never reads the voucher of
        // another.
        in.path = (out_dir.path() / ("pc-" + std::to_string(++n) + ".xlsx")).string();
        ASSERT_TRUE(export_ap_payment_voucher_file(shared, in)) << c.name;
        const auto book = test::read_xlsx_book(in.path);
        const auto& s = book.sheet("PhieuThuChi");
        EXPECT_EQ(s.text("A7"), "Đơn vị nhận tiền (NCC): " + c.line_partner) << c.name;
        EXPECT_EQ(s.text("A8"), c.line_ids) << c.name;
    }
}

}  // namespace
}  // namespace zarem::ui::procurement
