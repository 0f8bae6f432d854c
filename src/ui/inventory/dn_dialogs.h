#pragma once
// The delivery-note dialogs of the warehouse view: the note written from a
// sales order (order picker, line allocation, soft-gate confirmation), the
// detail of a note, the dispatch confirmation of a waiting note and its
// soft-gate confirmation. The writes run on the thread pool inside the
// database action frame, which checks the Online sign-in and passes the
// acting user; the operations check the role themselves.
#include <QDialog>
#include <QPointer>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/b2b_ops/delivery_note_actions.h"
#include "db/b2b_ops/delivery_notes.h"
#include "ui/inventory/dn_rules.h"
#include "ui/inventory/inventory_view.h"
#include "ui/voucher_form/form_blocks.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zarem::ui::inventory {

struct CreateDnDialogState {
    std::vector<DnCreateLineRow> rows;
    std::optional<std::string> soft_warning;
    std::optional<std::string> error_text;
    std::size_t selected_so = 0;
    bool soft_bypass = false;
    bool submitting = false;
    // Another order chosen: a soft confirmation never carries over.
    void reset_for_order_change() {
        soft_bypass = false;
        soft_warning.reset();
        error_text.reset();
    }
};

struct CreateDnRequest {
    b2b::DeliveryNoteInput input;
    bool soft_mode = false;
    bool soft_bypass = false;
};

// The background bodies (the frame, then the operation). The dispatch body
// can be replaced in tests (a recording one).
Result<b2b::DeliveryNoteBundle> create_delivery_note(const db::SharedDatabase& shared, UserRole role,
                                                     const CreateDnRequest& request);
Result<b2b::DeliveryNoteBundle> dispatch_delivery_note(const db::SharedDatabase& shared, UserRole role,
                                                       const b2b::ConfirmDispatchRequest& request);
using DispatchJob = std::function<Result<b2b::DeliveryNoteBundle>(const db::SharedDatabase&, UserRole,
                                                                  const b2b::ConfirmDispatchRequest&)>;
DispatchJob& dispatch_delivery_note_job();

// The writers of the two price-free documents: the export layer's, unless a
// test puts its own in.
struct DeliveryNoteWriters {
    std::function<Status(const db::SharedDatabase&, const b2b::DeliveryNoteBundle& note,
                         const std::filesystem::path& path)>
        pdf;
    std::function<Status(const db::SharedDatabase&, const b2b::DeliveryNoteBundle& note,
                         const std::filesystem::path& path)>
        xlsx;
};
DeliveryNoteWriters& delivery_note_writers();

class CreateDnDialog : public QDialog {
    Q_OBJECT
public:
    CreateDnDialog(InventoryView& view, std::vector<b2b::SalesOrderBundle> offered, std::vector<CatalogItem> catalog,
                   std::size_t selected, QWidget* parent);

    CreateDnDialogState state;
    const std::vector<b2b::SalesOrderBundle>& offered() const { return offered_; }
    bool soft_mode() const { return soft_mode_; }
    // Re-renders the parts that follow the state (queued from clicks).
    void render_create_delivery_note_dialog();
    void select_delivery_note_order(std::size_t index);
    void fill_available();
    void zero_all();
    void confirm_create_delivery_note();
    void finish_create_delivery_note(Result<b2b::DeliveryNoteBundle> result);
    // The creation's background body; tests put a recording one in.
    std::function<Result<b2b::DeliveryNoteBundle>(const db::SharedDatabase&, UserRole, const CreateDnRequest&)>
        create_job;
    QPushButton* confirm_button() const { return submit_; }
    std::vector<QLineEdit*> qty_inputs;
    QLineEdit* search_input = nullptr;
    QLineEdit* date_input = nullptr;
    QLineEdit* receiver_input = nullptr;
    QPlainTextEdit* note_input = nullptr;

private:
    void rebuild_order_parts();
    void rebuild_order_head();
    void rebuild_rows();
    void rebuild_notice();
    void reserve_order_rooms(int width);
    void clear(QVBoxLayout* box);

    QPointer<InventoryView> view_;
    std::vector<b2b::SalesOrderBundle> offered_;
    std::vector<std::string> haystacks_;
    std::vector<CatalogItem> catalog_;
    bool soft_mode_ = false;
    std::int64_t tolerance_ = 0;
    QVBoxLayout* header_box_ = nullptr;
    QLabel* picker_heading_ = nullptr;
    QVBoxLayout* picker_box_ = nullptr;
    QVBoxLayout* notice_box_ = nullptr;
    QVBoxLayout* receivers_box_ = nullptr;
    QLabel* rows_heading_ = nullptr;
    QVBoxLayout* rows_box_ = nullptr;
    QScrollArea* rows_area_ = nullptr;
    QVBoxLayout* error_box_ = nullptr;
    QLabel* date_error_ = nullptr;
    QPushButton* submit_ = nullptr;
    // The input the shown refusal is about, focused when it is revealed.
    QPointer<QWidget> refused_field_;
};

// The cancellation of one note: a reason, then the operation on the pool.
struct CancelDnDialogState {
    std::optional<std::string> error;
    bool busy = false;
};

class CancelDnDialog : public QDialog {
    Q_OBJECT
public:
    CancelDnDialog(InventoryView& view, const b2b::DeliveryNoteBundle& note, QWidget* parent);

    CancelDnDialogState state;
    bool pending() const { return pending_; }
    void render_cancel_delivery_note_dialog();
    void confirm_cancel_delivery_note();
    void finish_cancel_delivery_note(const Result<b2b::CancelledDeliveryNote>& result);
    QPlainTextEdit* reason_input = nullptr;

private:
    QPointer<InventoryView> view_;
    std::int64_t dn_id_ = 0;
    std::string dn_code_;
    bool pending_ = false;
    QLabel* error_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// Where the note's links lead: its order, and the e-invoice list filtered
// on the note (flagged while the note is not yet invoiced).
app::ShellRoute sales_order_route_for_note(const DeliveryNote& note);
app::ShellRoute einvoice_route_for_note(const DeliveryNote& note);

// What the detail shows of a note for a role: its status flags and label,
// the five flow steps' states, their captions and the action buttons.
struct DnDetailFacts {
    bool cancelled = false, pending = false, invoiced = false, einvoice_open = false;
    std::string status_label, dn_caption, einvoice_caption;
    std::array<FlowStepState, 5> steps{};
    bool show_confirm = false, show_pdf = false, show_excel = false, show_einvoice = false, show_cancel = false;
};
DnDetailFacts delivery_note_detail_facts(const DeliveryNote& note, const InventoryPermissions& perms);
// The grey line under an item: serials, returned quantity, cost (not for Sales).
std::string delivery_note_line_muted_text(const DeliveryNoteItem& item, bool can_view_costs);

// Opens the creation dialog or tells why not (nullptr then).
CreateDnDialog* open_create_delivery_note_dialog(InventoryView& view, std::optional<std::int64_t> so_id);
QDialog* open_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note);
// The detail as it was when opened: header, flow, lines, the actions by status and role.
QDialog* render_delivery_note_detail_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note);
// nullptr without the right, for a cancelled or an invoiced note.
CancelDnDialog* open_cancel_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note);
// The warning after a gate refusal in soft mode; its confirm resends with the override.
QDialog* render_soft_dispatch_confirm_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note,
                                             const std::string& gate_message);
void confirm_delivery_note_dispatch(InventoryView& view, const b2b::DeliveryNoteBundle& note, bool soft_override);
inline void confirm_delivery_note_dispatch_strict(InventoryView& view, const b2b::DeliveryNoteBundle& note) {
    confirm_delivery_note_dispatch(view, note, false);
}
// The result on the UI thread (also for tests).
void apply_dn_dispatch_result(InventoryView& view, const b2b::DeliveryNoteBundle& note, bool soft_override,
                              Result<b2b::DeliveryNoteBundle> result);

// The entries the view's rows call.
class DnInventoryDialogs : public InventoryViewDialogs {
public:
    bool offers(InventoryAction action) const override;
    void open_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note) override;
    void open_create_delivery_note_dialog(InventoryView& view, std::optional<std::int64_t> so_id) override;
    void confirm_delivery_note_dispatch_strict(InventoryView& view, const b2b::DeliveryNoteBundle& note) override;
    void export_delivery_note_pdf_without_prices(InventoryView& view, const b2b::DeliveryNoteBundle& note) override;
    void export_delivery_note_xlsx(InventoryView& view, const b2b::DeliveryNoteBundle& note) override;
    void open_cancel_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note) override;
};

// The price-free handover document of `note` as PDF or workbook: the save
// prompt, then the writer on the pool. Silent without the right, for a
// cancelled note or while the view is busy.
void export_delivery_note_document(InventoryView& view, const b2b::DeliveryNoteBundle& note, bool as_pdf);

}  // namespace zarem::ui::inventory
