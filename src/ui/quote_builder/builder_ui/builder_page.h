#pragma once
// The builder tab of the quotations view: the page that puts together the
// header (back button, heading, subtitle), the header bar, the banners, the
// customer card, the line table and the document panel, and refreshes them
// from the view after every frame the view draws.
//
// The page holds no state of the quotation: every panel reads the view.
// What it keeps is which widgets it built for which state, so a frame only
// rebuilds the parts whose content changed (typing into a line keeps its
// input and focus; a page switch rebuilds the rows of the new page only).
//
// The dialogs and pickers of other modules (line editor, column set, paste
// BOM, sourcing, catalog and customer pickers, convert to a sales order,
// return to draft, version comparison) are reached through `BuilderOpeners`;
// each opener left empty opens nothing.
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include "models/money.h"
#include "ui/quote_builder/builder_ui/banners.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace zarem::ui {
class ElidedLabel;
}

namespace zarem::ui::quote_builder {

class QuotesView;
class BuilderHeaderBar;
class BuilderBanners;
class BuilderCustomerCard;
class BuilderLineTable;
class BuilderDocumentPanel;

inline constexpr const char* kBuilderPageId = "builder-page";

struct BuilderOpeners {
    // The send-for-sourcing dialog: the whole quotation (the lines that need
    // sourcing ticked) or one line alone.
    std::function<void(QuotesView&, bool single_line, std::size_t line_index)> open_quote_sourcing_dialog;
    // The add/edit line dialog: a new line (unit "Cái"), or the line at the index.
    std::function<void(QuotesView&, bool edit, std::size_t line_index)> open_edit_row_dialog;
    std::function<void(QuotesView&)> open_columns_dialog;
    std::function<void(QuotesView&)> open_paste_bom_dialog;
    std::function<void(QuotesView&)> open_catalog_picker;
    std::function<void(QuotesView&)> open_customer_picker;
    std::function<void(QuotesView&)> open_convert_so_dialog;
    std::function<void(QuotesView&, std::int64_t quote_id, std::string reference)> open_return_draft_dialog;
    std::function<void(QuotesView&, std::int64_t left_id, std::int64_t right_id)> open_version_compare;
};

class BuilderPage : public QWidget {
    Q_OBJECT
public:
    explicit BuilderPage(QuotesView& view, QWidget* parent = nullptr);

    // Brings every panel up to the view's state.
    void refresh();
    // Forgets what was drawn, so the next refresh rebuilds every panel (a
    // theme switch recolours everything this way).
    void invalidate();

    BuilderOpeners openers;

    BuilderHeaderBar* header_bar() const { return header_bar_; }
    BuilderBanners* banners() const { return banners_; }
    BuilderCustomerCard* customer_card() const { return customer_card_; }
    BuilderLineTable* line_table() const { return line_table_; }
    BuilderDocumentPanel* document_panel() const { return document_panel_; }
    // Refreshes done so far.
    std::uint64_t refreshes() const { return refreshes_; }

private:
    void keep_lines_in_place(int lines_were_at, int turns_left);
    // Another quotation opens at its own top and left edge.
    void show_from_the_top();
    // Keeps a quotation just opened at its top while what it loads (its
    // banners, its badges) settles, for `turns_left` more turns.
    void hold_the_top(int turns_left);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QuotesView& view_;
    // The quotation (id, version) the page last showed.
    std::pair<std::int64_t, int> shown_quote_{-1, -1};
    QScrollArea* scroll_ = nullptr;
    ElidedLabel* subtitle_ = nullptr;
    // What the typing changed in the banners, on a line under the page.
    ElidedLabel* typed_notice_ = nullptr;
    // The banners that follow typing as the quotation opened or was last saved.
    std::vector<Banner> kept_typed_banners_;
    // The header's "Hết hiệu lực" and "Quá hạn PH" badges, kept the same way.
    std::pair<std::optional<std::string>, std::optional<std::string>> kept_date_badges_;
    BuilderHeaderBar* header_bar_ = nullptr;
    BuilderBanners* banners_ = nullptr;
    BuilderCustomerCard* customer_card_ = nullptr;
    BuilderLineTable* line_table_ = nullptr;
    BuilderDocumentPanel* document_panel_ = nullptr;
    std::uint64_t refreshes_ = 0;
    // What the quotation held when it opened (its line count and totals),
    // kept until the user works in the page or its lines change: until
    // then it is read from its top.
    struct Opened {
        std::size_t lines = 0;
        QuoteTotals totals;
        bool operator==(const Opened&) const = default;
    };
    std::optional<Opened> untouched_since_open_;
};

// Builds the page into the view's builder tab ("quotes-tab-builder") and
// has it refreshed after every frame drawn while the builder tab shows.
// Installing twice gives the same page.
BuilderPage* install_builder_page(QuotesView& view);
// The installed page, or null.
BuilderPage* builder_page_of(const QuotesView& view);
// The page's openers; a view without a page opens nothing.
const BuilderOpeners& builder_openers(const QuotesView& view);

// The builder's back button: the quote list, reloaded.
void back_to_quote_list(QuotesView& view);

}  // namespace zarem::ui::quote_builder
