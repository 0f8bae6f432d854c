// The supplier AP ledger and the supplier workbooks, driven from the real
// shell: the row's "AP/PO" button and the profile's way on to the ledger,
// the "Excel" drop-down and the empty tab's buttons, each workbook read back
// or imported again through a fake file chooser.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <QPushButton>
#include <gtest/gtest.h>

#include "cloud/session.h"
#include "export/excel/excel_supplier_list.h"
#include "export/excel_sheet_reader.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/supplier_ap_ledger_dialog.h"
#include "ui/procurement/supplier_workbooks.h"

namespace zarem::ui::procurement {
namespace {
namespace fs = std::filesystem;

// Waits for a condition while events are handled, and gives up after the limit. The predicates
// below often store the widget they have found in a captured pointer, which is set again at each
// try.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Answers every dialog with the next planned path (none: cancelled) and
// remembers what was asked.
class FakeChooser : public FileChooser {
public:
    // Used up from the front, one for each dialog. An empty entry cancels its dialog, and so does
    // a list that has run out.
    std::vector<std::optional<fs::path>> answers;
    // Requests in the order they were made, so a test can check titles and suggested names, and
    // also that no dialog was opened.
    std::vector<FileDialogRequest> asked;
    std::function<void()> while_open;  // runs as if during the dialog
    // The request is recorded before the callback runs, and the answer is taken after it, so the
    // callback finds the dialog already listed and may still change the answers.
    std::optional<fs::path> next(const FileDialogRequest& request) {
        asked.push_back(request);
        if (while_open) while_open();
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    // Saving, opening and choosing a folder all draw on the same list of answers, so a test must
    // plan them in the order in which its jobs ask.
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest& r) override { return next(r); }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest& r) override { return next(r); }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest& r) override { return next(r); }
};

// Runs the real window over a temporary database, with a fixed clock and planned file choices. The
// ledger tests use it directly, the workbook tests through a derived class.
class SupplierLedgerShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        // The chooser is set globally, so it has to be in place before a file job asks for a path.
        set_file_chooser(chooser);
    }
    void TearDown() override {
        // Jobs must have ended before the chooser is taken away and the members are destroyed.
        background_pool().waitForDone();
        set_file_chooser(nullptr);
    }
    // Reports the database's full error text. A failed ASSERT ends this helper but not the test
    // that called it.
    void exec(const char* sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto done = (*db)->exec(sql);
        ASSERT_TRUE(done) << done.error().full_text();
    }
    // Gives -1 when the query fails or has no value, which no expected count can equal.
    std::int64_t count(const char* sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_i64(sql);
        return v && *v ? **v : -1;
    }
    // Searches all windows, because dialogs and the shell are separate top-level widgets. Null
    // means that none is visible at the moment.
    template <class W = QWidget>
    W* find_shown(const QString& id) {
        W* out = nullptr;
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == id && w->isVisible())
                if (auto* c = qobject_cast<W*>(w)) out = c;
        return out;
    }
    // The label not hidden: a redraw hides what it replaces before its deletion.
    QString label(QWidget* in, const QString& id) {
        // isHidden() asks whether the label itself was hidden, so it also works before the window
        // is on screen. A missing label gives a marker text and not an empty one, so it cannot be
        // mistaken for a label without text.
        for (auto* l : in->findChildren<QLabel*>(id))
            if (!l->isHidden()) return l->text();
        return QStringLiteral("<absent>");
    }
    // Opens the window, goes to procurement, sets the role, waits for the first load and then
    // changes to the suppliers tab. Rows the test needs must be in the database before this call,
    // since that load is what fills the tab.
    void open_shell(UserRole role) {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The window belongs to the unique_ptr, so closing it must not delete it too.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QAbstractButton* nav = nullptr;
        ASSERT_TRUE(wait_until([&] { return (nav = find_shown<QAbstractButton>("nav-group-procurement")) != nullptr; }));
        nav->click();
        view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        view->apply_procurement_user_role(role);
        ASSERT_TRUE(wait_until([&] { return view->loaded; }));
        view->set_procurement_tab(3);
    }
    // Messages now shown by the window's toast host; last_toast() takes the back of the list as
    // the newest.
    QStringList toasts() {
        QStringList out;
        for (auto* t : ToastHost::for_window(window.get())->toasts()) out << t->message();
        return out;
    }
    // An entry of the header's "Excel" drop-down, none when it is not offered.
    QAction* excel_entry(const char* id) {
        QToolButton* menu = nullptr;
        // The menu may take a moment to be built. If it does not turn up within the limit the
        // result is null as well, so a test that expects null for an entry first proves that the
        // menu is there.
        if (!wait_until([&] { return (menu = find_shown<QToolButton>("sup-csv-menu")) != nullptr; })) return nullptr;
        for (QAction* a : menu->menu()->actions())
            if (a->objectName() == QLatin1String(id)) return a;
        return nullptr;
    }
    // Both parts are needed: the flag covers the whole job including its dialog, the thread count
    // covers work still running in the pool.
    bool idle() { return !view->file_job_busy && background_pool().activeThreadCount() == 0; }
    // Waits for the job to end on this notification (older ones may have
    // been hidden meanwhile).
    bool ends_with_toast(const QString& text) {
        // Waiting for the text alone could return while the job still holds the flag, and the next
        // job a test starts would then be refused.
        return wait_until([&] { return idle() && !toasts().isEmpty() && toasts().back() == text; });
    }
    QString last_toast() { return toasts().isEmpty() ? QString() : toasts().back(); }

    test::TempDataDir dir;
    // Fixes today as 7 March 2025, which decides what is overdue.
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "ncc.db", StorageMode::Offline);
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    // Declared after the database and the chooser, so the window is destroyed before either of
    // them.
    std::unique_ptr<app::MainWindow> window;
    // Shell and view are not owned here; both pointers are good just as long as the window lives.
    app::AppShell* shell = nullptr;
    ProcurementView* view = nullptr;
};

TEST_F(SupplierLedgerShellTest, TheRowButtonOpensTheLedgerWithItsOrdersAndVouchers) {
    // PO-10 has 7,000,000 received and 4,000,000 paid, so 3,000,000 is open; PO-12 has 2,000,000
    // received and nothing paid. Together that is the debt of 5,000,000. The voided voucher of
    // 1,000,000 must not lower it, and the cancelled PO-11 adds nothing. The total ordered is
    // 10,000,000 + 2,000,000.
    exec("INSERT INTO suppliers (id, name, company_name, tax_code, payment_terms, bank_bin, bank_account_no, "
         "bank_account_holder) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương', '0101234567', 'Net 30', '970436', "
         "'0071000123456', 'CONG TY ANH DUONG');"
         "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount, "
         "ap_paid_amount, ap_due_date) VALUES "
         "(10, 'PO-10', 1, 'Công ty Ánh Dương', 'ordered', '2025-02-01', 10000000, 4000000, '2025-03-06'),"
         "(11, 'PO-11', 1, 'Công ty Ánh Dương', 'cancelled', '2025-02-02', 5000000, 0, '2025-01-01'),"
         "(12, 'PO-12', 1, 'Công ty Ánh Dương', 'received', '2025-02-03', 2000000, 0, '2025-03-07');"
         "INSERT INTO purchase_order_items (po_id, sku, item_name, ordered_qty) VALUES "
         "(10, 'S1', 'Van', 1), (10, 'S2', 'Ống', 2), (12, 'S3', 'Cáp', 1);"
         // 7.000.000 of PO-10's 10.000.000 received, PO-12 whole.
         "INSERT INTO goods_receipts (grn_code, po_id, receipt_date, total_received_value, lines_json) VALUES "
         "('GRN-PO-10-01', 10, '2025-02-15', 7000000, '[]'), ('GRN-PO-12-01', 12, '2025-02-20', 2000000, '[]');"
         "INSERT INTO payment_records (id, direction, ref_type, ref_id, ref_code, partner_id, amount, "
         "payment_date, method, bank_ref, status, void_reason) VALUES "
         "(1, 'ap', 'po', 10, 'PO-10', 1, 4000000, '2025-02-10', 'bank_transfer', 'UNC-1', 'posted', ''),"
         "(2, 'ap', 'po', 10, '', 1, 1000000, '2025-02-11', 'bank_transfer', '', 'voided', 'nhập nhầm');");
    open_shell(UserRole::Accountant);
    QAbstractButton* ap = nullptr;
    ASSERT_TRUE(wait_until([&] { return (ap = find_shown<QAbstractButton>("ap-supplier-0")) != nullptr; }));
    ap->click();
    SupplierApLedgerDialog* dialog = nullptr;
    // The dialog appears first and is filled later, so being visible is not enough. The pointer is
    // looked up anew at each try.
    ASSERT_TRUE(wait_until([&] {
        dialog = qobject_cast<SupplierApLedgerDialog*>(find_shown<QDialog>("sup-ap-dialog"));
        return dialog && !dialog->state().loading;
    }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Công nợ AP & Lịch sử PO — Công ty Ánh Dương"));
    // The view's summary, not zeros.
    EXPECT_EQ(dialog->summary().supplier_id, 1);
    EXPECT_GT(dialog->summary().total_po_value, 0);
    // The cancelled order is not counted.
    EXPECT_EQ(label(dialog, "sup-ap-summary-0"), QStringLiteral("Tổng đặt PO: 12.000.000 đ"));
    // The stored BIN is shown as the name of the bank.
    EXPECT_EQ(label(dialog, "sup-ap-bank"),
              QStringLiteral("TK thanh toán NCC: Vietcombank · STK: 0071000123456 · Chủ TK: CONG TY ANH DUONG"));
    // The headings count what is listed: the cancelled order and the voided voucher are included
    // although they do not enter the sums.
    EXPECT_EQ(label(dialog, "sup-ap-po-heading"), QStringLiteral("Lịch sử Đơn mua hàng — PO (3)"));
    EXPECT_EQ(label(dialog, "sup-ap-pay-heading"), QStringLiteral("Lịch sử thanh toán AP cho NCC (2)"));
    // Newest first: PO-12 due today, PO-11 cancelled, PO-10 due yesterday.
    // Each order owes what the ledger leaves open on it (received less paid),
    // never its total less paid; the rows add up to the ledger's debt.
    EXPECT_EQ(dialog->summary().outstanding_ap, 5'000'000);
    // One order as the dialog shows it; the id is the stem from which the names of its labels are
    // made.
    struct Row {
        const char* id;
        const char* code;
        const char* order;
        const char* amounts;
        bool overdue;
    };
    // PO-12 falls due today and is not yet overdue, while PO-10 fell due the day before. PO-11 has
    // the oldest due date of all, but as a cancelled order it owes nothing and so cannot be late.
    const Row rows[] = {
        {"sup-ap-po-0", "PO-12", "Đặt: 03/02/2025 · 1 dòng", "Tổng: 2.000.000 đ · Đã chi: 0 đ · Nợ: 2.000.000 đ",
         false},
        {"sup-ap-po-1", "PO-11", "Đặt: 02/02/2025 · 0 dòng", "Tổng: 5.000.000 đ · Đã chi: 0 đ · Nợ: 0 đ", false},
        {"sup-ap-po-2", "PO-10", "Đặt: 01/02/2025 · 2 dòng",
         "Tổng: 10.000.000 đ · Đã chi: 4.000.000 đ · Nợ: 3.000.000 đ", true},
    };
    for (const Row& r : rows) {
        const QString id = QString::fromLatin1(r.id);
        EXPECT_EQ(label(dialog, id + "-code"), QString::fromUtf8(r.code)) << r.id;
        EXPECT_EQ(label(dialog, id + "-order"), QString::fromUtf8(r.order)) << r.id;
        EXPECT_EQ(label(dialog, id + "-amounts"), QString::fromUtf8(r.amounts)) << r.id;
        // The overdue mark exists just on a late order, and the danger property of the amounts
        // must agree with it.
        EXPECT_EQ(dialog->findChild<QWidget*>(id + "-overdue") != nullptr, r.overdue) << r.id;
        auto* amounts = dialog->findChild<QLabel*>(id + "-amounts");
        ASSERT_NE(amounts, nullptr);
        EXPECT_EQ(amounts->property("danger").toBool(), r.overdue) << r.id;
    }
    // The later voucher stands first. Its ref_code is empty, so the title falls back on the
    // order's id, as "PO-#10". The check ends at the bracket and leaves the text inside it open.
    EXPECT_TRUE(label(dialog, "sup-ap-pay-0-title").startsWith(QStringLiteral("PC-2 · 11/02/2025 · PO-#10 (")));
    EXPECT_EQ(label(dialog, "sup-ap-pay-0-amount"), QStringLiteral("1.000.000 đ (Đã hủy: nhập nhầm)"));
    // A voided voucher carries a mark of its own, which the posted one below lacks.
    EXPECT_NE(dialog->findChild<QWidget*>("sup-ap-pay-0-void"), nullptr);
    EXPECT_EQ(label(dialog, "sup-ap-pay-1-amount"), QStringLiteral("4.000.000 đ · UNC: UNC-1"));
    EXPECT_EQ(dialog->findChild<QWidget*>("sup-ap-pay-1-void"), nullptr);
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(300);
        dialog->grab().save(QString::fromUtf8(out) + QStringLiteral("/procurement-supplier-ap-ledger.png"));
    }
    // Watches for the deletion. The first ledger must be gone before the next is looked up,
    // because both have the same object name.
    QPointer<SupplierApLedgerDialog> alive(dialog);
    auto* close = dialog->findChild<QAbstractButton*>("sup-ap-close");
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_TRUE(wait_until([&] { return !alive; }));

    // The profile's "Xem Công nợ & Lịch sử PO" leads to the same ledger.
    QToolButton* more = nullptr;
    ASSERT_TRUE(wait_until([&] { return (more = find_shown<QToolButton>("sup-more-0")) != nullptr; }));
    // The first entry of the row menu opens the profile.
    more->menu()->actions().front()->trigger();
    QAbstractButton* onward = nullptr;
    ASSERT_TRUE(wait_until([&] { return (onward = find_shown<QAbstractButton>("sup-detail-open-ap")) != nullptr; }));
    onward->click();
    // The profile must have left the screen by the time the ledger has loaded, so the two dialogs
    // do not stand on top of each other.
    ASSERT_TRUE(wait_until([&] {
        dialog = qobject_cast<SupplierApLedgerDialog*>(find_shown<QDialog>("sup-ap-dialog"));
        return dialog && !dialog->state().loading && find_shown("sup-detail-dialog") == nullptr;
    }));
    EXPECT_EQ(dialog->state().purchase_orders.size(), 3u);
    dialog->close();

    // Without procurement access nothing opens.
    view->apply_procurement_user_role(UserRole::Sales);
    // The role is checked before anything is loaded, so an empty supplier will do here.
    EXPECT_EQ(open_supplier_ap_ledger_dialog(*view, Supplier{}), nullptr);
}

// Builds the dialog by itself and hands it the result of the load by hand, so the loading state
// lasts as long as the test needs it.
TEST_F(SupplierLedgerShellTest, LoadingThenAFailedLoadAndASupplierWithoutSummary) {
    Supplier s;
    s.id = 5;
    s.name = "Chị Tư";
    s.bank_bin = "970436";
    // An empty summary stands for a supplier without orders, and today's date is passed in.
    SupplierApLedgerDialog dialog(s, b2b::SupplierApSummary{}, "2025-03-07", nullptr);
    dialog.show();
    EXPECT_EQ(label(&dialog, "sup-ap-po-heading"), QStringLiteral("Lịch sử Đơn mua hàng — PO (0)"));
    EXPECT_EQ(label(&dialog, "sup-ap-loading"), QStringLiteral("Đang tải danh sách PO & phiếu chi..."));
    // While loading only the order section says so; the voucher section is bare.
    EXPECT_EQ(label(&dialog, "sup-ap-pay-empty"), QStringLiteral("<absent>"));
    // The BIN is enough for the line to appear: the account number stays empty and the missing
    // holder becomes a dash.
    EXPECT_EQ(label(&dialog, "sup-ap-bank"), QStringLiteral("TK thanh toán NCC: Vietcombank · STK:  · Chủ TK: —"));
    // Zeros: the RTV and aging lines are left out.
    EXPECT_EQ(label(&dialog, "sup-ap-summary-3"), QStringLiteral("Còn nợ: 0 đ (Quá hạn: 0 đ)"));
    EXPECT_EQ(label(&dialog, "sup-ap-summary-4"), QStringLiteral("<absent>"));

    // The failure ends the loading state too, so the dialog does not stay stuck on its loading
    // text.
    dialog.finish_supplier_ap_ledger_load(fail("ổ đĩa lỗi"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.state().loading);
    EXPECT_EQ(label(&dialog, "sup-ap-error"), QStringLiteral("Không thể tải sổ công nợ NCC: ổ đĩa lỗi"));
    // The empty texts appear next to the error, since after the failure there is still nothing to
    // list.
    EXPECT_EQ(label(&dialog, "sup-ap-po-empty"), QStringLiteral("Nhà cung cấp này chưa phát sinh Đơn mua hàng nào."));
    EXPECT_EQ(label(&dialog, "sup-ap-pay-empty"),
              QStringLiteral("Chưa có phiếu chi AP nào ghi nhận cho nhà cung cấp này."));
    EXPECT_EQ(label(&dialog, "sup-ap-pay-heading"), QStringLiteral("Lịch sử thanh toán AP cho NCC (0)"));
    EXPECT_EQ(label(&dialog, "sup-ap-loading"), QStringLiteral("<absent>"));
}

// ---------------------------------------------------------------------------

class SupplierWorkbookShellTest : public SupplierLedgerShellTest {};

// Exports, imports the same file, writes the template and imports that, using the row count to
// tell which steps changed the table.
TEST_F(SupplierWorkbookShellTest, ExportThenImportOfThatFileAddsNothing) {
    // The first supplier has a VAT of 150, which the workbook must show as 100. The third has
    // neither company nor tax code, so it has to be recognised again without them.
    exec("INSERT INTO suppliers (id, name, company_name, tax_code, phone, default_vat_percent) VALUES "
         "(1, 'Anh Ba', 'Công ty Ánh Dương', '0101234567', '0901234567', 150),"
         "(2, 'Chị Tư', 'Công ty Bình Minh', '0309876543', '0281234567', 8),"
         "(3, 'Cô Năm', '', '', '0907000111', 10);");
    open_shell(UserRole::Purchasing);
    ASSERT_TRUE(wait_until([&] { return view->all_suppliers.size() == 3; }));
    // A search showing one supplier still exports all of them.
    view->supplier_search_input->setText(QStringLiteral("Bình Minh"));
    // The filtered list is down to one while the full list keeps three; the export has to use the
    // full one.
    ASSERT_TRUE(wait_until([&] { return view->suppliers.size() == 1; }));

    const fs::path chosen = dir.root() / "danh_sach";  // no extension
    // The job has to add the extension itself: the chosen "danh_sach" must end up as
    // "danh_sach.xlsx", in the message and on disk.
    chooser->answers = {chosen};
    QAction* export_entry = excel_entry("sup-csv-export");
    ASSERT_NE(export_entry, nullptr);
    export_entry->trigger();
    const fs::path written = dir.root() / "danh_sach.xlsx";
    ASSERT_TRUE(ends_with_toast(QString::fromStdString("Đã xuất 3 Nhà cung cấp ra Excel (.xlsx): " + written.string())))
        << last_toast().toStdString();
    ASSERT_EQ(chooser->asked.size(), 1u);
    EXPECT_EQ(chooser->asked[0].title, QStringLiteral("Xuất danh sách Nhà cung cấp ra Excel (.xlsx)"));
    EXPECT_EQ(chooser->asked[0].suggested_name, QStringLiteral("danh_sach_nha_cung_cap.xlsx"));
    ASSERT_TRUE(fs::exists(written));
    {
        const auto book = test::read_xlsx_book(written);
        const auto& sheet = book.sheet("NhaCungCap");
        int vat_100 = 0;
        // Rows 2 to 4 hold the suppliers below the header, and column M their VAT. Counting the
        // value 100 leaves their order open; the stored values are 150, 8 and 10, so exactly one
        // row can show it.
        for (int r = 2; r <= 4; ++r) vat_100 += sheet.number("M" + std::to_string(r)) == 100 ? 1 : 0;
        EXPECT_EQ(vat_100, 1);
        // An empty A5 shows that no fourth supplier was written.
        EXPECT_FALSE(sheet.has("A5"));
    }

    chooser->answers = {written};
    QAction* import_entry = excel_entry("sup-csv-import");
    ASSERT_NE(import_entry, nullptr);
    import_entry->trigger();
    // All three are recognised, even the one whose VAT is 100 in the file and 150 in the table,
    // and none is counted as an update.
    ASSERT_TRUE(ends_with_toast(QStringLiteral("Nhập Excel Nhà cung cấp xong: thêm mới 0, cập nhật 0, bỏ qua 3.")))
        << last_toast().toStdString();
    EXPECT_EQ(chooser->asked.back().title, QStringLiteral("Nhập danh sách Nhà cung cấp từ Excel (.xlsx)"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers"), 3);

    // The template, then its import: three new suppliers and a reload.
    const fs::path tmpl = dir.root() / "mau.xlsx";
    chooser->answers = {tmpl};
    QAction* template_entry = excel_entry("sup-csv-template");
    ASSERT_NE(template_entry, nullptr);
    template_entry->trigger();
    // The template comes with three example rows, which the import below then takes as real
    // suppliers.
    ASSERT_TRUE(
        ends_with_toast(QString::fromStdString("Đã xuất file mẫu Excel (.xlsx) NCC (3 dòng ví dụ): " + tmpl.string())))
        << last_toast().toStdString();
    EXPECT_EQ(chooser->asked.back().title, QStringLiteral("Lưu file mẫu Excel Nhà cung cấp"));
    EXPECT_EQ(chooser->asked.back().suggested_name, QStringLiteral("zarem_mau_nha_cung_cap.xlsx"));
    chooser->answers = {tmpl};
    QAction* again = excel_entry("sup-csv-import");
    ASSERT_NE(again, nullptr);
    again->trigger();
    // The file is previewed first; nothing is written until it is confirmed.
    QPushButton* confirm = nullptr;
    // The preview is a window of its own, so its button is searched for from the top-level
    // widgets. A hidden one does not count.
    ASSERT_TRUE(wait_until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = w->findChild<QPushButton*>(QStringLiteral("supplier-import-prev-apply")); b && b->isVisible())
                confirm = b;
        return confirm != nullptr;
    }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers"), 3);
    // The button names how many rows will be written.
    EXPECT_EQ(confirm->text(), QStringLiteral("Nhập 3 dòng hợp lệ"));
    confirm->click();
    ASSERT_TRUE(ends_with_toast(QStringLiteral("Nhập Excel Nhà cung cấp xong: thêm mới 3, cập nhật 0, bỏ qua 0.")))
        << last_toast().toStdString();
    // The reload that followed shows them.
    EXPECT_TRUE(wait_until([&] { return view->all_suppliers.size() == 6; }));
}

TEST_F(SupplierWorkbookShellTest, CancelWritesNothingAndASecondJobWaits) {
    // No supplier is inserted first, so the tab shows its empty state with the two buttons.
    open_shell(UserRole::Admin);
    // The empty tab offers the template and the import.
    QAbstractButton* tmpl = nullptr;
    ASSERT_TRUE(wait_until([&] { return (tmpl = find_shown<QAbstractButton>("sup-empty-template")) != nullptr; }));
    ASSERT_NE(find_shown<QAbstractButton>("sup-empty-import"), nullptr);
    // While the dialog is open every other file job is refused.
    chooser->while_open = [&] {
        // The flag is already set when the dialog opens. If one of the three calls got through, it
        // would ask the chooser, which would run this callback again; the single request counted
        // below shows that none did.
        EXPECT_TRUE(view->file_job_busy);
        start_supplier_excel_export(*view);
        start_supplier_excel_import(*view);
        start_supplier_template_export(*view);
    };
    // No answer is planned, so the chooser reports a cancelled dialog.
    tmpl->click();
    ASSERT_TRUE(wait_until([&] { return idle(); }));
    EXPECT_EQ(chooser->asked.size(), 1u);
    // Removed so that the later dialogs of this test open without the nested attempts.
    chooser->while_open = {};
    // Neither the cancelled job nor the three refused ones show a message.
    EXPECT_TRUE(toasts().isEmpty());
    for (const auto& e : fs::directory_iterator(dir.root()))
        EXPECT_NE(e.path().extension(), ".xlsx") << e.path();
    // The drop-down is usable again.
    QToolButton* menu = nullptr;
    ASSERT_TRUE(wait_until([&] { return (menu = find_shown<QToolButton>("sup-csv-menu")) != nullptr && menu->isEnabled(); }));

    // An empty list exports its header alone; the empty tab's import button
    // asks for a file to open.
    const fs::path empty = dir.root() / "trong.xlsx";
    chooser->answers = {empty};
    QAction* export_entry = excel_entry("sup-csv-export");
    ASSERT_NE(export_entry, nullptr);
    export_entry->trigger();
    ASSERT_TRUE(ends_with_toast(QString::fromStdString("Đã xuất 0 Nhà cung cấp ra Excel (.xlsx): " + empty.string())))
        << last_toast().toStdString();
    // With no supplier to list, the sheet still gets its heading row.
    EXPECT_EQ(test::read_xlsx_book(empty).sheet("NhaCungCap").text("A1"), "Tên NCC");
    QAbstractButton* import = nullptr;
    ASSERT_TRUE(wait_until([&] { return (import = find_shown<QAbstractButton>("sup-empty-import")) != nullptr && import->isEnabled(); }));
    import->click();
    // Template, export and import make three requests. The export used up the one planned answer,
    // so this import is cancelled and changes nothing.
    ASSERT_TRUE(wait_until([&] { return idle() && chooser->asked.size() == 3; }));
    EXPECT_EQ(chooser->asked.back().title, QStringLiteral("Nhập danh sách Nhà cung cấp từ Excel (.xlsx)"));
}

// This role may export but not bring data in: the menu leaves those entries out, and the functions
// refuse on their own account as well.
TEST_F(SupplierWorkbookShellTest, TheAccountantOnlyExports) {
    exec("INSERT INTO suppliers (id, name) VALUES (1, 'Anh Ba');");
    open_shell(UserRole::Accountant);
    // Comes first because it also proves that the menu exists; the two null results below could
    // otherwise mean a missing menu.
    ASSERT_NE(excel_entry("sup-csv-export"), nullptr);
    EXPECT_EQ(excel_entry("sup-csv-import"), nullptr);
    EXPECT_EQ(excel_entry("sup-csv-template"), nullptr);
    // Called anyway, the import and the template do nothing.
    start_supplier_excel_import(*view);
    start_supplier_template_export(*view);
    // The refusal happens inside the calls, before a dialog is asked for or the busy flag is set.
    EXPECT_TRUE(chooser->asked.empty());
    EXPECT_FALSE(view->file_job_busy);
    // A failed write is reported and releases the lock.
    const fs::path folder = dir.root() / "khoa.xlsx";
    // A folder already has the name of the target, so the workbook cannot be written there.
    fs::create_directory(folder);
    chooser->answers = {folder};
    QAction* export_entry = excel_entry("sup-csv-export");
    ASSERT_NE(export_entry, nullptr);
    export_entry->trigger();
    // The text after the prefix is left open, as it depends on the cause of the failure. idle()
    // shows that the failed job has given the flag back.
    ASSERT_TRUE(wait_until([&] { return idle() && last_toast().startsWith(QStringLiteral("Lỗi xuất Excel Nhà cung cấp: ")); }))
        << last_toast().toStdString();
}

TEST_F(SupplierWorkbookShellTest, OnlineWithoutASignInTheImportIsRefused) {
    open_shell(UserRole::Purchasing);
    // Changed after the shell has loaded Offline, so the missing sign-in concerns the import
    // alone.
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    ASSERT_TRUE(cloud::save_cloud_session(s));
    const fs::path tmpl = dir.root() / "mau.xlsx";
    // A valid workbook, so the refusal cannot be put down to the file.
    ASSERT_TRUE(excel::write_supplier_template_xlsx(tmpl));
    chooser->answers = {tmpl};
    start_supplier_excel_import(*view);
    ASSERT_TRUE(wait_until([&] { return idle() && last_toast().startsWith(QStringLiteral("Lỗi nhập Excel Nhà cung cấp: ")); }))
        << last_toast().toStdString();
    // The refusal came before any of the template's example rows were written.
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers"), 0);
}

}  // namespace
}  // namespace zarem::ui::procurement
