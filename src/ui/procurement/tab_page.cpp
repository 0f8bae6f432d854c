/*
 * Keeps a page's row widgets and columns in step with its model and theme: a theme change or model
 * reset only clears a flag and schedules a redraw, leaving the drawing to that redraw.
 */
#include "ui/procurement/tab_page.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {

ProcurementTabPage::ProcurementTabPage(ProcurementView& view, const QString& id, QWidget* parent)
    : QWidget(parent), view_(view), column_(new QVBoxLayout(this)), frame_(this, column_) {
    setObjectName(id);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    // With the page as context object, the connection ends when the page is destroyed. restyle()
    // is virtual, so a tab's own override runs here.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, this, [this](bool) {
        restyle();
        view_.schedule_render();
    });
}

void ProcurementTabPage::watch_rows(QAbstractItemModel* model) {
    QObject::connect(model, &QAbstractItemModel::modelReset, this, [this] {
        rows_placed_ = false;
        view_.schedule_render();
    });
}

void ProcurementTabPage::fit_columns(QTableView* table, const ColumnSet& columns) {
    // Compared with the set applied last, so redraws with the same columns leave the table's
    // layout alone.
    if (columns_ == columns) return;
    columns_ = columns;
    apply_column_set(table, columns_);
}

void show_status_chip(QPushButton* chip, const QString& label, bool selected, bool alarming) {
    const QString text = literal_mnemonic_text(label);
    if (chip->text() != text) chip->setText(text);
    const char* variant = selected ? (alarming ? "danger" : "primary") : "outline";
    if (chip->property("variant").toString() != QLatin1String(variant)) set_button_style(chip, variant, "xs");
    chip->setChecked(selected);
}

}  // namespace zarem::ui::procurement
