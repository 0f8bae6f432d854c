#include "ui/finance/aging_tabs.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/common/theme.h"
#include "ui/finance/aging_tables.h"
#include "ui/finance/cash_book_tab.h"
#include "ui/finance/finance_pager.h"
#include "ui/finance/finance_view.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::finance {
namespace {

QString money(std::int64_t v) { return QString::fromStdString(format_thousands_dot(v)) + QStringLiteral(" đ"); }
std::int64_t positive(std::int64_t v) { return v >= 1 ? v : 0; }

std::optional<BadgeTone> tone_when(bool on, BadgeTone tone) { return on ? std::optional(tone) : std::nullopt; }

QPushButton* clear_button(const char* id, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("Xóa lọc"), parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setIcon(b->style()->standardIcon(QStyle::SP_LineEditClearButton));
    set_button_style(b, variant, "sm");
    return b;
}

QWidget* kpi_row(const std::array<KpiCardText, 4>& cards, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("fin-aging-kpis"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    for (const KpiCardText& c : cards) l->addWidget(render_finance_kpi_card(c.title, c.value, c.subtitle, c.accent, row), 1);
    return row;
}

QWidget* empty_state(const QString& id, const QString& message, const char* clear_id, bool active,
                     std::function<void()> on_clear, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(id);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(24, 40, 24, 40);
    l->setSpacing(12);
    auto* text = new QLabel(message, box);
    text->setObjectName(id + QStringLiteral("-text"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    l->addWidget(text);
    if (active) {
        auto* b = clear_button(clear_id, "outline", box);
        QObject::connect(b, &QPushButton::clicked, b, [on_clear = std::move(on_clear)] { on_clear(); });
        l->addWidget(b, 0, Qt::AlignHCenter);
    }
    return box;
}

// The toolbar: pills, the clear button while a filter is active, the search.
QWidget* toolbar(QWidget* pills, QLineEdit* search, const char* clear_id, bool active, std::function<void()> on_clear,
                 QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    pills->setParent(bar);
    l->addWidget(pills);
    if (active) {
        auto* b = clear_button(clear_id, "ghost", bar);
        QObject::connect(b, &QPushButton::clicked, b, [on_clear = std::move(on_clear)] { on_clear(); });
        l->addWidget(b);
    }
    l->addStretch(1);
    search->setParent(bar);
    search->setMinimumWidth(0);
    search->setFixedWidth(230);
    search->show();
    l->addWidget(search);
    return bar;
}

template <class Clear>
std::function<void()> clear_later(FinanceView& view, Clear clear) {
    QPointer<FinanceView> v(&view);
    // The button sits in the tab the clearing redraws.
    return [v, clear] {
        QMetaObject::invokeMethod(
            v.data(), [v, clear] { if (v) clear(*v); }, Qt::QueuedConnection);
    };
}

bool clamp_stored_page(FinancePager& pager, std::size_t rows) {
    const std::size_t before = pager.page_index;
    clamp_page_index(pager.page_index, std::max<std::size_t>(pager.page_size, 1), rows);
    return pager.page_index != before;
}

}  // namespace

ArAgingKpis sum_ar_aging_kpis(std::span<const std::reference_wrapper<const CustomerCreditSummary>> rows) {
    ArAgingKpis k;
    k.matching = rows.size();
    for (const CustomerCreditSummary& s : rows) {
        k.outstanding += positive(s.outstanding_ar);
        k.backlog += positive(s.undelivered_so_backlog);
        k.advance += positive(s.customer_advance_credit);
        k.overdue += positive(s.overdue_ar);
        k.over_60 += positive(s.bucket_over_60);
        k.refund += positive(s.excess_over_orders);
    }
    return k;
}

ApAgingKpis sum_ap_aging_kpis(std::span<const std::reference_wrapper<const SupplierApSummary>> rows) {
    ApAgingKpis k;
    k.matching = rows.size();
    for (const SupplierApSummary& s : rows) {
        k.ordered += positive(s.total_po_value);
        k.received += positive(s.total_received_value);
        k.paid += positive(s.total_paid_ap);
        k.outstanding += positive(s.outstanding_ap);
        k.overdue += positive(s.overdue_ap);
        k.over_60 += positive(s.bucket_over_60);
    }
    return k;
}

std::array<KpiCardText, 4> ar_aging_kpi_cards(const ArAgingKpis& k) {
    return {{
        {QStringLiteral("TỔNG PHẢI THU (AR)"), money(k.outstanding),
         k.backlog < 1 ? QStringLiteral("Theo thực giao (DN) · %1 KH khớp bộ lọc").arg(k.matching)
                       : QStringLiteral("Thực giao (DN) · SO chờ giao: %1").arg(money(k.backlog)),
         std::nullopt},
        {QStringLiteral("NỢ QUÁ HẠN THU"), money(k.overdue), QStringLiteral("Quá hạn thanh toán theo điều khoản"),
         tone_when(k.overdue >= 1, BadgeTone::Danger)},
        {QStringLiteral("TUỔI NỢ > 60 NGÀY"), money(k.over_60), QStringLiteral("Ưu tiên đôn đốc & đối chiếu công nợ"),
         tone_when(k.over_60 >= 1, BadgeTone::Warning)},
        {QStringLiteral("ỨNG TRƯỚC / DƯ HOÀN TRẢ"), money(std::max(k.advance, k.refund)),
         QStringLiteral("Tiền ứng trước: %1 · Hoàn trả dư: %2").arg(money(k.advance), money(k.refund)),
         tone_when(k.advance >= 1 || k.refund >= 1, BadgeTone::Info)},
    }};
}

std::array<KpiCardText, 4> ap_aging_kpi_cards(const ApAgingKpis& k) {
    return {{
        {QStringLiteral("TỔNG ĐẶT MUA (PO)"), money(k.ordered), QStringLiteral("%1 nhà cung cấp khớp bộ lọc").arg(k.matching),
         std::nullopt},
        {QStringLiteral("ĐÃ NHẬP KHO (GRN)"), money(k.received), QStringLiteral("Giá trị thực nhập theo phiếu nhập kho"),
         std::nullopt},
        {QStringLiteral("ĐÃ CHI TRẢ (AP)"), money(k.paid), QStringLiteral("Tổng thanh toán đã ghi nhận"), std::nullopt},
        {QStringLiteral("CÒN PHẢI TRẢ (AP)"), money(k.outstanding),
         k.over_60 < 1 ? QStringLiteral("Quá hạn thanh toán: %1").arg(money(k.overdue))
                       : QStringLiteral("Quá hạn: %1 · >60 ngày: %2").arg(money(k.overdue), money(k.over_60)),
         tone_when(k.overdue >= 1, BadgeTone::Danger)},
    }};
}

bool ar_aging_filter_active(const FinanceView& view) {
    return view.ar_filter != ArAgingFilter::WithDebt || !view.ar_search_input->text().trimmed().isEmpty();
}
bool ap_aging_filter_active(const FinanceView& view) {
    return view.ap_filter != ApAgingFilter::WithDebt || !view.ap_search_input->text().trimmed().isEmpty();
}

void clear_ar_aging_filters(FinanceView& view) {
    {
        const QSignalBlocker block(view.ar_search_input);  // one rebuild for the whole clearing
        view.ar_search_input->clear();
    }
    view.set_ar_filter(ArAgingFilter::WithDebt);  // page 0, rows rebuilt, redraw
}

void clear_ap_aging_filters(FinanceView& view) {
    {
        const QSignalBlocker block(view.ap_search_input);
        view.ap_search_input->clear();
    }
    view.set_ap_filter(ApAgingFilter::WithDebt);
}

QWidget* render_ar_aging_tab(FinanceView& view, const FinancePermissions&, QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("fin-ar-tab"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    const std::string search = view.ar_search_input->text().toStdString();
    const auto matching = filter_ar_summaries(view.customer_summaries, view.ar_search_rows, view.ar_filter, search);
    const std::size_t n = matching.size();
    if (clamp_stored_page(view.ar_page, n)) view.refresh_ar_aging_rows();
    col->addWidget(kpi_row(ar_aging_kpi_cards(sum_ar_aging_kpis(matching)), body));

    const bool active = ar_aging_filter_active(view);
    const auto on_clear = clear_later(view, [](FinanceView& v) { clear_ar_aging_filters(v); });
    col->addWidget(toolbar(next_ar_filter_pill(view, body), view.ar_search_input, "ar-clear-filters", active, on_clear, body));

    if (n == 0) {
        col->addWidget(empty_state(QStringLiteral("ar-empty"),
                                   QStringLiteral("Không có khách hàng nào khớp bộ lọc tuổi nợ AR."),
                                   "ar-empty-clear-filters", active, on_clear, body));
        col->addStretch(1);
        return body;
    }
    auto* model = new ArAgingTableDelegate(&view, view.role);
    model->set_rows(view.ar_page_rows);
    col->addWidget(aging_table_view(model, QStringLiteral("ar-table"), body), 1);
    QPointer<FinanceView> v(&view);
    if (QWidget* pager = finance_list_pager(QStringLiteral("fin-ar"), n, view.ar_page,
                                            [v](std::size_t index, std::size_t size) {
                                                if (v) v->set_ar_page({index, size});
                                            },
                                            body))
        col->addWidget(pager);
    return body;
}

QWidget* render_ap_aging_tab(FinanceView& view, const FinancePermissions&, QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("fin-ap-tab"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    const std::string search = view.ap_search_input->text().toStdString();
    const auto matching = filter_ap_summaries(view.supplier_summaries, view.ap_search_rows, view.ap_filter, search);
    const std::size_t n = matching.size();
    if (clamp_stored_page(view.ap_page, n)) view.refresh_ap_aging_rows();
    col->addWidget(kpi_row(ap_aging_kpi_cards(sum_ap_aging_kpis(matching)), body));

    const bool active = ap_aging_filter_active(view);
    const auto on_clear = clear_later(view, [](FinanceView& v) { clear_ap_aging_filters(v); });
    col->addWidget(toolbar(next_ap_filter_pill(view, body), view.ap_search_input, "ap-clear-filters", active, on_clear, body));

    if (n == 0) {
        col->addWidget(empty_state(QStringLiteral("ap-empty"),
                                   QStringLiteral("Không có nhà cung cấp nào khớp bộ lọc công nợ AP."),
                                   "ap-empty-clear-filters", active, on_clear, body));
        col->addStretch(1);
        return body;
    }
    auto* model = new ApAgingTableDelegate(&view, view.role);
    model->set_rows(view.ap_page_rows);
    col->addWidget(aging_table_view(model, QStringLiteral("ap-table"), body), 1);
    QPointer<FinanceView> v(&view);
    if (QWidget* pager = finance_list_pager(QStringLiteral("fin-ap"), n, view.ap_page,
                                            [v](std::size_t index, std::size_t size) {
                                                if (v) v->set_ap_page({index, size});
                                            },
                                            body))
        col->addWidget(pager);
    return body;
}

}  // namespace zarem::ui::finance
