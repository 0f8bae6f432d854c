/*
 * Builds the two ageing tabs from one template, AgingPage, whose model type picks the receivables
 * or the payables side of the finance view. The view holds the filter, the pager, the page's rows
 * and the search input; a page keeps its widgets and a note of what its table last showed. Chips,
 * pager and clear buttons change the view, and update_from carries the view's state back into the
 * widgets. The key figures come from plain functions that sum the matching rows and turn the sums
 * into card texts, so they cover the whole match and not just the current page.
 */
#include "ui/finance/aging_tabs.h"

#include <algorithm>
#include <type_traits>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/common/flow_layout.h"
#include "ui/common/list_frame.h"
#include "ui/common/list_pager.h"
#include "ui/common/theme.h"
#include "ui/finance/aging_tables.h"
#include "ui/finance/cash_book_tab.h"
#include "ui/finance/finance_pager.h"
#include "ui/finance/finance_view.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::finance {
namespace {

QString money(std::int64_t v) { return QString::fromStdString(format_thousands_dot(v)) + QStringLiteral(" đ"); }
// Drops zero and negative amounts before they are summed, so a credit on one row cannot hide a
// debt on another: 500, -200 and 300 add up to 800, not 600.
std::int64_t positive(std::int64_t v) { return v >= 1 ? v : 0; }

std::optional<BadgeTone> tone_when(bool on, BadgeTone tone) { return on ? std::optional(tone) : std::nullopt; }

QPushButton* clear_button(const char* id, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("Xóa lọc"), parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setIcon(b->style()->standardIcon(QStyle::SP_LineEditClearButton));
    set_button_style(b, variant, "sm");
    return b;
}

// Brings the pager's own index back into range and tells whether it moved, which is the caller's
// sign to rebuild the page's rows. With 20 rows a page and 45 rows the pages are 0 to 2, so a
// stored index of 3 becomes 2 and the result is true. A page size of 0 is raised to 1 before it is
// used.
bool clamp_stored_page(FinancePager& pager, std::size_t rows) {
    const std::size_t before = pager.page_index;
    clamp_page_index(pager.page_index, std::max<std::size_t>(pager.page_size, 1), rows);
    return pager.page_index != before;
}

}  // namespace

ArAgingKpis sum_ar_aging_kpis(std::span<const std::reference_wrapper<const CustomerCreditSummary>> rows) {
    ArAgingKpis k;
    // Counts every row handed in, also one whose amounts are all zero or negative and add nothing
    // below.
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

// Each column is summed on its own: a supplier with nothing outstanding still adds what was
// ordered, received and paid.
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

// The first card's subtitle gives the number of matching customers, unless some backlog awaits
// delivery, which then takes its place. The last card's value is the larger of advance and refund,
// not their sum: 300 and 200 show as 300, with both amounts in the subtitle. A card without an
// accent holds nullopt.
std::array<KpiCardText, 4> ar_aging_kpi_cards(const ArAgingKpis& k) {
    return {{
        {QStringLiteral("TỔNG PHẢI THU (AR)"), money(k.outstanding),
         k.backlog < 1 ? QStringLiteral("Theo thực giao (DN) · %1 KH khớp bộ lọc").arg(QString::fromStdString(format_count(k.matching)))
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

// The last card names the over-60 amount only when there is one, but its accent depends on the
// overdue sum alone.
std::array<KpiCardText, 4> ap_aging_kpi_cards(const ApAgingKpis& k) {
    return {{
        {QStringLiteral("TỔNG ĐẶT MUA (PO)"), money(k.ordered), QStringLiteral("%1 nhà cung cấp khớp bộ lọc").arg(QString::fromStdString(format_count(k.matching))),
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

// Decides whether the clear buttons are offered. The text is trimmed for this test, so a search of
// blanks alone does not count as a filter.
bool ar_aging_filter_active(const FinanceView& view) {
    return view.ar_filter != ArAgingFilter::WithDebt || !view.ar_search_input->text().trimmed().isEmpty();
}
bool ap_aging_filter_active(const FinanceView& view) {
    return view.ap_filter != ApAgingFilter::WithDebt || !view.ap_search_input->text().trimmed().isEmpty();
}

// The inner braces end the signal block before the filter is set, so the input reports changes
// again from there on. The text is emptied first because the rebuild started by set_ar_filter has
// to find both the search and the filter already reset.
void clear_ar_aging_filters(FinanceView& view) {
    {
        const QSignalBlocker block(view.ar_search_input);  // one rebuild for the whole clearing
        view.ar_search_input->clear();
    }
    view.set_ar_filter(ArAgingFilter::WithDebt);  // page 0, rows rebuilt, redraw
}

// Keeps the same order as the receivables side: the search emptied silently, then the filter set,
// which does the one rebuild.
void clear_ap_aging_filters(FinanceView& view) {
    {
        const QSignalBlocker block(view.ap_search_input);
        view.ap_search_input->clear();
    }
    view.set_ap_filter(ApAgingFilter::WithDebt);
}

namespace {

// What a tab of the aging lists is made of, AR or AP.
struct AgingSpec {
    const char* tab_id;
    const char* prefix;  // "ar" or "ap"
    const char* pager_id;
    const char* empty_text;
    // A pill's position is the numeric value of its filter, so the order here must follow the
    // ArAgingFilter or ApAgingFilter enumerators.
    std::vector<const char*> pills;
};

// A receivables or payables tab: its cards over the matching rows, its chips
// and search, the page of rows or the empty state, and the pager.
template <class Model>
class AgingPage : public FinanceTabPage {
public:
    // Creates every widget once; the values, the rows and the choice between table and empty state
    // wait for update_from. The base class reads spec.tab_id before spec is moved into the member,
    // as bases are initialised first.
    AgingPage(FinanceView& view, AgingSpec spec, QLineEdit* search, QWidget* parent)
        : FinanceTabPage(QString::fromLatin1(spec.tab_id), parent), spec_(std::move(spec)) {
        // The callbacks hold this guarded pointer instead of the reference, so a click arriving
        // after the view is gone does nothing.
        QPointer<FinanceView> v(&view);
        const QString prefix = QString::fromLatin1(spec_.prefix);
        std::array<QString, 4> titles;
        // An empty list of the matching type is enough here, since only the fixed titles are used
        // and the zero sums are thrown away.
        const auto texts = cards_for(view, decltype(matching_rows(view, std::string()))());
        for (std::size_t i = 0; i < titles.size(); ++i) titles[i] = texts[i].title;
        cards_ = add_kpi_cards(titles, QStringLiteral("fin-aging-kpis"), true);

        // The toolbar: chips, the clear button while a filter is active, the search.
        filters_ = &add_filter_bar(QString());
        // Each callback captures its own n by value; a reference would leave it pointing at a loop
        // variable that no longer exists when the chip is clicked.
        for (std::size_t n = 0; n < spec_.pills.size(); ++n)
            filters_->add_chip(QStringLiteral("%1-filter-chip-%2").arg(prefix).arg(n), QString::fromUtf8(spec_.pills[n]),
                            [v, n] {
                                if (v) set_filter(*v, static_cast<std::uint8_t>(n));
                            });
        clear_ = filters_->add_clear(prefix + QStringLiteral("-clear-filters"), "ghost", [v] {
            if (v) clear_filters(*v);
        });
        clear_->setIcon(clear_->style()->standardIcon(QStyle::SP_LineEditClearButton));
        place_input(filter_line(), search, 230, true);
        search_ = search;

        model_ = new Model(&view, view.role);
        table_ = aging_table_view(model_, prefix + QStringLiteral("-table"), this);
        frame_.add_state(table_);

        empty_ = new QFrame(this);
        empty_->setObjectName(prefix + QStringLiteral("-empty"));
        auto* el = new QVBoxLayout(empty_);
        el->setContentsMargins(24, 40, 24, 40);
        el->setSpacing(12);
        auto* text = new QLabel(QString::fromUtf8(spec_.empty_text), empty_);
        text->setObjectName(empty_->objectName() + QStringLiteral("-text"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
        el->addWidget(text);
        empty_clear_ = clear_button("", "outline", empty_);
        QObject::connect(empty_clear_, &QPushButton::clicked, this, [v] {
            if (v) clear_filters(*v);
        });
        el->addWidget(empty_clear_, 0, Qt::AlignHCenter);
        el->addStretch(1);
        frame_.add_state(empty_);

        frame_.add_pager(
            QString::fromLatin1(spec_.pager_id),
            [v](std::size_t index, std::size_t size) {
                if (v) set_page(*v, {index, size});
            },
            ListPagerLook::Compact);
    }

    // Brings the page in line with the view. The order matters: the index is clamped and the rows
    // rebuilt before the table is filled, otherwise it would take the rows of a page that no
    // longer exists.
    void update_from(FinanceView& view, const FinancePermissions& perms) override {
        const std::string search = search_->text().toStdString();
        // The matches are references to summaries, not copies, so they are used within this call
        // and not kept.
        const auto matching = matching_rows(view, search);
        const std::size_t n = matching.size();
        if (clamp_stored_page(page_of(view), n)) refresh(view);
        const auto texts = cards_for(view, matching);
        for (std::size_t i = 0; i < cards_.size(); ++i)
            update_finance_kpi_card(cards_[i], texts[i].value, texts[i].subtitle, texts[i].accent);

        select_chip(*filters_, filter_of(view));
        const bool active = filter_active(view);
        const QString prefix = QString::fromLatin1(spec_.prefix);
        ListFrame::set_present(clear_, prefix + QStringLiteral("-clear-filters"), active);
        // Leaves before shown_ is touched. The hidden table keeps its old rows and shown_ still
        // describes them, so if the same page comes back unchanged nothing has to be rebuilt.
        if (n == 0) {
            ListFrame::set_present(empty_clear_, prefix + QStringLiteral("-empty-clear-filters"), active);
            frame_.show(empty_);
            frame_.pager()->hide();
            return;
        }
        // The rows and their buttons are made again only when the page or
        // what its actions may do changed.
        const Shown shown{rows_version(view), view.role, perms, hooks_present(view)};
        // shown_ is empty until the first fill, and an empty optional differs from every value, so
        // the first update with matches always fills the table.
        if (shown != shown_) {
            shown_ = shown;
            model_->set_role(view.role);
            // The role and the rows go into the model before the action buttons are placed,
            // because the buttons are made from the cells the model describes.
            set_rows(view);
            place_aging_actions(table_, model_);
        }
        frame_.show(table_);
        render_finance_pager(frame_.pager(), n, page_of(view));
    }

private:
    // Everything the table's content and actions are compared by. Something new that changes a
    // row's actions has to be added here, or the old buttons stay until another field changes.
    struct Shown {
        std::uint64_t version = 0;
        UserRole role = UserRole::Admin;
        FinancePermissions perms;
        unsigned hooks = 0;
        bool operator==(const Shown&) const = default;
    };

    // Selects the side for all helpers below. Each if constexpr drops the other branch at compile
    // time, which lets matching_rows return a different type per side. A model other than
    // ArAgingTableDelegate counts as payables.
    static constexpr bool kReceivables = std::is_same_v<Model, ArAgingTableDelegate>;

    // Packs which hooks are set into one number, one bit each, as the functions themselves cannot
    // be compared. With only the credit terms and the supplier dialog hooks set it is 2 + 16 = 18.
    // A new hook needs a bit of its own.
    static unsigned hooks_present(const FinanceView& v) {
        return (v.hooks.open_multi_alloc_voucher_modal ? 1u : 0u) | (v.hooks.open_credit_terms_modal ? 2u : 0u) |
               (v.hooks.export_ar_statement_document ? 4u : 0u) | (v.hooks.open_customer_ar_dialog ? 8u : 0u) |
               (v.hooks.open_supplier_ap_dialog ? 16u : 0u);
    }
    static auto matching_rows(const FinanceView& v, const std::string& search) {
        if constexpr (kReceivables)
            return filter_ar_summaries(v.customer_summaries, v.ar_search_rows, v.ar_filter, search);
        else
            return filter_ap_summaries(v.supplier_summaries, v.ap_search_rows, v.ap_filter, search);
    }
    template <class Rows>
    static std::array<KpiCardText, 4> cards_for(const FinanceView&, const Rows& rows) {
        if constexpr (kReceivables)
            return ar_aging_kpi_cards(sum_ar_aging_kpis(rows));
        else
            return ap_aging_kpi_cards(sum_ap_aging_kpis(rows));
    }
    // Returns the view's own pager by reference, so clamping it in update_from changes the stored
    // index and not a copy.
    static FinancePager& page_of(FinanceView& v) {
        if constexpr (kReceivables) return v.ar_page;
        else return v.ap_page;
    }
    static std::size_t filter_of(const FinanceView& v) {
        if constexpr (kReceivables) return static_cast<std::size_t>(v.ar_filter);
        else return static_cast<std::size_t>(v.ap_filter);
    }
    static bool filter_active(const FinanceView& v) {
        if constexpr (kReceivables) return ar_aging_filter_active(v);
        else return ap_aging_filter_active(v);
    }
    static std::uint64_t rows_version(const FinanceView& v) {
        if constexpr (kReceivables) return v.ar_rows_version;
        else return v.ap_rows_version;
    }
    static void refresh(FinanceView& v) {
        if constexpr (kReceivables) v.refresh_ar_aging_rows();
        else v.refresh_ap_aging_rows();
    }
    // The reverse of filter_of: the chip's position becomes the filter, with no range check, so
    // tag must come from a pill in the spec.
    static void set_filter(FinanceView& v, std::uint8_t tag) {
        if constexpr (kReceivables) v.set_ar_filter(static_cast<ArAgingFilter>(tag));
        else v.set_ap_filter(static_cast<ApAgingFilter>(tag));
    }
    static void set_page(FinanceView& v, FinancePager pager) {
        if constexpr (kReceivables) v.set_ar_page(pager);
        else v.set_ap_page(pager);
    }
    static void clear_filters(FinanceView& v) {
        if constexpr (kReceivables) clear_ar_aging_filters(v);
        else clear_ap_aging_filters(v);
    }
    // The model receives a copy of the page's rows, so later changes in the view reach the table
    // only through another call.
    void set_rows(const FinanceView& v) {
        if constexpr (kReceivables) model_->set_rows(v.ar_page_rows);
        else model_->set_rows(v.ap_page_rows);
    }

    AgingSpec spec_;
    std::array<QWidget*, 4> cards_{};
    ListFrame* filters_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLineEdit* search_ = nullptr;
    Model* model_ = nullptr;
    QTableView* table_ = nullptr;
    QFrame* empty_ = nullptr;
    QPushButton* empty_clear_ = nullptr;
    std::optional<Shown> shown_;
};

}  // namespace

// Five pills give the filter values 0 to 4. The first has to stay the one for WithDebt, which
// clearing returns to.
FinanceTabPage* make_ar_aging_page(FinanceView& view, QWidget* parent) {
    return new AgingPage<ArAgingTableDelegate>(
        view,
        {"fin-ar-tab", "ar", "fin-ar", "Không có khách hàng nào khớp bộ lọc tuổi nợ AR.",
         {"Tất cả có nợ", "Quá hạn", "Vượt hạn mức", "Có số dư hoàn trả", "Tất cả KH"}},
        view.ar_search_input, parent);
}

// Three pills, values 0 to 2, again with WithDebt first.
FinanceTabPage* make_ap_aging_page(FinanceView& view, QWidget* parent) {
    return new AgingPage<ApAgingTableDelegate>(
        view,
        {"fin-ap-tab", "ap", "fin-ap", "Không có nhà cung cấp nào khớp bộ lọc công nợ AP.",
         {"Tất cả có nợ AP", "Quá hạn AP", "Tất cả NCC"}},
        view.ap_search_input, parent);
}

}  // namespace zarem::ui::finance
