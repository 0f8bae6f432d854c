#pragma once
// Where a list panel's state lives: with the panel, or with an owner (the
// quotations view, whose fields are the lists' state, so the shell's search
// shortcut and a reset of the view act on what the user sees).
#include <cstddef>
#include <functional>
#include <utility>

#include "ui/common/retire.h"

class QLineEdit;

namespace zarem::ui::quote_builder {

template <class State>
struct ListPanelOwner {
    // When set, the state lives with the owner: a chip, a switch, the pager
    // or a search ask for a new state here, and the owner hands it back
    // through the panel's `apply_state`. Unset, the panel keeps the state.
    std::function<void(const State&)> on_state_change;
    // The owner's state as it is now, which a request starts from (the
    // owner may have changed it since the panel last drew it).
    std::function<State()> owner_state;
    // The owner's search input, placed in the filter bar; none: the panel's own.
    QLineEdit* search_input = nullptr;

    // What a request starts from: the owner's state, or `drawn`, the panel's.
    State base(const State& drawn) const { return owner_state ? owner_state() : drawn; }
    // Hands `state` to the owner, or to `apply` (the panel's own) without one.
    template <class Apply>
    void request(const State& state, Apply&& apply) const {
        if (on_state_change)
            on_state_change(state);
        else
            std::forward<Apply>(apply)(state);
    }
    // What the pager asks for: page `page` of `page_size` rows.
    State paged(const State& drawn, std::size_t page, std::size_t page_size) const {
        State s = base(drawn);
        s.page = page;
        s.page_size = page_size;
        return s;
    }
    // What a new search asks for: the first page.
    State first_page(const State& drawn) const {
        State s = base(drawn);
        s.page = 0;
        return s;
    }
};

// Runs `action` with `owner` at the next turn of the event loop, once the
// click (or the menu) that asked for it has returned: what it starts may
// redraw the rows and with them the button itself. Dropped when the owner
// goes first.
template <class Owner, class F>
void later(Owner& owner, F action) {
    run_after_current_event(&owner, [&owner, action = std::move(action)]() mutable { action(owner); });
}

}  // namespace zarem::ui::quote_builder
