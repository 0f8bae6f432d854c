// The purchase-order documents: suggested names, the job's choice between
// the batch writers and the order's own lines on a real database, and the
// export flow driven from the real shell through an injected file chooser.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <map>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cloud/session.h"
#include "export/excel_sheet_reader.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/procurement/po_documents.h"
#include "ui/procurement/po_tab.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {
namespace {
namespace fs = std::filesystem;

// Checks purchase order and goods receipt exports at three levels: the file-name functions alone,
// the export functions called directly with their workbooks read back, and menu entries and
// buttons in a shown window. One seeded database serves the last two, so row counts, codes,
// amounts and toast texts in the later tests all rest on the SQL in the first fixture. A shell
// test opens the window, sets the chooser's answer, triggers an entry and then polls through
// wait_until. That helper pumps the event loop between checks, because results reach the view as
// events, and tests the condition once more at the end so that one met in the last round still
// counts.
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

TEST(PoDocumentNames, SuggestedFileNames) {
    struct Case {
        std::string got, expected;
    };
    // The three name functions treat blanks differently: the purchase order name keeps the outer
    // spaces of the code, while the receipt name trims them. Trimming also explains the "PO\n1\t"
    // case: the last tab is dropped and only the inner line break becomes a dash. In a batch name,
    // "Đợt 1/2" gives one underscore for each of Đ, ợ, the space and the slash, and the separator
    // before it makes three in a row.
    const Case cases[] = {
        {purchase_order_export_file_name("PO-10", true), "PO-10.pdf"},
        {purchase_order_export_file_name(" PO-10 ", false), " PO-10 .xlsx"},
        {goods_receipt_export_file_name(" PO-10 ", true), "GRN-PO-10.pdf"},
        {goods_receipt_export_file_name("po-10", false), "GRN-po-10.xlsx"},
        {grn_batch_export_file_name("PO-10", "Đợt 1/2", true), "GRN_PO-10___t_1_2.pdf"},
        {grn_batch_export_file_name("PO-10", "DOT-1", false), "GRN_PO-10_DOT-1.xlsx"},
        // A code prefix comes from a setting the cloud can change: it never
        // leads the file out of the chosen folder.
        {purchase_order_export_file_name("../PO\\1/x", true), "..-PO-1-x.pdf"},
        {goods_receipt_export_file_name("PO\n1\t", true), "GRN-PO-1.pdf"},
        {grn_batch_export_file_name("PO/1", "a", true), "GRN_PO-1_a.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    // The replacement works by character, not by byte: Đ and ợ take several bytes in UTF-8 but
    // leave one underscore each. Letters, digits, dashes and underscores pass through, as the
    // second key shows.
    EXPECT_EQ(file_safe_batch_key("Đợt 1/2"), "__t_1_2");
    EXPECT_EQ(file_safe_batch_key("GRN-2025_A"), "GRN-2025_A");
}

// A database with one supplier and three orders: PO-10 received in one
// batch, PO-12 in three, PO-11 received on its lines without any receipt.
class PoDocumentsDb : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        // The lock is held by this local, so it ends with SetUp and the tests can load bundles
        // from the same database afterwards.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        // The amounts are chosen to be traced. PO-10 has 2 x 500000 = 1000000 plus 10% VAT, hence
        // its total of 1100000. PO-12 receives 3 + 3 + 3 of the 9 ordered, with landed costs
        // 10000, 20000 and 0. PO-11 has a supplier name but no supplier id, so no supplier record
        // can be looked up for it.
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, name, company_name, tax_code) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương', "
            "'0101');"
            "INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, order_date, total_amount, "
            "updated_at) VALUES "
            "(10, 'PO-10', 1, 'Công ty Ánh Dương', 'ordered', '2025-03-01', 1100000, '2025-03-04 09:00:00'),"
            "(11, 'PO-11', NULL, 'NCC lẻ', 'ordered', '2025-03-02', 0, ''),"
            "(12, 'PO-12', 1, 'Công ty Ánh Dương', 'received', '2025-03-03', 0, '');"
            "INSERT INTO purchase_order_items (id, po_id, sku, item_name, ordered_qty, received_qty, rejected_qty, "
            "unit_cost, line_total, vat_percent) VALUES "
            "(100, 10, 'VAN-1', 'Van điện từ', 2, 2, 0, 500000, 1000000, 10),"
            "(110, 11, 'BOM-2', 'Bơm ly tâm', 3, 1, 1, 200000, 600000, 8),"
            "(120, 12, 'ONG-3', 'Ống inox', 9, 9, 0, 10000, 90000, 10);"
            "INSERT INTO goods_receipts (grn_code, po_id, po_code, receipt_date, note, batch_code, landed_cost, "
            "lines_json) VALUES "
            "('GRN-PO-10-1', 10, 'PO-10', '2025-03-04', 'Đủ hàng', 'DOT-1', 50000, "
            "'[{\"po_item_id\":100,\"sku\":\"VAN-1\",\"received_qty\":2,\"rejected_qty\":0}]'),"
            "('GRN-PO-12-1', 12, 'PO-12', '2025-03-04', '', 'D1', 10000, "
            "'[{\"po_item_id\":120,\"received_qty\":3}]'),"
            "('GRN-PO-12-2', 12, 'PO-12', '2025-03-05', '', 'D2', 20000, "
            "'[{\"po_item_id\":120,\"received_qty\":3}]'),"
            "('GRN-PO-12-3', 12, 'PO-12', '2025-03-06', '', 'D3', 0, "
            "'[{\"po_item_id\":120,\"received_qty\":3}]');"));
    }
    // Background jobs may still be using the database or writing into the temporary folder, so
    // they have to end before the fixture's members are destroyed.
    void TearDown() override { background_pool().waitForDone(); }

    // Loading can fail, or succeed and find no order, so both layers are checked. A fatal
    // assertion cannot be used in a function that returns a value; a miss is recorded and an empty
    // bundle is returned instead.
    b2b::PurchaseOrderBundle bundle(std::int64_t id) {
        auto loaded = b2b::load_purchase_order_bundle(database, id);
        EXPECT_TRUE(loaded && *loaded);
        return loaded && *loaded ? **loaded : b2b::PurchaseOrderBundle{};
    }

    // The order of these members matters: the database file lives in dir, so dir is built first
    // and destroyed last.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
    test::TestClock clock{"2025-03-07 10:00:00"};
};

// One receipt prints its own number and batch code. Three receipts print a number made from the
// order code, with the count in brackets. With no receipt the document is built from the order's
// lines, and for PO-11 the inspection date shown is its order date, 2025-03-02.
TEST_F(PoDocumentsDb, WholeOrderReceiptByOneSeveralOrNoBatches) {
    struct Case {
        std::int64_t po_id;
        std::string title, subtitle_start;
    };
    const Case cases[] = {
        {10, "PHIẾU NHẬP KHO / BIÊN BẢN KIỂM NHẬN HÀNG HÓA", "Số phiếu: GRN-PO-10-1 | Lô / Đợt nhập: DOT-1"},
        {12, "PHIẾU NHẬP KHO / BIÊN BẢN KIỂM NHẬN HÀNG HÓA", "Số phiếu: GRN-PO-12 (3 đợt)"},
        {11, "PHIẾU NHẬP KHO / BIÊN BẢN KIỂM NHẬN HÀNG HÓA", "Số phiếu: GRN-PO-11 | Ngày kiểm nhận: 02/03/2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.po_id);
        const fs::path out = dir.root() / fmt::format("grn_{}.xlsx", c.po_id);
        PoDocumentJob job{bundle(c.po_id), std::nullopt, out, false, database};
        ASSERT_TRUE(export_goods_receipt_document(job));
        const auto book = test::read_xlsx_book(out);
        const auto& s = book.sheet("PhieuNhapKho");
        EXPECT_EQ(s.text("A5"), c.title);
        // rfind with position 0 matches only at the start of the text, so what follows the
        // expected beginning of the subtitle is left open.
        EXPECT_EQ(s.text("A6").rfind(c.subtitle_start, 0), 0u) << s.text("A6");
        // The supplier was read by id when the view had none.
        EXPECT_EQ(s.text("A7"), c.po_id == 11 ? "Nhà cung cấp: NCC lẻ" : "Nhà cung cấp: Anh Ba - Công ty Ánh Dương");
    }
    // Three batches: every receipt's lines and the summed landed cost.
    const auto book_s = test::read_xlsx_book(dir.root() / "grn_12.xlsx");
    const auto& s = book_s.sheet("PhieuNhapKho");
    // Item lines start at row 11, one for each receipt here. Column F holds the received quantity,
    // and 3 + 3 + 3 gives the 9 ordered.
    EXPECT_EQ(s.number("F11") + s.number("F12") + s.number("F13"), 9);
    // The one item came in all three batches: ordered once (9, not 27), each
    // line with its batch.
    EXPECT_EQ(s.number("E11"), 9);
    // The total is a plain sum over the ordered column, so it is right only if the repeated lines
    // in E12 and E13 add nothing to it.
    EXPECT_EQ(s.formula("E14"), "=SUM(E11:E13)");
    EXPECT_EQ(s.number("E14"), 9);
    for (const auto& [ref, batch] : {std::pair{"C11", "D1"}, {"C12", "D2"}, {"C13", "D3"}})
        EXPECT_EQ(s.text(ref), "Ống inox\nĐợt " + std::string(batch)) << ref;
    EXPECT_EQ(s.text("A16"), "Chi phí mua hàng phân bổ (Landed Cost):");
    // 10000 + 20000 + 0 from the three receipts.
    EXPECT_EQ(s.number("J16"), 30000);
}

// A whole-order receipt of several batches names every batch, each with its
// landed cost, and adds them up; it never names the first batch alone.
TEST_F(PoDocumentsDb, WholeOrderReceiptNamesEveryBatchWithItsLandedCost) {
    const fs::path out = dir.root() / "grn_12_dot.xlsx";
    PoDocumentJob job{bundle(12), std::nullopt, out, false, database};
    ASSERT_TRUE(export_goods_receipt_document(job));
    const auto book = test::read_xlsx_book(out);
    const auto& s = book.sheet("PhieuNhapKho");
    EXPECT_NE(s.text("A6").find("Lô / Đợt nhập: D1, D2, D3"), std::string::npos) << s.text("A6");
    EXPECT_NE(s.text("A9").find("Mã lô / Đợt nhập: D1, D2, D3"), std::string::npos) << s.text("A9");
    std::map<std::string, double> batch_costs;
    std::string landed_formula;
    // The rows below the items are found by label rather than by fixed position, so the test does
    // not depend on how many lines stand between the items and the costs.
    for (std::uint32_t r = 11; r < 40; ++r) {
        const std::string row = std::to_string(r);
        const std::string label = s.text("A" + row);
        if (label.rfind("— Đợt ", 0) == 0) batch_costs[label] = s.number("J" + row);
        if (label == "Chi phí mua hàng phân bổ (Landed Cost):") landed_formula = s.formula("J" + row);
    }
    // Comparing the whole map also catches an extra or missing batch. D3 has a cost of 0 and must
    // still have its own row.
    EXPECT_EQ(batch_costs, (std::map<std::string, double>{{"— Đợt D1:", 10000}, {"— Đợt D2:", 20000}, {"— Đợt D3:", 0}}));
    // The total must be a sum formula over column J, not a written number, so that it follows a
    // change to a batch's cost in the workbook.
    EXPECT_EQ(landed_formula.rfind("=SUM(J", 0), 0u) << landed_formula;
}

TEST_F(PoDocumentsDb, OneBatchAndThePurchaseOrder) {
    const auto po = bundle(10);
    auto groups = b2b::group_goods_receipts_by_batch(database, 10);
    // front() is used below, so an empty list has to stop the test here.
    ASSERT_TRUE(groups && groups->size() == 1);
    const fs::path out = dir.root() / "batch.xlsx";
    ASSERT_TRUE(export_goods_receipt_batch({{po, std::nullopt, out, false, database}, groups->front()}));
    const auto book_b = test::read_xlsx_book(out);
    const auto& b = book_b.sheet("PhieuNhapKho");
    // With a single item line this label stands in row 14; the three lines of PO-12 push it down
    // to row 16.
    EXPECT_EQ(b.text("A14"), "Chi phí mua hàng phân bổ (Landed Cost):");
    EXPECT_EQ(b.number("J14"), 50000);  // the batch's landed cost

    const fs::path po_out = dir.root() / "po.xlsx";
    ASSERT_TRUE(export_purchase_order_document({po, std::nullopt, po_out, false, database}));
    const auto book_p = test::read_xlsx_book(po_out);
    const auto& p = book_p.sheet("DonMuaHang");
    EXPECT_EQ(p.text("A7"), "Nhà cung cấp: Anh Ba - Công ty Ánh Dương");
    // Received in full: the received quantity is the one billed, in K.
    EXPECT_EQ(p.text("A14"), "TỔNG GIÁ TRỊ PO:");
    // 2 received x 500000 = 1000000, plus 10% VAT = 1100000, the same as the total stored on the
    // order.
    EXPECT_EQ(p.number("K14"), 1'100'000);
}

// ---------------------------------------------------------------------------
// The flow from the shell

class RecordingChooser : public FileChooser {
public:
    std::vector<FileDialogRequest> requests;
    // An empty answer stands for a cancelled dialog. It stays in force for later requests until a
    // test changes it.
    std::optional<fs::path> answer;
    // Runs inside choose_save_path, after the request is recorded, so a test can look at the view
    // or start another export while the dialog counts as open.
    std::function<void()> while_open;
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest& request) override {
        requests.push_back(request);
        if (while_open) while_open();
        return answer;
    }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return std::nullopt; }
};

// Adds a shown main window to the seeded database and replaces the file dialog with the recording
// one, so that exports can be started the way a user starts them.
class PoDocumentsShell : public PoDocumentsDb {
protected:
    void SetUp() override {
        PoDocumentsDb::SetUp();
        set_file_chooser(chooser);
        // Toasts are counted and read by index, so they must not hide themselves during a test.
        // TearDown sets the delay to 5 seconds again.
        ToastHost::set_auto_hide_delay_ms(60'000);
    }
    void TearDown() override {
        // The base TearDown comes first because it waits for running jobs; only then are the
        // chooser and the writers, which are shared beyond this fixture, replaced.
        PoDocumentsDb::TearDown();
        set_file_chooser(nullptr);
        set_po_document_writers({});
        ToastHost::set_auto_hide_delay_ms(5000);
    }
    void open() {
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window. If closing it also deleted it, the window would be
        // destroyed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-group-procurement");
        view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        // The orders arrive after the view is created, and the tests read purchase_orders
        // directly, so the three seeded orders must be there before going on.
        ASSERT_TRUE(wait_until([&] { return view->loaded && view->purchase_orders.size() == 3; }));
        click("nav-proc-po");
        ASSERT_TRUE(wait_until([&] { return shown("po-table"); }));
    }
    // Searches the widgets of the whole application, which takes in dialogs that are windows of
    // their own. Hidden widgets and those of another type are skipped; if several match, the last
    // one wins.
    template <class W = QWidget>
    W* find_shown(const QString& id) {
        W* out = nullptr;
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == id && w->isVisible())
                if (auto* c = qobject_cast<W*>(w)) out = c;
        return out;
    }
    bool shown(const char* id) { return find_shown(QString::fromLatin1(id)) != nullptr; }
    void click(const QString& id) {
        QAbstractButton* b = nullptr;
        // The predicate leaves the widget it found in b, so the wait and the lookup are one step.
        // This lets a test click something that appears only after a load or after a dialog opens.
        ASSERT_TRUE(wait_until([&] { return (b = find_shown<QAbstractButton>(id)) != nullptr; })) << id.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void click(const char* id) { click(QString::fromLatin1(id)); }
    // The result is the row's current position in the table, which is also the number in the name
    // of its menu button. It is looked up again on each use because it is not tied to the order.
    int row_of(const std::string& code) {
        const auto& rows = view->po_table->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].po.order.po_code == code) return static_cast<int>(i);
        ADD_FAILURE() << "no row " << code;
        return -1;
    }
    QStringList menu_texts(const std::string& code) {
        QStringList out;
        auto* more = find_shown<QToolButton>(QStringLiteral("po-more-%1").arg(row_of(code)));
        if (more && more->menu())
            for (auto* a : more->menu()->actions()) out << a->text();
        return out;
    }
    // The row menu's entry, as a click on it.
    void menu(const std::string& code, const QString& text) {
        QToolButton* more = nullptr;
        ASSERT_TRUE(wait_until([&] {
            return (more = find_shown<QToolButton>(QStringLiteral("po-more-%1").arg(row_of(code)))) != nullptr;
        }));
        ASSERT_NE(more->menu(), nullptr);
        for (auto* a : more->menu()->actions())
            if (a->text() == text) {
                // trigger() runs the action without opening the menu, so no popup has to be shown
                // or closed.
                a->trigger();
                return;
            }
        FAIL() << "no entry " << text.toStdString() << " in " << menu_texts(code).join(", ").toStdString();
    }
    // Messages in the order the host lists them; the tests rely on a newer toast coming after the
    // older ones.
    QStringList toasts() {
        QStringList out;
        for (auto* t : ToastHost::for_window(window.get())->toasts()) out << t->message();
        return out;
    }
    // Also true before an export has started, so waits pair it with a request or toast count.
    bool idle() { return !view->file_job_busy; }

    std::shared_ptr<RecordingChooser> chooser = std::make_shared<RecordingChooser>();
    // Destroyed before the database and folder of the base fixture, since members of a derived
    // class go first. The shell and view pointers below own nothing and are valid only while this
    // window lives.
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    ProcurementView* view = nullptr;
};

TEST_F(PoDocumentsShell, PurchaseOrderWorkbookFromTheRowMenu) {
    open();
    // The test does not create the "out" folder either; the export has to make it before writing.
    chooser->answer = dir.root() / "out" / "don-mua";  // no extension
    menu("PO-10", QStringLiteral("Xuất Excel PO"));
    // The request count comes first: idle() alone would hold before the export had begun.
    ASSERT_TRUE(wait_until([&] { return chooser->requests.size() == 1 && idle(); }));
    EXPECT_EQ(chooser->requests[0].title, QStringLiteral("Xuất Đơn mua hàng (PO) ra Excel"));
    EXPECT_EQ(chooser->requests[0].suggested_name, QStringLiteral("PO-10.xlsx"));
    EXPECT_EQ(chooser->requests[0].filter, QStringLiteral("Sổ tính Excel (*.xlsx)"));
    const fs::path written = dir.root() / "out" / "don-mua.xlsx";
    ASSERT_TRUE(wait_until([&] { return !toasts().isEmpty(); }));
    // No progress notification for a workbook: the first toast is the result.
    EXPECT_EQ(toasts(), QStringList{QString::fromStdString("Đã xuất Excel Đơn mua hàng PO-10: " + written.string())});
    EXPECT_EQ(test::read_xlsx_book(written).sheet_names(), std::vector<std::string>{"DonMuaHang"});
}

TEST_F(PoDocumentsShell, CancelSaysNothingAndFreesTheLock) {
    open();
    chooser->answer.reset();
    bool busy_while_open = false;
    chooser->while_open = [&] {
        // Copied out here because the flag is cleared again by the time the test can check it.
        busy_while_open = view->file_job_busy;
        // A second export (or a supplier workbook job) while this one runs
        // does nothing.
        start_purchase_order_export(*view, view->purchase_orders.front(), true);
    };
    menu("PO-10", QStringLiteral("Xuất PDF PO"));
    ASSERT_TRUE(wait_until([&] { return chooser->requests.size() == 1 && idle(); }));
    EXPECT_TRUE(busy_while_open);
    // Gives a second dialog or a late toast time to appear before the test states that there is
    // none.
    QTest::qWait(50);
    EXPECT_EQ(chooser->requests.size(), 1u);
    EXPECT_TRUE(toasts().isEmpty());
    // The next export starts at once.
    chooser->while_open = nullptr;
    menu("PO-10", QStringLiteral("Xuất Excel PO"));
    // The answer is still empty, so this export is cancelled too. Reaching the chooser a second
    // time is what proves that the lock was freed.
    ASSERT_TRUE(wait_until([&] { return chooser->requests.size() == 2; }));
}

TEST_F(PoDocumentsShell, SilentRefusals) {
    open();
    // With an answer ready, a refusal that failed to hold would go on to export and be seen in the
    // requests or the toasts.
    chooser->answer = dir.root() / "x.pdf";
    const auto po = view->purchase_orders.front();
    // Set by hand to stand for a running job. It is cleared before the next cases so that each is
    // refused for its own reason and not for this one.
    view->file_job_busy = true;
    start_purchase_order_export(*view, po, true);
    start_goods_receipt_export(*view, po, false);
    view->file_job_busy = false;
    // Nothing received or rejected on the lines: no whole-order receipt.
    b2b::PurchaseOrderBundle untouched = po;
    // Both quantities are cleared, since each of the three seeded orders has something received
    // and PO-11 also has a rejected item.
    for (auto& it : untouched.items) it.received_qty = it.rejected_qty = 0;
    start_goods_receipt_export(*view, untouched, true);
    // A batch without receipts.
    start_grn_batch_export(*view, po, b2b::GoodsReceiptBatch{"D1", "", 0, {}}, true);
    // A role without the export right.
    view->role = UserRole::Sales;
    // The function is called directly, so the right is checked in the export itself and not just
    // by what the row menu offers.
    start_purchase_order_export(*view, po, true);
    view->role = UserRole::Admin;
    QTest::qWait(50);
    EXPECT_TRUE(chooser->requests.empty());
    EXPECT_TRUE(toasts().isEmpty());
    // The refused calls must not leave the flag set, or later exports would be blocked.
    EXPECT_FALSE(view->file_job_busy);
}

TEST_F(PoDocumentsShell, ProgressAndResultNotificationsPerKind) {
    // The jobs are replaced so that no typesetter is needed: each records
    // what it got and writes a small file or fails.
    std::vector<std::string> jobs;
    PoDocumentWriters writers;
    writers.purchase_order = [&](const PoDocumentJob& j) -> Status {
        jobs.push_back("po " + j.output.filename().string() + (j.supplier ? " " + j.supplier->name : ""));
        // This text must come back word for word at the end of the error toast, after the order
        // code.
        return fail("Không ghi được tệp");
    };
    writers.goods_receipt = [&](const PoDocumentJob& j) -> Status {
        jobs.push_back("grn " + j.output.filename().string());
        // Success without a file on disk: the result toast depends on the returned status and the
        // path alone.
        return {};
    };
    writers.grn_batch = [&](const PoBatchDocumentJob& j) -> Status {
        jobs.push_back("batch " + j.job.output.filename().string() + " " + j.batch.batch_key);
        return {};
    };
    set_po_document_writers(writers);
    open();

    chooser->answer = dir.root() / "a";
    menu("PO-10", QStringLiteral("Xuất PDF PO"));
    // The progress notification goes with the work's end: only the result stays.
    ASSERT_TRUE(wait_until([&] { return toasts().size() == 1 && idle(); }));
    EXPECT_EQ(toasts()[0], QStringLiteral("Lỗi xuất chứng từ PO PO-10: Không ghi được tệp"));

    chooser->answer = dir.root() / "b";
    menu("PO-11", QStringLiteral("Phiếu nhập (Excel)"));
    // The toast of the previous export is still showing, so each result raises the count by one.
    ASSERT_TRUE(wait_until([&] { return toasts().size() == 2 && idle(); }));
    EXPECT_EQ(chooser->requests.back().title, QStringLiteral("Xuất Phiếu nhập kho (GRN) ra Excel"));
    EXPECT_EQ(chooser->requests.back().suggested_name, QStringLiteral("GRN-PO-11.xlsx"));
    EXPECT_EQ(toasts()[1],
              QString::fromStdString("Đã xuất Excel Phiếu nhập kho GRN-PO-11: " + (dir.root() / "b.xlsx").string()));

    chooser->answer = dir.root() / "c";
    menu("PO-11", QStringLiteral("In Phiếu nhập tổng (PDF)"));
    // The count alone is not enough for a PDF: two old toasts and the progress toast also make
    // three. Being idle as well means the progress toast has given way to the result.
    ASSERT_TRUE(wait_until([&] { return toasts().size() == 3 && idle(); }));
    EXPECT_EQ(toasts()[2],
              QString::fromStdString("Đã xuất PDF Phiếu nhập kho GRN-PO-11: " + (dir.root() / "c.pdf").string()));

    // One batch from the detail dialog: a progress notification even for Excel.
    // (At most five toasts show at once: the earlier ones are closed first.)
    for (auto* t : ToastHost::for_window(window.get())->toasts()) t->close_toast();
    ASSERT_TRUE(wait_until([&] { return toasts().isEmpty(); }));
    menu("PO-10", QStringLiteral("Chi tiết PO && Lô GRN"));  // the menu shows "&" literally
    chooser->answer = dir.root() / "d";
    // The number at the end is the position of the batch in the dialog; PO-10 has the single batch
    // DOT-1.
    click("po-dlg-grn-batch-xlsx-0");
    ASSERT_TRUE(wait_until([&] { return toasts().size() == 1 && idle(); }));
    EXPECT_EQ(chooser->requests.back().title, QStringLiteral("Xuất Phiếu nhập kho đợt DOT-1 ra Excel"));
    EXPECT_EQ(chooser->requests.back().suggested_name, QStringLiteral("GRN_PO-10_DOT-1.xlsx"));
    EXPECT_EQ(toasts()[0],
              QString::fromStdString("Đã xuất Excel Phiếu nhập DOT-1 (PO-10): " + (dir.root() / "d.xlsx").string()));

    // The supplier came from the bundle or the view's list.
    EXPECT_EQ(jobs, (std::vector<std::string>{"po a.pdf Anh Ba", "grn b.xlsx", "grn c.pdf", "batch d.xlsx DOT-1"}));
}

}  // namespace
}  // namespace zarem::ui::procurement
