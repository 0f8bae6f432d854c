#pragma once
// The sourcing-request tab: header with the merge actions, search and status
// chips with counts, one card per request of the page, and the pager.
//
// The panel keeps no filter of its own: the status chip, the search input,
// the pager and the merge selection are the tab's (`SourcingRequestsTab`,
// held by the view), so the shell's search shortcut and a reset of the view
// act on what the user sees. Every handler changes the tab and asks for a frame; the cards are rebuilt after the
// frame, and builder requests leave at the next turn of the event loop, so no
// card is deleted while its own click is being handled.
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/quote_builder/list/sourcing_list.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui {
class ListPagerBar;
}

namespace zarem::ui::quote_builder {

class QuotesView;

class SourcingListPanel : public QWidget {
    Q_OBJECT
public:
    explicit SourcingListPanel(QuotesView& view, QWidget* parent = nullptr);

    // The index of a finished load (empty after a reset of the view).
    void take_index(SourcingListIndex index);
    // Brings the panel up to the view's state; cards are rebuilt only when
    // what they show changed.
    void refresh();

    const SourcingListIndex& index() const { return index_; }
    const std::vector<std::size_t>& filtered() const { return filtered_; }
    // The requests the merge button carries, as drawn.
    const std::vector<SourcingRequest>& merge_requests() const { return merge_requests_; }
    std::uint64_t card_builds() const { return card_builds_; }

private:
    struct Drawn {
        std::uint64_t index_serial = 0;
        std::uint8_t filter = 0;
        std::string search;
        std::size_t page = 0;
        std::size_t page_size = 0;
        std::set<std::int64_t> selected;
        bool busy = false;
        std::uint8_t role = 0;
        bool error = false;
        std::string today;
        bool operator==(const Drawn&) const = default;
    };
    void render_chrome();
    void rebuild_cards(const std::string& today);
    QWidget* build_card(std::size_t shown_index, const SourcingRequest& request, const std::string& today);
    void set_status_filter(std::uint8_t filter);

    QuotesView& view_;
    SourcingListIndex index_;
    std::uint64_t index_serial_ = 0;
    std::vector<std::size_t> filtered_;
    std::vector<SourcingRequest> merge_requests_;
    std::optional<Drawn> drawn_;
    std::uint64_t card_builds_ = 0;

    QLabel* subtitle_ = nullptr;
    QPushButton* merge_ = nullptr;
    QPushButton* clear_selection_ = nullptr;
    QPushButton* new_standalone_ = nullptr;
    std::vector<std::pair<std::uint8_t, QPushButton*>> chips_;
    QPushButton* clear_filters_ = nullptr;
    QWidget* error_box_ = nullptr;
    QLabel* error_text_ = nullptr;
    QWidget* scroll_ = nullptr;
    QWidget* cards_host_ = nullptr;
    QVBoxLayout* cards_layout_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* empty_new_ = nullptr;
    QPushButton* empty_reset_ = nullptr;
    ListPagerBar* pager_ = nullptr;
    std::vector<QPointer<QWidget>> cards_;
};

// Status filter "all", first page, the search input emptied; a frame.
void reset_sourcing_list_filters(QuotesView& view);

}  // namespace zarem::ui::quote_builder
