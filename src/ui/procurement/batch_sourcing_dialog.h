#pragma once
// The batch answer of one group of the sourcing inbox: one card per request,
// a common supplier, validity and note, margins per line or for the whole
// group, and every ticked line saved in one transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "models/business_records.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/procurement/logic/sourcing_rules.h"
#include "utils/sourcing_price_import.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

struct BatchSourcingLine {
    SourcingRequest request;
    QLineEdit* sku_input = nullptr;
    QLineEdit* unit_input = nullptr;
    QLineEdit* cost_input = nullptr;
    QLineEdit* suggested_price_input = nullptr;
    QLineEdit* floor_price_input = nullptr;
    QLineEdit* lead_time_input = nullptr;
    bool selected = false;
    bool no_source = false;
};

struct BatchSourcingDialogState {
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name;
    std::vector<BatchSourcingLine> lines;
    std::optional<std::string> notice;
    std::optional<std::string> error;
    bool update_catalog = true;
    bool paste_open = false;
    bool saving = false;
};

class BatchSourcingResponseDialog : public QDialog {
    Q_OBJECT
public:
    BatchSourcingResponseDialog(ProcurementView& view, SourcingRequestGroup group, QWidget* parent);

    const BatchSourcingDialogState& state() const { return state_; }
    const SourcingRequestGroup& group() const { return group_; }

    void set_line_selected(std::size_t index, bool on);
    void toggle_line_no_source(std::size_t index);
    void set_update_catalog(bool on);
    void apply_line_markup(std::size_t index, int percent);
    void apply_group_markup(int suggested_percent, int floor_percent);
    void apply_custom_group_markup();
    // Refuses, beside its box, a group markup its box cannot read; whether both read.
    bool refuse_unreadable_group_markup();
    // The note beside "Tính đồng loạt" (hidden when `text` is empty); a
    // refusal takes the user to `field`.
    void show_markup_note(const std::string& text, bool refusal, QLineEdit* field);
    void pick_supplier(const Supplier& supplier);
    void clear_batch_sourcing_error();
    void sync_batch_sourcing_supplier_text(const std::string& typed_trimmed);
    void export_sourcing_rfq_template();
    void import_sourcing_price_sheet();
    void toggle_paste();
    void apply_pasted_prices();
    // Fills the matched lines, ticks them as priced; the number filled.
    std::size_t apply_price_matches(const SourcingPriceImport& matched);

    void save_batch_sourcing_dialog();
    void finish_batch_save(const Result<std::vector<SourcingRequest>>& result);

private:
    void build();
    void schedule_render();
    void render_batch_sourcing_response_dialog();
    std::size_t selected_count() const;

    QPointer<ProcurementView> view_;
    // The input the shown refusal is about, focused when it is revealed.
    QPointer<QWidget> refused_field_;
    SourcingRequestGroup group_;
    std::vector<Supplier> suppliers_;
    BatchSourcingDialogState state_;
    bool render_pending_ = false;

    QLineEdit *supplier_search_input_ = nullptr, *supplier_name_input_ = nullptr, *price_valid_until_input_ = nullptr,
              *suggested_markup_input_ = nullptr, *floor_markup_input_ = nullptr;
    QPlainTextEdit* public_note_input_ = nullptr;
    QPlainTextEdit* paste_input_ = nullptr;
    QWidget* paste_box_ = nullptr;
    QPushButton* paste_toggle_ = nullptr;
    QLabel *selected_fact_ = nullptr, *supplier_title_ = nullptr;
    // Under "Tính đồng loạt": why the group markup changed nothing, where
    // the user is looking when he presses it.
    QLabel* markup_note_ = nullptr;
    bool markup_refused_ = false;  // the note is a markup's refusal
    QVBoxLayout *supplier_chips_ = nullptr, *messages_ = nullptr;
    int message_band_ = 0;  // the height kept for the refusal or the notice
    QCheckBox* update_catalog_ = nullptr;
    std::vector<QCheckBox*> line_ticks_;
    std::vector<QPushButton*> line_toggles_;
    std::vector<QVBoxLayout*> line_chips_;
    QPushButton *ok_ = nullptr, *cancel_ = nullptr, *template_ = nullptr;
};

}  // namespace zarem::ui::procurement
