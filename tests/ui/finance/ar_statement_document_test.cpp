// The customer's AR statement from the finance view: the file name, the
// customer used, what is read and written, and the notifications.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "export/excel_sheet_reader.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/finance/ar_statement_document.h"
#include "ui/finance/finance_view.h"
#include "ui/quote_builder/export_test_support.h"

namespace zarem::ui::finance {
namespace {

namespace fs = std::filesystem;

// The limit is generous because the exports waited for here read the database and write a file in
// the background. Their notification appears only if this thread keeps handling events.
template <class Pred>
bool wait_until(Pred done, int ms = 8000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Messages of the toasts the window's host currently holds, as UTF-8. Earlier ones still count,
// which is why the export test waits for a size of 1 and later 2.
std::vector<std::string> toasts(QWidget* w) {
    std::vector<std::string> out;
    for (ToastWidget* t : ToastHost::for_window(w)->toasts()) out.push_back(t->message().toStdString());
    return out;
}

// Matches a substring in the cells of every sheet, so "SO-1" would also be found inside "SO-10".
// The codes stored by SetUp() are chosen so that none contains another.
bool book_contains(const fs::path& path, const std::string& text) {
    const test::XlsxBook book = test::read_xlsx_book(path);
    for (const auto& sheet : book.sheets)
        for (const auto& [ref, cell] : sheet.cells)
            if (cell.value.find(text) != std::string::npos) return true;
    return false;
}

TEST(ArStatementStem, AsciiKeptEverythingElseOneUnderscore) {
    struct Case {
        const char* name;
        std::int64_t id;
        const char* stem;
        // Matters when the name leaves nothing usable and the stem becomes "KH-" plus a number.
        // Cloud id 12 then replaces local id 5, while -5 is ignored and the local id stays.
        std::optional<std::int64_t> cloud_id = std::nullopt;
    };
    // A run of other characters becomes one underscore, and underscores at the ends are dropped.
    // In "  Ánh  Dương  " the leading spaces and "Á" vanish, the two inner spaces become one
    // underscore and "ươ" another, giving "nh_D_ng". Underscores already in the name are not
    // merged, as "a__b" shows.
    const Case cases[] = {
        {"Công ty ABC", 7, "C_ng_ty_ABC"},
        {"  Ánh  Dương  ", 3, "nh_D_ng"},
        {"__abc-1__", 2, "abc-1"},
        {"a__b", 2, "a__b"},
        {"Ươ Ơ", 9, "KH-9"},
        {"   ", 4, "KH-4"},
        {"", 5, "KH-5"},
        // The code every installation reads, once the customer is on the cloud.
        {"", 5, "KH-12", 12},
        {"Ươ", 5, "KH-5", -5},
    };
    for (const Case& c : cases) {
        Customer customer;
        customer.id = c.id;
        customer.cloud_id = c.cloud_id;
        EXPECT_EQ(ar_statement_file_stem(c.name, customer), c.stem) << c.name;
    }
}

class ArStatementTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    // Later than the dates SetUp() stores, the last of which is 2025-02-15.
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    // Stands in for the file dialog: a test sets the answer and reads back the recorded requests.
    quote_builder::testing::ChooserGuard chooser;
    QWidget window;
    // Must stay below window. The view is destroyed first and so leaves its parent's child list;
    // the other way round, window would delete a child that this pointer also owns.
    std::unique_ptr<FinanceView> view = std::make_unique<FinanceView>(database, UserRole::Sales, &window);

    void SetUp() override {
        view->role = UserRole::Accountant;
        // The lock lasts until the end of this function and is released before a test body runs.
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec(
            "INSERT INTO customers (id, name, company_name, credit_limit, payment_terms_days) "
            "VALUES (7, 'Anh Ba', 'Công ty Ánh Dương', 50000000, 30);"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, total_amount, paid_amount, "
            "created_at) VALUES (1, 'SO-1', 7, 'Công ty Ánh Dương', 'delivered', 11000000, 2000000, '2025-02-01'),"
            "(2, 'SO-2', 7, 'Công ty Ánh Dương', 'confirmed', 3000000, 0, '2025-02-10');"
            "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
            "payment_date, method) VALUES ('ar', 'so', 1, 'SO-1', 7, 'Công ty Ánh Dương', 2000000, '2025-02-15', "
            "'bank_transfer');"
            "INSERT INTO rma_tickets (id, rma_code, ticket_type, so_id, so_code, customer_id, status, "
            "credit_note_amount) VALUES (1, 'RMA-77', 'sales_return_good', 1, 'SO-1', 7, 'closed', 500000)"));
    }
    // An export may still be running in the pool, so it has to finish before the view and the
    // database are destroyed.
    void TearDown() override { background_pool().waitForDone(); }
    // Written by hand to agree with the rows of SetUp(), so change both together: 11,000,000
    // delivered - 2,000,000 paid - 500,000 credited = 8,500,000. SO-2 is merely confirmed and adds
    // nothing.
    CustomerCreditSummary summary() const {
        CustomerCreditSummary s;
        s.customer_id = 7;
        s.customer_name = "Công ty Ánh Dương";
        s.credit_limit = 50'000'000;
        s.payment_terms_days = 30;
        s.total_delivered_value = 11'000'000;
        s.total_paid_ar = 2'000'000;
        s.total_credit_notes = 500'000;
        s.outstanding_ar = 8'500'000;
        return s;
    }
};

TEST_F(ArStatementTest, TheCustomerIsTheViewsRecordOrOneMadeFromTheSummary) {
    Customer known;
    known.id = 7;
    known.name = "Anh Ba";
    known.tax_code = "0301234567";
    view->customers_by_id[7] = known;
    // The summary sets no tax code, so this value can only come from the view's record, found by
    // customer id 7.
    EXPECT_EQ(ar_statement_customer(*view, summary()).tax_code, "0301234567");
    view->customers_by_id.clear();
    // Without a record, the name is the summary's company name and no longer "Anh Ba".
    const Customer made = ar_statement_customer(*view, summary());
    EXPECT_EQ(made.id, 7);
    EXPECT_EQ(made.name, "Công ty Ánh Dương");
    EXPECT_EQ(made.credit_limit, 50'000'000);
    EXPECT_EQ(made.payment_terms_days, 30);
}

TEST_F(ArStatementTest, TheWorkbookHoldsTheOrdersPaymentsAndCreditNotes) {
    ArStatementJob job;
    job.customer = ar_statement_customer(*view, summary());
    job.summary = summary();
    job.path = dir.root() / "dc.xlsx";
    job.as_pdf = false;
    job.role = UserRole::Accountant;
    // Called directly, so the file is complete on return and no waiting is needed.
    ASSERT_TRUE(write_ar_statement_document(database, job));
    EXPECT_TRUE(book_contains(job.path, "SO-2"));
    EXPECT_TRUE(book_contains(job.path, "RMA-77"));

    // Without a live credit note the variant without that section is written.
    {
        // Held in a block of its own, so the lock is released before the writer uses the database
        // again.
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec("UPDATE rma_tickets SET status = 'cancelled'"));
    }
    job.path = dir.root() / "dc2.xlsx";
    ASSERT_TRUE(write_ar_statement_document(database, job));
    // Shows that the second workbook has content; otherwise the missing credit note below would
    // prove nothing.
    EXPECT_TRUE(book_contains(job.path, "SO-1"));
    EXPECT_FALSE(book_contains(job.path, "RMA-77"));
}

TEST_F(ArStatementTest, AFailedReadWritesNothing) {
    // Renaming a table makes the query on it fail. The error must be returned and no partly filled
    // workbook may be left at the path.
    for (const char* sql : {"ALTER TABLE rma_tickets RENAME TO rma_tickets_x",
                            "ALTER TABLE payment_records RENAME TO payment_records_x"}) {
        SCOPED_TRACE(sql);
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE((*db)->exec(sql));
        }
        ArStatementJob job;
        job.summary = summary();
        job.path = dir.root() / "x.xlsx";
        job.as_pdf = false;
        EXPECT_FALSE(write_ar_statement_document(database, job));
        EXPECT_FALSE(fs::exists(job.path));
    }
}

TEST_F(ArStatementTest, TheRightTheChooserAndOneNotification) {
    // Without the right: nothing, not even a message.
    view->role = UserRole::Purchasing;
    // The last argument selects PDF when true and Excel when false.
    export_ar_statement_document(*view, summary(), true);
    EXPECT_TRUE(chooser.chooser->requests.empty());
    EXPECT_TRUE(toasts(&window).empty());

    view->role = UserRole::Accountant;
    // No answer means that the user cancelled the dialog.
    chooser.chooser->answer = std::nullopt;
    export_ar_statement_document(*view, summary(), true);
    ASSERT_EQ(chooser.chooser->requests.size(), 1u);
    EXPECT_EQ(chooser.chooser->requests[0].title, QString::fromUtf8("Xuất Biên bản đối chiếu công nợ (PDF)"));
    // The stem comes from the company name: "ô", the spaces and "ươ" each give an underscore, and
    // the space before "Á" merges with it into one.
    EXPECT_EQ(chooser.chooser->requests[0].suggested_name, QStringLiteral("DoiChieuCongNo_C_ng_ty_nh_D_ng.pdf"));
    // Gives a notification that was wrongly queued the chance to appear before its absence is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(toasts(&window).empty());  // cancelled: no notification

    // The answer has no extension; the export adds ".xlsx", and the notification must name that
    // final path.
    chooser.chooser->answer = dir.root() / "doi-chieu";
    export_ar_statement_document(*view, summary(), false);
    EXPECT_EQ(chooser.chooser->requests[1].title, QString::fromUtf8("Xuất Biên bản đối chiếu công nợ (Excel)"));
    const fs::path written = dir.root() / "doi-chieu.xlsx";
    ASSERT_TRUE(wait_until([&] { return toasts(&window).size() == 1; }));
    EXPECT_EQ(toasts(&window)[0], "Đã xuất Biên bản đối chiếu công nợ: " + written.string());
    EXPECT_TRUE(fs::exists(written));

    // A failed read: the error notification, no file.
    {
        // The block ends before the export starts. Keeping the lock while waiting would hold up
        // the background read.
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec("ALTER TABLE rma_tickets RENAME TO rma_tickets_x"));
    }
    chooser.chooser->answer = dir.root() / "loi.xlsx";
    export_ar_statement_document(*view, summary(), false);
    ASSERT_TRUE(wait_until([&] { return toasts(&window).size() == 2; }));
    // A search from position 0 that returns 0 means "starts with"; the error text after the prefix
    // is left open.
    EXPECT_EQ(toasts(&window)[1].rfind("Lỗi xuất Biên bản đối chiếu công nợ: ", 0), 0u) << toasts(&window)[1];
    EXPECT_FALSE(fs::exists(dir.root() / "loi.xlsx"));
}

TEST_F(ArStatementTest, ARealPdfCompile) {
    const auto tool = quote_builder::testing::real_typst();
    ZAREM_REQUIRE_TOOL(tool, "no typst command");
    ArStatementJob job;
    job.customer = ar_statement_customer(*view, summary());
    job.summary = summary();
    job.path = dir.root() / "dc.pdf";
    job.as_pdf = true;
    // Checked before the text extraction, so the PDF export is tested even where pdftotext is
    // missing and the rest is skipped.
    const auto done = write_ar_statement_document(database, job);
    ASSERT_TRUE(done) << done.error().full_text();
    // The final "-" sends the extracted text to standard output, where the checks below read it.
    auto text = pdf::run_process({"pdftotext", {"-layout", job.path.string(), "-"}, {}, std::chrono::seconds(30)});
    if (!text || text->exit_code != 0) GTEST_SKIP() << "no pdftotext";
    EXPECT_NE(text->std_out.find("ĐỐI CHIẾU CÔNG NỢ"), std::string::npos) << text->std_out.substr(0, 600);
    EXPECT_NE(text->std_out.find("Công ty Ánh Dương"), std::string::npos);
}

}  // namespace
}  // namespace zarem::ui::finance
