/*
 * Builds the dialog that stands between reading an import file and writing it, and the text
 * listing its refused rows. The content is laid out once in the constructor: a header, a scrolling
 * body and a footer with two buttons. Nothing is written here; the apply button only calls the
 * function the caller handed over, then closes the dialog.
 */
#include "ui/common/import_preview_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/buttons.h"
#include "ui/voucher_form/form_blocks.h"

namespace zarem::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Enough to find a row in the file; the count says how many more there are.
constexpr std::size_t kRowsListed = 20;

}  // namespace

// The limit goes only to the listed lines; the count in the first line is taken from the whole
// list, so it stays true when the lines stop short.
std::string import_refused_rows_text(const std::vector<ImportRefusal>& refused) {
    if (refused.empty()) return {};
    return fmt::format("Có {} dòng không được nhập (không thay đổi gì cho các dòng này):\n{}",
                       import_refused_row_count(refused), import_refusal_lines(refused, kRowsListed));
}

ImportPreviewDialog::ImportPreviewDialog(QWidget* window, ImportPreviewContent c, std::function<void()> confirm)
    : QDialog(window), confirm_(std::move(confirm)) {
    setObjectName(c.id);
    setWindowTitle(c.title);
    // The dialog deletes itself on closing, so it must be made with new, and a pointer kept from
    // open_import_preview is no longer valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(640);
    auto* col = new QVBoxLayout(this);
    std::vector<HeaderMetaChip> chips;
    for (const auto& [label, value] : c.facts) chips.push_back({q(label), q(value)});
    QWidget* header = dialog_title_header(c.badge, c.title, q("Tệp: " + c.file_name), chips, this);
    header->setObjectName(c.id + QStringLiteral("-header"));
    col->addWidget(header);

    auto* content = new QWidget(this);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    auto* summary = new QLabel(q(c.summary), content);
    summary->setObjectName(c.id + QStringLiteral("-summary"));
    summary->setWordWrap(true);
    body->addWidget(summary);
    if (!c.refused.empty()) {
        QWidget* box = danger_notice_box(q(import_refused_rows_text(c.refused)), content);
        box->setObjectName(c.id + QStringLiteral("-refused"));
        body->addWidget(box);
    }
    // Takes up the spare height, so a short summary stays at the top instead of spreading down the
    // body.
    body->addStretch(1);
    col->addWidget(dialog_scroll_body(window, content, this), 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), this);
    cancel->setObjectName(c.id + QStringLiteral("-cancel"));
    set_button_style(cancel, "outline", "sm");
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    auto* apply = new QPushButton(q(fmt::format("Nhập {} dòng hợp lệ", c.writes)), this);
    apply->setObjectName(c.id + QStringLiteral("-apply"));
    set_button_style(apply, "primary", "sm");
    // With nothing to write the button still reads "Nhập 0 dòng hợp lệ" but cannot be pressed,
    // which leaves cancelling as the way out.
    apply->setEnabled(c.writes > 0);
    // The function is moved out of confirm_ before it runs, so a further click that arrives while
    // it is running finds it empty and cannot start a second import. An empty function just closes
    // the dialog.
    connect(apply, &QPushButton::clicked, this, [this] {
        // Once: the screen's import takes over and this dialog goes.
        if (auto run = std::exchange(confirm_, {})) run();
        close();
    });
    footer->addWidget(cancel);
    footer->addWidget(apply);
    col->addLayout(footer);
}

ImportPreviewDialog* open_import_preview(QWidget* window, ImportPreviewContent content, std::function<void()> confirm) {
    auto* d = new ImportPreviewDialog(window, std::move(content), std::move(confirm));
    d->show();
    return d;
}

}  // namespace zarem::ui
