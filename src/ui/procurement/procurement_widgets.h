#pragma once
// Widgets shared by the procurement view and its dialogs: the warning
// notice, the text setters of the inputs, and the option chip rows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "models/records.h"
#include "ui/common/buttons.h"  // small_button, which the dialogs take from here
#include "ui/common/retire.h"  // clear_slot, which the slot fillers below use
#include "ui/procurement/logic/option_chip_rules.h"

class QLabel;
class QObject;
class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zarem::ui::procurement {

// A rounded notice in the warning tone, at most 500 px wide.
QWidget* render_procurement_notice(const QString& text, QWidget* parent = nullptr);

// The small makers the procurement dialogs build their forms from.
// A word-wrapped plain-text label; `id` names it when given, `css` styles it.
QLabel* text_label(const QString& text, const char* id, QWidget* parent, const QString& css = {});
// A line input holding `value`, named `id`, showing `placeholder` while empty.
QLineEdit* line_input(const std::string& value, const char* placeholder, const QString& id, QWidget* parent);
QLineEdit* line_input(const std::string& value, const char* placeholder, const char* id, QWidget* parent);
// The style sheet of muted (secondary) text in the current theme.
QString muted_css();
// A new empty column added to `parent_layout`, for content drawn again later.
QVBoxLayout* slot_in(QLayout* parent_layout, QWidget* parent);

// Replace an input's text; listeners of textChanged hear it as a user edit.
void set_input_text(QLineEdit* input, const QString& text);
void clear_input_text(QLineEdit* input);

// The chips of one row, each named "{prefix}-{number}" (the quick dates
// "{prefix}-date-{key}"). The selected chip is drawn highlighted.

// Quick dates: `on_pick` gets today plus the chip's days as DD/MM/YYYY.
std::vector<QPushButton*> procurement_date_chips(ProcurementChip chip, bool disabled,
                                                 std::function<void(const QString&)> on_pick,
                                                 QWidget* parent = nullptr);
// VAT rates 0, 5, 8, 10; `line_key` numbers the per-line rows.
std::vector<QPushButton*> procurement_vat_chips(ProcurementChip chip, std::optional<int> selected_rate,
                                                std::int64_t line_key, std::function<void(int)> on_pick,
                                                QWidget* parent = nullptr);
// Markups 15, 20, 25; disabled while the cost is not above 0.
std::vector<QPushButton*> procurement_markup_chips(ProcurementChip chip, bool disabled, std::int64_t line_key,
                                                   std::function<void(int)> on_pick, QWidget* parent = nullptr);
// One chip per supplier, labelled with its display name.
std::vector<QPushButton*> procurement_supplier_chips(ProcurementChip chip, const std::vector<Supplier>& suppliers,
                                                     std::optional<std::int64_t> chosen_id,
                                                     std::function<void(const Supplier&)> on_pick,
                                                     QWidget* parent = nullptr);
// The ten bank presets; a click puts the BIN into `bin_input`.
std::vector<QPushButton*> procurement_bank_chips(ProcurementChip chip, QLineEdit* bin_input,
                                                 QWidget* parent = nullptr);
// The bank chooser of a supplier's VietQR account, drawn again as the BIN is
// typed: `slot` is emptied and gets one wrapping row of the bank chips, and
// `recognised` names the bank of the BIN, hidden when none is known.
void fill_bank_chip_slot(QVBoxLayout* slot, ProcurementChip chip, QLineEdit* bin_input, QLabel* recognised);

// The chips in a row that wraps onto further lines where it is narrower than
// them, so none is cut at the edge of a dialog or a tab.
QWidget* chip_row(const std::vector<QPushButton*>& chips, QWidget* parent = nullptr);

// A dialog's redraw asked for from a click or a keystroke: `redraw` runs once
// from the event loop however often it is asked for before then (`pending`
// remembers the ask), and not at all once `owner` is gone.
void schedule_redraw(QObject* owner, bool& pending, std::function<void()> redraw);

// The supplier choosers of the dialogs show at most this many chips.
inline constexpr std::size_t kSupplierChipLimit = 30;
// One supplier chooser's chips: `slot` is emptied (its widgets deleted
// later, since the clicked chip may be one of them), then gets the suppliers
// matching `query` in list order, at most kSupplierChipLimit, and the
// truncation note ("NCC") when more match. Gives how many match, for the
// dialog's heading.
std::size_t fill_supplier_chip_slot(QVBoxLayout* slot, ProcurementChip chip, const std::vector<Supplier>& suppliers,
                                    std::string_view query, std::optional<std::int64_t> chosen_id,
                                    std::function<void(const Supplier&)> on_pick);

}  // namespace zarem::ui::procurement
