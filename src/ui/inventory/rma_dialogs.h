#pragma once
// The return and warranty dialogs of the warehouse: creating a ticket (a
// commercial return of several lines of one delivery note, or a warranty
// repair, hot swap or return to vendor of one item), reading one ticket
// with its lines, and moving it through its stages. The rules they follow
// are free functions here so they can be checked without widgets; the
// writes are the jobs of rma_jobs.h, run on the thread pool, with their
// results delivered to the dialog while it lives.
#include <QDialog>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/b2b_ops/sales_orders.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/records.h"
#include "ui/inventory/rma_jobs.h"
#include "ui/voucher_form/form_blocks.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zarem::ui::inventory {

class InventoryView;
class RmaChoiceList;

inline constexpr std::string_view kRmaTrackCommercial = "commercial_return";
inline constexpr std::string_view kRmaTrackWarranty = "warranty";
// Lists of the creation dialog show at most this many rows.
inline constexpr std::size_t kRmaPickerRows = 30;

// One returnable line of the chosen delivery note.
struct CommercialReturnLine {
    std::optional<std::int64_t> catalog_item_id;
    std::optional<SalesOrderItem> so_item;  // the order line it was delivered from
    std::string sku, item_name, unit;
    std::string condition = "good";  // "good" or "defective"
    std::string qty_text = "0";      // as typed
    std::int64_t dn_item_id = 0;
    double max_qty = 0.0;
    std::int64_t unit_net_refund = 0;
    std::int64_t vat_percent = 0;
    std::int64_t unit_gross_refund = 0;
};

// Lines still returnable (fully returned ones skipped), valued from their
// order line; a line whose order line is gone is returnable at zero value
// with VAT 10.
std::vector<CommercialReturnLine> build_commercial_return_lines(
    std::span<const DeliveryNoteItem> dn_lines, const std::unordered_map<std::int64_t, SalesOrderItem>& so_items);
// The credit note the typed quantities would give, VAT included, saturating;
// none while a quantity is above what its line may still return (a figure
// for a return that cannot be made would mislead).
std::optional<std::int64_t> commercial_return_estimate(std::span<const CommercialReturnLine> lines);

// A delivery note a commercial return may be made against.
struct ReturnableDeliveryNote {
    std::int64_t dn_id = 0;
    std::int64_t so_id = 0;
    std::optional<std::int64_t> customer_id;
    std::string dn_code, so_code, customer_name;
    std::vector<DeliveryNoteItem> items;
};
// Delivered notes (not pending or cancelled), in list order.
std::vector<ReturnableDeliveryNote> returnable_delivery_notes(std::span<const b2b::DeliveryNoteBundle> notes);

// One source a warranty ticket can start from: a catalog item.
struct RmaSourceEntry {
    std::string label;
    std::string sku;
    std::string item_name;
    std::string unit;
    std::string qty_text = "1";
    std::optional<std::int64_t> catalog_item_id;
    bool quarantined = false;  // units held in the warranty hold
    // A delivery-note line: its note, order and customer and its first serial.
    std::optional<std::int64_t> dn_id, so_id, customer_id;
    std::string serial;
    // The most that may be taken (a line's remainder, the units held); none for a catalog item.
    std::optional<double> max_qty;
    double default_qty = 1.0;
};
std::vector<RmaSourceEntry> rma_source_entries(std::span<const CatalogItem> items);
// Positions of the entries matching `query`, quarantined ones first for an
// "rtv" ticket when two or more match (list order kept within each group).
std::vector<std::size_t> rma_source_order(std::span<const RmaSourceEntry> entries, std::string_view query,
                                          std::string_view ticket_type);
// The first quarantined entry, which an "rtv" ticket picks when the chosen
// source is not quarantined.
std::optional<std::size_t> first_quarantined_source(std::span<const RmaSourceEntry> entries);
std::string_view rma_type_description(std::string_view ticket_type);

struct CreateRmaDialogState {
    std::string track{kRmaTrackCommercial};
    std::optional<std::size_t> selected_dn_index;
    std::vector<CommercialReturnLine> return_lines;
    std::string ticket_type = "warranty_repair";
    std::optional<std::size_t> source_index;
    std::optional<std::int64_t> selected_supplier;
    std::optional<std::string> error;
    bool busy = false;
};

// Who may open the progress of a ticket of `ticket_type`, and whether the
// credit-note amount is theirs to change.
struct RmaProgressGate {
    bool opens = false;
    bool may_adjust_credit = false;
    bool operator==(const RmaProgressGate&) const = default;
};
RmaProgressGate rma_progress_gate(UserRole role, std::string_view ticket_type);
// The stored outcome when it is one of the four, else the type's usual one.
std::string default_rma_closure_outcome(const RmaTicket& ticket);
// The supplier's company name, else its name, trimmed.
std::string supplier_display_name(const Supplier& supplier);
// The vendor's name as the detail shows it: never for Sales.
std::optional<std::string> rma_vendor_name(const RmaTicket& ticket, std::span<const Supplier> suppliers,
                                           UserRole role);
// Suppliers matching the vendor search (name, company, tax code, phone, brands).
std::vector<std::size_t> vendor_matches(std::span<const Supplier> suppliers, std::string_view query);

// The marks of the progress strip (received, inspection, at the vendor,
// closing) for the ticket's current status: inspection is behind once the
// ticket reached it, the vendor step is current while the unit is away.
std::array<FlowStepState, 4> rma_progress_steps(std::string_view current_status);

struct AdvanceRmaDialogState {
    std::optional<std::int64_t> vendor_supplier_id;
    std::string target_status;
    std::string closure_outcome;
    std::optional<std::string> error;
    bool busy = false;
};

// The writes the dialogs start; replaceable in tests. Each runs on the pool.
struct RmaDialogJobs {
    std::function<Result<RmaTicket>(const db::SharedDatabase&, const b2b::NewSalesReturn&)> commercial_return;
    std::function<Result<RmaTicket>(const db::SharedDatabase&, const b2b::NewRmaTicket&)> create_rma;
    std::function<Result<RmaTicket>(const db::SharedDatabase&, std::int64_t, const RmaVendorStep&)> send_to_vendor;
    std::function<Result<RmaTicket>(const db::SharedDatabase&, const b2b::RmaAdvanceRequest&,
                                    const std::optional<RmaVendorStep>&)>
        advance;
};
// The jobs of rma_jobs.h over the program's session.
RmaDialogJobs default_rma_dialog_jobs();

// The dialogs build their widgets once and update them from their state on
// every redraw: a redraw never deletes a widget being typed in or clicked,
// so a choice acts within its own click.
class CreateRmaDialog : public QDialog {
    Q_OBJECT
public:
    CreateRmaDialog(InventoryView& view, QWidget* parent);
    ~CreateRmaDialog() override;
    CreateRmaDialogState& state() { return state_; }
    const std::vector<ReturnableDeliveryNote>& candidates() const { return candidates_; }
    const std::vector<RmaSourceEntry>& sources() const { return sources_; }
    std::optional<std::int64_t> estimate() const { return commercial_return_estimate(state_.return_lines); }
    void set_track(std::string_view track);
    void choose_delivery_note(std::size_t index);
    void set_ticket_type(std::string_view type);
    void choose_source(std::size_t index);
    void choose_supplier(std::int64_t id);
    void confirm();
    void confirm_create_rma_dialog();
    // Opens on the commercial track with this note chosen, when it may be returned.
    void preselect_delivery_note(std::int64_t dn_id);
    void render();
    // Not while a write runs: its result must reach the dialog and the view.
    void reject() override;
    RmaDialogJobs jobs = default_rma_dialog_jobs();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // One line of the chosen note: its texts, the quantity and the two conditions.
    struct LineRow {
        QWidget* row = nullptr;
        QLabel* name = nullptr;
        QLabel* limit = nullptr;
        QLineEdit* qty = nullptr;
        QPushButton* good = nullptr;
        QPushButton* bad = nullptr;
    };
    void build();
    void build_warranty();
    void hold_rooms();
    void render_commercial(const std::string& query);
    void render_warranty(const std::string& query);
    // The row of line `i`, made when first needed.
    LineRow& line_row(std::size_t i);
    // A line's widgets, unconnected, in a row widget of `parent`.
    static QWidget* line_row_widget(LineRow& r, QWidget* parent);
    // The refusal band of the track shown.
    QLabel* shown_error() const;
    // The input a refusal of the confirm is about, if it names one.
    QWidget* refused_field(const std::string& message) const;
    void finish(Result<RmaTicket> result, bool commercial);
    void update_estimate();
    void recheck_shown_refusal();

    QPointer<InventoryView> view_;
    db::SharedDatabase db_;
    CreateRmaDialogState state_;
    std::vector<ReturnableDeliveryNote> candidates_;
    std::unordered_map<std::int64_t, SalesOrderItem> so_items_;
    std::vector<RmaSourceEntry> sources_;
    std::vector<Supplier> suppliers_;
    std::vector<LineRow> line_rows_;  // the rows beyond the chosen note's lines are hidden
    QLineEdit* search_ = nullptr;
    QLineEdit* supplier_search_ = nullptr;
    QLineEdit* sku_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* qty_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QLineEdit* swap_serial_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    std::array<QPushButton*, 2> track_buttons_{};
    std::array<QPushButton*, 3> type_buttons_{};
    // Above the search and below it, each holding a page per track (commercial, warranty).
    std::array<QWidget*, 2> rooms_{};
    std::array<std::array<QWidget*, 2>, 2> pages_{};
    bool rooms_held_ = false;
    QWidget* commercial_header_ = nullptr;
    QWidget* warranty_header_ = nullptr;
    QLabel* error_ = nullptr;        // the warranty track's, under its fields
    QLabel* lines_error_ = nullptr;  // the commercial track's, above its lines
    QLabel* dn_heading_ = nullptr;
    QWidget* dn_section_ = nullptr;
    RmaChoiceList* dn_list_ = nullptr;
    QLabel* dn_more_ = nullptr;
    QWidget* lines_section_ = nullptr;
    QVBoxLayout* lines_box_ = nullptr;
    QScrollArea* rows_area_ = nullptr;
    QVBoxLayout* rows_box_ = nullptr;  // the lines' rows, above a stretch
    QLabel* lines_heading_ = nullptr;
    QLabel* no_lines_ = nullptr;
    QWidget* types_section_ = nullptr;
    QLabel* type_desc_ = nullptr;
    QLabel* source_heading_ = nullptr;
    QWidget* sources_section_ = nullptr;
    QLabel* no_sources_ = nullptr;
    RmaChoiceList* source_list_ = nullptr;
    QLabel* sources_more_ = nullptr;
    QWidget* fields_section_ = nullptr;
    QWidget* swap_field_ = nullptr;
    QWidget* supplier_section_ = nullptr;
    QLabel* supplier_heading_ = nullptr;
    QLabel* no_suppliers_ = nullptr;
    RmaChoiceList* supplier_list_ = nullptr;
    QLabel* suppliers_more_ = nullptr;
    QWidget* note_field_ = nullptr;
};

class RmaDetailDialog : public QDialog {
    Q_OBJECT
public:
    RmaDetailDialog(InventoryView& view, const RmaTicket& ticket, std::vector<RmaTicketItem> lines,
                    std::optional<std::string> vendor_name, QWidget* parent);
    const std::vector<RmaTicketItem>& lines() const { return lines_; }
    const std::optional<std::string>& vendor_name() const { return vendor_name_; }
    const RmaTicket& ticket() const { return ticket_; }

private:
    void render_rma_detail_dialog();
    QPointer<InventoryView> view_;
    RmaTicket ticket_;
    std::vector<RmaTicketItem> lines_;
    std::optional<std::string> vendor_name_;
};

class RmaProgressDialog : public QDialog {
    Q_OBJECT
public:
    RmaProgressDialog(InventoryView& view, const RmaTicket& ticket, RmaProgressGate gate, QWidget* parent);
    ~RmaProgressDialog() override;
    AdvanceRmaDialogState& state() { return state_; }
    const RmaTicket& ticket() const { return ticket_; }
    QLineEdit* credit_input() const { return credit_; }
    QLineEdit* sent_date_input() const { return sent_date_; }
    QLineEdit* tracking_input() const { return tracking_; }
    QPlainTextEdit* note_input() const { return note_; }
    bool outcome_required() const;
    bool vendor_block_shown() const;
    bool amount_shown() const;
    void set_target(std::string_view status);
    void set_outcome(std::string_view outcome);
    void confirm();
    void render();
    void reject() override;
    RmaDialogJobs jobs = default_rma_dialog_jobs();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void reserve_tallest_step();
    void finish(Result<RmaTicket> result, bool send);

    QPointer<InventoryView> view_;
    db::SharedDatabase db_;
    RmaTicket ticket_;
    RmaProgressGate gate_;
    QWidget* content_ = nullptr;
    std::string type_;  // trimmed, lower case: what the rights compare
    bool submitted_outcome_required_ = false;
    std::string submitted_vendor_name_;
    bool technical_ = false;
    bool send_right_ = false;
    bool supplier_choice_ = false;
    std::vector<Supplier> suppliers_;
    AdvanceRmaDialogState state_;
    QLineEdit* credit_ = nullptr;
    QLineEdit* vendor_search_ = nullptr;
    QLineEdit* sent_date_ = nullptr;
    QLineEdit* tracking_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QLabel* error_ = nullptr;
    // The statuses and outcomes offered, by code.
    std::vector<std::pair<std::string, QPushButton*>> status_chips_;
    std::vector<std::pair<std::string, QPushButton*>> outcome_chips_;
    QWidget* outcome_section_ = nullptr;
    QWidget* vendor_section_ = nullptr;
    QLabel* vendor_heading_ = nullptr;
    QLabel* vendor_chosen_ = nullptr;
    QLabel* no_vendors_ = nullptr;
    RmaChoiceList* vendor_list_ = nullptr;
    QWidget* sending_section_ = nullptr;
    QLabel* cancel_warning_ = nullptr;
    QWidget* amount_section_ = nullptr;
    QLabel* amount_heading_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// The openers the rows call. Each does nothing when the role may not see
// or work on the ticket.
CreateRmaDialog* open_create_rma_dialog(InventoryView& view);
RmaDetailDialog* open_rma_detail_dialog(InventoryView& view, const RmaTicket& ticket);
RmaProgressDialog* open_rma_progress_dialog(InventoryView& view, const RmaTicket& ticket);

}  // namespace zarem::ui::inventory
