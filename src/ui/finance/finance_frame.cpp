// The finance view's render: who may see it, the header of the current tab
// with its badge and buttons, the load error, and the tab's body.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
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

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

struct TabTexts {
    const char* title;
    const char* subtitle;
};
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
    ol->addStretch(1);
    auto* block = new QWidget(outer);
    block->setMaximumWidth(700);
    auto* bl = new QVBoxLayout(block);
    const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
    auto* icon = new QLabel(QStringLiteral("⛔"), block);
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


}  // namespace

void FinanceView::render_finance_view() {
    const std::array<QLineEdit*, 8> inputs = {cash_from_input, cash_to_input,     cash_search_input,
                                              ar_search_input, ap_search_input,   report_from_input,
                                              report_to_input, einvoice_search_input};
    // After a reset the inputs still holding text are emptied once, on the
    // window's next turn; the reset's own load already ignored their texts.
    if (reset_inputs_pending) {
        reset_inputs_pending = false;
        std::vector<QPointer<QLineEdit>> filled;
        for (QLineEdit* input : inputs)
            if (!input->text().isEmpty()) filled.emplace_back(input);
        if (!filled.empty())
            QTimer::singleShot(0, this, [filled] {
                for (const auto& input : filled) {
                    if (!input) continue;
                    const QSignalBlocker block(input.data());
                    input->clear();
                }
            });
    }
    // The inputs outlive every render: take them back before the old content goes.
    for (QLineEdit* input : inputs) {
        input->setParent(this);
        input->hide();
    }

    auto* next = new QWidget(this);
    next->setObjectName(QStringLiteral("finance-content"));
    auto* col = new QVBoxLayout(next);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    const FinancePermissions perms = permissions();
    if (!perms.can_view) {
        col->addWidget(access_denied_panel(next));
    } else {
        QPointer<FinanceView> self(this);
        auto* trailing = new QWidget(next);
        auto* tl = new QHBoxLayout(trailing);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->setSpacing(8);
        std::size_t badge_count = 0;
        QString badge_text;
        BadgeTone badge_tone = BadgeTone::Danger;
        if (tab == FinanceTab::Receivables) {
            badge_count = static_cast<std::size_t>(std::count_if(customer_summaries.begin(), customer_summaries.end(),
                                                                 [](const auto& s) { return s.overdue_ar >= 1; }));
            badge_text = QStringLiteral("%1 KH quá hạn").arg(badge_count);
        } else if (tab == FinanceTab::Payables) {
            badge_count = static_cast<std::size_t>(std::count_if(supplier_summaries.begin(), supplier_summaries.end(),
                                                                 [](const auto& s) { return s.overdue_ap >= 1; }));
            badge_text = QStringLiteral("%1 NCC quá hạn").arg(badge_count);
        } else if (tab == FinanceTab::EinvoiceProfit) {
            badge_count = static_cast<std::size_t>(std::count_if(delivery_notes.begin(), delivery_notes.end(), [](const auto& n) {
                const std::string status = trim_text(n.note.status);
                return !equals_ignore_ascii_case(status, "cancelled") &&
                       !equals_ignore_ascii_case(status, "pending_dispatch") && !dn_is_invoiced(n.note) &&
                       !dn_fully_returned(n);
            }));
            badge_text = QStringLiteral("%1 DN chờ HĐĐT").arg(badge_count);
            badge_tone = BadgeTone::Warning;
        }
        if (badge_count > 0) {
            auto* badge = tone_badge(badge_text, badge_tone, trailing);
            badge->setObjectName(QStringLiteral("fin-tab-badge"));
            tl->addWidget(badge);
        }
        if (tab == FinanceTab::CashBook && perms.can_record && hooks.open_multi_alloc_voucher_modal) {
            auto* add = small_button(QStringLiteral("+ Lập phiếu Thu / Chi"), "cb-new-voucher", "primary", trailing);
            QObject::connect(add, &QPushButton::clicked, add, [self] {
                if (self) self->new_voucher_requested("ar", std::nullopt);
            });
            tl->addWidget(add);
        }
        if (tab == FinanceTab::CashBook && perms.can_export && hooks.start_cash_book_export) {
            auto* xlsx = small_button(QStringLiteral("Xuất Excel"), "export-cashbook-excel", "outline", trailing);
            QObject::connect(xlsx, &QPushButton::clicked, xlsx, [self] {
                if (self) self->export_cash_book_requested();
            });
            tl->addWidget(xlsx);
        }
        if ((tab == FinanceTab::Receivables || tab == FinanceTab::Payables) && perms.can_export &&
            hooks.start_ar_ap_aging_export) {
            auto* xlsx = small_button(QStringLiteral("Xuất Báo cáo AR/AP"), "fin-export-aging-excel", "outline", trailing);
            QObject::connect(xlsx, &QPushButton::clicked, xlsx, [self] {
                if (self) self->export_aging_requested();
            });
            tl->addWidget(xlsx);
        }
        auto* refresh = small_button(loading ? QStringLiteral("Đang tải...") : QStringLiteral("⟳ Làm mới"),
                                      "finance-refresh-btn", "outline", trailing);
        QObject::connect(refresh, &QPushButton::clicked, refresh, [self] {
            if (self) self->reload_finance_data();
        });
        tl->addWidget(refresh);

        const TabTexts texts = tab_texts(tab);
        col->addWidget(panel_title_header(QString::fromUtf8(texts.title), QString::fromUtf8(texts.subtitle), trailing, next));

        auto* below = new QWidget(next);
        auto* bl = new QVBoxLayout(below);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(12);
        if (load_error) {
            auto* notice = danger_notice_box(qs(*load_error), below);
            notice->setObjectName(QStringLiteral("fin-load-error"));
            bl->addWidget(notice);
        }
        switch (tab) {
            case FinanceTab::CashBook: bl->addWidget(render_cash_book_tab(*this, perms, below), 1); break;
            case FinanceTab::Receivables: bl->addWidget(render_ar_aging_tab(*this, perms, below), 1); break;
            case FinanceTab::Payables: bl->addWidget(render_ap_aging_tab(*this, perms, below), 1); break;
            case FinanceTab::EinvoiceProfit: bl->addWidget(render_profit_vat_tab(*this, perms, below), 1); break;
        }
        if (tab == FinanceTab::CashBook || tab == FinanceTab::EinvoiceProfit) {
            auto* scroll = new QScrollArea(next);
            scroll->setObjectName(QStringLiteral("fin-scroll"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(below);
            col->addWidget(scroll, 1);
        } else {
            col->addWidget(below, 1);
        }
    }

    root_->addWidget(next);
    if (content_) {
        root_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = next;
}

}  // namespace zarem::ui::finance
