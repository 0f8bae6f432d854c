#pragma once
// The document format card (accent colour with its swatches, the export
// font with its picker, the A4 header preview) and the sales policy card
// (margin gate, discount cap, reservation hours, credit control mode and
// bank-fee tolerance, with a live summary line).
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/json_columns.h"

class QFrame;
class QLabel;
class QPushButton;

namespace zarem::ui::settings {

class SettingsView;

// Where the installed font families come from; read once per view.
using FontSource = std::function<std::vector<std::string>()>;
// Installs a source (tests); an empty one restores Qt's font database.
void set_font_source(FontSource source);
// The families of the source in use, sorted by their UTF-8 bytes, without
// consecutive duplicates.
std::vector<std::string> installed_font_names();
// The next name at or after `start` containing the lower-cased query (an
// empty query matches every name).
std::optional<std::size_t> next_font_matching_query(const std::vector<std::string>& names,
                                                    std::string_view lower_query, std::size_t start = 0);

// The labels of the first two default columns shown in exports.
std::vector<std::string> preview_custom_column_labels(const std::vector<ColumnDef>& columns);
// The contact line of the preview.
std::string preview_contact_line(std::string_view tax_code, std::string_view phone, std::string_view fax,
                                 std::string_view email);

class DocumentFormatSection : public QWidget {
    Q_OBJECT
public:
    explicit DocumentFormatSection(SettingsView& view, QWidget* parent = nullptr);

    void render();
    const std::vector<std::string>& font_names() const { return fonts_; }

    void on_pick_accent_swatch(std::size_t index);
    void on_reset_accent_color();
    void open_font_picker();
    void on_reset_export_font();

private:
    bool read_only() const;

    SettingsView& view_;
    std::vector<std::string> fonts_;
    QLabel* accent_name_ = nullptr;
    std::vector<QPushButton*> swatches_;
    QLabel* chip_ = nullptr;
    QPushButton* reset_color_ = nullptr;
    QLabel* invalid_ = nullptr;
    QLabel* font_caption_ = nullptr;
    QLabel* font_current_ = nullptr;
    QPushButton* pick_font_ = nullptr;
    QPushButton* reset_font_ = nullptr;
    QLabel* preview_caption_ = nullptr;
    QFrame* page_ = nullptr;
    QLabel* logo_ = nullptr;
    std::string logo_path_;
    bool logo_found_ = false;
    QLabel* company_ = nullptr;
    QLabel* contact_ = nullptr;
    QFrame* rule_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* number_ = nullptr;
    QWidget* header_row_ = nullptr;
    std::vector<QLabel*> header_cells_;
    std::vector<QLabel*> custom_header_;
    std::vector<QLabel*> custom_body_;
    QWidget* body_row_ = nullptr;
    std::vector<QLabel*> body_cells_;
};

class SalesPolicySection : public QWidget {
    Q_OBJECT
public:
    explicit SalesPolicySection(SettingsView& view, QWidget* parent = nullptr);

    void render();
    void set_credit_control_mode(const char* mode);

private:
    SettingsView& view_;
    QWidget* admin_badge_ = nullptr;
    QWidget* read_only_badge_ = nullptr;
    QPushButton* soft_ = nullptr;
    QPushButton* strict_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* tolerance_hint_ = nullptr;
};

// The summary line and the first error of the policy boxes.
struct PolicySummary {
    std::string line;
    std::optional<std::string> first_error;
};
PolicySummary sales_policy_summary(std::string_view margin, std::string_view discount, std::string_view hours,
                                   std::string_view credit_mode, std::string_view tolerance);

}  // namespace zarem::ui::settings
