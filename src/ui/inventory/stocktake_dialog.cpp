#include "ui/inventory/stocktake_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "cloud/actor_identity.h"
#include "cloud/session.h"
#include "ui/common/background_task.h"
#include "ui/common/database_action.h"
#include "ui/common/file_chooser.h"
#include "ui/common/theme.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/toast.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/stock_actions.h"
#include "ui/quote_builder/quote_export.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::inventory {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string join_first(const std::vector<std::string>& parts, std::size_t n, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < std::min(n, parts.size()); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

QLabel* warning_callout(const std::string& text, const char* id, QWidget* parent) {
    auto* label = new QLabel(q(text), parent);
    label->setObjectName(QString::fromLatin1(id));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("tone", static_cast<int>(BadgeTone::Warning));
    bind_theme_style(label, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Warning);
        return QStringLiteral("QLabel { padding: 6px 10px; border-radius: 6px; border: 1px solid %1; "
                              "background: %2; color: %3; font-size: 12px; }")
            .arg(c.border.css(), c.background.css(), c.text.css());
    });
    return label;
}

QWidget* danger_box(const std::string& text, const char* id, QWidget* parent) {
    QWidget* box = danger_notice_box(q(text), parent);
    box->setObjectName(QString::fromLatin1(id));
    box->setProperty("tone", static_cast<int>(BadgeTone::Danger));
    return box;
}

QWidget* badge(const std::string& text, BadgeTone tone, const char* id, QWidget* parent) {
    QWidget* b = tone_badge(q(text), tone, parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setProperty("tone", static_cast<int>(tone));
    b->setProperty("text", q(text));
    return b;
}

std::string signed_quantity(double d) { return (d > 0 ? "+" : "") + format_quantity(d); }

}  // namespace

std::string stocktake_applied_text(const b2b::StocktakeApplyOutcome& o, std::size_t skipped, std::size_t invalid_rows) {
    std::string tail;
    // A row the preview could not read was left out of the apply; the result
    // names it as the preview did, or the user takes it for counted.
    if (invalid_rows > 0) tail += fmt::format(", bỏ qua {} dòng lỗi", invalid_rows);
    if (skipped > 0) tail += fmt::format(", bỏ qua {} SKU đang giữ chỗ SO", format_count(skipped));
    return fmt::format("Đã áp dụng kiểm kê Excel: điều chỉnh {} SKU, giữ nguyên {} SKU, không khớp {} dòng{}.",
                       o.adjusted, o.unchanged, format_count(o.unmatched), tail);
}

void start_stocktake_template_export(InventoryView& view) {
    if (!view.permissions().can_stocktake || view.busy) return;
    view.set_busy(true);
    view.render();
    FileDialogRequest ask;
    ask.title = QStringLiteral("Xuất file mẫu Kiểm kê kho (.xlsx)");
    ask.suggested_name = q(fmt::format("Mau_KiemKe_Kho_{}.xlsx", today_compact_date_text()));
    ask.filter = xlsx_file_filter();
    QPointer<InventoryView> self(&view);
    auto chosen = file_chooser()->choose_save_path(view.window(), ask);
    if (!self) return;
    if (!chosen) {
        self->set_busy(false);
        return;
    }
    const std::filesystem::path path = quote_builder::with_extension_if_missing(*chosen, "xlsx");
    remember_save_folder(path);
    run_in_background(
        self->window(), [path, items = self->stock_items] { return write_stocktake_template(path, items); },
        [self, path](QWidget& window, Result<std::size_t> result) {
            if (self) self->set_busy(false);
            if (result)
                push_file_saved_toast(&window,
                                      q(fmt::format("Đã xuất file mẫu kiểm kê kho Excel ({} dòng): {}", *result,
                                                    path.string())),
                                      path);
            else
                push_error_toast(&window, q("Lỗi xuất mẫu kiểm kê Excel: " + result.error().message));
        });
}

void start_stocktake_import(InventoryView& view) {
    if (!view.permissions().can_stocktake || view.busy) return;
    view.set_busy(true);
    view.render();
    FileDialogRequest ask;
    ask.title = QStringLiteral("Nhập kết quả Kiểm kê kho từ Excel (.xlsx)");
    ask.filter = xlsx_file_filter();
    QPointer<InventoryView> self(&view);
    auto chosen = file_chooser()->choose_open_path(view.window(), ask);
    if (!self) return;
    if (!chosen) {
        self->set_busy(false);
        return;
    }
    const std::filesystem::path path = *chosen;
    std::string file_name = path.filename().string();
    if (trim_text(file_name).empty()) file_name = "kiem_ke.xlsx";
    run_in_background(
        self->window(),
        [path, db = self->database(), role = self->role] {
            // The reader checks the role and the Online sign-in itself.
            const cloud::CloudSession session = action_session();
            return imports::import_stocktake_file(db, cloud::session_actor_identity(session, role),
                                                  cloud::online_access_of(session), path);
        },
        [self, file_name](QWidget& window, Result<imports::StocktakePreview> result) {
            if (!self) return;
            self->set_busy(false);
            if (!result) {
                push_error_toast(&window, q("Không thể đọc tệp kiểm kê Excel: " + result.error().message));
                return;
            }
            open_stocktake_preview_dialog(*self, file_name, std::move(*result));
        });
}

StocktakePreviewDialog::StocktakePreviewDialog(InventoryView& view, std::string file_name,
                                               imports::StocktakePreview preview, QWidget* parent)
    : QDialog(parent), view_(&view), file_name_(std::move(file_name)), preview_(std::move(preview)) {
    setObjectName(QStringLiteral("stocktake-prev-dialog"));
    setWindowTitle(QStringLiteral("Xem trước chênh lệch Kiểm kê kho"));
    setModal(true);
    setMinimumWidth(640);
    const auto& p = preview_;
    const std::size_t D = p.adjustments.size(), A = p.entries_to_apply.size(), S = p.reserved_conflicts.size();
    auto* col = new QVBoxLayout(this);
    std::string subtitle = "Tệp: " + file_name_;
    if (p.blank_count > 0) subtitle += fmt::format(" · Bỏ qua {} dòng để trống", format_count(p.blank_count));
    QWidget* header = dialog_title_header(QStringLiteral("KK"), QStringLiteral("Xem trước chênh lệch Kiểm kê kho (.xlsx)"),
                                          q(subtitle),
                                          {{QStringLiteral("Điều chỉnh"), q(format_count(D))},
                                           {QStringLiteral("Giữ nguyên"), q(format_count(p.unchanged_count))},
                                           {QStringLiteral("Không khớp"), q(format_count(p.not_found.size()))}},
                                          this);
    header->setObjectName(QStringLiteral("stocktake-prev-header"));
    header->setProperty("subtitle", q(subtitle));
    col->addWidget(header);

    auto* content = new QWidget(this);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    error_ = new QLabel(content);
    error_->setObjectName(QStringLiteral("stocktake-prev-error"));
    error_->setWordWrap(true);
    const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
    error_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 6px; }")
                              .arg(danger.background.css(), danger.text.css()));
    // Its room is kept while there is no error: the table under it does not
    // move when a refusal shows or goes.
    error_->setText(QStringLiteral(" "));
    keep_room_for_two_lines(error_);
    error_->hide();
    body->addWidget(error_);

    auto* badges = new QHBoxLayout();
    badges->addWidget(badge(fmt::format("Điều chỉnh: {}", D), BadgeTone::Info, "stocktake-badge-adjust", content));
    badges->addWidget(
        badge(fmt::format("Giữ nguyên: {}", format_count(p.unchanged_count)), BadgeTone::Neutral, "stocktake-badge-unchanged", content));
    if (!p.not_found.empty())
        badges->addWidget(badge(fmt::format("Không khớp SKU: {}", format_count(p.not_found.size())), BadgeTone::Warning,
                                "stocktake-badge-unmatched", content));
    if (!p.invalid_rows.empty())
        badges->addWidget(badge(fmt::format("Dòng lỗi: {}", format_count(p.invalid_rows.size())), BadgeTone::Danger,
                                "stocktake-badge-invalid", content));
    if (!p.repeated_keys.empty())
        badges->addWidget(badge(fmt::format("Trùng SKU: {}", format_count(p.repeated_keys.size())), BadgeTone::Warning,
                                "stocktake-badge-duplicate", content));
    if (S > 0)
        badges->addWidget(badge(fmt::format("Bỏ qua (< Giữ chỗ SO): {}", S), A == 0 ? BadgeTone::Danger : BadgeTone::Warning,
                                "stocktake-badge-reserved", content));
    badges->addStretch(1);
    body->addLayout(badges);

    if (S > 0) {
        std::vector<std::string> parts;
        for (std::size_t i = 0; i < std::min<std::size_t>(5, S); ++i) {
            const auto& c = p.reserved_conflicts[i];
            parts.push_back(fmt::format("{} — {} (kiểm kê {} < đang giữ SO {})", c.sku, c.name,
                                        format_quantity(c.counted_qty), format_quantity(c.reserved_qty)));
        }
        const std::string listed = join_first(parts, 5, "; ");
        const std::string more = S > 5 ? fmt::format(" (+{} SKU khác)", S - 5) : std::string();
        if (A > 0)
            body->addWidget(warning_callout(
                fmt::format("Cảnh báo: sẽ bỏ qua {} SKU có SL kiểm kê thấp hơn SL đang giữ chỗ SO ({}{}). Bạn vẫn có "
                            "thể áp dụng ngay {} SKU hợp lệ bên dưới; các SKU bị bỏ qua cần giải phóng giữ chỗ SO rồi "
                            "kiểm kê bổ sung.",
                            S, listed, more, A),
                "stocktake-prev-reserved", content));
        else
            body->addWidget(danger_box(fmt::format("Bỏ qua {} SKU do SL kiểm kê thấp hơn SL đang giữ chỗ SO: {}{}. Không "
                                                   "còn SKU hợp lệ để áp dụng — vui lòng kiểm tra lại tệp Excel hoặc "
                                                   "giải phóng giữ chỗ SO trước.",
                                                   S, listed, more),
                                       "stocktake-prev-reserved", content));
    }
    if (!p.invalid_rows.empty())
        body->addWidget(danger_box(imports::stocktake_invalid_rows_text(p.invalid_rows), "stocktake-prev-invalid", content));
    if (!p.repeated_keys.empty())
        body->addWidget(warning_callout(fmt::format("Cảnh báo trùng mã SKU trong tệp Excel ({} mã): {}. Hệ thống lấy giá "
                                                    "trị dòng cuối.",
                                                    format_count(p.repeated_keys.size()), join_first(p.repeated_keys, 6, ", ")),
                                        "stocktake-prev-duplicate", content));
    if (!p.not_found.empty()) {
        const std::string more =
            p.not_found.size() > 6 ? fmt::format(" (+{} mã khác)", format_count(p.not_found.size() - 6)) : std::string();
        body->addWidget(warning_callout(fmt::format("SKU không tồn tại trong danh mục (sẽ bỏ qua): {}{}",
                                                    join_first(p.not_found, 6, ", "), more),
                                        "stocktake-prev-unmatched", content));
    }
    body->addWidget(form_section_heading(q(fmt::format("Danh sách SKU sẽ điều chỉnh ({})", D)), content));
    if (D == 0) {
        auto* none = new QLabel(QStringLiteral("Không có SKU nào chênh lệch tồn kho cần điều chỉnh."), content);
        none->setObjectName(QStringLiteral("stocktake-prev-nodiff"));
        body->addWidget(none);
    } else {
        auto* list = new QWidget(content);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        const QString up = theme_tone_colors(BadgeTone::Success).text.css();
        const QString down = theme_tone_colors(BadgeTone::Danger).text.css();
        for (std::size_t i = 0; i < std::min<std::size_t>(40, D); ++i) {
            const auto& a = p.adjustments[i];
            if (i) {
                auto* line = new QFrame(list);
                line->setFrameShape(QFrame::HLine);
                rows->addWidget(line);
            }
            auto* row = new QWidget(list);
            row->setObjectName(QStringLiteral("stocktake-diff-row-%1").arg(i));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 2, 0, 2);
            auto* item = new QLabel(q(fmt::format("[{}] {}", a.sku, a.name)), row);
            item->setObjectName(QStringLiteral("stocktake-diff-item"));
            item->setTextFormat(Qt::PlainText);
            // A long name wraps beside its figures: the row never pushes the
            // difference past the list's edge.
            item->setWordWrap(true);
            item->setMinimumWidth(0);
            auto* figures = new QLabel(
                q(fmt::format("{} -> {}", format_quantity(a.system_qty), format_quantity(a.counted_qty))), row);
            figures->setObjectName(QStringLiteral("stocktake-diff-figures"));
            auto* diff = new QLabel(q(fmt::format("({})", signed_quantity(a.difference))), row);
            diff->setObjectName(QStringLiteral("stocktake-diff-delta"));
            diff->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(a.difference > 0 ? up : down));
            h->addWidget(item, 1);
            h->addWidget(figures);
            h->addWidget(diff);
            rows->addWidget(row);
        }
        if (D > 40) {
            auto* more = new QLabel(q(fmt::format("... và {} SKU khác.", D - 40)), list);
            more->setObjectName(QStringLiteral("stocktake-diff-more"));
            rows->addWidget(more);
        }
        auto* scroll = new QScrollArea(content);
        scroll->setObjectName(QStringLiteral("stocktake-diff-list"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMaximumHeight(220);
        scroll->setWidget(list);
        body->addWidget(scroll);
    }
    col->addWidget(dialog_scroll_body(view.window(), content, this), 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Hủy"), this);
    cancel_->setObjectName(QStringLiteral("stocktake-prev-cancel"));
    set_button_style(cancel_, "outline", "sm");
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    apply_ = new QPushButton(this);
    apply_->setObjectName(QStringLiteral("stocktake-prev-apply"));
    set_button_style(apply_, "primary", "sm");
    connect(apply_, &QPushButton::clicked, this, [this] { apply_stocktake_preview(); });
    footer->addWidget(cancel_);
    footer->addWidget(apply_);
    col->addLayout(footer);
    render();
}

void StocktakePreviewDialog::render() {
    const std::size_t A = preview_.entries_to_apply.size(), S = preview_.reserved_conflicts.size();
    error_->setVisible(state_.error_text.has_value());
    if (state_.error_text) error_->setText(q(*state_.error_text));
    apply_->setText(state_.applying      ? QStringLiteral("Đang áp dụng...")
                    : (S > 0 && A > 0) ? q(fmt::format("Áp dụng {} SKU hợp lệ", A))
                                       : QStringLiteral("Xác nhận Áp dụng Kiểm kê"));
    apply_->setEnabled(!state_.applying && A > 0);
    cancel_->setEnabled(!state_.applying);
}

void StocktakePreviewDialog::apply_stocktake_preview() {
    if (state_.applying || preview_.entries_to_apply.empty() || !view_) return;
    state_.applying = true;
    state_.error_text.reset();
    render();
    QPointer<StocktakePreviewDialog> self(this);
    run_in_background(
        view_->window(),
        [db = view_->database(), role = view_->role, rows = preview_.entries_to_apply, file = file_name_] {
            return apply_stocktake_adjustments(db, role, rows, file);
        },
        [self](QWidget&, Result<b2b::StocktakeApplyOutcome> result) {
            if (self) self->finish_apply_stocktake(std::move(result));
        });
}

void StocktakePreviewDialog::finish_apply_stocktake(Result<b2b::StocktakeApplyOutcome> result) {
    QWidget* window = view_ ? view_->window() : parentWidget();
    state_.applying = false;
    if (!result) {
        const std::string message = "Không thể áp dụng kiểm kê Excel: " + result.error().message;
        state_.error_text = message;
        render();
        // Where the user looks after pressing apply: the message in view, the button ready again.
        reveal_dialog_error(error_, apply_);
        push_error_toast(window, q(message));
        return;
    }
    state_.error_text.reset();
    if (view_) view_->reload_inventory_view();
    // Only the rows that change stock go to the apply; the rows the preview
    // found equal to the stock or missing from the catalog count here, so the
    // result says what the preview said.
    b2b::StocktakeApplyOutcome shown = *result;
    shown.unchanged += preview_.unchanged_count;
    shown.unmatched += preview_.not_found.size();
    const std::string text = stocktake_applied_text(shown, preview_.reserved_conflicts.size(), preview_.invalid_rows.size());
    close();
    push_success_toast(window, q(text));
}

StocktakePreviewDialog* open_stocktake_preview_dialog(InventoryView& view, std::string file_name,
                                                      imports::StocktakePreview preview) {
    auto* dialog = new StocktakePreviewDialog(view, std::move(file_name), std::move(preview), view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->show();
    return dialog;
}

}  // namespace zarem::ui::inventory
