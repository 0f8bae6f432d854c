#pragma once
// Small building blocks of the settings screen: the section heading, the
// wide label-and-value row of the read-only page, the dash for empty values
// and the QR box's fill.
#include <QColor>
#include <QString>

class QLabel;
class QLayout;
class QWidget;

namespace zarem::ui::settings {

// A heading (15 px, semibold) with a muted description under it.
QWidget* settings_section_header(const QString& title, const QString& description, QWidget* parent = nullptr);

// A row: the label on the left (muted, 200 px), the value label on the
// right. `value_id` names the value label; the row hands it back.
QWidget* settings_summary_row_wide(const QString& label, const QString& value_id, QLabel** value,
                                   QWidget* parent = nullptr);

// The trimmed text, or "—" when nothing is left.
QString text_or_dash(const QString& text);

// White behind a picture (QR codes need it), else the given fill.
QColor qr_box_background(bool has_image, const QColor& fill);

// A bordered card holding a layout of its own (object name `id`).
QWidget* settings_card(const QString& id, QWidget* parent = nullptr);

// Takes a block of rows out of its layout for good: hidden at once, its
// names dropped (so nothing finds the old rows), deleted once the event that
// may be running on one of them is over.
void retire_rows(QLayout* layout, QWidget* rows);

}  // namespace zarem::ui::settings
