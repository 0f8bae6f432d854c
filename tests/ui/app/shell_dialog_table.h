#pragma once
// The shell's dialog table: every dialog the sources make, each with the way
// the shell opens it over a running window and its primary button. Built once
// (beside the refusal guard, which also proves it complete against the
// sources) and walked by every suite that must judge each dialog in turn.
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"

namespace zarem::app {
class MainWindow;
}

namespace zarem::ui {

namespace quote_builder {
class QuotesView;
}

struct GuardDialog {
    const char* source;   // as dialogs_in_sources names it
    const char* id;       // the dialog's object name
    const char* primary;  // its primary button; "" for a dialog that only shows
    std::function<void()> open;
    std::vector<std::pair<const char*, const char*>> good = {};  // texts that let the form reach its other checks
    std::function<void()> after = {};  // closes what the opening left open under the dialog
    bool no_inputs = false;            // a dialog that only asks or shows: any input fails it
    // How the user first meets it where the opener makes choices for him
    // (a partner picked, a customer preset): the pick guard starts there too.
    std::function<void()> first_met = {};
    // The opener already is that first meeting: it clicks, sets and picks
    // nothing inside the dialog. Each entry says one of the two, so that a
    // new dialog cannot slip by with only the state its opener made.
    bool opens_as_first_met = false;
};

// An entry whose opener is how the user first meets the dialog.
inline GuardDialog opens_as_first_met(GuardDialog g) {
    g.opens_as_first_met = true;
    return g;
}

// What the table's openers need of the shell they open over: the window, its
// file (holding customer 1, quotation 2, order 1, and after `seed_documents`
// supplier 1, purchase order 1 and delivery note 1), and the clicks a user makes.
class DialogShell {
public:
    virtual ~DialogShell() = default;
    virtual app::MainWindow& shell_window() = 0;
    virtual db::SharedDatabase& shell_database() = 0;
    virtual void click(const char* id) = 0;
    virtual void seed_documents() = 0;
    virtual quote_builder::QuotesView* quotes_on_quote_two() = 0;
    virtual b2b::SalesOrderBundle order() = 0;
};

// Opens the views the openers need, builds the table over them and hands it
// to `use`; the openers stay valid until `use` returns.
void with_shell_dialog_table(DialogShell& shell, const std::function<void(std::span<const GuardDialog>)>& use);

}  // namespace zarem::ui
