#include "ui/finance/voucher_modal.h"
#include "ui/voucher_form/form_blocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QDialog>
#include <gtest/gtest.h>

#include "cloud/session.h"
#include "export/pdf/process_runner.h"
#include "support/test_support.h"
#include "../app/cut_text_faults.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/elided_label.h"
#include "ui/common/toast.h"
#include "ui/finance/finance_view.h"
#include "utils/clock.h"
#include "utils/text.h"

#include <fmt/format.h>

namespace zarem::ui::finance {
namespace {

using namespace std::chrono;

template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

void settle() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

class VoucherModalTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    QWidget window;
    std::unique_ptr<FinanceView> view;

    void SetUp() override {
        window.resize(1280, 1000);
        const auto at = sys_days{year{2025} / month{3} / day{10}} + hours{3};
        set_clock(std::make_shared<FixedClock>(time_point_cast<system_clock::duration>(at), seconds{7 * 3600}));
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        exec("INSERT INTO customers (id, name, company_name, tax_code) VALUES (1, 'Anh Ba', 'Công ty Ánh Dương', "
             "'0311'), (2, 'Chị Tư', '  ', '0322')");
        exec("INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, total_amount) VALUES "
             "(1, 'SO-1', 1, 'Công ty Ánh Dương', 'confirmed', 900000), "
             "(2, 'SO-2', 1, 'Công ty Ánh Dương', 'confirmed', 600000)");
        exec("INSERT INTO suppliers (id, name, company_name, bank_bin, bank_account_no, bank_account_holder) VALUES "
             "(5, 'NCC Điện', 'Điện Quang', '970436', '0123456789', 'CONG TY DIEN QUANG'), (6, 'NCC Trống', '', '', "
             "'', '')");
        exec("INSERT INTO purchase_orders (id, po_code, supplier_id, supplier_name, status, total_amount) VALUES "
             "(1, 'PO-1', 5, 'Điện Quang', 'ordered', 400000)");
        view = std::make_unique<FinanceView>(database, UserRole::Admin, &window);
        ASSERT_TRUE(wait_until([&] { return !view->loading && view->customers_by_id.size() == 2; }));
    }
    void TearDown() override { set_clock(nullptr); }
    void exec(const char* sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        auto r = (*db)->exec(sql);
        ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().full_text();
    }
    std::int64_t scalar(const char* sql) {
        auto db = db::lock_database(database);
        auto st = (*db)->prepare(sql);
        (void)st->step();
        return *st->get_i64(0);
    }
    VoucherModal* open(const std::string& direction, std::optional<std::int64_t> partner = std::nullopt) {
        auto* m = new VoucherModal(*view, direction, partner, &window);
        m->show();
        settle();
        return m;
    }
    template <class T = QAbstractButton>
    static T* find(QWidget* m, const QString& id) {
        for (auto* w : m->findChildren<T*>(id))
            if (w->isVisible()) return w;
        return nullptr;
    }
    static void click(QWidget* m, const QString& id) {
        auto* b = find(m, id);
        ASSERT_NE(b, nullptr) << id.toStdString();
        // A check box takes clicks on its box and label only, not the whole row.
        const QPoint at = qobject_cast<QCheckBox*>(b) ? QPoint(8, b->height() / 2) : b->rect().center();
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
        settle();
    }
    static QString text_of(QWidget* m, const char* id) {
        auto* l = find<QLabel>(m, QString::fromLatin1(id));
        return l ? l->text() : QString();
    }
    static void shot(QWidget* m, const char* name) {
        const QByteArray dir = qgetenv("ZAREM_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        m->resize(m->width(), m->sizeHint().height());
        settle();
        m->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
    }
};

TEST_F(VoucherModalTest, OpensAsACustomerReceiptWithTodayAndFifo) {
    auto* m = open("whatever");
    EXPECT_EQ(m->state().direction, "ar");
    EXPECT_FALSE(m->state().partner);
    EXPECT_TRUE(m->state().auto_fifo);
    EXPECT_EQ(m->state().method, "bank_transfer");
    EXPECT_EQ(m->date_input()->text(), QStringLiteral("10/03/2025"));
    EXPECT_EQ(m->windowTitle(), QString::fromUtf8("Ghi nhận Phiếu thu Khách hàng (1 UNC -> N đơn hàng)"));
    EXPECT_EQ(m->width(), 760);
    EXPECT_EQ(text_of(m, "ma-partner-caption"), QString::fromUtf8("Chọn Khách hàng (2 / 2)"));
    // A customer whose company name is blank is shown by its name.
    ASSERT_NE(find(m, "ma-cust-2"), nullptr);
    EXPECT_EQ(find(m, "ma-cust-2")->text(), QString::fromUtf8("Chị Tư"));
    EXPECT_EQ(find(m, "ma-auto-fifo"), nullptr);  // no partner, no allocation section
    shot(m, "voucher_ar.png");
    // Choosing the customer builds its rows, due first, and names it in the header.
    click(m, "ma-cust-1");
    EXPECT_EQ(m->state().partner, 1);
    EXPECT_EQ(m->state().partner_name, "Công ty Ánh Dương");
    ASSERT_EQ(m->state().rows.size(), 2u);
    EXPECT_EQ(m->state().rows[0].document.code, "SO-2");  // newest first
    ASSERT_NE(find(m, "ma-fill-open-total"), nullptr);
    EXPECT_EQ(find(m, "ma-fill-open-total")->text(), QString::fromUtf8("Điền đủ còn lại HĐ SO (1.500.000 đ)"));
    click(m, "ma-fill-open-total");
    EXPECT_EQ(m->amount_input()->text(), QStringLiteral("1.500.000"));
    EXPECT_NE(find<QLabel>(m, "ma-fifo-note"), nullptr);
    delete m;
}

// An order waiting for its 30 % deposit: the deposit button offers the
// deposit still due, and the order's row names the deposit and the balance
// apart.
TEST_F(VoucherModalTest, DepositButtonOffersTheDepositStillDue) {
    exec("UPDATE sales_orders SET deposit_required = 180000, deposit_paid = 0, deposit_status = 'pending' "
         "WHERE id = 2");
    view->reload_finance_data();
    ASSERT_TRUE(wait_until([&] {
        return !view->loading && std::any_of(view->sales_orders.begin(), view->sales_orders.end(),
                                             [](const SalesOrderBundle& b) { return b.order.deposit_required > 0; });
    }));
    auto* m = open("ar", 1);
    ASSERT_NE(find(m, "ma-fill-open-total"), nullptr);
    EXPECT_EQ(find(m, "ma-fill-open-total")->text(), QString::fromUtf8("Điền đủ đặt cọc HĐ SO (180.000 đ)"));
    click(m, "ma-fill-open-total");
    EXPECT_EQ(m->amount_input()->text(), QStringLiteral("180.000"));
    ASSERT_EQ(m->state().rows.size(), 2u);
    EXPECT_EQ(m->state().rows[0].document.detail,
              "Chưa giao hàng (DN: 0 đ) · Cọc còn thiếu: 180.000 đ / Còn HĐ SO: 600.000 đ");
    delete m;
}

TEST_F(VoucherModalTest, PreselectedPartnersComeWithTheirRows) {
    auto* ar = open("ar", 1);
    EXPECT_EQ(ar->state().rows.size(), 2u);
    EXPECT_EQ(ar->state().partner_name, "Công ty Ánh Dương");
    delete ar;
    auto* ap = open("ap", 5);
    EXPECT_EQ(ap->state().direction, "ap");
    ASSERT_EQ(ap->state().rows.size(), 1u);
    EXPECT_EQ(ap->state().rows[0].document.kind, "po");
    delete ap;
    auto* unknown = open("ap", 99);
    EXPECT_FALSE(unknown->state().partner);
    delete unknown;
}

TEST_F(VoucherModalTest, ManualAllocationStatusFillAndOverAllocation) {
    auto* m = open("ar", 1);
    click(m, "ma-auto-fifo");
    EXPECT_FALSE(m->state().auto_fifo);
    ASSERT_EQ(m->state().rows.size(), 2u);
    // "Trả đủ" with no voucher amount fills the row and sets the voucher amount.
    click(m, "ma-fill-rem-0");
    EXPECT_EQ(m->state().rows[0].amount_input->text(), QStringLiteral("600.000"));
    EXPECT_EQ(m->amount_input()->text(), QStringLiteral("600.000"));
    EXPECT_TRUE(text_of(m, "ma-alloc-status").endsWith(QString::fromUtf8("Đã phân bổ đủ 100%")));
    // With a voucher amount the next row gets only what is left.
    m->amount_input()->setText(QStringLiteral("1000000"));
    click(m, "ma-fill-rem-1");
    EXPECT_EQ(m->state().rows[1].amount_input->text(), QStringLiteral("400.000"));
    m->state().rows[1].amount_input->setText(QStringLiteral("500000"));
    EXPECT_EQ(text_of(m, "ma-alloc-status"),
              QString::fromUtf8("Đã phân bổ: 1.100.000 đ / Tổng phiếu: 1.000.000 đ · Vượt quá: 100.000 đ"));
    EXPECT_EQ(find<QLabel>(m, "ma-alloc-status")->property("tone").toInt(), 4);
    shot(m, "voucher_manual.png");
    int calls = 0;
    m->action = [&calls](const b2b::PaymentVoucherInput&) -> Result<b2b::RecordedPaymentVoucher> {
        ++calls;
        return std::unexpected(Error("x"));
    };
    click(m, "fin-ma-ok");
    ASSERT_TRUE(m->state().error);
    EXPECT_EQ(*m->state().error, "Tổng số tiền phân bổ (1.100.000 đ) vượt quá tổng số tiền phiếu (1.000.000 đ).");
    EXPECT_NE(find<QWidget>(m, "ma-error"), nullptr);
    EXPECT_EQ(calls, 0);
    // Typing clears the error; the entries stay as typed.
    m->state().rows[1].amount_input->setText(QStringLiteral("400000"));
    settle();
    EXPECT_FALSE(m->state().error);
    EXPECT_EQ(m->state().rows[0].amount_input->text(), QStringLiteral("600.000"));
    delete m;
}

// Before confirming, a receipt worth more than the customer's open orders
// says by how much and that the difference stays as an advance; the line
// wraps inside the dialog instead of being cut.
TEST_F(VoucherModalTest, AnAmountAboveTheOpenBalanceSaysTheRestStaysAsAnAdvance) {
    auto* m = open("ar", 1);
    const auto note = [&] { return find<QLabel>(m, "ma-advance-note"); };
    EXPECT_EQ(note(), nullptr) << "no amount typed yet";
    struct Case {
        const char* amount;
        const char* text;  // none when the line is hidden
    };
    const Case cases[] = {
        {"1500000", nullptr},
        {"2000000",
         "Số tiền phiếu (2.000.000 đ) lớn hơn số còn phải thu của các đơn đang mở (1.500.000 đ): phần chênh lệch "
         "500.000 đ sẽ được giữ làm tiền ứng trước của khách hàng."},
        {"900000", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        m->amount_input()->setText(QString::fromLatin1(c.amount));
        settle();
        if (!c.text) {
            EXPECT_EQ(note(), nullptr);
            continue;
        }
        ASSERT_NE(note(), nullptr);
        EXPECT_EQ(note()->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(note()->wordWrap());
        EXPECT_LE(note()->width(), m->width());
        shot(m, "voucher_advance.png");
    }
    // A manual split that leaves part of the amount says the same of the rest.
    click(m, "ma-auto-fifo");
    m->amount_input()->setText(QStringLiteral("1000000"));
    m->state().rows[0].amount_input->setText(QStringLiteral("600000"));
    settle();
    ASSERT_NE(note(), nullptr);
    EXPECT_EQ(note()->text(), QString::fromUtf8("Số tiền phiếu (1.000.000 đ) lớn hơn tổng số tiền phân bổ (600.000 đ): "
                                                "phần chênh lệch 400.000 đ sẽ được giữ làm tiền ứng trước của khách "
                                                "hàng."));
    delete m;
}

TEST_F(VoucherModalTest, APartnerWithoutOpenDocumentsSaysSoInManualMode) {
    auto* m = open("ap", 6);
    click(m, "ma-auto-fifo");
    EXPECT_NE(find<QLabel>(m, "ma-no-open-docs"), nullptr);
    EXPECT_EQ(find(m, "ma-fill-open-total"), nullptr);
    delete m;
}

TEST_F(VoucherModalTest, DirectionPillsDropThePartnerAndFillTheCategory) {
    auto* m = open("ar", 1);
    m->search_input()->setText(QStringLiteral("anh"));
    click(m, "ma-dir-pill-0");  // the current one: nothing changes
    EXPECT_EQ(m->state().partner, 1);
    EXPECT_EQ(m->search_input()->text(), QStringLiteral("anh"));
    click(m, "ma-dir-pill-2");
    EXPECT_EQ(m->state().direction, "expense");
    EXPECT_FALSE(m->state().partner);
    EXPECT_TRUE(m->state().rows.empty());
    EXPECT_TRUE(m->search_input()->text().isEmpty());
    EXPECT_EQ(m->category_input()->text(), QString::fromUtf8("Vận chuyển"));
    EXPECT_EQ(find(m, "ma-cust-1"), nullptr);
    click(m, "exp-cat-chip-1");
    EXPECT_EQ(m->category_input()->text(), QString::fromUtf8("Tiếp khách"));
    shot(m, "voucher_expense.png");
    click(m, "ma-dir-pill-3");
    EXPECT_EQ(m->windowTitle(), QString::fromUtf8("Hoàn tiền dư / Credit Note Khách hàng"));
    click(m, "ma-cust-1");
    EXPECT_TRUE(m->state().rows.empty());  // a refund settles no orders
    EXPECT_NE(find<QLabel>(m, "ma-refund-line"), nullptr);
    shot(m, "voucher_refund.png");
    click(m, "ma-dir-pill-2");
    EXPECT_EQ(m->category_input()->text(), QString::fromUtf8("Tiếp khách"));  // kept when typed
    click(m, "fin-ma-date-m1d");
    EXPECT_EQ(m->date_input()->text(), QStringLiteral("09/03/2025"));
    delete m;
}

TEST_F(VoucherModalTest, ThePartnerListShowsAtMostThirty) {
    for (int i = 0; i < 35; ++i)
        exec(("INSERT INTO customers (name, tax_code) VALUES ('Khách " + std::to_string(i) + "', 'MST" +
              std::to_string(i) + "')")
                 .c_str());
    view->reload_finance_data();
    ASSERT_TRUE(wait_until([&] { return !view->loading && view->customers_by_id.size() == 37; }));
    auto* m = open("ar");
    EXPECT_EQ(text_of(m, "ma-partner-caption"), QString::fromUtf8("Chọn Khách hàng (37 / 37)"));
    auto* list = find<QWidget>(m, "ma-partner-list");
    ASSERT_NE(list, nullptr);
    int shown = 0;
    for (auto* b : list->findChildren<QPushButton*>())
        if (b->objectName().startsWith(QStringLiteral("ma-cust-"))) ++shown;
    EXPECT_EQ(shown, 30);
    EXPECT_NE(find<QWidget>(m, "ma-partner-truncation"), nullptr);
    m->search_input()->setText(QStringLiteral("mst3"));  // MST3 and MST30..MST34
    settle();
    EXPECT_EQ(text_of(m, "ma-partner-caption"), QString::fromUtf8("Chọn Khách hàng (6 / 37)"));
    EXPECT_EQ(find<QWidget>(m, "ma-partner-truncation"), nullptr);
    EXPECT_TRUE(m->search_input()->isVisible());
    delete m;
}

// The partner list is rebuilt while one of its rows may still be inside its
// own click: the old rows are hidden at once but deleted only once that click
// has returned, and the new list takes their place.
TEST_F(VoucherModalTest, RebuildingThePartnerListFromARowClickKeepsTheRowUntilItReturns) {
    auto* m = open("ar");
    QPointer<QWidget> old_list = find<QWidget>(m, "ma-partner-list");
    ASSERT_TRUE(old_list);
    QPointer<QPushButton> row = find<QPushButton>(m, "ma-cust-1");
    ASSERT_TRUE(row);
    bool alive_in_click = false;
    bool old_hidden_in_click = false;
    QObject::connect(row, &QPushButton::clicked, m, [&] {
        m->search_input()->setText(QStringLiteral("0322"));  // rebuilds the list under the clicked row
        alive_in_click = !row.isNull() && !old_list.isNull();
        old_hidden_in_click = old_list && !old_list->isVisible();
    });
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_TRUE(alive_in_click);
    EXPECT_TRUE(old_hidden_in_click);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row.isNull());
    EXPECT_TRUE(old_list.isNull());
    auto* list = find<QWidget>(m, "ma-partner-list");
    ASSERT_NE(list, nullptr);
    EXPECT_NE(find<QPushButton>(list, "ma-cust-2"), nullptr);
    EXPECT_EQ(find<QPushButton>(list, "ma-cust-1"), nullptr);
    EXPECT_EQ(text_of(m, "ma-partner-caption"), QString::fromUtf8("Chọn Khách hàng (1 / 2)"));
    delete m;
}

TEST_F(VoucherModalTest, SupplierVietQrFollowsTheAmountOnly) {
    auto* m = open("ap", 5);
    EXPECT_NE(find<QWidget>(m, "ma-supplier-qr-panel"), nullptr);
    EXPECT_EQ(text_of(m, "ma-supplier-bank"), QString::fromUtf8("Ngân hàng: Vietcombank (970436)"));
    EXPECT_EQ(text_of(m, "ma-supplier-holder"), QString::fromUtf8("Chủ TK: CONG TY DIEN QUANG"));
    ASSERT_TRUE(m->state().qr_image);
    EXPECT_EQ(m->state().qr_image->width(), m->state().qr_image->height());
    EXPECT_NE(m->state().qr_key.find("\x1f" "0\x1f" "TT PO-1"), std::string::npos);
    const auto encodes = m->qr_encode_count();
    m->note_input()->setText(QStringLiteral("trả tiền"));
    m->bank_ref_input()->setText(QStringLiteral("UNC-1"));
    settle();
    EXPECT_EQ(m->qr_encode_count(), encodes);
    m->amount_input()->setText(QStringLiteral("250000"));
    settle();
    EXPECT_EQ(m->qr_encode_count(), encodes + 1);
    EXPECT_NE(m->state().qr_key.find("250000"), std::string::npos);
    {
        // What a phone reads: the code as painted, square, whole pixels per
        // module (three at least), decoded from the widget's pixels.
        auto* label = find<QLabel>(m, "ma-supplier-qr");
        ASSERT_NE(label, nullptr);
        const QPixmap shown = label->pixmap();
        const int modules = m->state().qr_image->width();
        EXPECT_EQ(shown.width(), shown.height());
        EXPECT_EQ(shown.width() % modules, 0) << shown.width() << " px for " << modules << " modules";
        EXPECT_GE(shown.width(), 3 * modules);
        const QString png = QDir(QString::fromStdString(dir.root().string())).filePath(QStringLiteral("ap_qr.png"));
        ASSERT_TRUE(label->grab().save(png));
        auto read = pdf::run_process({"zbarimg", {"--raw", "-q", png.toStdString()}, {}, std::chrono::seconds(20)});
        ZAREM_REQUIRE_TOOL(read.has_value(), "no zbarimg");
        EXPECT_EQ(read->exit_code, 0) << "the painted code does not decode";
        EXPECT_NE(read->std_out.find("TT PO-1"), std::string::npos) << read->std_out;
        EXPECT_NE(read->std_out.find("250000"), std::string::npos) << read->std_out;
    }
    shot(m, "voucher_ap.png");
    // A failing encoder leaves no image.
    m->qr_encoder = [](std::string_view) -> Result<QrMatrix> { return std::unexpected(Error("quá dài")); };
    m->amount_input()->setText(QStringLiteral("260000"));
    settle();
    EXPECT_FALSE(m->state().qr_image);
    click(m, "ma-method-1");  // cash
    EXPECT_EQ(find<QWidget>(m, "ma-supplier-qr-panel"), nullptr);
    EXPECT_TRUE(m->state().qr_key.empty());
    delete m;
}

// At the window heights users have, the body of each kind opens, and stays
// after an amount above the balance is typed (the note about the advance
// shown under it), ending between two rows: the supplier's VietQR box, the
// bank reference, a field with its caption is whole above the fold or
// starts below it, never cut in half above the note.
TEST_F(VoucherModalTest, TheBodyEndsBetweenRowsAtEveryWindowHeight) {
    struct Case {
        const char* direction;
        std::int64_t partner;
        const char* amount;  // above the open balance
    };
    const Case cases[] = {{"ap", 5, "900000"}, {"ar", 1, "9000000"}};
    const QSize sizes[] = {{1280, 820}, {1366, 768}, {1280, 1000}};
    for (const QSize size : sizes)
        for (const Case& c : cases) {
            const std::string at = fmt::format("{} {} at {}x{}", c.direction, c.partner, size.width(), size.height());
            SCOPED_TRACE(at);
            window.resize(size);
            settle();
            auto* m = new VoucherModal(*view, c.direction, c.partner, &window);
            keep_dialog_in_room(*m);
            m->show();
            settle();
            QTest::qWait(20);
            settle();
            std::vector<std::string> faults;
            test::fold_row_faults(*m, faults);
            for (const std::string& f : faults) ADD_FAILURE() << at << ", opened: " << f;
            m->amount_input()->setText(QString::fromLatin1(c.amount));
            settle();
            QTest::qWait(20);
            settle();
            ASSERT_NE(find<QLabel>(m, "ma-advance-note"), nullptr);
            faults.clear();
            test::fold_row_faults(*m, faults);
            for (const std::string& f : faults) ADD_FAILURE() << at << ", amount typed: " << f;
            shot(m, fmt::format("voucher_fold_{}_{}.png", c.direction, size.height()).c_str());
            delete m;
            settle();
        }
}

// The band kept above the buttons for the advance note holds the longest
// note whole and is no taller: a blank line there reads as a broken dialog.
TEST_F(VoucherModalTest, TheAdvanceBandIsAsTallAsItsLongestNote) {
    struct Case {
        const char* direction;
        std::int64_t partner;
        bool manual;          // the split typed by hand, a part of the amount on the first order
        const char* amount;   // the largest a box takes, so the longest figures
    };
    const Case cases[] = {
        {"ar", 1, false, "1000000000000"}, {"ar", 2, false, "1000000000000"}, {"ar", 1, true, "1000000000000"},
        {"ap", 5, false, "1000000000000"}, {"ap", 6, false, "1000000000000"}, {"ap", 5, true, "1000000000000"},
    };
    int band = -1;
    int tallest = 0;
    int line = 0;
    for (const Case& c : cases) {
        const std::string at = fmt::format("{} {}{}", c.direction, c.partner, c.manual ? " by hand" : "");
        SCOPED_TRACE(at);
        auto* m = open(c.direction, c.partner);
        if (c.manual) click(m, "ma-auto-fifo");
        m->amount_input()->setText(QString::fromLatin1(c.amount));
        if (c.manual) {
            ASSERT_FALSE(m->state().rows.empty());
            m->state().rows[0].amount_input->setText(QStringLiteral("123456789012"));
        }
        settle();
        auto* note = find<QLabel>(m, "ma-advance-note");
        ASSERT_NE(note, nullptr) << at << ": no note";
        // The lines the text takes at the band's width, whatever room it was given.
        const QMargins pad = note->contentsMargins();
        const int needs = note->fontMetrics()
                              .boundingRect(QRect(0, 0, note->contentsRect().width(), 10000),
                                            Qt::TextWordWrap, note->text())
                              .height() +
                          pad.top() + pad.bottom();
        EXPECT_GE(note->height(), needs) << at << ": the note is cut: " << note->text().toStdString();
        if (band >= 0) EXPECT_EQ(note->height(), band) << at << ": the band's height follows the partner";
        band = note->height();
        tallest = std::max(tallest, needs);
        line = note->fontMetrics().lineSpacing();
        delete m;
        settle();
    }
    EXPECT_LT(band, tallest + line) << "the band keeps a line no note uses";
}

TEST_F(VoucherModalTest, BusyBlocksASecondConfirmThenTheReceiptIsRecorded) {
    ToastHost::set_auto_hide_delay_ms(60000);
    auto* m = open("ar", 1);
    QPointer<VoucherModal> guard(m);
    m->amount_input()->setText(QStringLiteral("1000000"));
    std::atomic<bool> release{false};
    int calls = 0;
    auto real = m->action;
    b2b::PaymentVoucherInput seen;
    m->action = [&, real](const b2b::PaymentVoucherInput& in) {
        ++calls;
        seen = in;
        while (!release) QThread::msleep(1);
        return real(in);
    };
    click(m, "fin-ma-ok");
    ASSERT_TRUE(m->state().busy);
    EXPECT_FALSE(find(m, "fin-ma-ok")->isEnabled());
    EXPECT_FALSE(find(m, "fin-ma-cancel")->isEnabled());
    EXPECT_FALSE(find(m, "ma-dir-pill-1")->isEnabled());
    EXPECT_FALSE(find(m, "ma-fill-open-total")->isEnabled());
    m->confirm_voucher_modal();
    release = true;
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.partner_id, 1);
    EXPECT_EQ(seen.payment_date, "2025-03-10");
    EXPECT_TRUE(seen.allocations.empty());
    // Oldest first: SO-1 takes 900.000, SO-2 the rest.
    EXPECT_EQ(scalar("SELECT paid_amount FROM sales_orders WHERE id = 1"), 900000);
    EXPECT_EQ(scalar("SELECT paid_amount FROM sales_orders WHERE id = 2"), 100000);
    const std::int64_t id = scalar("SELECT MAX(id) FROM payment_records");
    auto* host = ToastHost::for_window(&window);
    ASSERT_FALSE(host->toasts().isEmpty());
    EXPECT_EQ(host->toasts().back()->message(),
              QString::fromStdString(fmt::format("Đã ghi nhận {} (1.000.000 đ) (phân bổ vào 2 chứng từ).",
                                                 payment_voucher_code("ar", id))));
    // The print action hands the saved voucher to the export as PDF.
    std::optional<std::pair<std::int64_t, bool>> printed;
    view->hooks.export_payment_voucher_document = [&](const PaymentRecord& r, bool pdf) {
        printed = std::pair{r.id, pdf};
    };
    QPushButton* print = nullptr;
    for (auto* b : host->toasts().back()->findChildren<QPushButton*>())
        if (b->text().startsWith(QString::fromUtf8("In Phiếu Thu/Chi (PDF)"))) print = b;
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton);
    settle();
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->first, id);
    EXPECT_TRUE(printed->second);
}

// "In Phiếu Thu/Chi (PDF) ›" opens the save dialog from the notice; while
// it stands, the notice's time runs out or a newer notice pushes it away.
// Pressing "Lưu" then used to reach the deleted toast (SIGSEGV).
TEST_F(VoucherModalTest, PrintingFromTheNoticeSurvivesTheNoticeGoingWhileTheSaveDialogIsOpen) {
    enum class Leaves { TimeRunsOut, ANewerNotice };
    for (const Leaves way : {Leaves::TimeRunsOut, Leaves::ANewerNotice}) {
        SCOPED_TRACE(way == Leaves::TimeRunsOut ? "time runs out" : "a newer notice");
        ToastHost::set_auto_hide_delay_ms(60000);
        auto* m = open("ar", 1);
        QPointer<VoucherModal> guard(m);
        m->amount_input()->setText(QStringLiteral("100000"));
        click(m, "fin-ma-ok");
        ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
        auto* host = ToastHost::for_window(&window);
        ASSERT_FALSE(host->toasts().isEmpty());
        QPointer<ToastWidget> notice = host->toasts().back();
        QPushButton* print = nullptr;
        for (auto* b : notice->findChildren<QPushButton*>())
            if (b->text().startsWith(QString::fromUtf8("In Phiếu Thu/Chi (PDF)"))) print = b;
        ASSERT_NE(print, nullptr);
        int exports = 0;
        bool gone_while_open = false;
        view->hooks.export_payment_voucher_document = [&](const PaymentRecord&, bool pdf) {
            ++exports;
            EXPECT_TRUE(pdf);
            QDialog save(&window);  // the save dialog's own event loop
            QTimer::singleShot(0, &save, [&] {
                if (way == Leaves::TimeRunsOut && notice) notice->close_toast();
                if (way == Leaves::ANewerNotice)
                    push_next_step_toast(&window, QStringLiteral("Đã ghi nhận PT-9"), QStringLiteral("In Phiếu Thu/Chi (PDF)"),
                                         std::make_shared<const std::function<void(QWidget*)>>());
            });
            auto* poll = new QTimer(&save);
            QObject::connect(poll, &QTimer::timeout, &save, [&] {
                if (!notice) {
                    gone_while_open = true;
                    save.accept();  // "Lưu"
                }
            });
            poll->start(5);
            QTimer::singleShot(3000, &save, &QDialog::reject);
            save.exec();
        };
        QTest::mouseClick(print, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return exports == 1 && notice.isNull(); }));
        settle();
        EXPECT_EQ(exports, 1);
        EXPECT_TRUE(gone_while_open);
        for (ToastWidget* t : host->toasts()) t->close_toast();
        settle();
    }
}

// The number a save announces is the one the voucher keeps: Offline it is
// final; on the Online file the cloud numbers the voucher when the sync
// sends it (another installation may have saved one in the same second), so
// the toast says the number is this installation's for now.
TEST_F(VoucherModalTest, TheSaveToastSaysWhetherTheNumberIsFinal) {
    struct Case {
        const char* name;
        bool online;
        bool provisional;
    };
    const Case cases[] = {
        {"Offline: the number is final", false, false},
        {"Online, not yet on the cloud: the number is provisional", true, true},
    };
    ToastHost::set_auto_hide_delay_ms(60000);
    for (const Case& c : cases) {
        cloud::CloudSession s;
        s.storage_mode = c.online ? StorageMode::Online : StorageMode::Offline;
        if (c.online) {
            s.user_id = "00000000-0000-0000-0000-00000000000a";
            s.access_token = "token";
            s.role = UserRole::Admin;
        }
        ASSERT_TRUE(cloud::save_cloud_session(s)) << c.name;
        auto* m = open("ar");
        click(m, "ma-dir-pill-2");  // an operating expense, as the user picks it
        ASSERT_EQ(m->state().direction, "expense") << c.name;
        QPointer<VoucherModal> guard(m);
        m->amount_input()->setText(QStringLiteral("300000"));
        click(m, "fin-ma-ok");
        ASSERT_TRUE(wait_until([&] { return guard.isNull(); })) << c.name << ": " << m->state().error.value_or("");
        const std::int64_t id = scalar("SELECT MAX(id) FROM payment_records WHERE direction = 'expense'");
        const std::string announced = fmt::format("Đã ghi nhận {} (300.000 đ).", payment_voucher_code("expense", id));
        auto* host = ToastHost::for_window(&window);
        ASSERT_FALSE(host->toasts().isEmpty()) << c.name;
        const QString message = host->toasts().back()->message();
        EXPECT_TRUE(message.startsWith(QString::fromStdString(announced))) << c.name << ": " << message.toStdString();
        EXPECT_EQ(message.contains(QString::fromUtf8(kProvisionalVoucherNumberText.data(),
                                                     static_cast<qsizetype>(kProvisionalVoucherNumberText.size()))),
                  c.provisional)
            << c.name << ": " << message.toStdString();
    }
}

TEST_F(VoucherModalTest, AFailureStaysInTheModalAndTheRoleIsCheckedWhenItRuns) {
    auto* m = open("ar", 1);
    m->amount_input()->setText(QStringLiteral("1000"));
    m->action = [](const b2b::PaymentVoucherInput&) -> Result<b2b::RecordedPaymentVoucher> {
        return std::unexpected(Error("khóa sổ"));
    };
    click(m, "fin-ma-ok");
    ASSERT_TRUE(wait_until([&] { return !m->state().busy; }));
    EXPECT_EQ(*m->state().error, "Không thể ghi nhận chứng từ: khóa sổ");
    EXPECT_EQ(m->amount_input()->text(), QStringLiteral("1000"));
    delete m;
    b2b::PaymentVoucherInput in;
    in.direction = "ar";
    in.partner_id = 1;
    in.amount = 1000;
    EXPECT_FALSE(record_payment_voucher_task(database, UserRole::Sales, "u1", in));
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    ASSERT_TRUE(cloud::save_cloud_session(s));
    auto guarded = record_payment_voucher_task(database, UserRole::Admin, "", in);
    ASSERT_FALSE(guarded);
    EXPECT_NE(guarded.error().message.find("ghi nhận chứng từ thu/chi"), std::string::npos);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM payment_records"), 0);
    // Without the right to record, nothing opens.
    view->role = UserRole::Sales;
    EXPECT_EQ(open_multi_alloc_voucher_modal(*view, "ar", std::nullopt), nullptr);
}


// The header, the title and the confirm button follow the voucher's kind and
// the chosen partner through every change, back and forth.
TEST_F(VoucherModalTest, TheHeaderAndTheConfirmButtonFollowTheKindAndThePartner) {
    struct Case {
        const char* press;  // a pill or a partner
        const char* badge;
        const char* title;
        const char* subtitle;
        const char* confirm;
    };
    const Case cases[] = {
        {"ma-dir-pill-1", "CHI AP", "Ghi nhận Phiếu chi Nhà cung cấp (1 UNC -> N PO)",
         "Để tự động phân bổ FIFO cho các PO còn nợ hoặc nhập số tiền phân bổ từng PO.", "Ghi nhận Phiếu chi"},
        {"ma-sup-5", "CHI AP", "Ghi nhận Phiếu chi Nhà cung cấp (1 UNC -> N PO)", "Điện Quang", "Ghi nhận Phiếu chi"},
        {"ma-dir-pill-2", "CHI PHÍ", "Ghi nhận Chi phí vận hành (Không gắn PO)",
         "Ghi trực tiếp vào Sổ quỹ (vận chuyển, tiếp khách, điện nước, kho bãi...).", "Ghi nhận Chi phí"},
        {"ma-dir-pill-3", "HOÀN TIỀN", "Hoàn tiền dư / Credit Note Khách hàng",
         "Hoàn trả tiền đặt cọc dư hoặc Credit Note cho khách hàng bằng chuyển khoản hoặc tiền mặt.",
         "Xác nhận Hoàn tiền"},
        {"ma-cust-2", "HOÀN TIỀN", "Hoàn tiền dư / Credit Note Khách hàng", "Chị Tư", "Xác nhận Hoàn tiền"},
        {"ma-dir-pill-0", "THU AR", "Ghi nhận Phiếu thu Khách hàng (1 UNC -> N đơn hàng)",
         "Để tự động phân bổ FIFO theo tuổi nợ SO hoặc nhập số tiền chi tiết từng đơn hàng.", "Ghi nhận Phiếu thu"},
    };
    auto* m = open("ar", 1);
    EXPECT_EQ(text_of(m, "header-subtitle"), QString::fromUtf8("Công ty Ánh Dương"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        click(m, QString::fromLatin1(c.press));
        EXPECT_EQ(text_of(m, "header-code-pill"), QString::fromUtf8(c.badge));
        auto* title = find<ElidedLabel>(m, QStringLiteral("header-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->full_text(), QString::fromUtf8(c.title));
        EXPECT_EQ(m->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(text_of(m, "header-subtitle"), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(find(m, "fin-ma-ok")->text(), QString::fromUtf8(c.confirm));
    }
    delete m;
}

// The body opens as tall as the form needs (up to its limit) and keeps the
// height it opened with as sections show and hide: a body that grew for the
// split a partner brings in pushed the buttons down under the pointer.
TEST_F(VoucherModalTest, TheBodyKeepsTheHeightItOpenedWithThroughEveryChange) {
    auto* m = open("ar");
    auto* body = m->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
    ASSERT_NE(body, nullptr);
    QWidget* form = body->widget()->layout()->itemAt(0)->widget();
    ASSERT_NE(form, nullptr);
    const int opened = body->minimumHeight();
    EXPECT_EQ(opened, std::min(dialog_scroll_body_height_cap(*body), form->sizeHint().height()));
    auto* ok = find(m, "fin-ma-ok");
    ASSERT_NE(ok, nullptr);
    const QRect at(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    for (const char* press : {"ma-dir-pill-2", "ma-dir-pill-0", "ma-cust-1", "ma-auto-fifo", "ma-dir-pill-1",
                              "ma-sup-5", "ma-method-1", "ma-method-0", "ma-dir-pill-3", "ma-dir-pill-2"}) {
        SCOPED_TRACE(press);
        click(m, QString::fromLatin1(press));
        EXPECT_EQ(body->minimumHeight(), opened) << press;
        EXPECT_EQ(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()), at) << press << ": the confirm button moved";
    }
    delete m;
}

// Keyboard work in the dialog: the dialog as the active window, a widget found
// by its name, and how often a widget lost the focus.
class FocusOutCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) ++count;
        return QObject::eventFilter(watched, event);
    }
};

void activate(QWidget* m) {
    QApplication::setActiveWindow(m);
    m->activateWindow();
    settle();
}

// Refused once (no amount), so that the next key stroke or click clears the
// banner and the form changes under the user's hands.
void refuse_once(VoucherModal* m) {
    m->confirm_voucher_modal();
    settle();
    ASSERT_TRUE(m->state().error);
}

// Typing the first key after a refusal clears the banner. The field being
// typed in keeps the focus throughout (a focus loss would end an input
// method's composition, Telex's included) and keeps every key.
TEST_F(VoucherModalTest, TypingThatClearsTheErrorKeepsTheFieldFocusedAndWhole) {
    struct Case {
        const char* input;
        const char* keys;
        const char* text;  // what the field holds afterwards
    };
    const Case cases[] = {
        {"ma-amount", "125000", "125000"},
        {"ma-row-amount-0", "300000", "300000"},
        {"ma-row-amount-1", "42", "42"},
        {"ma-date", "1", "10/03/20251"},
        {"ma-search", "anh", "anh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto* m = open("ar", 1);
        click(m, "ma-auto-fifo");  // manual: the row inputs show
        activate(m);
        QPointer<QLineEdit> input = find<QLineEdit>(m, QString::fromLatin1(c.input));
        ASSERT_TRUE(input);
        input->setFocus();
        input->end(false);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), input.data());
        refuse_once(m);
        // The refusal hands the focus to the amount; the user clicks back into the field.
        input->setFocus();
        input->end(false);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), input.data());
        FocusOutCounter lost;
        input->installEventFilter(&lost);
        QTest::keyClicks(input, QString::fromLatin1(c.keys));
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(m->state().error);
        EXPECT_EQ(find<QWidget>(m, "ma-error"), nullptr);
        ASSERT_TRUE(input);
        EXPECT_EQ(lost.count, 0);
        EXPECT_EQ(QApplication::focusWidget(), input.data());
        EXPECT_EQ(input->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(find<QLineEdit>(m, QString::fromLatin1(c.input)), input.data());
        input->removeEventFilter(&lost);
        delete m;
    }
}

// A button pressed from the keyboard whose effect changes the form (a row's
// "Trả đủ" that clears the banner, the FIFO box, a method, a direction, a
// partner) is the same widget afterwards, still shown and still focused, so
// the next key goes where the user expects.
TEST_F(VoucherModalTest, AButtonWhosePressChangesTheFormStaysAliveAndFocused) {
    struct Case {
        const char* button;
        bool manual;        // rows shown first
        bool refused;       // with the banner up
        const char* check;  // what the press did
    };
    const Case cases[] = {
        {"ma-fill-rem-0", true, true, "row"},
        {"ma-fill-rem-1", true, false, "row"},
        {"ma-auto-fifo", false, true, "fifo"},
        {"ma-auto-fifo", true, false, "fifo"},
        {"ma-method-1", false, true, "method"},
        {"ma-fill-open-total", false, true, "amount"},
        {"ma-cust-2", false, true, "partner"},
        {"ma-dir-pill-1", true, true, "direction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.refused ? " refused" : "") + (c.manual ? " manual" : ""));
        auto* m = open("ar", 1);
        if (c.manual) click(m, "ma-auto-fifo");
        activate(m);
        if (c.refused) refuse_once(m);
        QPointer<QAbstractButton> b = find(m, QString::fromLatin1(c.button));
        ASSERT_TRUE(b);
        b->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), b.data());
        QTest::keyClick(b, Qt::Key_Space);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const std::string what = c.check;
        if (what == "row") {
            EXPECT_FALSE(m->amount_input()->text().isEmpty());
        } else if (what == "fifo") {
            EXPECT_EQ(m->state().auto_fifo, c.manual);
        } else if (what == "method") {
            EXPECT_EQ(m->state().method, "cash");
        } else if (what == "amount") {
            EXPECT_EQ(m->amount_input()->text(), QStringLiteral("1.500.000"));
        } else if (what == "partner") {
            EXPECT_EQ(m->state().partner, 2);
        } else if (what == "direction") {
            EXPECT_EQ(m->state().direction, "ap");
        }
        EXPECT_TRUE(b) << "the pressed button was deleted";
        if (b) {
            EXPECT_TRUE(b->isVisible());
            EXPECT_EQ(find(m, QString::fromLatin1(c.button)), b.data());
            EXPECT_EQ(QApplication::focusWidget(), b.data());
        }
        delete m;
    }
}

// Enter in a text field never presses one of the form's chips: a supplier
// payment opened from its payables row stays a supplier payment when the
// amount is confirmed with Enter.
TEST_F(VoucherModalTest, EnterInATextFieldNeverPressesAChip) {
    for (const char* id : {"ma-amount", "ma-note", "ma-bank-ref", "ma-search"}) {
        SCOPED_TRACE(id);
        auto* m = open("ap", 5);
        int calls = 0;
        m->action = [&calls](const b2b::PaymentVoucherInput&) -> Result<b2b::RecordedPaymentVoucher> {
            ++calls;
            return std::unexpected(Error("x"));
        };
        activate(m);
        auto* input = find<QLineEdit>(m, QString::fromLatin1(id));
        ASSERT_NE(input, nullptr);
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("12"));
        QTest::keyClick(input, Qt::Key_Return);
        settle();
        EXPECT_EQ(m->state().direction, "ap");
        EXPECT_EQ(m->state().partner, 5);
        EXPECT_EQ(m->state().method, "bank_transfer");
        EXPECT_EQ(calls, 0);
        delete m;
    }
}

// Tab follows the form top to bottom, each row left to right (a row's
// amount, then its fill button), then confirm and cancel, whatever was shown
// or hidden on the way there.
TEST_F(VoucherModalTest, TabFollowsTheFormsOrder) {
    const auto tab_cycle = [](VoucherModal* m) {
        activate(m);
        auto* body = m->findChild<QWidget*>(QStringLiteral("dialog-scroll-body"));
        body->setFocus(Qt::TabFocusReason);
        settle();
        QStringList seen;
        for (int i = 0; i < 60; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (!f) break;
            seen << f->objectName();
            QTest::keyClick(f, Qt::Key_Tab);
            if (QApplication::focusWidget() == body) break;
        }
        return seen.join(QLatin1Char(' ')).toStdString();
    };
    auto* m = open("ar");
    m->search_input()->setText(QStringLiteral("a"));  // the partner list is redrawn
    m->search_input()->clear();
    settle();
    click(m, "ma-cust-1");
    click(m, "ma-auto-fifo");
    EXPECT_EQ(tab_cycle(m),
              "dialog-scroll-body ma-dir-pill-0 ma-dir-pill-1 ma-dir-pill-2 ma-dir-pill-3 ma-search ma-partner-list "
              "ma-cust-1 ma-cust-2 ma-amount ma-fill-open-total ma-date fin-ma-date-0d fin-ma-date-m1d ma-method-0 "
              "ma-method-1 ma-bank-ref ma-note ma-auto-fifo ma-alloc-rows ma-row-amount-0 ma-fill-rem-0 "
              "ma-row-amount-1 ma-fill-rem-1 fin-ma-ok fin-ma-cancel");
    click(m, "ma-dir-pill-2");
    EXPECT_EQ(tab_cycle(m),
              "dialog-scroll-body ma-dir-pill-0 ma-dir-pill-1 ma-dir-pill-2 ma-dir-pill-3 exp-cat-chip-0 "
              "exp-cat-chip-1 exp-cat-chip-2 exp-cat-chip-3 exp-cat-chip-4 exp-cat-chip-5 ma-exp-category ma-payee "
              "ma-amount ma-date fin-ma-date-0d fin-ma-date-m1d ma-method-0 ma-method-1 ma-bank-ref ma-note "
              "fin-ma-ok fin-ma-cancel");
    delete m;
}

// A refusal from the confirm button hands the focus to the entry it is
// about, so what is typed next lands there and not on the button.
TEST_F(VoucherModalTest, ARefusalGivesTheFocusToTheEntryAtFault) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> partner;
        bool manual;
        const char* amount;
        const char* date;
        const char* focused;
    };
    const Case cases[] = {
        {"no amount", 1, false, "", "10/03/2025", "ma-amount"},
        {"no customer", std::nullopt, false, "250000", "10/03/2025", "ma-search"},
        {"a date that is not one", 1, false, "250000", "31/02/x", "ma-date"},
        {"manual, nothing allocated", 1, true, "250000", "10/03/2025", "ma-row-amount-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* m = open("ar", c.partner);
        if (c.manual) click(m, "ma-auto-fifo");
        find<QLineEdit>(m, QStringLiteral("ma-amount"))->setText(QString::fromLatin1(c.amount));
        find<QLineEdit>(m, QStringLiteral("ma-date"))->setText(QString::fromLatin1(c.date));
        activate(m);
        click(m, "fin-ma-ok");
        ASSERT_TRUE(m->state().error) << c.name;
        ASSERT_TRUE(wait_until([&] {
            QWidget* f = QApplication::focusWidget();
            return f && f->objectName() == QString::fromLatin1(c.focused);
        }, 500)) << c.name << ": the focus is on "
                 << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        delete m;
    }
}

// Where the fields are, in the dialog's own coordinates.
std::vector<std::pair<std::string, QPoint>> field_places(QWidget* m) {
    std::vector<std::pair<std::string, QPoint>> out;
    for (const char* id : {"ma-search", "ma-amount", "ma-date", "ma-method-0", "ma-row-amount-0", "ma-bank-ref",
                           "ma-note", "fin-ma-ok"}) {
        for (QWidget* w : m->findChildren<QWidget*>(QString::fromLatin1(id)))
            if (w->isVisible()) out.emplace_back(id, w->mapTo(m, QPoint(0, 0)));
    }
    return out;
}

// Nothing moves under the pointer while the user works the form: a refusal's
// banner, the amount's preview and the advance note take room that was kept
// for them, and the body does not start to scroll.
TEST_F(VoucherModalTest, FieldsStayPutWhenTheErrorAndThePreviewComeAndGo) {
    auto* m = open("ar", 1);
    click(m, "ma-auto-fifo");
    activate(m);
    auto* body = m->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
    ASSERT_NE(body, nullptr);
    const auto opened = field_places(m);
    const int opened_scroll = body->verticalScrollBar()->maximum();
    ASSERT_EQ(opened.size(), 8u);
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"refused", [&] { click(m, "fin-ma-ok"); }},
        {"typing clears the banner, the preview shows",
         [&] { QTest::keyClicks(find<QLineEdit>(m, QStringLiteral("ma-amount")), QStringLiteral("2500000")); }},
        {"the amount above the open balance: the advance note",
         [&] { find<QLineEdit>(m, QStringLiteral("ma-amount"))->setText(QStringLiteral("99000000")); }},
        {"the amount emptied: the preview goes", [&] { find<QLineEdit>(m, QStringLiteral("ma-amount"))->clear(); }},
    };
    for (const Step& step : steps) {
        step.act();
        settle();
        QTest::qWait(20);
        settle();
        const auto now = field_places(m);
        ASSERT_EQ(now.size(), opened.size()) << step.name;
        for (std::size_t i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i].second, opened[i].second)
                << step.name << ": " << now[i].first << " moved from " << opened[i].second.y() << " to "
                << now[i].second.y();
        EXPECT_EQ(body->verticalScrollBar()->maximum(), opened_scroll) << step.name << ": the body scrolls now";
    }
    delete m;
}

}  // namespace
}  // namespace zarem::ui::finance
