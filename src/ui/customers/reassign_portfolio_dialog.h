#pragma once
// "Bàn giao phụ trách Sales": an Admin or a Manager picks the old and the new
// salesperson, sees how many records would move, and confirms; the
// hand-over task runs on the thread pool. The staff list starts from the
// owners of the last customer load and the signed-in user, then takes in
// the cloud's staff profiles. Every id and name comparison trims and
// ignores ASCII case.
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/portfolio_handover.h"
#include "ui/customers/customers_view.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace zarem::ui::customers {

struct ReassignStaffEntry {
    std::string id;        // cloud user id; empty for a person known by name only
    std::string name;      // never empty
    std::string subtitle;  // shown after the name; may be empty
    bool active = true;    // a locked account may hand over but not receive
    bool operator==(const ReassignStaffEntry&) const = default;
};

struct ReassignPortfolioDialogState {
    std::optional<b2b::PortfolioScopeCounts> scope_counts;
    std::vector<ReassignStaffEntry> staff;
    std::string from_user_id;
    std::string from_user_name;
    std::string to_user_id;
    std::string to_user_name;
    std::optional<std::string> error;
    std::uint64_t counts_generation = 0;
    bool online = false;
    bool include_open_docs = true;
    bool counts_loading = false;
    bool saving = false;
};

// The opening list: the owners in their order (a repeated id, or a repeated
// or empty name without id, skipped), then the signed-in user unless their
// id is already there.
std::vector<ReassignStaffEntry> reassign_staff_from_owners(const std::vector<SalesOwnerPair>& owners,
                                                           std::string_view signed_in_user_id,
                                                           std::string_view display_name,
                                                           std::string_view role_label);

// Takes the cloud's staff into the state. Nothing changes when the flag is
// the mode already in use and no profile came; otherwise `online` becomes
// the flag and every profile with an id updates its entry, links the
// name-only entry of the same display name, or is appended.
void merge_reassign_staff(ReassignPortfolioDialogState& state, const ReassignStaffLoad& load);

struct ReassignPickerItem {
    std::string label;
    std::string id;
    std::string name;
    bool checked = false;
    bool enabled = true;
    bool operator==(const ReassignPickerItem&) const = default;
};
// Every entry, or one disabled "Chưa có nhân viên phụ trách nào".
std::vector<ReassignPickerItem> reassign_from_picker_items(const ReassignPortfolioDialogState& state);
// The active entries, the from person disabled; or one disabled
// "Chưa có nhân viên đang hoạt động trong danh sách".
std::vector<ReassignPickerItem> reassign_to_picker_items(const ReassignPortfolioDialogState& state);

struct ReassignConfirmTarget {
    std::string from_id;
    std::string from_name;
    std::string to_id;
    std::string to_name;
    std::string receiver_label;
    bool operator==(const ReassignConfirmTarget&) const = default;
};
// The confirm's checks in their order, or what to hand over. Offline, a
// typed receiver that differs from the chosen name replaces the chosen
// person (without id).
Result<ReassignConfirmTarget> check_reassign_confirm(const ReassignPortfolioDialogState& state,
                                                     std::string_view typed_receiver);

// "{} khách hàng · {} báo giá mở · …".
std::string reassign_scope_preview_text(const b2b::PortfolioScopeCounts& counts);

// The real staff load: the stored session, and the cloud's staff when it is
// Online and signed in (a failed fetch gives none, without a message).
ReassignStaffLoad load_reassign_staff();

class ReassignPortfolioDialog : public QDialog {
    Q_OBJECT
public:
    ReassignPortfolioDialog(CustomersView& view, QWidget* parent);

    const ReassignPortfolioDialogState& state() const { return state_; }

    void select_reassign_from(const std::string& id, const std::string& name);
    void select_reassign_to(const std::string& id, const std::string& name);
    void toggle_reassign_include_open_docs(bool value);
    void submit_reassign_portfolio();
    // Escape and the window's close do nothing while the hand-over runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void start_staff_load();
    void refresh_reassign_scope_counts();
    void apply_reassign_scope_counts(std::uint64_t generation, Result<b2b::PortfolioScopeCounts> counts);
    void apply_reassign_result(const std::string& receiver_label, Result<b2b::PortfolioScopeCounts> result);
    void render();
    void fill_menu(QMenu* menu, const std::vector<ReassignPickerItem>& items, bool from);
    void defer(std::function<void()> fn);

    QPointer<CustomersView> view_;
    db::SharedDatabase database_;
    ReassignPortfolioDialogState state_;

    QWidget* header_ = nullptr;
    QLabel* error_box_ = nullptr;
    QToolButton* from_button_ = nullptr;
    QToolButton* to_button_ = nullptr;
    QMenu* from_menu_ = nullptr;
    QMenu* to_menu_ = nullptr;
    QWidget* receiver_block_ = nullptr;
    QLineEdit* receiver_input_ = nullptr;
    QCheckBox* include_open_docs_ = nullptr;
    QLabel* preview_hint_ = nullptr;
    QLabel* preview_heading_ = nullptr;
    QLabel* preview_counts_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace zarem::ui::customers
