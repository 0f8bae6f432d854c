#pragma once
// The two-layer answer to one sourcing request. The confidential layer
// (suppliers, compared vendor quotes, cost, the item's latest purchase
// prices) stays with purchasing; the commercial layer (suggested and floor
// price, lead time, validity, public note) goes back to Sales. The save
// writes the request, its quotation line and optionally the catalog in one
// transaction, then tells the cloud when Online.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "db/b2b_ops/price_history.h"
#include "models/business_records.h"
#include "models/json_columns.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/procurement/logic/sourcing_rules.h"
#include "ui/procurement/logic/sourcing_save.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

struct SourcingDialogState {
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name;
    std::vector<VendorQuoteOption> vendor_quotes;
    std::vector<b2b::PriceHistoryEntry> price_history;
    std::optional<std::string> error;
    bool update_catalog = true;
    bool saving = false;
    SourcingStatus response_status = SourcingStatus::Priced;
};

inline constexpr std::size_t kPriceHistoryShown = 3;

class SourcingResponseDialog : public QDialog {
    Q_OBJECT
public:
    SourcingResponseDialog(ProcurementView& view, SourcingRequest request, QWidget* parent);

    const SourcingDialogState& state() const { return state_; }
    const SourcingRequest& request() const { return request_; }
    const std::optional<std::string>& sales_spec_note() const { return sales_spec_note_; }
    bool is_standalone() const { return is_standalone_; }

    // The state operations behind the controls; each redraws.
    void set_response_status(SourcingStatus status);
    void set_update_catalog(bool on);
    void add_vendor_quote();
    void pick_vendor_quote(std::size_t index);
    void delete_vendor_quote(std::size_t index);
    void pick_supplier(const Supplier& supplier);
    void clear_supplier();
    void use_history_price(std::size_t index);
    void apply_markup_preset(int markup);
    void clear_sourcing_dialog_error();
    void sync_sourcing_dialog_supplier_text(const std::string& typed_trimmed);
    void store_sourcing_price_history(std::vector<b2b::PriceHistoryEntry> entries);

    // "Lưu & Gửi Sales": the checks in order, then one save.
    void save_two_layer_sourcing_dialog();
    void finish_two_layer_save(const Result<SourcingSaveOutcome>& result, bool catalog_sent);

    // Hủy, Esc and the title bar: an answer typed in is thrown away only
    // once the user says so.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString typed_now() const;
    void build();
    void schedule_render();
    void render_two_layer_sourcing_dialog();
    void load_sourcing_price_history(std::int64_t catalog_item_id);

    QPointer<ProcurementView> view_;
    SourcingRequest request_;
    std::vector<Supplier> suppliers_;
    std::optional<std::string> sales_spec_note_;
    bool is_standalone_ = false;
    std::string opening_sku_, opening_unit_;
    SourcingDialogState state_;
    bool render_pending_ = false;
    std::optional<QString> opened_typed_;  // taken once the opened dialog has drawn
    bool leave_without_asking_ = false;    // saved, or the user agreed to lose the answer

    QLineEdit *supplier_search_input_ = nullptr, *sku_input_ = nullptr, *unit_input_ = nullptr,
              *supplier_name_input_ = nullptr, *cost_input_ = nullptr, *vendor_quote_ref_input_ = nullptr,
              *vq_supplier_input_ = nullptr, *vq_cost_input_ = nullptr, *vq_lead_time_input_ = nullptr,
              *vq_ref_input_ = nullptr, *vq_note_input_ = nullptr, *suggested_price_input_ = nullptr,
              *floor_price_input_ = nullptr, *lead_time_input_ = nullptr, *price_valid_until_input_ = nullptr;
    // The input the shown refusal is about, focused when it is revealed.
    QPointer<QWidget> refused_field_;
    QPlainTextEdit* public_note_input_ = nullptr;

    QWidget *confidential_ = nullptr, *supplier_block_ = nullptr, *priced_block_ = nullptr, *sku_row_ = nullptr,
            *commercial_ = nullptr;
    QScrollArea* body_ = nullptr;
    QLabel *supplier_title_ = nullptr, *vq_title_ = nullptr, *profit_ = nullptr, *floor_warning_ = nullptr,
           *note_label_ = nullptr;
    QVBoxLayout *supplier_chips_ = nullptr, *history_ = nullptr, *vq_cards_ = nullptr, *markup_chips_ = nullptr,
                *status_chips_ = nullptr, *error_slot_ = nullptr;
    QPushButton *supplier_clear_ = nullptr, *ok_ = nullptr, *cancel_ = nullptr;
    QCheckBox* update_catalog_ = nullptr;
};

// Opens the two-layer dialog on the view's window for a copy of the
// request; nothing without the right to price sourcing requests. Deletes
// itself when closed.
SourcingResponseDialog* open_sourcing_response_dialog(ProcurementView& view, const SourcingRequest& request);

// The answer of a whole group at once.
bool batch_sourcing_dialog_available();
QDialog* open_batch_sourcing_response_dialog(ProcurementView& view, const SourcingRequestGroup& group);

}  // namespace zarem::ui::procurement
