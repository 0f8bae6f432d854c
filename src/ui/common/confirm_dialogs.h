#pragma once
// The five confirmations of the quotation screens, the cloud panel and the
// shell: one shape (title, one paragraph, confirm and cancel), 460 px wide.
// Cancel closes and does nothing else; confirm runs the kept action once.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QDialog>

namespace zarem::ui {

struct ConfirmTexts {
    std::string title;
    std::string body;
    std::string confirm;
    std::string cancel;
    bool operator==(const ConfirmTexts&) const = default;
};

ConfirmTexts delete_quote_dialog_texts(std::string_view document_reference);
// "hiện tại" stands in for the reference of a quotation that has no code yet.
ConfirmTexts unsaved_quote_dialog_texts(std::string_view quote_code, std::int32_t version);
ConfirmTexts lock_staff_dialog_texts(std::string_view account_text);
ConfirmTexts remove_cloud_config_dialog_texts(std::string_view project_address);
// None: the count failed; the dialog then says "không xác định" rather than
// letting the switch run over changes nobody could count.
ConfirmTexts unsynced_offline_dialog_texts(std::optional<std::int64_t> pending_changes);
// Whether the switch to Offline must ask first: any pending change, or a count that failed.
bool offline_switch_needs_confirmation(std::optional<std::int64_t> pending_changes);
// Closing a form over what was typed in it: `what` names the form ("dòng hạng mục").
ConfirmTexts discard_typed_dialog_texts(std::string_view what);

// What the user has typed or ticked in a form, as one text: compared with
// the text taken when the form opened, it tells whether closing loses work.
QString typed_inputs_state(const QWidget& form);

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    // `object_name` is the dialog's element id; its buttons are
    // "<id>-confirm" and "<id>-cancel".
    ConfirmDialog(const QString& object_name, const ConfirmTexts& texts, std::function<void()> on_confirm,
                  QWidget* parent = nullptr);

private:
    std::function<void()> on_confirm_;
};

// Each builder opens its dialog modeless-by-window (the caller shows it);
// the dialog deletes itself when closed.
ConfirmDialog* build_delete_quote_dialog(QWidget* parent, std::string_view document_reference,
                                         std::function<void()> on_confirm);
ConfirmDialog* build_unsaved_quote_dialog(QWidget* parent, std::string_view quote_code, std::int32_t version,
                                          std::function<void()> on_confirm);
ConfirmDialog* build_lock_staff_dialog(QWidget* parent, std::string_view account_text,
                                       std::function<void()> on_confirm);
ConfirmDialog* build_remove_cloud_config_dialog(QWidget* parent, std::string_view project_address,
                                                std::function<void()> on_confirm);
// Asks before a form's typed content is thrown away; `on_discard` closes the form.
ConfirmDialog* build_discard_typed_dialog(QWidget* parent, std::string_view what, std::function<void()> on_discard);
ConfirmDialog* build_unsynced_offline_dialog(QWidget* parent, std::optional<std::int64_t> pending_changes,
                                             std::function<void()> on_confirm);

}  // namespace zarem::ui
