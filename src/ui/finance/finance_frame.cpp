// The finance view's widgets, built once and updated from its state: who may
// see it, the header of the current tab with its badge and buttons, the load
// error, and the tab pages (each built on its first visit).
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStackedWidget>
#include <QLabel>
#include <QStyle>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/common/buttons.h"
#include "ui/common/column_sets.h"
#include "ui/common/theme.h"
#include "ui/finance/aging_tabs.h"
#include "ui/finance/cash_book_tab.h"
#include "ui/finance/einvoice_profit_tab.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

struct TabTexts {
    const char* title;
    const char* subtitle;
};
// There is no default case, so a compiler that warns about unhandled enumerators points here when
// a tab is added. The empty pair after the switch covers values outside the enumeration.
TabTexts tab_texts(FinanceTab tab) {
    switch (tab) {
        case FinanceTab::CashBook:
            return {"Sổ quỹ Thu – Chi", "Theo dõi chứng từ thu AR, chi AP, dòng tiền ròng và in phiếu thu/chi."};
        case FinanceTab::Receivables:
            return {"Công nợ Phải thu (AR)",
                    "Theo dõi công nợ phải thu khách hàng, phân nhóm tuổi nợ và đối chiếu công nợ."};
        case FinanceTab::Payables:
            return {"Công nợ Phải trả (AP)",
                    "Theo dõi công nợ phải trả nhà cung cấp, hạn thanh toán PO và lập phiếu chi AP."};
        case FinanceTab::EinvoiceProfit:
            return {"Bảng kê HĐĐT & Lãi gộp", "Đối chiếu hóa đơn điện tử theo phiếu xuất giao (DN) và lãi gộp thực tế."};
    }
    return {"", ""};
}

QWidget* access_denied_panel(QWidget* parent) {
    const Theme& theme = current_theme();
    auto* outer = new QWidget(parent);
    outer->setObjectName(QStringLiteral("fin-access-denied"));
    auto* ol = new QVBoxLayout(outer);
    // One part of stretch above and two below place the block in the upper part of the panel: of
    // 300 spare pixels, 100 go above it and 200 below.
    ol->addStretch(1);
    auto* block = new QWidget(outer);
    block->setMaximumWidth(700);
    auto* bl = new QVBoxLayout(block);
    // Colours are written into the style sheets while the panel is built, so an existing panel
    // does not follow a later theme change by itself.
    const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
    auto* icon = new QLabel(block);
    icon->setObjectName(QStringLiteral("fin-access-denied-icon"));
    icon->setPixmap(block->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(QSize(32, 32)));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size: 28px; color: %1; background: %2; border-radius: 8px; padding: 8px;")
                            .arg(danger.text.css(), danger.background.css()));
    auto* title = new QLabel(QStringLiteral("Không có quyền truy cập phân hệ Tài chính & Công nợ"), block);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setObjectName(QStringLiteral("fin-access-denied-title"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(theme.foreground.css()));
    auto* text = new QLabel(QStringLiteral("Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới được phép truy cập Sổ quỹ, "
                                           "Công nợ AR/AP và Bảng kê HĐĐT & Lãi gộp."),
                            block);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(theme.muted_foreground.css()));
    bl->addWidget(icon, 0, Qt::AlignHCenter);
    bl->addWidget(title);
    bl->addWidget(text);
    ol->addWidget(block, 0, Qt::AlignHCenter);
    ol->addStretch(2);
    return outer;
}


// The badge's text, in place.
void set_badge_text(QWidget* badge, const QString& text) {
    // The label is found by its object name; a badge without a child of that name is left
    // unchanged.
    if (auto* label = badge->findChild<QLabel*>(QStringLiteral("badge-text"))) label->setText(text);
}

// A part leaves the view at once (no finder meets it) and is deleted on the
// next turn, in case the event being handled is its own.
void drop_part(QVBoxLayout* root, QWidget* part) {
    // Null is accepted so that drop_screen can run before anything has been built.
    if (!part) return;
    root->removeWidget(part);
    // Hidden before it loses its parent, because a visible widget without a parent is a window of
    // its own.
    part->hide();
    part->setParent(nullptr);
    part->deleteLater();
}

}  // namespace

// Creates the frame only: header, badges, buttons, error notice and an empty page stack.
// render_finance_view calls it when pages_ is null, then fills it through update_header and adds
// pages as tabs are visited, so texts and visibility set here are starting values.
void FinanceView::build_screen() {
    QPointer<FinanceView> self(this);
    auto* screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("finance-content"));
    auto* col = new QVBoxLayout(screen);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* trailing = new QWidget(screen);
    auto* tl = new QHBoxLayout(trailing);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    // Two badges exist because the tone is fixed at creation. update_header writes the real text
    // and shows at most one of them, so the "0" is only a placeholder.
    danger_badge_ = tone_badge(QStringLiteral("0"), BadgeTone::Danger, trailing);
    warning_badge_ = tone_badge(QStringLiteral("0"), BadgeTone::Warning, trailing);
    tl->addWidget(danger_badge_);
    tl->addWidget(warning_badge_);
    new_voucher_button_ = small_button(QStringLiteral("+ Lập phiếu Thu / Chi"), "cb-new-voucher", "primary", trailing);
    // The handlers capture a QPointer and test it before use. The view is also the connection's
    // context object, so Qt drops the connection when the view is destroyed.
    QObject::connect(new_voucher_button_, &QPushButton::clicked, this, [self] {
        if (self) self->new_voucher_requested("ar", std::nullopt);
    });
    tl->addWidget(new_voucher_button_);
    export_cash_button_ = small_button(QStringLiteral("Xuất Excel"), "export-cashbook-excel", "outline", trailing);
    QObject::connect(export_cash_button_, &QPushButton::clicked, this, [self] {
        if (self) self->export_cash_book_requested();
    });
    tl->addWidget(export_cash_button_);
    export_aging_button_ =
        small_button(QStringLiteral("Xuất Báo cáo AR/AP"), "fin-export-aging-excel", "outline", trailing);
    QObject::connect(export_aging_button_, &QPushButton::clicked, this, [self] {
        if (self) self->export_aging_requested();
    });
    tl->addWidget(export_aging_button_);
    // The style's reload picture: a symbol character is missing from some
    // desktops' fonts and draws as an empty box.
    refresh_button_ = small_button(QStringLiteral("Làm mới"), "finance-refresh-btn", "outline", trailing);
    refresh_button_->setIcon(refresh_button_->style()->standardIcon(QStyle::SP_BrowserReload));
    QObject::connect(refresh_button_, &QPushButton::clicked, this, [self] {
        if (self) self->reload_finance_data();
    });
    tl->addWidget(refresh_button_);

    // The header's texts follow the tab.
    const TabTexts texts = tab_texts(tab);
    ListFrame frame(screen, col);
    // Cut with "…" where the window is narrow, as the other module screens.
    header_ = frame.add_tab_header(QStringLiteral("panel-title"), QStringLiteral("panel-subtitle"));
    header_.trailing->addWidget(trailing);
    ListFrame::set_tab_header_texts(header_, QString::fromUtf8(texts.title), QString::fromUtf8(texts.subtitle));

    // The notice has to be a QLabel, since update_header sets its text directly. It starts absent
    // and appears only with a load error.
    error_notice_ = qobject_cast<QLabel*>(danger_notice_box(QString(), screen));
    col->addWidget(error_notice_);
    ListFrame::set_present(error_notice_, QStringLiteral("fin-load-error"), false);

    pages_ = new QStackedWidget(screen);
    col->addWidget(pages_, 1);
    // Both arrays start empty with the new stack; otherwise render_finance_view would take pages
    // of an earlier screen for ones already built.
    tab_pages_ = {};
    tab_slots_ = {};
    root_->addWidget(screen);
    content_ = screen;
}

void FinanceView::drop_screen() {
    // The inputs outlive the screen: taken back before it goes.
    for (QLineEdit* input : {cash_from_input, cash_to_input, cash_search_input, ar_search_input, ap_search_input,
                             report_from_input, report_to_input, einvoice_search_input}) {
        // A page that shows an input can be its parent, and Qt deletes children with their parent.
        // Moving the inputs back to the view keeps these pointers valid for later renders and for
        // exports that read the texts.
        input->setParent(this);
        // As a bare child of the view, outside any layout, a visible input would be drawn over
        // whatever replaces the screen.
        input->hide();
    }
    drop_part(root_, content_);
    content_ = nullptr;
    // Every pointer into the old screen is cleared here, because its widgets are deleted on a
    // later turn. The null pages_ is also what makes the next permitted render build a new screen;
    // a widget member added to build_screen needs its reset here too.
    pages_ = nullptr;
    tab_pages_ = {};
    tab_slots_ = {};
    header_ = {};
    error_notice_ = nullptr;
    danger_badge_ = warning_badge_ = nullptr;
    new_voucher_button_ = export_cash_button_ = export_aging_button_ = refresh_button_ = nullptr;
}

// Brings the header in line with the current tab, rights, hooks and load state. It expects the
// widgets from build_screen to exist and can run on every redraw, since it only changes texts and
// presence.
void FinanceView::update_header(const FinancePermissions& perms) {
    std::size_t badge_count = 0;
    QString badge_text;
    bool warning = false;
    if (tab == FinanceTab::Receivables) {
        // Counts customers, not amounts: overdue sums of 0, 500 and 1200 give 2, shown as "2 KH
        // quá hạn".
        badge_count = static_cast<std::size_t>(std::count_if(customer_summaries.begin(), customer_summaries.end(),
                                                             [](const auto& s) { return s.overdue_ar >= 1; }));
        badge_text = QStringLiteral("%1 KH quá hạn").arg(QString::fromStdString(format_count(badge_count)));
    } else if (tab == FinanceTab::Payables) {
        badge_count = static_cast<std::size_t>(std::count_if(supplier_summaries.begin(), supplier_summaries.end(),
                                                             [](const auto& s) { return s.overdue_ap >= 1; }));
        badge_text = QStringLiteral("%1 NCC quá hạn").arg(QString::fromStdString(format_count(badge_count)));
    } else if (tab == FinanceTab::EinvoiceProfit) {
        // Counted once per change of the notes: over 20,000 of them the count
        // costs more than the rest of a redraw.
        if (!awaiting_badge_ || awaiting_badge_->first != einvoice_data_version)
            awaiting_badge_.emplace(
                einvoice_data_version,
                static_cast<std::size_t>(std::count_if(delivery_notes.begin(), delivery_notes.end(), [](const auto& n) {
                    // A note awaits its e-invoice when it is neither cancelled nor pending
                    // dispatch, is not yet invoiced and has not been returned in full. Of three
                    // notes, one cancelled, one invoiced and one dispatched with nothing returned,
                    // only the last counts.
                    const std::string status = trim_text(n.note.status);
                    return !equals_ignore_ascii_case(status, "cancelled") &&
                           !equals_ignore_ascii_case(status, "pending_dispatch") && !dn_is_invoiced(n.note) &&
                           !dn_fully_returned(n);
                })));
        // The cached count is tied to einvoice_data_version alone. Code that changes
        // delivery_notes must change that version as well, or the badge keeps the old number.
        badge_count = awaiting_badge_->second;
        badge_text = QStringLiteral("%1 DN chờ HĐĐT").arg(QString::fromStdString(format_count(badge_count)));
        warning = true;
    }
    const QString badge_id = QStringLiteral("fin-tab-badge");
    QWidget* shown_badge = warning ? warning_badge_ : danger_badge_;
    // The text is left alone at zero, since both badges are then absent anyway.
    if (badge_count > 0) set_badge_text(shown_badge, badge_text);
    // Both badges use the same id, so the two conditions exclude each other through `warning`. The
    // cash book tab leaves the count at 0 and shows neither.
    ListFrame::set_present(danger_badge_, badge_id, badge_count > 0 && !warning);
    ListFrame::set_present(warning_badge_, badge_id, badge_count > 0 && warning);
    // Each of these buttons needs three things: its tab, the matching right and an installed hook.
    // With the hook unset the button is absent rather than present without effect.
    ListFrame::set_present(new_voucher_button_, QStringLiteral("cb-new-voucher"),
                           tab == FinanceTab::CashBook && perms.can_record && hooks.open_multi_alloc_voucher_modal);
    ListFrame::set_present(export_cash_button_, QStringLiteral("export-cashbook-excel"),
                           tab == FinanceTab::CashBook && perms.can_export && hooks.start_cash_book_export);
    ListFrame::set_present(export_aging_button_, QStringLiteral("fin-export-aging-excel"),
                           (tab == FinanceTab::Receivables || tab == FinanceTab::Payables) && perms.can_export &&
                               hooks.start_ar_ap_aging_export);
    refresh_button_->setText(loading ? QStringLiteral("Đang tải...") : QStringLiteral("Làm mới"));

    const TabTexts texts = tab_texts(tab);
    ListFrame::set_tab_header_texts(header_, QString::fromUtf8(texts.title), QString::fromUtf8(texts.subtitle));
    // Without an error the old text stays in the label, but the next line takes the notice away.
    if (load_error) error_notice_->setText(qs(*load_error));
    ListFrame::set_present(error_notice_, QStringLiteral("fin-load-error"), load_error.has_value());
}

// Brings the whole view up to date and may be called repeatedly. The order matters: rights come
// first, then the screen, the header, and last the current tab's page, which is created on demand
// inside that screen.
void FinanceView::render_finance_view() {
    const std::array<QLineEdit*, 8> inputs = {cash_from_input, cash_to_input,     cash_search_input,
                                              ar_search_input, ap_search_input,   report_from_input,
                                              report_to_input, einvoice_search_input};
    // After a reset the inputs still holding text are emptied once, on the
    // window's next turn; the reset's own load already ignored their texts.
    if (reset_inputs_pending) {
        // Cleared before the work is queued, so further renders in the meantime do not queue a
        // second clearing.
        reset_inputs_pending = false;
        // Weak pointers, because an input may be destroyed before the timer fires. Only inputs
        // that hold text now are collected.
        std::vector<QPointer<QLineEdit>> filled;
        for (QLineEdit* input : inputs)
            if (!input->text().isEmpty()) filled.emplace_back(input);
        if (!filled.empty())
            QTimer::singleShot(0, this, [filled] {
                for (const auto& input : filled) {
                    if (!input) continue;
                    // Without the blocker, clear() would emit textChanged and the handlers
                    // connected to it would treat the reset as a new edit.
                    const QSignalBlocker block(input.data());
                    input->clear();
                }
            });
    }

    const FinancePermissions perms = permissions();
    // denied_ also serves as the flag that the refusal is already in place, so repeated renders
    // without the right do not rebuild it. Returning here keeps update_header away from the
    // pointers that drop_screen has cleared.
    if (!perms.can_view) {
        // Without the right nothing of the screen stays behind the refusal.
        if (!denied_) {
            drop_screen();
            denied_ = access_denied_panel(this);
            root_->addWidget(denied_);
            content_ = denied_;
        }
        return;
    }
    if (denied_) {
        // The right has come back. drop_screen left pages_ null when the refusal was put up, so a
        // new screen is built just below.
        drop_part(root_, denied_);
        denied_ = nullptr;
        content_ = nullptr;
    }
    if (!pages_) build_screen();
    update_header(perms);

    // The enumerator's value is the index into both arrays, so the values of FinanceTab must stay
    // within their size.
    const auto index = static_cast<std::size_t>(tab);
    if (!tab_pages_[index]) {
        FinanceTabPage* page = nullptr;
        // A new tab needs a case here, because the page is used below without a null test.
        switch (tab) {
            case FinanceTab::CashBook: page = make_cash_book_page(*this, pages_); break;
            case FinanceTab::Receivables: page = make_ar_aging_page(*this, pages_); break;
            case FinanceTab::Payables: page = make_ap_aging_page(*this, pages_); break;
            case FinanceTab::EinvoiceProfit: page = make_profit_vat_page(*this, pages_); break;
        }
        // The slot is the widget the stack shows, the page is the one that gets updated. They are
        // the same for the two aging tabs; for the cash book and the e-invoice tab the slot is a
        // scroll area around the page.
        QWidget* slot = page;
        if (tab == FinanceTab::CashBook || tab == FinanceTab::EinvoiceProfit) {
            auto* scroll = new QScrollArea(pages_);
            scroll->setObjectName(QStringLiteral("fin-scroll"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            // The scroll area takes ownership of the page, so only the slot is added to the stack.
            scroll->setWidget(page);
            slot = scroll;
        }
        pages_->addWidget(slot);
        tab_pages_[index] = page;
        tab_slots_[index] = slot;
    }
    // Switching needs the slot: a page inside a scroll area is not a direct member of the stack.
    pages_->setCurrentWidget(tab_slots_[index]);
    // Only the current page is updated. Hidden pages keep their last contents and catch up on the
    // render that makes them current, and a page just built gets its first data here.
    tab_pages_[index]->update_from(*this, perms);
}

}  // namespace zarem::ui::finance
