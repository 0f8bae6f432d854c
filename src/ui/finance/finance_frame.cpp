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

#include "ui/common/column_sets.h"
#include "ui/common/theme.h"
#include "ui/finance/cash_book_tab.h"
#include "ui/finance/einvoice_profit_tab.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString money(std::int64_t v) { return qs(format_thousands_dot(v)) + QStringLiteral(" đ"); }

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

QPushButton* header_button(const QString& text, const char* id, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    b->setObjectName(QString::fromLatin1(id));
    set_button_style(b, variant, "sm");
    return b;
}

QString aging_text(std::int64_t mid, std::int64_t old) {
    return QStringLiteral("%1 / %2").arg(money(mid), money(old));
}

// The aging tables: the current page of summaries, with the row actions that
// are wired.
QWidget* aging_body(FinanceView& view, bool receivables, QWidget* parent) {
    QPointer<FinanceView> v(&view);
    auto* body = new QWidget(parent);
    body->setObjectName(receivables ? QStringLiteral("fin-ar-tab") : QStringLiteral("fin-ap-tab"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* bar = new QWidget(body);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(receivables ? next_ar_filter_pill(view, bar) : next_ap_filter_pill(view, bar));
    QLineEdit* search = receivables ? view.ar_search_input : view.ap_search_input;
    search->setParent(bar);
    search->setMinimumWidth(220);
    search->show();
    bl->addWidget(search, 1);
    const bool filtered = receivables ? (view.ar_filter != ArAgingFilter::WithDebt || !search->text().trimmed().isEmpty())
                                      : (view.ap_filter != ApAgingFilter::WithDebt || !search->text().trimmed().isEmpty());
    if (filtered) {
        auto* clear = header_button(QStringLiteral("Xóa lọc"), receivables ? "ar-clear-filters" : "ap-clear-filters",
                                    "ghost", bar);
        QObject::connect(clear, &QPushButton::clicked, clear, [v, receivables] {
            if (!v) return;
            QLineEdit* input = receivables ? v->ar_search_input : v->ap_search_input;
            {
                const QSignalBlocker block(input);
                input->clear();
            }
            if (receivables)
                v->set_ar_filter(ArAgingFilter::WithDebt);
            else
                v->set_ap_filter(ApAgingFilter::WithDebt);
        });
        bl->addWidget(clear);
    }
    col->addWidget(bar);

    const std::size_t count = receivables ? view.ar_filtered_count : view.ap_filtered_count;
    if (count == 0) {
        auto* empty = new QLabel(receivables ? QStringLiteral("Không có khách hàng nào khớp bộ lọc công nợ.")
                                             : QStringLiteral("Không có nhà cung cấp nào khớp bộ lọc công nợ."),
                                 body);
        empty->setObjectName(receivables ? QStringLiteral("ar-empty") : QStringLiteral("ap-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: %1; padding: 32px;").arg(current_theme().muted_foreground.css()));
        col->addWidget(empty);
        col->addStretch(1);
        return body;
    }
    auto* table = new QTableView(body);
    table->setObjectName(receivables ? QStringLiteral("ar-table") : QStringLiteral("ap-table"));
    auto* model = new TextRowsModel(receivables ? ar_aging_columns() : ap_aging_columns(), table);
    QVector<TextRowsModel::Row> rows;
    if (receivables) {
        for (const auto& r : view.ar_page_rows) {
            const auto& s = r.summary;
            rows.push_back({{"customer", qs(s.customer_name)},
                            {"delivered", money(s.total_delivered_value)},
                            {"paid", money(s.total_paid_ar)},
                            {"outstanding", money(s.outstanding_ar)},
                            {"overdue", money(s.overdue_ar)},
                            {"aging", aging_text(s.bucket_31_60, s.bucket_over_60)}});
        }
    } else {
        for (const auto& s : view.ap_page_rows) {
            rows.push_back({{"supplier", qs(is_blank(s.company_name) ? s.name : s.company_name)},
                            {"received", money(s.total_received_value)},
                            {"paid", money(s.total_paid_ap)},
                            {"outstanding", money(s.outstanding_ap)},
                            {"overdue", money(s.overdue_ap)},
                            {"aging", aging_text(s.bucket_31_60, s.bucket_over_60)}});
        }
    }
    model->set_rows(rows);
    table->setModel(model);
    apply_column_set(table, model->columns());
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    const int actions = model->columnCount() - 1;
    const FinancePermissions perms = view.permissions();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        auto* cell = new QWidget(table);
        auto* cl = new QHBoxLayout(cell);
        cl->setContentsMargins(2, 0, 2, 0);
        cl->addStretch(1);
        if (perms.can_record && view.hooks.open_multi_alloc_voucher_modal) {
            auto* pay = header_button(receivables ? QStringLiteral("Thu tiền") : QStringLiteral("Chi tiền"),
                                      receivables ? "ar-row-receive" : "ap-row-pay", "outline", cell);
            pay->setObjectName(pay->objectName() + QStringLiteral("-%1").arg(i));
            const std::int64_t partner = receivables ? view.ar_page_rows[static_cast<std::size_t>(i)].summary.customer_id
                                                     : view.ap_page_rows[static_cast<std::size_t>(i)].supplier_id;
            QObject::connect(pay, &QPushButton::clicked, pay, [v, receivables, partner] {
                if (v) v->new_voucher_requested(receivables ? "ar" : "ap", partner);
            });
            cl->addWidget(pay);
        }
        table->setIndexWidget(model->index(i, actions), cell);
    }
    col->addWidget(table, 1);
    const FinancePager pager = receivables ? view.ar_page : view.ap_page;
    if (QWidget* bar2 = finance_list_pager(receivables ? QStringLiteral("fin-ar") : QStringLiteral("fin-ap"), count, pager,
                                           [v, receivables](std::size_t index, std::size_t size) {
                                               if (!v) return;
                                               if (receivables)
                                                   v->set_ar_page({index, size});
                                               else
                                                   v->set_ap_page({index, size});
                                           },
                                           body))
        col->addWidget(bar2);
    return body;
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
            auto* add = header_button(QStringLiteral("+ Lập phiếu Thu / Chi"), "cb-new-voucher", "primary", trailing);
            QObject::connect(add, &QPushButton::clicked, add, [self] {
                if (self) self->new_voucher_requested("ar", std::nullopt);
            });
            tl->addWidget(add);
        }
        if (tab == FinanceTab::CashBook && perms.can_export && hooks.start_cash_book_export) {
            auto* xlsx = header_button(QStringLiteral("Xuất Excel"), "export-cashbook-excel", "outline", trailing);
            QObject::connect(xlsx, &QPushButton::clicked, xlsx, [self] {
                if (self) self->export_cash_book_requested();
            });
            tl->addWidget(xlsx);
        }
        if ((tab == FinanceTab::Receivables || tab == FinanceTab::Payables) && perms.can_export &&
            hooks.start_ar_ap_aging_export) {
            auto* xlsx = header_button(QStringLiteral("Xuất Báo cáo AR/AP"), "fin-export-aging-excel", "outline", trailing);
            QObject::connect(xlsx, &QPushButton::clicked, xlsx, [self] {
                if (self) self->export_aging_requested();
            });
            tl->addWidget(xlsx);
        }
        auto* refresh = header_button(loading ? QStringLiteral("Đang tải...") : QStringLiteral("⟳ Làm mới"),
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
            case FinanceTab::Receivables: bl->addWidget(aging_body(*this, true, below), 1); break;
            case FinanceTab::Payables: bl->addWidget(aging_body(*this, false, below), 1); break;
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
