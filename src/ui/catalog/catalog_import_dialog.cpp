/*
 * Takes an Excel file from the file chooser through a preview to the database write.
 * CatalogView::start_excel_import checks the sign-in, asks for a path and has the file read in the
 * background, then hands the result to CatalogImportPreviewDialog. The dialog shows the planned
 * changes from that preview, and apply_import passes the same preview object to the write, so what
 * was shown is what is submitted. finish_apply then either reopens the buttons for another try or
 * reports the counts and closes. The view is held through a QPointer, since it can be destroyed
 * before the dialog is finished.
 */
#include "ui/catalog/catalog_import_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/actor_identity.h"
#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "ui/catalog/catalog_excel.h"
#include "ui/catalog/catalog_view.h"
#include "ui/common/background_task.h"
#include "db/imports/import_access.h"
#include "ui/common/buttons.h"
#include "ui/common/file_chooser.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"

namespace zarem::ui::catalog {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Enough to find a row in the file; the count says how many more there are.
constexpr std::size_t kRowsListed = 20;

QLabel* note_box(const std::string& text, const char* id, QWidget* parent) {
    auto* label = new QLabel(q(text), parent);
    label->setObjectName(QString::fromLatin1(id));
    label->setWordWrap(true);
    // The lines can carry text from the imported file. Plain text keeps something like "<b>"
    // visible as typed, where Qt's automatic detection could render it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setProperty("tone", static_cast<int>(BadgeTone::Warning));
    // The colours are read inside the callback, not captured, so each run of it uses the theme in
    // force at that moment.
    bind_theme_style(label, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Warning);
        return QStringLiteral("QLabel { padding: 6px 10px; border-radius: 6px; border: 1px solid %1; "
                              "background: %2; color: %3; font-size: 12px; }")
            .arg(c.border.css(), c.background.css(), c.text.css());
    });
    return label;
}

}  // namespace

std::string catalog_import_refusals_text(const imports::CatalogImportPreview& p) {
    // Empty text stands for no refusals; the dialog tests the same list before it builds the box.
    if (p.refused.empty()) return {};
    // The headline number is refused_rows, not the length of the list below it, which is limited
    // to kRowsListed.
    return fmt::format("Có {} dòng không được nhập (không thay đổi gì cho các dòng này):\n{}", p.refused_rows,
                       import_refusal_lines(p.refused, kRowsListed));
}

std::string catalog_import_notes_text(const imports::CatalogImportPreview& p) {
    // Unlike the refusals, the count here is the number of notes itself.
    if (p.notes.empty()) return {};
    return fmt::format("Lưu ý ({} dòng vẫn được nhập):\n{}", p.notes.size(), import_refusal_lines(p.notes, kRowsListed));
}

CatalogImportPreviewDialog::CatalogImportPreviewDialog(CatalogView& view, imports::CatalogImportPreview preview,
                                                       QWidget* parent)
    : QDialog(parent),
      view_(&view),
      preview_(std::make_shared<const imports::CatalogImportPreview>(std::move(preview))) {
    setObjectName(QStringLiteral("catalog-import-prev-dialog"));
    setWindowTitle(QStringLiteral("Xem trước nhập Excel danh mục vật tư"));
    setMinimumWidth(640);
    // Refers to the object owned by preview_, so it stays valid through the constructor although
    // the parameter has been moved from.
    const auto& p = *preview_;
    auto* col = new QVBoxLayout(this);
    const std::string subtitle = "Tệp: " + p.file_name;
    QWidget* header = dialog_title_header(QStringLiteral("VT"), QStringLiteral("Xem trước nhập Excel danh mục vật tư"),
                                          q(subtitle),
                                          {{QStringLiteral("Thêm mới"), q(std::to_string(p.to_insert))},
                                           {QStringLiteral("Cập nhật"), q(std::to_string(p.to_update))},
                                           {QStringLiteral("Dòng lỗi"), q(std::to_string(p.refused_rows))}},
                                          this);
    header->setObjectName(QStringLiteral("catalog-import-prev-header"));
    col->addWidget(header);

    auto* content = new QWidget(this);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    error_ = new QLabel(content);
    error_->setObjectName(QStringLiteral("catalog-import-prev-error"));
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
    error_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 6px; }")
                              .arg(danger.background.css(), danger.text.css()));
    keep_room_for_two_lines(error_);
    // Stays hidden until finish_apply has a failure to show; apply_import hides it again at the
    // start of a new try.
    error_->hide();
    body->addWidget(error_);

    std::string summary = fmt::format("Sẽ thêm mới {} vật tư (kèm tồn ban đầu) và cập nhật {} vật tư (chỉ các cột có "
                                      "trong tệp, giữ nguyên tồn kho).",
                                      p.to_insert, p.to_update);
    if (p.to_skip > 0) summary += fmt::format(" Bỏ qua {} dòng không có tên vật tư.", p.to_skip);
    auto* summary_label = new QLabel(q(summary), content);
    summary_label->setObjectName(QStringLiteral("catalog-import-prev-summary"));
    summary_label->setWordWrap(true);
    body->addWidget(summary_label);

    if (!p.refused.empty()) {
        QWidget* box = danger_notice_box(q(catalog_import_refusals_text(p)), content);
        box->setObjectName(QStringLiteral("catalog-import-prev-refused"));
        // The box is known here only as a QWidget, so its message is also stored as a property
        // that can be read by name.
        box->setProperty("text", q(catalog_import_refusals_text(p)));
        body->addWidget(box);
    }
    if (!p.notes.empty()) body->addWidget(note_box(catalog_import_notes_text(p), "catalog-import-prev-notes", content));
    // Takes up the spare height, so short content stays at the top of the scroll area.
    body->addStretch(1);
    // Stretch 1 gives the extra height to the scrolled body; a long list of refusals scrolls while
    // the header and the footer buttons stay in view.
    col->addWidget(dialog_scroll_body(view.window(), content, this), 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Hủy"), this);
    cancel_->setObjectName(QStringLiteral("catalog-import-prev-cancel"));
    set_button_style(cancel_, "outline", "sm");
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    // Skipped and refused rows are not counted. With 4 inserts, 2 updates and 3 refusals the
    // button offers 6 rows; with no inserts or updates it is disabled.
    const std::size_t writes = p.to_insert + p.to_update;
    apply_ = new QPushButton(q(fmt::format("Nhập {} dòng hợp lệ", writes)), this);
    apply_->setObjectName(QStringLiteral("catalog-import-prev-apply"));
    set_button_style(apply_, "primary", "sm");
    apply_->setEnabled(writes > 0);
    connect(apply_, &QPushButton::clicked, this, [this] { apply_import(); });
    footer->addWidget(cancel_);
    footer->addWidget(apply_);
    col->addLayout(footer);
}

void CatalogImportPreviewDialog::apply_import() {
    // The method is public, so disabling the button is not enough to stop a second write from
    // starting while one is running. The view is needed below for its role and its database.
    if (applying_ || !view_) return;
    applying_ = true;
    apply_->setEnabled(false);
    cancel_->setEnabled(false);
    apply_->setText(QStringLiteral("Đang nhập..."));
    error_->hide();
    // The role and the sign-in as they are now: either may have changed
    // while the preview was open; the import checks them itself.
    const cloud::CloudSession session = cloud::load_cloud_session();
    // Actor and access are both derived from this one session value, so the two describe the same
    // sign-in.
    const Actor actor = cloud::session_actor_identity(session, view_->role());
    // The work captures values and a shared pointer to the preview, never the dialog. The rows
    // therefore stay alive for the write even if the dialog is destroyed meanwhile.
    run_in_background(
        this,
        [db = view_->database(), actor, access = cloud::online_access_of(session), preview = preview_] {
            return imports::apply_catalog_import(db, actor, access, *preview);
        },
        [](CatalogImportPreviewDialog& d, Result<imports::CatalogImportCounts> result) {
            d.finish_apply(std::move(result));
        });
}

void CatalogImportPreviewDialog::finish_apply(Result<imports::CatalogImportCounts> result) {
    // Cleared before the result is examined, so that after a failure apply_import can run again.
    applying_ = false;
    if (!result) {
        error_->setText(q("Lỗi nhập Excel vật tư: " + result.error().message));
        error_->show();
        // apply_import replaced the caption with the progress text, so the row count is put back.
        // The preview is unchanged and a retry submits the same rows.
        apply_->setText(q(fmt::format("Nhập {} dòng hợp lệ", preview_->to_insert + preview_->to_update)));
        apply_->setEnabled(true);
        cancel_->setEnabled(true);
        return;
    }
    // Done before the view is checked: the data has been written, so a requested sync is due even
    // when the catalog view no longer exists.
    if (result->sync_requested) cloud::schedule_cloud_auto_sync();
    const CatalogImportNotice notice = catalog_import_notice(*result);
    if (view_) {
        if (notice.kind == CatalogImportNotice::Kind::Success)
            push_success_toast(view_->window(), q(notice.text));
        else
            push_info_toast(view_->window(), q(notice.text));
        // reload is set only when something was inserted or updated; an import that changed
        // nothing leaves the list as it is.
        if (notice.reload) view_->reload_catalog_items();
    }
    close();
}

// The catalog view's import: the Online guard first, then the file dialog,
// then the preview read on the pool; the preview dialog takes it from there.
void CatalogView::start_excel_import() {
    // The busy flag keeps a second import from starting over the first. From here on, every exit
    // with the view still alive has to clear it, or later calls would stop at this line.
    if (excel_busy_ || !permissions().edit_items) return;
    set_excel_busy(true);
    if (auto guard = imports::ensure_signed_in_for_import(cloud::online_access_of(cloud::load_cloud_session()),
                                                          imports::kCatalogImportLabel);
        !guard) {
        set_excel_busy(false);
        push_error_toast(window(), q("Lỗi nhập Excel vật tư: " + guard.error().message));
        return;
    }
    // The view may be destroyed while the file chooser is open. After the call, self is tested
    // before any member is touched, including the busy flag.
    QPointer<CatalogView> self(this);
    auto path = file_chooser()->choose_open_path(
        window(), {QStringLiteral("Nhập danh mục vật tư từ Excel (.xlsx)"), {}, xlsx_file_filter()});
    if (!self) return;
    if (!path) {
        set_excel_busy(false);
        return;
    }
    // Loaded again instead of reusing the session from the guard, because the sign-in may have
    // changed while the user was choosing a file.
    const cloud::CloudSession session = cloud::load_cloud_session();
    run_in_background(
        this,
        [db = database_, actor = cloud::session_actor_identity(session, role_),
         access = cloud::online_access_of(session), path = *path] {
            return imports::preview_catalog_file(db, actor, access, path);
        },
        [](CatalogView& v, Result<imports::CatalogImportPreview> preview) {
            // Reading is over at this point, so the flag is released before the outcome is
            // handled; the dialog guards its own write with applying_.
            v.set_excel_busy(false);
            if (!preview) {
                push_error_toast(v.window(), q("Lỗi nhập Excel vật tư: " + preview.error().message));
                return;
            }
            // A file whose rows were all refused still opens the dialog, so the reasons can be
            // read. Only when there are neither rows nor refusals does the all-zero notice appear
            // instead.
            if (preview->rows.empty() && preview->refused.empty()) {
                push_info_toast(v.window(), q(catalog_import_notice(imports::CatalogImportCounts{}).text));
                return;
            }
            v.show_dialog(new CatalogImportPreviewDialog(v, std::move(*preview), v.window()));
        });
}

}  // namespace zarem::ui::catalog
