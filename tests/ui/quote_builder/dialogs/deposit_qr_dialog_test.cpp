// The deposit VietQR dialog: its defaults, the cached code, the notice
// without bank data, and the code itself read back with a QR decoder.
#include "ui/quote_builder/dialogs/deposit_qr_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPointer>

#include <cstdlib>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "dialog_test_support.h"
#include "export/pdf/process_runner.h"
#include "ui/common/dialog_fit.h"
#include "ui/quote_builder/list/so_row_actions.h"
#include "../../common/scroll_bar_flip_guard.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::OrderDialogTest;

SalesOrder order(std::int64_t total, std::int64_t paid, std::int64_t dep_req, std::int64_t dep_paid) {
    SalesOrder o;
    o.id = 9;
    o.so_code = " SO-9 ";
    o.customer_name = "Công ty Ánh Dương";
    o.total_amount = total;
    o.paid_amount = paid;
    o.deposit_required = dep_req;
    o.deposit_paid = dep_paid;
    return o;
}

CompanySettings bank_settings() {
    CompanySettings s = default_company_settings();
    s.bank_bin = "970436";
    s.bank_account_no = "0123456789";
    s.bank_account_holder = " CONG TY ZAREM ";
    return s;
}

TEST(DepositQrDefaults, DepositDueElseTheRest) {
    struct Case {
        const char* name;
        SalesOrder o;
        DepositQrDefaults expected;
    };
    const Case cases[] = {
        {"deposit due", order(10'000'000, 0, 3'000'000, 1'000'000), {2'000'000, "COC SO-9"}},
        {"deposit paid: the rest", order(10'000'000, 4'000'000, 3'000'000, 3'000'000), {6'000'000, "TT SO-9"}},
        {"fully paid", order(10'000'000, 10'000'000, 3'000'000, 3'000'000), {0, "TT SO-9"}},
        {"paid above total", order(10'000'000, 11'000'000, 0, 0), {0, "TT SO-9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(deposit_qr_defaults(c.o), c.expected) << c.name;
}

TEST(DepositQrImage, RebuiltOnlyWhenTextOrAmountChange) {
    DepositQrImageCache cache;
    const CompanySettings s = bank_settings();
    EXPECT_TRUE(refresh_deposit_qr_image(cache, s, 5000, "COC SO-9"));
    EXPECT_EQ(cache.builds, 1u);
    refresh_deposit_qr_image(cache, s, 5000, "COC SO-9");
    EXPECT_EQ(cache.builds, 1u);
    refresh_deposit_qr_image(cache, s, 6000, "COC SO-9");
    refresh_deposit_qr_image(cache, s, 5000, "COC SO-9");  // back to an earlier value: built again
    EXPECT_EQ(cache.builds, 3u);
    // 0 and a negative amount both mean no amount: one key.
    refresh_deposit_qr_image(cache, s, 0, "COC SO-9");
    refresh_deposit_qr_image(cache, s, -5, "COC SO-9");
    EXPECT_EQ(cache.builds, 4u);
    EXPECT_FALSE(refresh_deposit_qr_image(cache, default_company_settings(), 5000, "x"));
}

class DepositQrDialogTest : public OrderDialogTest {};

TEST_F(DepositQrDialogTest, TheRowActionOpensTheDialogAndTheCodeReadsBack) {
    view->builder().set_settings(bank_settings());
    SoTableAction a;
    a.kind = SoTableActionKind::DepositQr;
    a.order_id = 9;
    a.so_code = "SO-9";
    b2b::SalesOrderBundle b;
    b.order = order(10'000'000, 0, 3'000'000, 1'000'000);
    a.order = b;  // read already: the dialog opens at once
    handle_sales_order_row_action(*view, a);
    auto* d = qobject_cast<DepositQrDialog*>(testing::find_dialog(kDepositQrDialogId));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("VietQR động thanh toán cọc / đợt —  SO-9 "));
    // At least the code's column and the figures beside it, wider only as its title asks.
    EXPECT_GE(d->width(), 460);
    EXPECT_LE(d->width(), 560);
    auto* amount = d->findChild<QLineEdit*>("so-qr-amount");
    auto* text = d->findChild<QLineEdit*>("so-qr-text");
    EXPECT_EQ(amount->text(), QStringLiteral("2.000.000"));
    EXPECT_EQ(text->text(), QStringLiteral("COC SO-9"));
    EXPECT_EQ(d->findChild<QLabel*>("so-qr-holder")->text(), QStringLiteral("Chủ TK: CONG TY ZAREM"));
    EXPECT_EQ(d->findChild<QLabel*>("so-qr-amount-line")->text(), QStringLiteral("2.000.000 đ"));
    ASSERT_TRUE(d->cache().image);

    const auto png = dir.root() / "qr.png";
    ASSERT_TRUE(d->cache().image->save(QString::fromStdString(png.string())));
    auto read = pdf::run_process({"zbarimg", {"--raw", "-q", png.string()}, {}, std::chrono::seconds(20)});
    ZAREM_REQUIRE_TOOL(read && read->exit_code == 0, "no zbarimg");
    const std::string payload = read->std_out;
    EXPECT_NE(payload.find("970436"), std::string::npos) << payload;
    EXPECT_NE(payload.find("0123456789"), std::string::npos) << payload;
    EXPECT_NE(payload.find("5407" "2000000"), std::string::npos) << payload;
    EXPECT_NE(payload.find("COC SO-9"), std::string::npos) << payload;

    // An amount that does not read, or asks for more than the order still
    // owes, draws no code at all: the refusal stands where the code was.
    struct Refused {
        const char* typed;
        const char* message_part;
    };
    const Refused refused[] = {
        {"abc", "không phải số tiền"},
        {"5tr", "không phải số tiền"},
        {"-1000000", "không được âm"},
        {"99.999.999.999.999.999", "vượt quá"},
        {"10.000.001", "vượt quá số còn phải thu của đơn hàng (10.000.000 đ)"},
        // Whole đồng: a fraction is refused, never a code for the amount rounded.
        {"4,5", "phần lẻ"},
        {"2.000.000,5", "phần lẻ"},
    };
    for (const Refused& r : refused) {
        amount->setText(QString::fromUtf8(r.typed));
        SCOPED_TRACE(r.typed);
        EXPECT_FALSE(d->cache().image);
        EXPECT_EQ(d->findChild<QLabel*>("so-qr-amount-line")->text(), QStringLiteral("—"));
        const QString shown = d->findChild<QLabel*>("so-qr-image")->text();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Số tiền khóa trên QR"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(r.message_part))) << shown.toStdString();
        EXPECT_TRUE(d->findChild<QLabel*>("so-qr-image")->pixmap().isNull());
    }
    // The whole rest of the order is a code again; an emptied text shows nothing after the colon.
    amount->setText(QStringLiteral("10.000.000"));
    EXPECT_EQ(d->findChild<QLabel*>("so-qr-amount-line")->text(), QStringLiteral("10.000.000 đ"));
    ASSERT_TRUE(d->cache().image);
    // 0 is a code without an amount, the payer types it.
    amount->setText(QStringLiteral("0"));
    EXPECT_EQ(d->findChild<QLabel*>("so-qr-amount-line")->text(), QStringLiteral("0 đ"));
    text->clear();
    EXPECT_EQ(d->findChild<QLabel*>("so-qr-note-line")->text(), QStringLiteral("Nội dung CK: "));
    ASSERT_TRUE(d->cache().image);
    ASSERT_TRUE(d->cache().image->save(QString::fromStdString(png.string())));
    read = pdf::run_process({"zbarimg", {"--raw", "-q", png.string()}, {}, std::chrono::seconds(20)});
    ASSERT_TRUE(read && read->exit_code == 0);
    EXPECT_EQ(read->std_out.find("54"
                                 "07"),
              std::string::npos);
    d->close();
}

// An order whose balance passes the limit of a typed amount: the dialog
// opens on that balance and draws its code, rather than refusing its own
// default; one đồng more than the balance is still refused.
TEST_F(DepositQrDialogTest, ALargeBalanceIsItsOwnDefault) {
    view->builder().set_settings(bank_settings());
    b2b::SalesOrderBundle b;
    b.order = order(2'598'625'668'399, 1'500'000'000'000, 1'500'000'000'000, 1'500'000'000'000);
    open_deposit_qr_dialog(*view, b);
    auto* d = qobject_cast<DepositQrDialog*>(testing::find_dialog(kDepositQrDialogId));
    ASSERT_NE(d, nullptr);
    auto* amount = d->findChild<QLineEdit*>("so-qr-amount");
    EXPECT_EQ(amount->text(), QStringLiteral("1.098.625.668.399"));
    EXPECT_EQ(d->findChild<QLabel*>("so-qr-amount-line")->text(), QStringLiteral("1.098.625.668.399 đ"));
    EXPECT_TRUE(d->cache().image);
    amount->setText(QStringLiteral("1.098.625.668.400"));
    EXPECT_FALSE(d->cache().image);
    EXPECT_TRUE(d->findChild<QLabel*>("so-qr-image")->text().contains(QStringLiteral("vượt quá số còn phải thu")));
    d->close();
}

// What a phone sees: the widget as painted on a 1280 x 820 screen, square,
// whole pixels per module with the quiet zone, and it decodes.
TEST_F(DepositQrDialogTest, ThePaintedCodeIsSquareAndDecodes) {
    view->builder().set_settings(bank_settings());
    view->window()->resize(1280, 820);
    b2b::SalesOrderBundle b;
    b.order = order(10'000'000, 0, 3'000'000, 1'000'000);
    open_deposit_qr_dialog(*view, b);
    auto* d = qobject_cast<DepositQrDialog*>(testing::find_dialog(kDepositQrDialogId));
    ASSERT_NE(d, nullptr);
    QApplication::processEvents();
    auto* label = d->findChild<QLabel*>("so-qr-image");
    ASSERT_NE(label, nullptr);
    const QPixmap shown = label->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.width(), shown.height());
    EXPECT_EQ(label->width(), label->height());
    EXPECT_GE(label->contentsRect().width(), shown.width());
    EXPECT_GE(shown.width(), 150);  // a size a phone reads from the screen
    const QImage painted = label->grab().toImage();
    EXPECT_EQ(painted.width(), painted.height());
    // The quiet zone: the painted code's outer 8 px (four modules of at least
    // two pixels) are white on the top and the left.
    const QRect code((painted.width() - shown.width()) / 2, (painted.height() - shown.height()) / 2, shown.width(),
                     shown.height());
    int dark_in_ring = 0;
    for (int i = 0; i < code.width(); ++i)
        for (int j = 0; j < 8; ++j) {
            if (qGray(painted.pixel(code.left() + i, code.top() + j)) < 128) ++dark_in_ring;
            if (qGray(painted.pixel(code.left() + j, code.top() + i)) < 128) ++dark_in_ring;
        }
    EXPECT_EQ(dark_in_ring, 0);

    const auto png = dir.root() / "painted.png";
    ASSERT_TRUE(painted.save(QString::fromStdString(png.string())));
    auto read = pdf::run_process({"zbarimg", {"--raw", "-q", png.string()}, {}, std::chrono::seconds(20)});
    ZAREM_REQUIRE_TOOL(read.has_value(), "no zbarimg");
    ASSERT_EQ(read->exit_code, 0) << "the painted code does not decode";
    EXPECT_NE(read->std_out.find("5407" "2000000"), std::string::npos) << read->std_out;
    EXPECT_NE(read->std_out.find("COC SO-9"), std::string::npos) << read->std_out;
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        d->grab().save(QString::fromUtf8(out) + QStringLiteral("/so-deposit-qr.png"));
    d->close();
}

TEST_F(DepositQrDialogTest, WithoutBankDataTheNoticeShows) {
    view->builder().set_settings(default_company_settings());
    b2b::SalesOrderBundle b;
    b.order = order(10'000'000, 0, 0, 0);
    open_deposit_qr_dialog(*view, b);
    auto* d = qobject_cast<DepositQrDialog*>(testing::find_dialog(kDepositQrDialogId));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<QLabel*>("so-qr-image")->text(),
              QStringLiteral("Chưa cấu hình tài khoản ngân hàng công ty trong Cài đặt."));
    EXPECT_EQ(d->findChild<QLineEdit*>("so-qr-amount")->text(), QStringLiteral("10.000.000"));
    d->close();
}

// Counts the resizes a widget gets.
class ResizeWatch : public QObject {
public:
    explicit ResizeWatch(QWidget& w) { w.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) ++count;
        return false;
    }
};

// A view larger than its screen, no window manager: the dialog takes the
// screen's room, settles at one size, and no fit runs inside another.
TEST_F(DepositQrDialogTest, OverAViewLargerThanTheScreenTheDialogSettlesOnTheScreen) {
    view->builder().set_settings(bank_settings());
    const QRect area = view->screen()->availableGeometry();
    view->window()->setGeometry(QRect(area.topLeft() - QPoint(200, 150), area.size() + QSize(600, 500)));
    testing::settle();
    b2b::SalesOrderBundle b;
    b.order = order(10'000'000, 0, 3'000'000, 1'000'000);
    open_deposit_qr_dialog(*view, b);
    auto* d = qobject_cast<DepositQrDialog*>(testing::find_dialog(kDepositQrDialogId));
    ASSERT_NE(d, nullptr);
    ResizeWatch watch(*d);
    testing::settle(300);
    const int settled = watch.count;
    testing::settle(300);
    EXPECT_EQ(watch.count, settled) << "still resizing after it opened";
    EXPECT_LE(settled, 6);
    const QRect room = area.adjusted(kDialogRoomMargin, kDialogRoomMargin, -kDialogRoomMargin, -kDialogRoomMargin);
    EXPECT_EQ(dialog_room(*d), room) << "the room is the view cut to the screen";
    EXPECT_TRUE(room.contains(d->frameGeometry()))
        << d->frameGeometry().x() << "," << d->frameGeometry().y() << " " << d->width() << "x" << d->height();
    d->close();
}

// A name of `n` characters cut from a long Vietnamese company name.
std::string name_of_length(int n) {
    const QString base = QStringLiteral("Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát Sài Gòn Hà Nội Đà Nẵng ");
    QString out;
    while (out.size() < n) out += base;
    return out.left(n).toStdString();
}

// Whatever the deposit due and the customer's name, and over whichever
// window, the dialog opens and settles: the header's chips never move
// between beside and under the title with the body's scroll bar, which
// once showed and hid the bar without end until the stack overflowed.
TEST_F(DepositQrDialogTest, OpensWithoutLoopingForAnyAmountNameAndWindow) {
    view->builder().set_settings(bank_settings());
    const std::int64_t amounts[] = {0, 1, 2'000'000, 999'999'999, 1'000'000'000, 123'456'789'012, 1'000'000'000'000};
    std::vector<int> lengths;
    for (int n = 0; n <= 120; n += 6) lengths.push_back(n);
    lengths.push_back(38);
    const QSize windows[] = {{1280, 820}, {1366, 768}, {1920, 1080}};
    zarem::ui::testing::ScrollBarFlipGuard guard;
    for (const QSize window : windows) {
        view->window()->resize(window);
        testing::settle();
        for (const std::int64_t due : amounts)
            for (const int length : lengths) {
                SCOPED_TRACE(fmt::format("window {}x{}, due {}, name of {}", window.width(), window.height(), due, length));
                guard.reset();
                b2b::SalesOrderBundle b;
                b.order = order(std::max<std::int64_t>(due, 1) * 2, 0, due, 0);
                b.order.customer_name = name_of_length(length);
                open_deposit_qr_dialog(*view, b);
                QPointer<QDialog> d = qobject_cast<DepositQrDialog*>(testing::find_dialog(kDepositQrDialogId));
                ASSERT_NE(d, nullptr);
                QApplication::processEvents();
                QApplication::processEvents();
                EXPECT_FALSE(guard.looped()) << "the body's scroll bar flipped " << guard.flips() << " times";
                d->setAttribute(Qt::WA_DeleteOnClose, false);
                d->close();
                delete d.data();
            }
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
