#pragma once
// The catalog view's dialogs: the item form (add, clone, edit) with its
// duplicate-SKU warning, picture pick, supplier choice, live margin and the
// cost confirmation; the read-only item detail with the purchase price
// history; the delete confirmation with its background reference check.
// Each is opened by the view, shown modeless and deleted when closed; every
// write runs on the thread pool and checks the acting role itself.
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/b2b_ops/price_history.h"
#include "db/catalog_writes.h"
#include "models/catalog_attributes.h"
#include "models/records.h"
#include "ui/catalog/catalog_view.h"
#include "ui/common/background_task.h"
#include "utils/media_pins.h"

class QLabel;
class QScrollArea;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui {
class ElidedLabel;
}

namespace zarem::ui::catalog {

// Form texts that are rules, not layout.
std::string catalog_form_title(CatalogFormMode mode);
std::string catalog_save_success_text(CatalogFormMode mode, const std::string& name);
// A quantity input: empty is 0, a magnitude below 1e-9 is 0, anything but a
// finite number of 0 or more is none.
std::optional<double> parse_non_negative_quantity(std::string_view text);
// A price input: empty is 0, else whole đồng of 0 or more; none for text
// that is not an amount (refused rather than saved as 0).
std::optional<std::int64_t> parse_catalog_price_input(std::string_view text);

class CatalogItemForm : public QDialog {
    Q_OBJECT
public:
    CatalogItemForm(CatalogView& view, CatalogFormMode mode, CatalogItem item, QWidget* parent);

    CatalogFormMode mode() const { return mode_; }
    const std::optional<std::string>& sku_warning() const { return sku_warning_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<std::string>& image_error() const { return image_error_; }
    const std::string& image_hash() const { return image_hash_; }
    const std::string& cost_updated_at() const { return cost_updated_at_; }
    std::optional<std::int64_t> preferred_supplier_id() const { return preferred_supplier_id_; }
    bool busy() const { return busy_ || confirming_cost_; }

    void check_sku();
    void pick_image();
    void clear_image();
    void confirm_cost();
    void submit();
    // The item the inputs describe, or the first failed check's text.
    Result<CatalogItem> build_item() const;

private:
    void refresh();
    void render_suppliers();
    // A set error is brought into view, `at_fault` (when given) focused.
    void set_error(std::optional<std::string> error, QWidget* at_fault = nullptr);
    // The first input build_item() refuses, in its order; nullptr when none.
    QWidget* first_refused_input() const;

    QPointer<CatalogView> view_;
    CatalogFormMode mode_;
    CatalogItem loaded_;
    CatalogPermissions perms_;
    CatalogLabelMap labels_;
    std::vector<Supplier> suppliers_;
    std::vector<CatalogAttributeInput> attribute_defs_;  // key and label of each attribute input

    std::optional<std::int64_t> preferred_supplier_id_;
    std::string image_hash_;
    std::string cost_updated_at_;
    std::optional<std::filesystem::path> image_preview_;
    std::optional<MediaAsset> pending_image_;
    // Keeps the picked, not yet saved picture from the media clean-up.
    MediaPin image_pin_;
    std::optional<std::string> sku_warning_;
    std::optional<std::string> image_error_;
    std::optional<std::string> error_;
    LoadGeneration sku_check_generation_;
    bool confirming_cost_ = false;
    bool busy_ = false;

    QLineEdit* sku_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* category_ = nullptr;
    QLineEdit* unit_ = nullptr;
    QLineEdit* cost_ = nullptr;
    QLineEdit* floor_ = nullptr;
    QLineEdit* sell_ = nullptr;
    QLineEdit* stock_ = nullptr;
    QLineEdit* min_stock_ = nullptr;
    QLineEdit* bin_ = nullptr;
    QLineEdit* supplier_search_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLineEdit* quick_attrs_ = nullptr;
    std::vector<QLineEdit*> attribute_inputs_;
    ElidedLabel* chips_ = nullptr;
    QLabel* image_box_ = nullptr;
    QPushButton* pick_image_ = nullptr;
    QPushButton* clear_image_ = nullptr;
    QLabel* image_error_label_ = nullptr;
    QLabel* sku_warning_label_ = nullptr;
    QLabel* margin_ = nullptr;
    QLabel* warnings_ = nullptr;
    QLabel* cost_line_ = nullptr;
    QPushButton* confirm_cost_ = nullptr;
    QWidget* supplier_list_ = nullptr;
    QVBoxLayout* supplier_rows_ = nullptr;
    std::vector<QPointer<QWidget>> supplier_widgets_;
    QLabel* supplier_chosen_ = nullptr;
    QPushButton* supplier_clear_ = nullptr;
    QLabel* error_label_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class CatalogDetailDialog : public QDialog {
    Q_OBJECT
public:
    CatalogDetailDialog(CatalogView& view, CatalogItem item, QWidget* parent);
    bool loading() const { return loading_; }
    const std::vector<b2b::PriceHistoryEntry>& history() const { return history_; }

private:
    void render_history();
    void go(bool stock_card);

    QPointer<CatalogView> view_;
    CatalogItem item_;
    CatalogPermissions perms_;
    bool loading_ = false;
    std::optional<std::string> history_error_;
    std::vector<b2b::PriceHistoryEntry> history_;
    std::optional<std::filesystem::path> image_path_;
    QLabel* image_box_ = nullptr;
    QLabel* history_title_ = nullptr;
    QLabel* history_status_ = nullptr;
    QWidget* history_rows_ = nullptr;
    QScrollArea* body_ = nullptr;
};

class CatalogDeleteDialog : public QDialog {
    Q_OBJECT
public:
    CatalogDeleteDialog(CatalogView& view, std::int64_t id, std::string name, QWidget* parent);
    bool loading() const { return loading_; }
    bool blocked() const;
    const std::optional<db::CatalogReferenceCounts>& counts() const { return counts_; }
    const std::optional<std::string>& check_error() const { return error_; }
    void confirm();

private:
    void render();

    QPointer<CatalogView> view_;
    std::int64_t id_;
    std::string name_;
    bool loading_ = true;
    std::optional<std::string> error_;
    std::optional<db::CatalogReferenceCounts> counts_;
    QLabel* status_ = nullptr;
    QLabel* danger_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* question_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace zarem::ui::catalog
