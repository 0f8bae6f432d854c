#pragma once
// The stocktake round trip of the stock tab: the template written from the
// catalog, the filled workbook read back and compared with the stock (on
// the pool), the preview of what will change and why some lines will not,
// and the apply of the valid adjustments. Template and import hold the
// view's busy flag from their start until their outcome is shown.
#include <QDialog>
#include <QPointer>

#include <optional>
#include <string>

#include "db/b2b_ops/stock_movements.h"
#include "db/imports/stocktake_import.h"
#include "models/result.h"

class QLabel;
class QPushButton;

namespace zarem::ui::inventory {

class InventoryView;

// The two buttons of the stock tab; nothing without the right or while busy.
void start_stocktake_template_export(InventoryView& view);
void start_stocktake_import(InventoryView& view);

struct StocktakePreviewDialogState {
    std::optional<std::string> error_text;
    bool applying = false;
};

class StocktakePreviewDialog : public QDialog {
    Q_OBJECT
public:
    StocktakePreviewDialog(InventoryView& view, std::string file_name, imports::StocktakePreview preview,
                           QWidget* parent);
    const StocktakePreviewDialogState& state() const { return state_; }
    const imports::StocktakePreview& preview() const { return preview_; }
    void render();
    void apply_stocktake_preview();
    void finish_apply_stocktake(Result<b2b::StocktakeApplyOutcome> result);

private:
    QPointer<InventoryView> view_;
    std::string file_name_;
    imports::StocktakePreview preview_;
    StocktakePreviewDialogState state_;
    QLabel* error_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The preview of an imported file (also for tests).
StocktakePreviewDialog* open_stocktake_preview_dialog(InventoryView& view, std::string file_name,
                                                      imports::StocktakePreview preview);

// "Đã áp dụng kiểm kê Excel: điều chỉnh 3 SKU, giữ nguyên 1 SKU, không khớp 0 dòng, bỏ qua 1 dòng lỗi, bỏ qua 2
// SKU đang giữ chỗ SO."
std::string stocktake_applied_text(const b2b::StocktakeApplyOutcome& outcome, std::size_t skipped_reserved,
                                   std::size_t invalid_rows = 0);

}  // namespace zarem::ui::inventory
