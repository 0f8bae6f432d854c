/*
 * Builds the confirmation dialogs in two steps: plain functions compose the Vietnamese wording as
 * ConfirmTexts, and thin builders hand that wording, a fixed element id and the caller's action to
 * one shared dialog class. The wording can therefore be checked without a widget. The dialog owns
 * the action until confirm is clicked, then closes and runs it. Two helpers tell a caller whether
 * a question is needed at all.
 */
#include "ui/common/confirm_dialogs.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/widget_text.h"
#include "models/quote_records.h"
#include "utils/text.h"
#include "ui/common/header_width.h"
#include "utils/counts.h"

namespace zarem::ui {

// ConfirmTexts is filled by position here and in the functions below: title, body, confirm label,
// cancel label. Swapping the last two would put the cancel wording on the button that runs the
// action.
ConfirmTexts delete_quote_dialog_texts(std::string_view reference) {
    return {"Xác nhận xóa báo giá", fmt::format("Bạn có chắc chắn muốn xóa báo giá {}?", reference), "Xóa",
            "Hủy"};
}

ConfirmTexts unsaved_quote_dialog_texts(std::string_view quote_code, std::int32_t version) {
    // With a blank code the version is ignored and the body reads "Báo giá hiện tại đang có thay
    // đổi..."; otherwise the reference is built from code and version.
    const std::string reference =
        is_blank(quote_code) ? std::string("hiện tại") : quote_document_reference(quote_code, version);
    return {"Thay đổi chưa được lưu",
            fmt::format("Báo giá {} đang có thay đổi chưa được lưu. Bạn có muốn bỏ qua các thay đổi này để "
                        "tiếp tục không?",
                        reference),
            "Bỏ qua & Tiếp tục", "Ở lại"};
}

// The account text is a format argument, not part of the format string, so braces in it print as
// they are.
ConfirmTexts lock_staff_dialog_texts(std::string_view account_text) {
    return {"Xác nhận khóa tài khoản nhân sự",
            fmt::format("Khóa quyền truy cập Cloud của tài khoản {}? Nhân sự này sẽ bị buộc đăng xuất và làm "
                        "sạch bộ đệm trực tuyến ở chu kỳ đồng bộ kế tiếp.",
                        account_text),
            "Khóa tài khoản", "Hủy"};
}

ConfirmTexts remove_cloud_config_dialog_texts(std::string_view project_address) {
    return {"Xác nhận xóa cấu hình kết nối",
            fmt::format("Xóa cấu hình máy chủ Supabase ({}) khỏi thiết bị này? Phiên Cloud hiện tại sẽ bị ngắt "
                        "và ứng dụng chuyển về Chế độ Offline (rovuda.db).",
                        project_address),
            "Xóa cấu hình", "Hủy"};
}

ConfirmTexts unsynced_offline_dialog_texts(std::optional<std::int64_t> pending) {
    // A failed count must not look like zero: none gives "không xác định", while a count of 0 is
    // still formatted as a number.
    const std::string count = pending ? format_count(*pending) : std::string("không xác định");
    return {"Cảnh báo dữ liệu chưa đồng bộ lên Cloud",
            fmt::format("Còn {} thay đổi cục bộ trong cloud_online.db chưa được đồng bộ lên Supabase Cloud. Nếu "
                        "chuyển sang Chế độ Offline (rovuda.db) ngay lúc này, các thay đổi này sẽ tạm dừng đồng "
                        "bộ cho đến khi bạn quay lại Online. Bạn vẫn muốn tiếp tục?",
                        count),
            "Vẫn chuyển sang Offline", "Ở lại để đồng bộ"};
}

bool offline_switch_needs_confirmation(std::optional<std::int64_t> pending) {
    // None is tested first because reading an empty optional is undefined. So none gives true, 3
    // gives true and 0 gives false.
    return !pending || *pending > 0;
}

ConfirmTexts discard_typed_dialog_texts(std::string_view what) {
    return {"Bỏ nội dung đã nhập?",
            fmt::format("Nội dung đã nhập cho {} chưa được lưu. Đóng hộp thoại sẽ bỏ toàn bộ nội dung này.", what),
            "Bỏ nội dung đã nhập", "Tiếp tục nhập"};
}

// Walks all descendants, hidden ones too, and writes name=value for line edits, text edits and
// checkable buttons. A spin box or an editable combo box counts through its inner line edit. Two
// states compare meaningfully only for the same form: inputs added or removed in between change
// the text even if nothing was typed.
QString typed_inputs_state(const QWidget& form) {
    QString out;
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        if (auto* line = qobject_cast<const QLineEdit*>(w)) out += line->objectName() + '=' + line->text();
        else if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
            out += plain->objectName() + '=' + plain->toPlainText();
        else if (auto* rich = qobject_cast<const QTextEdit*>(w)) out += rich->objectName() + '=' + rich->toPlainText();
        else if (auto* box = qobject_cast<const QAbstractButton*>(w); box && box->isCheckable())
            out += box->objectName() + (box->isChecked() ? QStringLiteral("=1") : QStringLiteral("=0"));
        else continue;
        // Ends each entry so that neighbours cannot run together. Without it, fields a and b
        // holding "" and "b=" would give "a=b=b=", the same text as when they hold "b=" and "".
        // Widgets that are not inputs skip this through the continue above.
        out += QChar(0x1f);
    }
    return out;
}

ConfirmDialog::ConfirmDialog(const QString& object_name, const ConfirmTexts& texts,
                             std::function<void()> on_confirm, QWidget* parent)
    : QDialog(parent), on_confirm_(std::move(on_confirm)) {
    setObjectName(object_name);
    setModal(true);
    // Either button ends in the dialog's deletion, so a caller must not use the returned pointer
    // after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // Set before the width, which is measured on this dialog. 460 is the least width: a title
    // needing 520 gives 520, one needing 380 gives 460.
    setWindowTitle(QString::fromStdString(texts.title));
    // A question's title reads whole in the manager's title bar.
    setFixedWidth(std::max(460, window_title_width_needed(*this)));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromStdString(texts.title), this);
    title->setObjectName(object_name + QStringLiteral("-title"));
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    // Goes on to a second line in the fixed width: a quotation's long reference and role read whole.
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* body = new QLabel(QString::fromStdString(texts.body), this);
    body->setObjectName(object_name + QStringLiteral("-body"));
    body->setWordWrap(true);
    body->setTextFormat(Qt::PlainText);  // account and address texts are shown, never interpreted
    layout->addWidget(body);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    // QPushButton takes "&" as the mark of a shortcut letter, and a label such as "Bỏ qua & Tiếp
    // tục" contains one, so both labels go through literal_mnemonic_text.
    auto* cancel = new QPushButton(literal_mnemonic_text(QString::fromStdString(texts.cancel)), this);
    cancel->setObjectName(object_name + QStringLiteral("-cancel"));
    auto* confirm = new QPushButton(literal_mnemonic_text(QString::fromStdString(texts.confirm)), this);
    confirm->setObjectName(object_name + QStringLiteral("-confirm"));
    confirm->setProperty("variant", QStringLiteral("danger"));
    row->addWidget(cancel);
    row->addWidget(confirm);
    layout->addLayout(row);
    // Escape and the window's close button reach reject() as well; the action is then destroyed
    // uncalled with the dialog.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, [this] {
        // Taken out first so a second click while the action runs cannot repeat it.
        auto action = std::move(on_confirm_);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly; a
        // later click then finds nothing to run.
        on_confirm_ = nullptr;
        // Closes first, so that anything the action opens does not compete with this modal dialog.
        // Deletion on close is deferred to the event loop, and the action is a local by now, so it
        // needs no member of the dialog. An empty action just closes.
        accept();
        if (action) action();
    });
}

// The reference is copied into the texts during the call, so the view need not outlive it. The
// action does: whatever it captures must stay valid until the dialog is gone.
ConfirmDialog* build_delete_quote_dialog(QWidget* parent, std::string_view reference,
                                         std::function<void()> on_confirm) {
    return new ConfirmDialog(QStringLiteral("delete-quote-dialog"), delete_quote_dialog_texts(reference),
                             std::move(on_confirm), parent);
}

ConfirmDialog* build_unsaved_quote_dialog(QWidget* parent, std::string_view quote_code, std::int32_t version,
                                          std::function<void()> on_confirm) {
    return new ConfirmDialog(QStringLiteral("unsaved-quote-dialog"),
                             unsaved_quote_dialog_texts(quote_code, version), std::move(on_confirm), parent);
}

ConfirmDialog* build_lock_staff_dialog(QWidget* parent, std::string_view account_text,
                                       std::function<void()> on_confirm) {
    return new ConfirmDialog(QStringLiteral("lock-staff-dialog"), lock_staff_dialog_texts(account_text),
                             std::move(on_confirm), parent);
}

ConfirmDialog* build_remove_cloud_config_dialog(QWidget* parent, std::string_view project_address,
                                                std::function<void()> on_confirm) {
    return new ConfirmDialog(QStringLiteral("remove-cloud-config-dialog"),
                             remove_cloud_config_dialog_texts(project_address), std::move(on_confirm), parent);
}

// The action runs after this question has closed, so it may close the form that is the question's
// parent.
ConfirmDialog* build_discard_typed_dialog(QWidget* parent, std::string_view what, std::function<void()> on_discard) {
    return new ConfirmDialog(QStringLiteral("discard-typed-dialog"), discard_typed_dialog_texts(what),
                             std::move(on_discard), parent);
}

// Shows the question whatever the count is; offline_switch_needs_confirmation is what spares the
// user a dialog about 0 changes.
ConfirmDialog* build_unsynced_offline_dialog(QWidget* parent, std::optional<std::int64_t> pending,
                                             std::function<void()> on_confirm) {
    return new ConfirmDialog(QStringLiteral("unsynced-offline-dialog"), unsynced_offline_dialog_texts(pending),
                             std::move(on_confirm), parent);
}

}  // namespace zarem::ui
