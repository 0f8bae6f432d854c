#pragma once
// The company profile card: identity, logo, beneficiary bank with its
// VietQR preview, numbering prefixes, the quotation QR option and the
// default terms. An admin edits everything; a manager sees the identity and
// bank as read-only rows and still edits prefixes, the QR option and terms.
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>

#include "ui/common/company_logo.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zarem::ui::settings {

class SettingsView;

// The largest logo file the preview reads (the PDF export's limit too).
inline constexpr std::uintmax_t kLogoPreviewMaxBytes = kCompanyLogoMaxBytes;

// The picture of a logo path (`read_company_logo` at full size): a regular
// PNG, JPEG or SVG file of at most 10 MB; else none, silently.
std::optional<QImage> load_logo_preview(const std::string& path);

// "Chưa chọn tệp (PNG, JPG, SVG)", the file name, or the whole path when it
// has no file name.
QString logo_label_text(const std::string& path);
// "Vietcombank · BIN 970436", "BIN 123456", or the hint to choose one.
QString bank_label_text(const std::string& bank_bin);
// The caption under the QR box.
QString bank_qr_caption(const std::string& bank_bin, const std::string& account_no, bool include_amount);

class CompanyProfileSection : public QWidget {
    Q_OBJECT
public:
    explicit CompanyProfileSection(SettingsView& view, QWidget* parent = nullptr);

    void render();

    void on_pick_logo();
    void on_clear_logo();
    void open_bank_picker();
    void on_clear_vietqr_bank();
    void on_toggle_quote_qr_include_amount(bool checked);

private:
    bool may_edit_identity() const;

    SettingsView& view_;
    QWidget* warning_ = nullptr;
    QWidget* edit_face_ = nullptr;
    QWidget* read_face_ = nullptr;
    QLabel* logo_preview_ = nullptr;
    QLabel* logo_label_ = nullptr;
    QPushButton* pick_logo_ = nullptr;
    QPushButton* clear_logo_ = nullptr;
    QLabel* svg_note_ = nullptr;
    QLabel* bank_label_ = nullptr;
    QPushButton* pick_bank_ = nullptr;
    QPushButton* clear_bank_ = nullptr;
    QLabel* qr_box_ = nullptr;
    QLabel* qr_caption_ = nullptr;
    QCheckBox* qr_amount_ = nullptr;
    QLabel* ro_name_ = nullptr;
    QLabel* ro_tax_ = nullptr;
    QLabel* ro_contact_ = nullptr;
    QLabel* ro_address_ = nullptr;
    QLabel* ro_logo_ = nullptr;
    QLabel* ro_bank_ = nullptr;
    QLabel* ro_account_no_ = nullptr;
    QLabel* ro_holder_ = nullptr;
    // The picture last read, by the path it was read from.
    std::string preview_path_;
    bool preview_found_ = false;
    std::optional<QImage> preview_;
};

}  // namespace zarem::ui::settings
