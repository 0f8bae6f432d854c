#pragma once
// SettingsView ("settings-view"): the company settings screen. It keeps the
// edited copy of the settings record in its boxes and in SettingsModel,
// loads it from the file of the current storage mode, tracks unsaved
// changes, checks and saves, follows the storage mode, sign-in and role the
// shell pushes in, and tells the shell about saves, replaced data and mode
// requests through `settings_event`.
//
// Three pages by role: the full page (admin, manager), the read-only page
// (accountant) and the access gate (sales, purchasing). Widgets are built
// once; `render` only shows, hides, enables and relabels them, so nothing a
// click is being handled on is ever deleted.
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/company_settings_store.h"
#include "ui/app/shell_actions.h"
#include "ui/app/shell_controller.h"
#include "ui/settings/settings_model.h"

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zarem::ui {
class SteppedApply;
}  // namespace zarem::ui

namespace zarem::ui::settings {

// What the view runs on the thread pool; tests replace them to hold a task
// back or to fail it.
struct SettingsTasks {
    std::function<Result<SettingsSnapshot>(const db::SharedDatabase&)> load = load_settings_snapshot_task;
    std::function<Result<CompanySettingsSaveOutcome>(const CompanySettingsSaveRequest&)> save =
        save_company_settings_task;
};

// The maintenance buttons of the database block; an empty action leaves its
// button disabled.
struct DatabaseBlockActions {
    std::function<void()> backup;
    std::function<void()> merge;
    std::function<void()> optimize;
    std::function<void()> open_folder;
    std::function<void()> restore;
};

class SettingsView : public QWidget, public app::ModuleViewPort, public app::SettingsPort {
    Q_OBJECT
public:
    enum class Page : std::uint8_t { Full = 0, ReadOnly = 1, Gate = 2 };

    explicit SettingsView(db::SharedDatabase database, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsModel& model() { return model_; }
    const SettingsModel& model() const { return model_; }
    const db::SharedDatabase& database() const { return database_; }
    Page page() const;
    void set_tasks(SettingsTasks tasks) { tasks_ = std::move(tasks); }
    void set_database_actions(DatabaseBlockActions actions);

    // The shell's ports.
    void reload_view() override { reload_settings_data(); }
    void apply_session(const app::ModuleSession& session) override {
        set_settings_user_role(session.role);
        set_settings_session_state(app::storage_mode_byte(session.storage_mode), session.signed_in ? 1 : 0,
                                   session.account_email);
    }
    // One page; the shell itself keeps unsaved edits from being reloaded over.
    void navigate(const app::Navigation&) override {}
    void reload_settings_data();
    void refresh_database_file_info() override;
    void set_settings_user_role(UserRole role);
    // Storage mode byte (0 Offline, 1 Online, 2 unchosen), signed-in byte, e-mail.
    void set_settings_session_state(std::uint8_t mode, std::uint8_t signed_in, const std::string& email);
    void save_settings_if_allowed() override;
    bool settings_have_unsaved_changes() const override { return model_.dirty; }
    bool settings_database_task_running() const override { return model_.busy; }

    void save_settings_form();
    void discard_unsaved_settings();
    void mark_settings_dirty();
    void refresh_settings_bank_qr_preview();
    // Writes the model's box texts into the boxes without marking anything dirty.
    void write_inputs_from_model();
    // Draws the current state (page, header, cards, database block, read-only values).
    void render();
    // Sets or clears `busy` and redraws (the database tools hold it while they run).
    void set_busy(bool busy);

    const std::optional<QImage>& bank_qr_image() const { return bank_qr_image_; }
    std::uint64_t bank_qr_builds() const { return bank_qr_builds_; }

    // The boxes, for the sections that lay them out.
    QLineEdit* line_input(std::string SettingsInputs::*field) const;
    // The shown input a refusal of the save is about, if it names one.
    QLineEdit* refused_input(const std::string& refusal) const;
    QPlainTextEdit* default_terms_input() const { return terms_input_; }
    // Where the sections of the full page go, in page order.
    QVBoxLayout* company_section_slot() const { return company_slot_; }
    QVBoxLayout* sales_policy_slot() const { return policy_slot_; }
    QVBoxLayout* document_format_slot() const { return format_slot_; }
    QVBoxLayout* custom_columns_slot() const { return columns_slot_; }

    // Called by render after the view's own parts are drawn (the sections
    // refresh their faces).
    void add_render_hook(std::function<void()> hook) { render_hooks_.push_back(std::move(hook)); }

Q_SIGNALS:
    void settings_event(zarem::app::SettingsEvent event);

private:
    struct LineBinding {
        QLineEdit* input;
        std::string SettingsInputs::*field;
        bool refresh_qr;
        bool marks_dirty;
    };

    void build_inputs();
    QWidget* build_full_page();
    QWidget* build_read_only_page();
    QWidget* build_gate_page();
    // Puts the page in its place in `pages_` the first time it is shown.
    void ensure_page(Page p);
    bool read_only_built_ = false;
    bool gate_built_ = false;
    QWidget* build_storage_section(QWidget* parent);
    QWidget* build_database_block(QWidget* parent);
    void build_sections();
    void apply_loaded(const SettingsSnapshot& snapshot, std::uint64_t generation);
    void on_mode_card(bool online);
    void render_full_page();
    void render_read_only_page();

    db::SharedDatabase database_;
    SettingsModel model_;
    SettingsTasks tasks_;
    DatabaseBlockActions db_actions_;
    std::optional<QImage> bank_qr_image_;
    std::uint64_t bank_qr_builds_ = 0;
    std::vector<LineBinding> bindings_;
    std::vector<std::function<void()>> render_hooks_;
    QPlainTextEdit* terms_input_ = nullptr;
    // Builds the sections below the first one over the turns after the
    // view first appears.
    std::unique_ptr<SteppedApply> section_build_;

    QStackedWidget* pages_ = nullptr;
    // Header
    QWidget* online_badge_ = nullptr;
    QWidget* offline_badge_ = nullptr;
    QWidget* dirty_badge_ = nullptr;
    QPushButton* discard_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
    // Storage section
    QPushButton* open_cloud_button_ = nullptr;
    QAbstractButton* offline_card_ = nullptr;
    QAbstractButton* online_card_ = nullptr;
    QWidget* offline_active_badge_ = nullptr;
    QWidget* offline_pick_badge_ = nullptr;
    QWidget* online_active_badge_ = nullptr;
    QWidget* online_pick_badge_ = nullptr;
    QLabel* cloud_account_line_ = nullptr;
    QGraphicsOpacityEffect* offline_dim_ = nullptr;
    QGraphicsOpacityEffect* online_dim_ = nullptr;
    // Database block
    QLabel* db_kind_line_ = nullptr;
    QLabel* db_path_line_ = nullptr;
    QLabel* db_size_line_ = nullptr;
    QPushButton* backup_button_ = nullptr;
    QPushButton* merge_button_ = nullptr;
    QPushButton* optimize_button_ = nullptr;
    QPushButton* open_dir_button_ = nullptr;
    QPushButton* restore_button_ = nullptr;
    QWidget* online_notice_ = nullptr;
    QWidget* replace_zone_ = nullptr;
    // Section slots
    QVBoxLayout* company_slot_ = nullptr;
    QVBoxLayout* policy_slot_ = nullptr;
    QVBoxLayout* format_slot_ = nullptr;
    QVBoxLayout* columns_slot_ = nullptr;
    // Read-only page
    struct ReadOnlyRow {
        QLabel* value;
        std::string SettingsInputs::*field;
    };
    std::vector<ReadOnlyRow> ro_rows_;
    QLabel* ro_bank_ = nullptr;
    QLabel* ro_qr_mode_ = nullptr;
    QLabel* ro_qr_box_ = nullptr;
    QLabel* ro_credit_mode_ = nullptr;
    QLabel* ro_tolerance_ = nullptr;
};

}  // namespace zarem::ui::settings
