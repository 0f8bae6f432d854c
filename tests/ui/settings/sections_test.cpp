// The sections of the settings screen: company profile (faces, logo, bank
// picker, QR caption), document format (swatches, colours, fonts), sales
// policy (summary, credit buttons) and the default custom columns.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include <fstream>

#include "ui/common/file_chooser.h"
#include "ui/common/theme.h"
#include "ui/settings/accent_colors.h"
#include "ui/settings/sections_company.h"
#include "ui/settings/sections_format.h"
#include "ui/settings/settings_test_support.h"
#include "utils/text.h"

namespace zarem::ui::settings {
namespace {

using testing::clear_toasts;
using testing::settle;
using testing::toast_texts;

// An open dialog that answers with `answer`, after running `during` as if
// the user took their time while the program went on.
class FakeOpenChooser : public FileChooser {
public:
    // Left unset, the dialog counts as cancelled.
    std::optional<std::filesystem::path> answer;
    std::function<void()> during;
    // Lets a test tell a cancelled dialog from one that was never opened.
    int opened = 0;
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override {
        ++opened;
        // Runs before the answer goes back, so the caller gets its file in a program whose mode or
        // role may have changed since it asked.
        if (during) during();
        return answer;
    }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }
};

class SectionsTest : public testing::SettingsViewFixture {
protected:
    void SetUp() override {
        // The list is unsorted, holds Arial twice and has a name that starts with an accented
        // letter, so the font section has to sort it and drop the repeat. It is set before the
        // base set-up so that the names are ready for whatever reads them while the view is built.
        set_font_source([] {
            return std::vector<std::string>{"Roboto", "Arial", "Noto Sans", "Arial", "Ánh Sáng Serif", "Times New Roman"};
        });
        set_file_chooser(chooser);
        SettingsViewFixture::SetUp();
    }
    void TearDown() override {
        // A failed assertion can leave a picker open. Any dialog left is closed here while the
        // view still exists.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w)) d->close();
        SettingsViewFixture::TearDown();
        // The chooser and the font source are set through free functions and would outlive this
        // fixture, so both are taken back for the next test.
        set_file_chooser(nullptr);
        set_font_source(nullptr);
    }
    // Finds a dialog by its object name under the window. Null means that it was not opened, or
    // that it has been closed and deleted.
    QDialog* dialog(const char* id) const { return window->findChild<QDialog*>(QString::fromLatin1(id)); }
    // Passes a null dialog through as a null result, so a missing dialog shows up as a failed null
    // check and not as a crash inside the lookup.
    template <class T = QWidget>
    T* in_dialog(QDialog* d, const QString& id) const {
        return d ? d->findChild<T*>(id) : nullptr;
    }
    // Keys in the order of the model, so a comparison checks the sequence as well as the contents.
    std::vector<std::string> column_keys() const {
        std::vector<std::string> out;
        for (const ColumnDef& c : view->model().default_custom_columns) out.push_back(c.key);
        return out;
    }
    std::shared_ptr<FakeOpenChooser> chooser = std::make_shared<FakeOpenChooser>();
};

TEST_F(SectionsTest, FacesByRole) {
    // The admin gets the editable company fields; the manager further down gets the same data as
    // plain text with a note.
    as(UserRole::Admin);
    EXPECT_TRUE(find("company-identity-edit")->isVisible());
    EXPECT_FALSE(find("company-identity-readonly")->isVisible());
    EXPECT_FALSE(find("settings-identity-admin-only")->isVisible());
    EXPECT_TRUE(find("pick-logo")->isVisible());
    EXPECT_TRUE(find("policy-badge-admin")->isVisible());
    EXPECT_TRUE(input("min_margin_pct_input")->isEnabled());

    // With phone and email blank, the read-only face has to put a dash for each, "— · —". The
    // update comes before as(), which brings the stored values into the view.
    exec("UPDATE company_settings SET phone = '', email = '', name = 'Công ty A', bank_bin = '970436'");
    as(UserRole::Manager);
    EXPECT_FALSE(find("company-identity-edit")->isVisible());
    EXPECT_TRUE(find("company-identity-readonly")->isVisible());
    EXPECT_TRUE(find("settings-identity-admin-only")->isVisible());
    EXPECT_EQ(label_text("company-ro-contact"), QStringLiteral("— · —"));
    EXPECT_EQ(label_text("company-ro-name"), QStringLiteral("Công ty A"));
    // Only the BIN is stored; the bank's name is looked up from it.
    EXPECT_EQ(label_text("company-ro-bank"), QStringLiteral("Vietcombank · BIN 970436"));
    // The manager's rights are split: the order prefix and the QR option stay open, while the
    // margin and the credit mode are read-only.
    EXPECT_TRUE(input("so_prefix_input")->isEnabled());
    EXPECT_TRUE(find("quote-qr-include-amount")->isEnabled());
    EXPECT_FALSE(input("min_margin_pct_input")->isEnabled());
    EXPECT_FALSE(find("policy-credit-strict")->isEnabled());
    EXPECT_TRUE(find("policy-badge-read-only")->isVisible());
    // The manager's QR option still counts as an edit.
    click("quote-qr-include-amount");
    EXPECT_TRUE(view->model().quote_qr_include_amount);
    EXPECT_TRUE(view->settings_have_unsaved_changes());
}

TEST_F(SectionsTest, LogoChoiceAppliesOnlyWhenNothingChangedMeanwhile) {
    as(UserRole::Admin);
    const auto png = dir.root() / "logo.png";
    {
        // A real picture, so that the preview can be drawn and the file counts as found.
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(QString::fromStdString(png.string()), "PNG"));
    }
    // Cancelled: nothing.
    click("pick-logo");
    // The dialog did open, so the lack of changes comes from the cancel and not from a dead
    // button.
    EXPECT_EQ(chooser->opened, 1);
    EXPECT_FALSE(view->settings_have_unsaved_changes());

    // A mode switch while the dialog is open drops the answer.
    chooser->answer = png;
    // The mode changes between the question and the answer. The chosen file then belongs to a
    // session that is gone, so it must be dropped without a toast.
    chooser->during = [this] { view->set_settings_session_state(1, 1, ""); };
    click("pick-logo");
    EXPECT_EQ(view->model().logo_path, "");
    EXPECT_TRUE(toast_texts(view).empty());
    // So does a role change.
    as(UserRole::Admin);
    // The admin opened the dialog, but a manager would receive the answer, and a manager may not
    // change the logo.
    chooser->during = [this] { view->set_settings_user_role(UserRole::Manager); };
    click("pick-logo");
    EXPECT_EQ(view->model().logo_path, "");

    as(UserRole::Admin);
    // With the hook removed, the same file and the same button now work, so the two drops above
    // were due to the changes and not to the file.
    chooser->during = nullptr;
    click("pick-logo");
    EXPECT_EQ(view->model().logo_path, png.string());
    EXPECT_TRUE(view->model().logo_file_found);
    EXPECT_TRUE(view->settings_have_unsaved_changes());
    // The choice lives in the model until the settings are saved, and the toast says so.
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{"Đã chọn logo \"logo.png\". Nhấn \"Lưu cài đặt\" để áp dụng."});
    EXPECT_EQ(label_text("settings-logo-label"), QStringLiteral("logo.png"));
    EXPECT_FALSE(find<QLabel>("settings-logo-preview")->pixmap().isNull());
    EXPECT_FALSE(find("settings-logo-svg-note")->isVisible());

    clear_toasts(view);
    // This file is never created. The SVG note and its toast go by the extension, in any letter
    // case, while the preview reports that the file is missing.
    chooser->answer = dir.root() / "LOGO.SVG";
    click("pick-logo");
    EXPECT_TRUE(find("settings-logo-svg-note")->isVisible());
    EXPECT_EQ(toast_texts(view),
              std::vector<std::string>{"Đã chọn logo SVG \"LOGO.SVG\". Lưu ý: SVG hiển thị tốt trên PDF nhưng không chèn "
                                       "được vào Excel (dùng PNG/JPG nếu cần trên Excel)."});
    EXPECT_EQ(find<QLabel>("settings-logo-preview")->text(),
              QStringLiteral("Không tìm thấy tệp logo\nChọn lại tệp trên máy này"));

    clear_toasts(view);
    click("clear-logo");
    EXPECT_EQ(view->model().logo_path, "");
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{"Đã gỡ logo. Nhấn \"Lưu cài đặt\" để áp dụng."});
    // With no logo left there is nothing to remove, so the button goes away.
    EXPECT_FALSE(find("clear-logo")->isVisible());
}

TEST_F(SectionsTest, LogoPreviewReadsOnlyPictureFiles) {
    // A directory with a picture's extension: the name alone must not be enough.
    const auto folder = dir.root() / "folder.png";
    std::filesystem::create_directories(folder);
    const auto text = dir.root() / "notes.png";
    { std::ofstream(text) << "not a picture"; }
    // One byte more than the limit allows.
    const auto big = dir.root() / "big.png";
    { std::ofstream(big) << std::string(kLogoPreviewMaxBytes + 1, 'x'); }
    // A valid picture, so it is turned down for its type and not for its content.
    const auto other = dir.root() / "logo.bmp";
    {
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::blue);
        ASSERT_TRUE(img.save(QString::fromStdString(other.string()), "BMP"));
    }
    // A missing file and an empty path belong to the same list: each gives no value, and none may
    // throw.
    for (const auto& p : {folder, text, big, other, dir.root() / "missing.png", std::filesystem::path()})
        EXPECT_FALSE(load_logo_preview(p.string()).has_value()) << p;
    // SVG logos are drawn too.
    const auto svg = dir.root() / "logo.SVG";
    {
        // A small drawing under an upper-case extension, which must be accepted like a lower-case
        // one.
        std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                           << R"(<rect width="16" height="16" fill="#1e3a8a"/></svg>)";
    }
    EXPECT_TRUE(load_logo_preview(svg.string()).has_value());

    // Stored paths of that kind show no picture and no error.
    exec("UPDATE company_settings SET logo_path = '" + text.string() + "'");
    // The text file is now the stored logo. Loading the settings must not bother the user with an
    // error about it; the preview just stays empty.
    as(UserRole::Admin);
    EXPECT_TRUE(find<QLabel>("settings-logo-preview")->pixmap().isNull());
    EXPECT_TRUE(toast_texts(view).empty());
}

TEST_F(SectionsTest, BankPickerSearchChoiceAndQrCaption) {
    exec("UPDATE company_settings SET bank_bin = '970436', bank_account_no = '0123456789'");
    as(UserRole::Admin);
    click("pick-vietqr-bank");
    QDialog* d = dialog("bank-picker-dialog");
    ASSERT_NE(d, nullptr);
    // Rows are numbered from 0 without gaps, so the first missing number is the count. The lambda
    // takes `d` by reference and looks in whichever dialog it points to at the time.
    auto rows = [&] {
        int n = 0;
        while (in_dialog(d, QStringLiteral("vietqr-bank-%1").arg(n))) ++n;
        return n;
    };
    auto* search = in_dialog<QLineEdit>(d, QStringLiteral("bank-picker-dialog-search"));
    ASSERT_NE(search, nullptr);
    // With no search text the list stops at 30 rows, and a note says that it was cut short.
    EXPECT_EQ(rows(), 30);
    ASSERT_NE(in_dialog<QLabel>(d, QStringLiteral("list-truncation-note")), nullptr);
    struct Case {
        QString query;
        int count;
    };
    // A search may go by BIN, by short code or by Vietnamese name. "VCB" fits two banks, and a
    // text that fits none gives an empty list with a count of 0.
    for (const Case& c : std::vector<Case>{{QStringLiteral("970436"), 1},
                                           {QStringLiteral("VCB"), 2},
                                           {QStringLiteral("ngoại thương"), 1},
                                           {QStringLiteral("zzz"), 0}}) {
        search->setText(c.query);
        // The rows are counted after the list has had time to follow the new text.
        settle();
        EXPECT_EQ(rows(), c.count) << c.query.toStdString();
        EXPECT_EQ(in_dialog<QLabel>(d, QStringLiteral("bank-picker-dialog-count"))->text(),
                  QStringLiteral("%1 ngân hàng phù hợp.").arg(c.count));
    }
    // The chosen bank again: closes, says so, nothing to save.
    search->setText(QStringLiteral("970436"));
    settle();
    // Row numbers are positions in the filtered list, so row 0 is the one bank left by the search
    // and not the first bank of all.
    QTest::mouseClick(in_dialog<QWidget>(d, QStringLiteral("vietqr-bank-0")), Qt::LeftButton);
    settle();
    // The closed dialog is gone from the window and not merely hidden, so the old `d` must not be
    // used after this.
    EXPECT_EQ(dialog("bank-picker-dialog"), nullptr);
    // Choosing what is already stored is not an edit, although the toast appears as for any
    // choice.
    EXPECT_FALSE(view->settings_have_unsaved_changes());
    EXPECT_EQ(toast_texts(view),
              std::vector<std::string>{"Đã chọn ngân hàng Vietcombank. Nhấn \"Lưu cài đặt\" để áp dụng."});

    // Another bank: dirty, label and picture follow.
    click("pick-vietqr-bank");
    // A new dialog is built for each opening, so the pointer has to be fetched again.
    d = dialog("bank-picker-dialog");
    in_dialog<QLineEdit>(d, QStringLiteral("bank-picker-dialog-search"))->setText(QStringLiteral("techcom"));
    settle();
    QTest::mouseClick(in_dialog<QWidget>(d, QStringLiteral("vietqr-bank-0")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->settings_have_unsaved_changes());
    EXPECT_TRUE(label_text("settings-bank-label").startsWith(QStringLiteral("Techcombank · BIN ")));
    // The bank was just chosen and the account number comes from the row updated at the top;
    // together they are enough for a QR picture.
    EXPECT_TRUE(view->bank_qr_image().has_value());
    click("clear-vietqr-bank");
    EXPECT_EQ(view->model().bank_bin, "");
    EXPECT_EQ(label_text("settings-bank-label"), QStringLiteral("Chưa chọn ngân hàng VietQR (tùy chọn)"));

    struct Caption {
        const char* bin;
        const char* account;
        bool amount;
        const char* text;
    };
    // Without a bank, or with an account of blanks only, there is no code to describe and the
    // caption stays at the preview text, even with the amount switched on. With both present, the
    // amount option chooses between the last two captions.
    for (const Caption& c : std::vector<Caption>{{"", "0123", false, "Xem trước mã QR"},
                                                 {"970436", " ", true, "Xem trước mã QR"},
                                                 {"970436", "0123", false, "Mã VietQR (tĩnh)"},
                                                 {"970436", "0123", true, "VietQR (nhúng tiền)"}})
        EXPECT_EQ(bank_qr_caption(c.bin, c.account, c.amount), QString::fromUtf8(c.text)) << c.bin << c.account;
}

TEST_F(SectionsTest, AccentSwatchesResetAndInvalidColour) {
    as(UserRole::Admin);
    // Typed without the "#" and in capitals, yet recognised as the default colour #0f172a. So the
    // first swatch is ticked and there is nothing to reset.
    type("accent_color_input", QStringLiteral("0F172A"));
    EXPECT_EQ(label_text("settings-accent-name"), QStringLiteral("Đen xanh (#0f172a)"));
    EXPECT_FALSE(find("reset-accent-color")->isVisible());
    EXPECT_EQ(find<QPushButton>("accent-swatch-0")->text(), QStringLiteral("✓"));

    click("accent-swatch-2");
    EXPECT_EQ(input("accent_color_input")->text(), QStringLiteral("#0369a1"));
    EXPECT_EQ(label_text("settings-accent-name"), QStringLiteral("Xanh dương (#0369a1)"));
    EXPECT_TRUE(find("reset-accent-color")->isVisible());
    click("reset-accent-color");
    EXPECT_EQ(input("accent_color_input")->text(), QStringLiteral("#0f172a"));

    // Five digits are no colour. The error shows, and the name beside it reads as the default
    // colour.
    type("accent_color_input", QStringLiteral("#12345"));
    EXPECT_TRUE(find("settings-accent-invalid")->isVisible());
    EXPECT_EQ(label_text("settings-accent-name"), QStringLiteral("Đen xanh (#0f172a)"));
    // The refusal says to press "Màu mặc định": the button is there to press
    // (it was hidden exactly then, the invalid code reading as the default).
    EXPECT_TRUE(find("reset-accent-color")->isVisible());
    click("reset-accent-color");
    EXPECT_EQ(input("accent_color_input")->text(), QStringLiteral("#0f172a"));
    EXPECT_FALSE(find("settings-accent-invalid")->isVisible());
    EXPECT_FALSE(find("reset-accent-color")->isVisible());
    // An invalid code followed by a valid one: the error must go by itself, without a press of the
    // reset button.
    type("accent_color_input", QStringLiteral("#12345"));
    type("accent_color_input", QStringLiteral("#ffff00"));
    EXPECT_FALSE(find("settings-accent-invalid")->isVisible());
    EXPECT_EQ(label_text("settings-accent-name"), QStringLiteral("Màu tùy chỉnh (#ffff00)"));
    // Yellow is none of the eight presets, so no swatch may keep a tick.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(find<QPushButton>(QStringLiteral("accent-swatch-%1").arg(i).toLatin1().constData())->text(), QString());
    // The title does not take the yellow, which would be hard to read on white paper. It gets the
    // dark #1e293b, as in the table of the next test.
    EXPECT_TRUE(find<QLabel>("preview-title")->styleSheet().contains(QStringLiteral("#1e293b")));
}

TEST(AccentColors, ContrastTitleAndTint) {
    struct Case {
        std::uint32_t rgb;
        std::uint32_t contrast;
        std::uint32_t title;
    };
    // The two results go together: where white text is right on the colour, a title keeps the
    // colour itself; where dark text is needed, the title turns to 0x1E293B. By the WCAG formula
    // white has a contrast of about 4.54 on 0x767676 and about 4.48 on 0x777777, so the pair lies
    // on either side of 4.5.
    for (const Case& c : std::vector<Case>{{0x0F172A, 0xFFFFFF, 0x0F172A},
                                           {0xFFFF00, 0x0F172A, 0x1E293B},
                                           {0xFFFFFF, 0x0F172A, 0x1E293B},
                                           {0x000000, 0xFFFFFF, 0x000000},
                                           // The threshold lies between these two greys.
                                           {0x777777, 0x0F172A, 0x1E293B},
                                           {0x767676, 0xFFFFFF, 0x767676},
                                           {0x0369A1, 0xFFFFFF, 0x0369A1}}) {
        EXPECT_EQ(accent_contrast_text_color(c.rgb), c.contrast) << std::hex << c.rgb;
        // Two functions answer the same question, one for the accent and one for the general
        // theme, and must not drift apart.
        EXPECT_EQ(accent_contrast_text_color(c.rgb), contrast_text_color(c.rgb)) << std::hex << c.rgb;
        EXPECT_EQ(accent_title_color(c.rgb), c.title) << std::hex << c.rgb;
    }
    // The amount is the share of the way to 255: 0 + 255 × 0.88 = 224.4, which gives 224. A
    // channel already at 255 stays. Mind the order of arguments: the amount comes first here and
    // second in tint_toward_white().
    EXPECT_EQ(tint_channel_toward_white(0.88, 0), 224);
    EXPECT_EQ(tint_channel_toward_white(0.88, 255), 255);
    // Red and green are full already; blue goes from 0 to 224, which is 0xE0.
    EXPECT_EQ(tint_toward_white(0xFFFF00, 0.88), 0xFFFFE0u);
    // White and black fix the two ends of the scale.
    EXPECT_DOUBLE_EQ(relative_luminance(0xFFFFFF), 1.0);
    EXPECT_DOUBLE_EQ(srgb_channel_to_linear(0), 0.0);
}

TEST_F(SectionsTest, FontPickerOverTheInstalledNames) {
    as(UserRole::Admin);
    auto* section = view->findChild<DocumentFormatSection*>();
    ASSERT_NE(section, nullptr);
    // Six names went in and five come out: the second Arial is dropped and the rest are sorted.
    // "Ánh Sáng Serif" comes last and not beside Arial, so the order does not treat Á as A.
    EXPECT_EQ(section->font_names(),
              (std::vector<std::string>{"Arial", "Noto Sans", "Roboto", "Times New Roman", "Ánh Sáng Serif"}));
    EXPECT_EQ(label_text("settings-font-caption"), QStringLiteral("Kiểu chữ chứng từ (5 font trên máy)"));
    EXPECT_FALSE(find("reset-sys-font")->isVisible());
    click("pick-sys-font");
    QDialog* d = dialog("font-picker-dialog");
    ASSERT_NE(d, nullptr);
    auto* search = in_dialog<QLineEdit>(d, QStringLiteral("font-picker-dialog-search"));
    // Capitals must match "Ánh" as well, so letter case has to be ignored beyond the ASCII
    // letters.
    search->setText(QStringLiteral("ÁNH"));
    settle();
    ASSERT_NE(in_dialog(d, QStringLiteral("sys-font-0")), nullptr);
    // Exactly one row is left, so the click below on row 0 chooses that font.
    EXPECT_EQ(in_dialog(d, QStringLiteral("sys-font-1")), nullptr);
    QTest::mouseClick(in_dialog<QWidget>(d, QStringLiteral("sys-font-0")), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->model().export_font_family, "Ánh Sáng Serif");
    EXPECT_TRUE(view->settings_have_unsaved_changes());
    EXPECT_TRUE(find("reset-sys-font")->isVisible());
    click("reset-sys-font");
    // The reset goes to the default font even though it is not among the installed names of this
    // test.
    EXPECT_EQ(view->model().export_font_family, "Segoe UI");
    // The match may lie anywhere in the name: "ob" is inside "Roboto", at index 1.
    EXPECT_EQ(next_font_matching_query({"Arial", "Roboto"}, "ob"), std::optional<std::size_t>(1));
}

TEST_F(SectionsTest, PolicySummaryErrorAndCreditButtons) {
    as(UserRole::Admin);
    // Numbers are typed the Vietnamese way: a comma for decimals, a point between thousands, and
    // the currency sign is accepted. A discount cap of 0 means no limit, and the summary says so
    // in words.
    type("min_margin_pct_input", QStringLiteral("12,5"));
    type("sales_max_discount_pct_input", QStringLiteral("0"));
    type("default_reservation_hours_input", QStringLiteral("48"));
    type("bank_fee_tolerance_input", QStringLiteral("50.000 đ"));
    EXPECT_EQ(label_text("policy-summary"),
              QStringLiteral("Ngưỡng áp dụng: Biên LN tối thiểu ≥ 12,5%  ·  Trần CK Sales Không giới hạn  ·  Giữ kho 48h  "
                             "·  Công nợ/Cọc: Mềm (Áp dụng Xuất kho DN — PO vẫn kiểm tra đặt cọc chặt)  ·  Dung sai phí "
                             "NH: 50.000 đ"));
    EXPECT_FALSE(find("policy-error")->isVisible());
    // 721 is one hour over the highest value allowed. The bank fee is made invalid too, yet one
    // message is shown, that of the reservation hours.
    type("default_reservation_hours_input", QStringLiteral("721"));
    type("bank_fee_tolerance_input", QStringLiteral("x"));
    EXPECT_TRUE(find("policy-error")->isVisible());
    EXPECT_EQ(label_text("policy-error"),
              QStringLiteral("Thời gian giữ hàng mặc định phải là số nguyên từ 1 đến 720 giờ (vd: 48 hoặc 72)."));
    // For an invalid entry the summary shows 72 hours, and neither the 721 just typed nor the
    // valid 48 before it.
    EXPECT_TRUE(label_text("policy-summary").contains(QStringLiteral("Giữ kho 72h")));
    EXPECT_TRUE(label_text("policy-summary").endsWith(QStringLiteral("Dung sai phí NH: 50.000 đ")));

    // Going through as() again drops the typed values, so the credit buttons are tested from a
    // state with nothing to save.
    as(UserRole::Admin);
    EXPECT_FALSE(view->settings_have_unsaved_changes());
    // Soft is the current mode, so pressing it changes nothing and must not ask for a save.
    click("policy-credit-soft");
    EXPECT_FALSE(view->settings_have_unsaved_changes());
    click("policy-credit-strict");
    EXPECT_EQ(view->model().credit_control_mode, "strict");
    EXPECT_TRUE(view->settings_have_unsaved_changes());
    EXPECT_TRUE(label_text("policy-summary").contains(QStringLiteral("Công nợ/Cọc: Chặt (Chặn cứng)")));
}

TEST_F(SectionsTest, DefaultColumnsAddPresetsMovesDeleteAndUndo) {
    // Starts from an empty list, so the keys below come from this test alone.
    exec("UPDATE company_settings SET default_custom_columns = '[]'");
    as(UserRole::Admin);
    EXPECT_TRUE(find("default-columns-empty")->isVisible());

    // A name of blanks counts as no name. Return in the field goes the same way as the add button.
    type("new_column_label_input", QStringLiteral("   "));
    QTest::keyClick(input("new_column_label_input"), Qt::Key_Return);
    EXPECT_EQ(toast_texts(view),
              std::vector<std::string>{"Vui lòng nhập tên cột động trước khi bấm \"+ Thêm cột\"."});
    EXPECT_FALSE(view->settings_have_unsaved_changes());

    clear_toasts(view);
    type("new_column_label_input", QStringLiteral("Hãng SX"));
    click("add-default-col");
    // The key is made from the name: accents removed, small letters, a space turned into an
    // underscore.
    EXPECT_EQ(column_keys(), std::vector<std::string>{"hang_sx"});
    EXPECT_EQ(input("new_column_label_input")->text(), QString());
    EXPECT_TRUE(view->settings_have_unsaved_changes());
    // Another spelling with the same key, since the hyphen becomes an underscore too. Keys must be
    // unique, so this is refused, and the message names the column that already holds the key.
    type("new_column_label_input", QStringLiteral("Hang-SX"));
    clear_toasts(view);
    click("add-default-col");
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{
                                     "Cột động với mã \"hang_sx\" đã tồn tại (\"Hãng SX\"). Vui lòng đặt tên khác."});
    // A refused name stays in the field to be corrected, while an accepted one is cleared.
    EXPECT_EQ(input("new_column_label_input")->text(), QStringLiteral("Hang-SX"));

    // Presets toggle; the typed "Bảo hành" has its own key.
    click("preset-3");
    EXPECT_EQ(column_keys(), (std::vector<std::string>{"hang_sx", "warranty"}));
    EXPECT_TRUE(find<QPushButton>("preset-3")->text().startsWith(QStringLiteral("✓")));
    click("preset-3");
    EXPECT_EQ(column_keys(), std::vector<std::string>{"hang_sx"});
    // Presets are added at the end, in the order in which they are pressed.
    click("preset-0");
    click("preset-1");
    EXPECT_EQ(column_keys(), (std::vector<std::string>{"hang_sx", "brand", "origin"}));
    EXPECT_EQ(label_text("default-columns-count"), QStringLiteral("3 cột (3 cột hiển thị khi xuất)"));

    // A hidden column still counts towards the total and leaves just the number shown in exports:
    // 3 and 2.
    click("col-vis-1");
    settle();
    EXPECT_FALSE(view->model().default_custom_columns[1].visible_in_export);
    EXPECT_EQ(label_text("default-columns-count"), QStringLiteral("3 cột (2 cột hiển thị khi xuất)"));
    // The first row cannot go up and the last cannot go down.
    EXPECT_FALSE(find("up-default-col-0")->isEnabled());
    EXPECT_FALSE(find("dn-default-col-2")->isEnabled());
    // Button numbers are positions, not columns. Moving 0 down turns hang_sx, brand, origin into
    // brand, hang_sx, origin; moving 2 up then gives brand, origin, hang_sx.
    click("dn-default-col-0");
    settle();
    EXPECT_EQ(column_keys(), (std::vector<std::string>{"brand", "hang_sx", "origin"}));
    click("up-default-col-2");
    settle();
    EXPECT_EQ(column_keys(), (std::vector<std::string>{"brand", "origin", "hang_sx"}));

    // Delete the second, undo: back at position 2.
    clear_toasts(view);
    click("del-col-1");
    settle();
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{"Đã xóa cột mặc định \"Xuất xứ\"."});
    // Collects only visible buttons, so one that belongs to a toast already dismissed is not
    // counted or pressed.
    auto undo_buttons = [&] {
        QList<QPushButton*> shown;
        for (QPushButton* b :
             ToastHost::for_window(view)->findChildren<QPushButton*>(QStringLiteral("undo-remove-default-col")))
            if (b->isVisible()) shown.push_back(b);
        return shown;
    };
    ASSERT_EQ(undo_buttons().size(), 1);
    QTest::mouseClick(undo_buttons().front(), Qt::LeftButton);
    settle();
    // The column returns to the place it was taken from, not to the end, and its toast goes with
    // the undo.
    EXPECT_EQ(column_keys(), (std::vector<std::string>{"brand", "origin", "hang_sx"}));
    EXPECT_TRUE(toast_texts(view).empty());

    // Delete the last, then another: the first undo goes to the clamped end.
    click("del-col-2");
    settle();
    click("del-col-0");
    settle();
    auto buttons = undo_buttons();
    ASSERT_EQ(buttons.size(), 2);
    // The front button belongs to the older toast, the one for hang_sx, as the result below shows.
    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    settle();
    EXPECT_EQ(column_keys(), (std::vector<std::string>{"origin", "hang_sx"}));

    // An undo is dropped when the key came back, after a mode switch, a role change or while busy.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    const std::vector<Case> cases = {
        {"key came back", [this] { click("preset-1"); }},
        {"mode switch", [this] { view->set_settings_session_state(1, 1, ""); }},
        {"role change", [this] { view->set_settings_user_role(UserRole::Accountant); }},
        {"busy", [this] { view->set_busy(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the role and the mode that the previous case may have changed.
        as(UserRole::Admin);
        // Written straight into the model, so render() is needed to give the rows and their
        // buttons the same columns.
        view->model().default_custom_columns = {{"brand", "Hãng SX", true}, {"origin", "Xuất xứ", true}};
        view->render();
        clear_toasts(view);
        click("del-col-1");
        settle();
        c.meanwhile();
        // Taken after the change, because that step may itself alter the list: preset-1 puts
        // "origin" back. A second "origin" from the undo would break the rule of unique keys.
        const auto before = column_keys();
        // The undo button is still on screen in each case, so the refusal has to happen when it is
        // pressed.
        ASSERT_EQ(undo_buttons().size(), 1);
        QTest::mouseClick(undo_buttons().front(), Qt::LeftButton);
        settle();
        EXPECT_EQ(column_keys(), before);
        // Ends the busy state of the last case; for the others it changes nothing.
        view->set_busy(false);
    }
}

TEST_F(SectionsTest, ScreenshotsLightAndDark) {
    // Makes pictures for people to look at and checks nothing, so it is skipped unless a target
    // directory is set.
    if (!std::getenv("ZAREM_SCREENSHOT_DIR")) GTEST_SKIP() << "ZAREM_SCREENSHOT_DIR is not set";
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    exec("UPDATE company_settings SET name = 'Công ty TNHH Minh Phát', tax_code = '0101234567', "
         "bank_bin = '970436', bank_account_no = '0123456789', bank_account_holder = 'CONG TY MINH PHAT'");
    as(UserRole::Admin);
    window->resize(1280, 2600);
    screenshot("settings-sections-light");
    apply_theme(*app, true);
    screenshot("settings-sections-dark");
    // The theme belongs to the whole application, so the light one is put back; otherwise later
    // tests in the same process would run in the dark one.
    apply_theme(*app, false);
}

}  // namespace
}  // namespace zarem::ui::settings
