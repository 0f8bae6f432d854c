#pragma once
// The parts a list screen builds around its table alike: the table's look,
// the load-failure callout with its retry button and its selected filter
// chips.
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QString;
class QTableView;
class QWidget;

namespace zarem::ui {

// Whole-row single selection, read only, 34 px rows without row numbers, no
// wrapping: what every list table of the records screens looks like.
void set_up_list_table(QTableView* table);

struct LoadErrorCallout {
    QFrame* box = nullptr;
    QLabel* text = nullptr;  // the failure's message, set when a load fails
};

// A danger-toned callout named `id` with its title ("<id>-title"), the text
// label ("<id>-text") and a "Thử lại" button named `retry_id` that runs
// `retry`.
LoadErrorCallout make_load_error_callout(QWidget* parent, const QString& id, const QString& title,
                                         const QString& retry_id, std::function<void()> retry);

// A filter chip drawn as chosen (primary) or not (outline), with its
// "selected" property for finders.
void mark_chip_selected(QPushButton* chip, bool selected);
// The same for the quotation screen's chips, which take their look from the
// application's style sheet through their "variant" property (primary when
// chosen, ghost when not).
void mark_variant_chip_selected(QPushButton* chip, bool selected);

}  // namespace zarem::ui
