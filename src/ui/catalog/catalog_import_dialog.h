#pragma once
// The catalog import's preview: what the file would add and update, every
// row it refused with its reason, and the notes on rows it takes (a sell
// price under the floor). Nothing is written until "Nhập" is pressed; the
// write runs on the pool and the dialog closes on its success.
#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

#include "db/imports/catalog_import.h"
#include "models/result.h"

class QLabel;
class QPushButton;

namespace zarem::ui::catalog {

class CatalogView;

class CatalogImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    CatalogImportPreviewDialog(CatalogView& view, imports::CatalogImportPreview preview, QWidget* parent);
    const imports::CatalogImportPreview& preview() const { return *preview_; }
    bool applying() const { return applying_; }
    void apply_import();
    void finish_apply(Result<imports::CatalogImportCounts> result);

private:
    QPointer<CatalogView> view_;
    // Shared with the write task: a 100,000-row file is not copied for it.
    std::shared_ptr<const imports::CatalogImportPreview> preview_;
    bool applying_ = false;
    QLabel* error_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The preview's refusal and note boxes (also for tests).
std::string catalog_import_refusals_text(const imports::CatalogImportPreview& preview);
std::string catalog_import_notes_text(const imports::CatalogImportPreview& preview);

}  // namespace zarem::ui::catalog
