// The goods-receipt and vendor-invoice/AP dialogs, opened from the
// purchase-order tab of the real shell and driven by object names.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/procurement/ap_payment_dialog.h"
#include "ui/procurement/goods_receipt_dialog.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {
namespace {

// Polls done() while running the event loop and gives up after ms milliseconds. The final call
// decides the result, so a condition that turns true during the last pass still counts. The
// predicate runs again after it first succeeds, so it must be safe to repeat.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        // Queued results, timers and repaints reach the widgets only through this call, since the
        // test body holds the GUI thread. Each pass handles events for at most 5 ms, then sleeps
        // so that worker threads can run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Stands in for the native file dialogs, which would block the test waiting for a user. A save
// prompt is recorded and answered at once from the preset value.
class SaveChooser : public FileChooser {
public:
    // An empty answer means the user cancelled. The value is not used up by a prompt: it answers
    // each later one until a test changes it.
    std::optional<std::filesystem::path> answer;
    std::vector<FileDialogRequest> asked;
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest& r) override {
        asked.push_back(r);
        return answer;
    }
    // Open and folder prompts count as cancelled and are not added to asked, so the size of asked
    // is the number of save prompts.
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return {}; }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override { return {}; }
};

// Gives each test its own temporary database with the same two orders, and drives the real shell
// on top of it. SetUp only seeds; a test calls open() itself, so it can change rows first and have
// the view's first load see them.
class ReceiptApShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        // The session is saved offline before a window exists, so receipts and payments go to the
        // local database unless a test saves another session.
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        set_file_chooser(chooser);
        // The lock is held until SetUp returns, which is before open() runs and the view begins
        // loading.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // PO-10 is 2 × 500.000 = 1.000.000 plus 10% VAT, hence the total of 1.100.000, and its
        // line is tied to a sales order line that wants 2 pieces. PO-11 is a draft with a total of
        // 0, whose supplier has no bank data and whose line has no catalog item. Stock and cost
        // start at 0, so a receipt's effect can be read straight from the item row.
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, name, company_name, tax_code, address, bank_bin, bank_account_no, "
            "bank_account_holder) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương', '0301112223', '12 Lê Lợi', '970436', "
            "'0071000123456', 'CONG TY ANH DUONG'), (2, 'Chị Tư', '', '', '', '', '', '');"
            "INSERT INTO catalog_items (id, sku, name, unit, cost_price, stock_qty) "
            "VALUES (100, 'VAN-1', 'Van điện từ', 'Cái', 0, 0);"
            "INSERT INTO sales_orders (id, so_code, customer_name, status, deposit_required, deposit_paid, "
            "deposit_status) VALUES (5, 'SO-5', 'Khách A', 'confirmed', 0, 0, 'not_required');"
            "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, ordered_qty) "
            "VALUES (50, 5, 100, 'VAN-1', 'Van', 2);"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount) "
            "VALUES (10, 'PO-10', 1, 'Công ty Ánh Dương', 'ordered', '2025-03-01', 1100000),"
            "(11, 'PO-11', 2, 'Chị Tư', 'draft', '2025-03-02', 0);"
            "INSERT INTO purchase_order_items (id, po_id, catalog_item_id, sales_order_item_id, sku, item_name, unit, "
            "ordered_qty, unit_cost, line_total, vat_percent) VALUES "
            "(1, 10, 100, 50, 'VAN-1', 'Van điện từ', 'Cái', 2, 500000, 1000000, 10),"
            "(2, 11, NULL, NULL, 'BOM-2', 'Bơm ly tâm', 'Cái', 1, 0, 0, 10);"));
    }
    void TearDown() override {
        // Wait for the workers first: a running task may still use the chooser or the database,
        // and the fixture's members are destroyed soon after this function.
        background_pool().waitForDone();
        set_file_chooser(nullptr);
        cloud::set_cloud_rpc_calls({});
    }
    // Brings the shell to the purchase-order tab with both seeded orders loaded, then redirects
    // the view's message hooks. Call it once, after any extra seeding and before using view or
    // shell.
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing it also deleted it, the pointer would delete
        // it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-procurement");
        view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        // Waiting for both orders matters because order() and the row buttons read this list; an
        // early look would find it empty.
        ASSERT_TRUE(wait_until([&] { return view->loaded && view->purchase_orders.size() == 2; }));
        click("nav-proc-po");
        ASSERT_TRUE(wait_until([&] { return shown("po-table"); }));
        // From here on these three kinds of message land in the vectors instead of on screen.
        // Toasts raised by another route are still found with toast_with().
        view->hooks.notify_success = [this](const QString& t) { successes.push_back(t); };
        view->hooks.notify_error = [this](const QString& t) { errors.push_back(t); };
        view->hooks.warn = [this](const QString& t) { warnings.push_back(t); };
    }
    template <class W = QWidget>
    W* find_shown(const QString& id) {
        W* out = nullptr;
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == id && w->isVisible())
                if (auto* c = qobject_cast<W*>(w)) out = c;
        return out;
    }
    void click(const char* id) { click(QString::fromLatin1(id)); }
    void click(const QString& id) {
        QAbstractButton* b = nullptr;
        // The button is looked up afresh on each pass, so one that is rebuilt or enabled by a
        // finishing load is picked up and no pointer to a deleted widget is kept.
        ASSERT_TRUE(wait_until([&] { return (b = find_shown<QAbstractButton>(id)) != nullptr && b->isEnabled(); }))
            << id.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool shown(const char* id) { return find_shown(QString::fromLatin1(id)) != nullptr; }
    // Gives null when the field is not visible, and the tests use the result directly, so call it
    // only once the dialog is on screen.
    QLineEdit* edit(const char* id) { return find_shown<QLineEdit>(QString::fromLatin1(id)); }
    // A missing label reads as an empty string, which lets this be polled inside wait_until()
    // while the label is still to appear.
    QString label_text(const char* id) {
        auto* l = find_shown<QLabel>(QString::fromLatin1(id));
        return l ? l->text() : QString();
    }
    // Every text of the widget and its labels.
    QString texts_of(const char* id) {
        QWidget* w = find_shown(QString::fromLatin1(id));
        if (!w) return {};
        QString out;
        if (auto* l = qobject_cast<QLabel*>(w)) out += l->text();
        // The search goes through all levels below the widget, so a message box can be checked
        // without knowing which of its labels holds the text.
        for (auto* l : w->findChildren<QLabel*>()) out += l->text() + QLatin1Char('\n');
        return out;
    }
    // Matches on the beginning only, so a caller can leave out a varying tail such as the path of
    // a saved file.
    ToastWidget* toast_with(const QString& start) {
        for (auto* t : window->findChildren<ToastWidget*>())
            if (t->message().startsWith(start)) return t;
        return nullptr;
    }
    void screenshot(QWidget* w, const char* name) {
        // Pictures are taken only when the variable names a folder. Without it the function
        // returns at once, and ordinary runs do not pay for the pause below.
        if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
            QTest::qWait(600);
            w->grab().save(QString::fromUtf8(out) + QStringLiteral("/") + QString::fromLatin1(name));
        }
    }
    // Reads one value straight from the database, past the view and its cached lists. A failed
    // query and a NULL both come back as an empty string. Counts are cast or joined into text in
    // the SQL, because the value is fetched as text.
    std::string text_of(const char* sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(sql);
        return v && *v ? **v : std::string();
    }
    // The reference points into the view's own list, so use it before the next reload, or copy the
    // bundle. An unknown id yields a shared empty bundle instead of failing, which is why tests
    // wait for the list to be filled first.
    const b2b::PurchaseOrderBundle& order(std::int64_t id) {
        for (const auto& b : view->purchase_orders)
            if (b.order.id == id) return b;
        static const b2b::PurchaseOrderBundle none;
        return none;
    }

    // Members are destroyed in reverse order: the window goes before the database it uses, and the
    // database before the folder that holds its file. Keep this order when adding members.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "nhapkho.db", StorageMode::Offline);
    std::shared_ptr<SaveChooser> chooser = std::make_shared<SaveChooser>();
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    ProcurementView* view = nullptr;
    std::vector<QString> successes, errors, warnings;
};

// Follows one partial receipt from the row button through validation, a double submit, the stock
// and reservation figures, and the toast's next step.
TEST_F(ReceiptApShellTest, GoodsReceiptFromTheRowReservesAndOffersTheDeliveryNote) {
    open();
    // Newest first: PO-11 (draft) then PO-10 (ordered), which now offers "Nhập kho".
    click("po-tbl-grn-1");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("grn-dialog"))); }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Nhập kho theo PO (GRN) — PO-10"));
    // The form opens filled with what is still to come: 2 ordered less 0 received gives 2, with
    // the order's unit cost written with dots.
    EXPECT_EQ(edit("grn-recv-0")->text(), QStringLiteral("2"));
    EXPECT_EQ(edit("grn-rej-0")->text(), QStringLiteral("0"));
    EXPECT_EQ(edit("grn-cost-0")->text(), QStringLiteral("500.000"));
    EXPECT_EQ(label_text("grn-line-figures-0"),
              QStringLiteral("Đặt: 2 · Đã nhận: 0 · Từ chối: 0 · Còn lại: 2 Cái"));
    screenshot(dialog, "procurement-grn-dialog.png");

    // A bad quantity is shown; the note does not clear it, a quantity does.
    edit("grn-recv-0")->setText(QStringLiteral("abc"));
    click("grn-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return shown("grn-error"); }));
    EXPECT_TRUE(texts_of("grn-error").contains(QStringLiteral("Số lượng nhập đạt không hợp lệ (hoặc âm) cho \"Van điện từ\".")));
    edit("grn-note")->setText(QStringLiteral("kiện móp"));
    // Gives the event loop time to act on the edit, so that an error box cleared by a queued event
    // would be noticed here.
    QTest::qWait(20);
    EXPECT_TRUE(shown("grn-error"));
    click("grn-zero-all");
    ASSERT_TRUE(wait_until([&] { return !shown("grn-error"); }));
    EXPECT_EQ(edit("grn-recv-0")->text(), QStringLiteral("0"));
    click("grn-fill-all");
    EXPECT_EQ(edit("grn-recv-0")->text(), QStringLiteral("2"));

    // Two quick submits write one receipt.
    // Whole pieces: the line counts "Cái" (half of one is refused before the save).
    edit("grn-recv-0")->setText(QStringLiteral("1"));
    auto* grn = qobject_cast<GoodsReceiptDialog*>(dialog);
    ASSERT_NE(grn, nullptr);
    // Submitted by direct calls, not clicks: no events run between the two, so the first save
    // cannot finish and close the dialog before the second call. That call must be stopped by the
    // saving flag.
    grn->submit_goods_receipt();
    EXPECT_TRUE(grn->state().saving);
    grn->submit_goods_receipt();
    ASSERT_TRUE(wait_until([&] { return !find_shown<QDialog>(QStringLiteral("grn-dialog")); }));
    // A second receipt would show here as a count of 2 and the note listed twice. The note typed
    // before the quantity errors must also have survived them.
    EXPECT_EQ(text_of("SELECT COUNT(*) || '|' || group_concat(note) FROM goods_receipts"), "1|kiện móp");
    // One piece arrives on empty stock, so the cost becomes the line's unit cost of 500000,
    // without the 10% VAT. The sales order wants 2, so the single piece is reserved at once.
    EXPECT_EQ(text_of("SELECT printf('%g', stock_qty) || '@' || cost_price || ' r' || printf('%g', reserved_qty) "
                      "FROM catalog_items WHERE id = 100"),
              "1@500000 r1");
    EXPECT_EQ(text_of("SELECT printf('%g', reserved_qty) FROM sales_order_items WHERE id = 50"), "1");
    // 1 of the 2 ordered pieces has come, so the order stays open for the rest.
    EXPECT_EQ(text_of("SELECT status FROM purchase_orders WHERE id = 10"), "partially_received");
    EXPECT_EQ(text_of("SELECT COUNT(*) || '|' || actor_email FROM inventory_movements"), "1|Quản trị viên (Admin)");

    // Reserved for the sales order: the toast leads to the delivery notes.
    ToastWidget* toast = nullptr;
    ASSERT_TRUE(wait_until([&] { return (toast = toast_with(QStringLiteral("Nhập kho PO-10 thành công"))); }));
    // Available stock is what was received less what was reserved: 1 − 1 = 0.
    EXPECT_EQ(toast->message(),
              QStringLiteral("Nhập kho PO-10 thành công: nhận 1 (tự giữ chỗ SO: 1, tồn khả dụng mới: 0, từ chối: 0)."));
    QAbstractButton* next = nullptr;
    // The button's object name has a varying end, so it is found by its prefix among the toast's
    // own buttons.
    for (auto* b : toast->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith(QStringLiteral("toast-next-step-"))) next = b;
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->text().startsWith(QStringLiteral("Lập Phiếu xuất (DN)"))) << next->text().toStdString();
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return shell->content()->currentWidget()->objectName() == "inventory-view"; }));
}

// Checks when the opener returns null, by order status and by role, and that a refused save leaves
// the dialog open with its input.
TEST_F(ReceiptApShellTest, GoodsReceiptOpenersAndTheOnlineGuard) {
    open();
    // A draft warns; a role without the right gets nothing.
    EXPECT_EQ(open_goods_receipt_dialog(*view, order(11)), nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("PO PO-11 đang ở trạng thái Nháp")));
    view->apply_procurement_user_role(UserRole::Accountant);
    ASSERT_TRUE(wait_until([&] { return view->loaded; }));
    EXPECT_EQ(open_goods_receipt_dialog(*view, order(10)), nullptr);
    view->apply_procurement_user_role(UserRole::Purchasing);
    // Changing the role may refill the list, so wait for both orders; otherwise order(10) could
    // hand the opener the empty bundle.
    ASSERT_TRUE(wait_until([&] { return view->loaded && view->purchase_orders.size() == 2; }));

    // Online without a sign-in: the guard's text after the prefix; nothing written.
    cloud::CloudSession online;
    online.storage_mode = StorageMode::Online;
    ASSERT_TRUE(cloud::save_cloud_session(online));
    GoodsReceiptDialog* dialog = open_goods_receipt_dialog(*view, order(10));
    ASSERT_NE(dialog, nullptr);
    click("grn-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return !errors.empty(); }));
    const QString expected = QStringLiteral(
        "Lỗi nhập kho theo PO (GRN): Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập "
        "hoặc chuyển sang Chế độ Offline trước khi nhập kho theo PO (GRN).");
    // The same text goes to the error hook and to the box in the dialog, so both are checked.
    EXPECT_EQ(errors[0], expected);
    ASSERT_TRUE(wait_until([&] { return shown("grn-error"); }));
    EXPECT_TRUE(texts_of("grn-error").contains(expected));
    // The flag must drop after a failure, or the still open dialog could not be submitted again.
    EXPECT_FALSE(dialog->state().saving);
    EXPECT_EQ(edit("grn-recv-0")->text(), QStringLiteral("2"));  // kept as typed
    EXPECT_EQ(text_of("SELECT CAST(COUNT(*) AS TEXT) FROM goods_receipts"), "0");
    dialog->close();
}

// The landed cost of a receipt that does not read is refused in the
// dialog: no receipt, no stock, no cost of 0 spread over the goods.
TEST_F(ReceiptApShellTest, AnUnreadableLandedCostIsRefusedAndNothingReceived) {
    open();
    GoodsReceiptDialog* dialog = open_goods_receipt_dialog(*view, order(10));
    ASSERT_NE(dialog, nullptr);
    struct Case {
        const char* typed;
        const char* message_part;
    };
    // A readable negative number gets its own message. Text that is not a plain amount, including
    // the shorthand "1tr2", is refused instead of being read in part as 1 or 12.
    const Case cases[] = {
        {"-500000", "không được âm"},
        {"1tr2", "không phải số tiền"},
        {"abc", "không phải số tiền"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit("grn-landed")->setText(QString::fromUtf8(c.typed));
        click("grn-dlg-ok");
        // The box of the case before may still show: wait for this one's text.
        ASSERT_TRUE(wait_until([&] {
            return shown("grn-error") && texts_of("grn-error").contains(QString::fromUtf8(c.message_part));
        }));
        const QString shown_text = texts_of("grn-error");
        EXPECT_TRUE(shown_text.contains(QString::fromUtf8("Chi phí vận chuyển / mua hàng chưa VAT"))) << shown_text.toStdString();
        EXPECT_TRUE(shown_text.contains(QString::fromUtf8(c.message_part))) << shown_text.toStdString();
        EXPECT_FALSE(dialog->state().saving);
    }
    // Checked once after all the cases, so a row written by any of the three submits would show.
    EXPECT_EQ(text_of("SELECT CAST(COUNT(*) AS TEXT) FROM goods_receipts"), "0");
    EXPECT_EQ(text_of("SELECT CAST(COUNT(*) AS TEXT) FROM inventory_movements"), "0");
    EXPECT_TRUE(toast_with(QStringLiteral("Nhập kho PO-10 thành công")) == nullptr);
    dialog->close();
}

// Walks one order through the payment dialog: payee panel and QR code, the cap on the amount, a
// saved payment, then the voucher exports from the history row.
TEST_F(ReceiptApShellTest, ApDialogPaysWithVietQrAndPrintsTheVoucher) {
    open();
    // Opened through the button of the order's detail dialog, which covers that route as well; the
    // later tests call the opener directly.
    view->hooks.open_po_detail_dialog(order(10));
    click("po-dlg-ap");
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("ap-dialog"))); }));
    auto* ap = qobject_cast<ApPaymentDialog*>(dialog);
    ASSERT_NE(ap, nullptr);
    ASSERT_TRUE(wait_until([&] { return shown("ap-history-empty"); }));
    EXPECT_EQ(label_text("ap-payee-bank"), QStringLiteral("Ngân hàng: Vietcombank (970436)"));
    EXPECT_EQ(label_text("ap-payee-account"), QStringLiteral("STK: 0071000123456\nChủ TK: CONG TY ANH DUONG"));
    // Nothing received yet: a static code.
    EXPECT_EQ(label_text("ap-payee-qr-caption"), QStringLiteral("QR tĩnh · Nội dung: TT PO-10"));
    EXPECT_EQ(label_text("ap-sum-remaining"), QStringLiteral("Còn nợ AP: 0 đ"));

    // Typing an amount redraws the code with it; the same amount again builds nothing.
    const int builds = ap->qr_builds();
    edit("ap-amount")->setText(QStringLiteral("1.000.000"));
    ASSERT_TRUE(wait_until([&] {
        return label_text("ap-payee-qr-caption") == QStringLiteral("Số tiền QR: 1.000.000 đ · Nội dung: TT PO-10");
    }));
    EXPECT_EQ(ap->qr_builds(), builds + 1);
    edit("ap-amount")->setText(QStringLiteral("1000000"));
    EXPECT_EQ(ap->qr_builds(), builds + 1);
    edit("ap-amount")->clear();
    ASSERT_TRUE(wait_until([&] { return label_text("ap-payee-qr-caption").startsWith(QStringLiteral("QR tĩnh")); }));

    // The advance cap is the order total less what was paid.
    click("ap-fill-remaining");
    EXPECT_EQ(edit("ap-amount")->text(), QStringLiteral("1.100.000"));
    // One đồng above the cap of 1.100.000 − 0 paid, the smallest amount that must be refused.
    edit("ap-amount")->setText(QStringLiteral("1100001"));
    click("ap-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return shown("ap-error"); }));
    EXPECT_TRUE(texts_of("ap-error").contains(
        QStringLiteral("Số tiền chi (1.100.001 đ) vượt quá phần còn lại tối đa của PO (1.100.000 đ).")));

    edit("ap-invoice-no")->setText(QStringLiteral("1C26TAA-0001234"));
    click("ap-due-date-30d");
    edit("ap-amount")->setText(QStringLiteral("500000"));
    edit("ap-bank-ref")->setText(QStringLiteral("UNC-77"));
    edit("ap-note")->setText(QStringLiteral("đợt 1"));
    click("ap-method-cash");
    // Wait for the choice to reach the state before submitting, since the saved record is expected
    // to say cash.
    ASSERT_TRUE(wait_until([&] { return ap->state().method == "cash"; }));
    click("ap-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return shown("ap-notice"); }));
    EXPECT_TRUE(texts_of("ap-notice").contains(QStringLiteral(
        "Đã ghi nhận chi trả AP 500.000 đ cho PO-10. Bạn có thể bấm \"In Phiếu chi (PDF/Excel)\" ở lịch sử bên dưới ngay "
        "lập tức.")));
    ASSERT_EQ(successes.size(), 1u);
    // What belongs to the single payment is emptied, so the next one starts blank. The invoice
    // number belongs to the order and stays.
    EXPECT_TRUE(edit("ap-amount")->text().isEmpty());
    EXPECT_TRUE(edit("ap-bank-ref")->text().isEmpty());
    EXPECT_TRUE(edit("ap-note")->text().isEmpty());
    EXPECT_EQ(edit("ap-invoice-no")->text(), QStringLiteral("1C26TAA-0001234"));
    EXPECT_EQ(text_of("SELECT vendor_invoice_no || '|' || ap_paid_amount FROM purchase_orders WHERE id = 10"),
              "1C26TAA-0001234|500000");
    EXPECT_EQ(text_of("SELECT method || '|' || bank_ref || '|' || note FROM payment_records"), "cash|UNC-77|đợt 1");
    ASSERT_TRUE(wait_until([&] { return shown("ap-history-main-0"); }));
    EXPECT_TRUE(label_text("ap-history-main-0").startsWith(QStringLiteral("PC-1 · ")));
    EXPECT_EQ(label_text("ap-history-detail-0"), QStringLiteral("UNC: UNC-77 · XN: Quản trị viên (Admin) · đợt 1"));
    screenshot(dialog, "procurement-ap-dialog.png");

    // The voucher: "PC-1", an extension added, the file-saved toast; no
    // info toast for a workbook.
    const std::filesystem::path target = dir.data_dir() / "phieu-chi";
    chooser->answer = target;
    click("ap-pc-xlsx-0");
    ASSERT_TRUE(wait_until([&] { return toast_with(QStringLiteral("Đã xuất Excel Phiếu chi PC-1: ")) != nullptr; }));
    ASSERT_EQ(chooser->asked.size(), 1u);
    EXPECT_EQ(chooser->asked[0].suggested_name, QStringLiteral("PC-1.xlsx"));
    EXPECT_EQ(chooser->asked[0].title, QStringLiteral("Xuất Phiếu chi tiền PC-1 ra Excel"));
    EXPECT_TRUE(std::filesystem::exists(target.string() + ".xlsx"));
    EXPECT_EQ(toast_with(QStringLiteral("Đang kết xuất PDF")), nullptr);
    ASSERT_TRUE(wait_until([&] { return !ap->state().exporting; }));

    // A cancelled prompt ends the export quietly; a busy dialog ignores a click.
    chooser->answer.reset();
    // Called directly with true for PDF. The cancelled prompt is still recorded, so asked grows
    // from 1 to 2, and exporting is already false when the call returns.
    ap->start_ap_payment_voucher_export(ap->state().payments.at(0), true);
    EXPECT_FALSE(ap->state().exporting);
    EXPECT_EQ(chooser->asked.size(), 2u);
    chooser->answer = dir.data_dir() / "pc.pdf";
    ap->start_ap_payment_voucher_export(ap->state().payments.at(0), true);
    EXPECT_TRUE(ap->state().exporting);
    // This call comes while the PDF is still being made. It must return before prompting, so asked
    // stays at 3: the workbook, the cancelled prompt and this PDF.
    ap->start_ap_payment_voucher_export(ap->state().payments.at(0), false);
    EXPECT_EQ(chooser->asked.size(), 3u);
    EXPECT_NE(toast_with(QStringLiteral("Đang kết xuất PDF Phiếu chi PC-1...")), nullptr);
    // A real document compile can take far longer than the default 5 seconds, hence the limit of a
    // minute.
    ASSERT_TRUE(wait_until([&] { return !ap->state().exporting; }, 60000));
    // A real compile where the Typst command is installed; without it the
    // failure is reported, not a saved file.
    if (!QStandardPaths::findExecutable(QStringLiteral("typst")).isEmpty()) {
        EXPECT_NE(toast_with(QStringLiteral("Đã xuất PDF Phiếu chi PC-1: ")), nullptr);
        EXPECT_TRUE(std::filesystem::exists(dir.data_dir() / "pc.pdf"));
    } else {
        EXPECT_NE(toast_with(QStringLiteral("Lỗi xuất Phiếu chi PC-1: ")), nullptr);
    }
}

// An order covered by the supplier's vendor credit owes nothing on the
// ledger, and the dialog says so, with the credit he holds; a voucher of the
// order may still pay what its invoice leaves.
TEST_F(ReceiptApShellTest, ApDialogStatesTheLedgersDebtAndTheSuppliersCredit) {
    {
        // The block releases the database lock before open() starts loading. The rows are in place
        // by then, so the first load already counts them.
        auto db = db::lock_database(database);
        // The goods received are worth 1.100.000 and the supplier's credit is 12.500.000, so the
        // credit more than covers the debt: the ledger owes 0 and a credit remains.
        ASSERT_TRUE((*db)->exec(
            "UPDATE purchase_orders SET status = 'received' WHERE id = 10;"
            "UPDATE purchase_order_items SET received_qty = 2 WHERE id = 1;"
            "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, total_received_value, lines_json) "
            "VALUES ('GRN-PO-10-01', 10, '2025-03-03', 1100000, '[]');"
            "INSERT INTO rma_tickets (rma_code, ticket_type, status, closure_outcome, credit_note_amount, "
            "vendor_ap_credit_amount, supplier_id) VALUES ('RMA-1', 'warranty_repair', 'closed', 'vendor_ap_credit', 0, "
            "12500000, 1);"));
    }
    open();
    // The supplier ledger is waited for on its own, since open() only waits for the orders.
    ASSERT_TRUE(wait_until([&] { return view->ap_by_supplier.contains(1); }));
    const b2b::SupplierApSummary ledger = view->ap_by_supplier.at(1);
    // These two checks confirm the setup. Without a debt of 0 and a credit above 0 the label texts
    // below would prove nothing.
    ASSERT_EQ(ledger.outstanding_ap, 0);
    ASSERT_GT(ledger.credit_balance, 0);
    ApPaymentDialog* dialog = open_ap_invoice_payment_dialog(*view, order(10));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(wait_until([&] { return shown("ap-history-empty"); }));
    // Two different figures are in play: the ledger's debt to the supplier, which is 0, and what
    // this order's invoice leaves to pay. The fill button uses the second.
    const std::int64_t invoice_left = dialog->state().figures.ap_remaining;
    ASSERT_GT(invoice_left, 0);
    EXPECT_EQ(label_text("ap-sum-remaining"), QStringLiteral("Còn nợ AP: 0 đ"));
    const QString credit = label_text("ap-sum-ledger-credit");
    EXPECT_TRUE(credit.startsWith(QString::fromUtf8(fmt::format("Dư có NCC: {} đ", format_thousands_dot(ledger.credit_balance)))))
        << credit.toStdString();
    EXPECT_TRUE(credit.contains(QString::fromUtf8(fmt::format("HĐ của PO vẫn còn {} đ có thể chi.",
                                                              format_thousands_dot(invoice_left)))))
        << credit.toStdString();
    click("ap-fill-remaining");
    EXPECT_EQ(edit("ap-amount")->text(), QString::fromUtf8(format_thousands_dot(invoice_left)));
    dialog->close();
}

// Covers saving an invoice number without a payment, a payment refused during the save, and the
// cases in which the opener returns null.
TEST_F(ReceiptApShellTest, ApDialogWithoutBankDataAndTheCloudPath) {
    open();
    // No bank data: no payee panel. The invoice number alone is saved.
    ApPaymentDialog* dialog = open_ap_invoice_payment_dialog(*view, order(11));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(wait_until([&] { return shown("ap-history-empty"); }));
    EXPECT_FALSE(shown("ap-payee"));
    click("ap-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return shown("ap-error"); }));
    EXPECT_TRUE(texts_of("ap-error").contains(
        QStringLiteral("Vui lòng nhập Số hóa đơn đầu vào, Hạn AP hoặc Số tiền thanh toán NCC (> 0).")));
    edit("ap-invoice-no")->setText(QStringLiteral("HD-9"));
    click("ap-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return shown("ap-notice"); }));
    EXPECT_TRUE(texts_of("ap-notice").contains(QStringLiteral("Đã cập nhật Hóa đơn đầu vào / Hạn AP cho PO-11.")));
    EXPECT_EQ(text_of("SELECT vendor_invoice_no FROM purchase_orders WHERE id = 11"), "HD-9");
    dialog->close();

    // A payment the order refuses (a draft takes none; its total lets the
    // dialog's own cap pass) leaves the invoice as it was.
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec("UPDATE purchase_orders SET total_amount = 100 WHERE id = 11"));
    }
    view->reload_procurement_data();
    // Checking loaded alone could pass on the earlier data, so the wait also asks for the new
    // total. With 100 in place, an amount of 1 passes the dialog's cap and reaches the save.
    ASSERT_TRUE(wait_until([&] { return view->loaded && order(11).order.total_amount == 100; }));
    dialog = open_ap_invoice_payment_dialog(*view, order(11));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(wait_until([&] { return shown("ap-history-empty"); }));
    edit("ap-invoice-no")->setText(QStringLiteral("HD-10"));
    edit("ap-amount")->setText(QStringLiteral("1"));
    click("ap-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return shown("ap-error"); }));
    EXPECT_TRUE(texts_of("ap-error").contains(QStringLiteral("Không thể lưu chứng từ AP: ")));
    // Invoice and payment are saved together or not at all: the row keeps HD-9, while the field
    // keeps the typed HD-10 for another try.
    EXPECT_EQ(text_of("SELECT vendor_invoice_no FROM purchase_orders WHERE id = 11"), "HD-9");
    EXPECT_EQ(edit("ap-invoice-no")->text(), QStringLiteral("HD-10"));
    dialog->close();

    // A cancelled order opens nothing; neither does a role without the AP right.
    view->apply_procurement_user_role(UserRole::Purchasing);
    ASSERT_TRUE(wait_until([&] { return view->loaded && view->purchase_orders.size() == 2; }));
    EXPECT_EQ(open_ap_invoice_payment_dialog(*view, order(10)), nullptr);
    // Back to a role that may pay, so that the null below comes from the order's status and not
    // from the role.
    view->apply_procurement_user_role(UserRole::Accountant);
    ASSERT_TRUE(wait_until([&] { return view->loaded && view->purchase_orders.size() == 2; }));
    // A copy is changed, so neither the view's list nor the database row is touched; the opener
    // judges the bundle it is given.
    b2b::PurchaseOrderBundle cancelled = order(10);
    cancelled.order.status = "cancelled";
    EXPECT_EQ(open_ap_invoice_payment_dialog(*view, cancelled), nullptr);
}

}  // namespace
}  // namespace zarem::ui::procurement
