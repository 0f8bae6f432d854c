/*
 * Drives a real view over a temporary database, with its loaders replaced by lambdas that count,
 * hold back or fail their answers. A reload runs its loader on a pool thread and hands the result
 * back through the event loop, so the tests pump events with wait_until or settle before they look
 * at state a load has changed. Many of them check which results are dropped: those of an older
 * load, of a time before a reset, or for a customer or quotation no longer open. The rest cover
 * what role and user changes do to the open quotation, how inputs and quotation are kept in step,
 * and what the shell's entry points show. Loaders capture test locals by reference, so a load must
 * have ended before the test body does.
 */
#include "ui/quote_builder/quotes_view.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>

#include <latch>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "quote_view_support.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteViewTest;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// Rows get the ids 1, 2, 3 and so on in the order of the codes, so each row is distinct even when
// a test looks at nothing but its code.
std::vector<Quote> quote_rows(std::initializer_list<const char*> codes) {
    std::vector<Quote> rows;
    std::int64_t id = 1;
    for (const char* c : codes) {
        Quote q;
        q.id = id++;
        q.quote_code = c;
        rows.push_back(q);
    }
    return rows;
}

std::vector<std::string> codes_of(const std::vector<Quote>& rows) {
    std::vector<std::string> out;
    for (const auto& q : rows) out.push_back(q.quote_code);
    return out;
}

// The first load is held on its pool thread until the second has been applied, then let go. Its
// single old row arrives last and must not replace the two new ones.
TEST_F(QuoteViewTest, TwoReloadsFinishingInReverseOrderApplyOnlyTheSecond) {
    std::latch release_first(1);
    std::atomic<int> calls{0};
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        if (calls.fetch_add(1) == 0) {
            release_first.wait();
            return Result<std::vector<Quote>>(quote_rows({"CŨ"}));
        }
        return Result<std::vector<Quote>>(quote_rows({"MỚI-1", "MỚI-2"}));
    };
    reload_quote_list(*view);
    // The first load must have taken call number 0 before the second starts; otherwise the second
    // could be the one that is held, and the order under test would be turned round.
    ASSERT_TRUE(wait_until([&] { return calls.load() == 1; }));
    reload_quote_list(*view);
    ASSERT_TRUE(wait_until([&] { return view->quote_list().rows().size() == 2; }));
    release_first.count_down();
    // Gives the late result every chance to arrive; without this the checks below would pass
    // before it was delivered. It also ends the held load before the latch and the counter it
    // refers to go out of scope.
    settle();
    EXPECT_EQ(codes_of(view->quote_list().rows()), (std::vector<std::string>{"MỚI-1", "MỚI-2"}));
    EXPECT_EQ(view->quote_list().filtered_count(), 2u);
}

// Orders, sourcing requests and builder stock each have to recognise their own outdated result.
// One latch holds the first load of all three, so three pool threads are blocked while the second
// round runs and the pool needs room for both.
TEST_F(QuoteViewTest, EachListDropsAnOlderGeneration) {
    std::latch release(1);
    std::atomic<int> so_calls{0}, sr_calls{0}, stock_calls{0};
    view->loaders.sales_orders = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        SoListLoad load;
        // fetch_add returns the count before the call, so the first load sees 0. The comma
        // expression then waits for the latch and yields 5 rows; later calls get 1, which makes
        // the row count tell which load was applied.
        load.orders.resize(so_calls.fetch_add(1) == 0 ? (release.wait(), 5) : 1);
        return Result<SoListLoad>(std::move(load));
    };
    view->loaders.sourcing = [&](const db::SharedDatabase&, UserRole, const std::string&, bool) {
        std::vector<SourcingRequest> rows(sr_calls.fetch_add(1) == 0 ? (release.wait(), 5) : 1);
        return Result<std::vector<SourcingRequest>>(std::move(rows));
    };
    view->loaders.builder_stock = [&](const db::SharedDatabase&) {
        if (stock_calls.fetch_add(1) == 0) {
            release.wait();
            return AvailableStockMap{{1, 9.0}};
        }
        return AvailableStockMap{{2, 1.0}};
    };
    reload_sales_order_list(*view);
    reload_sourcing_request_list(*view);
    reload_builder_catalog(*view);
    ASSERT_TRUE(wait_until([&] { return so_calls == 1 && sr_calls == 1 && stock_calls == 1; }));
    reload_sales_order_list(*view);
    reload_sourcing_request_list(*view);
    reload_builder_catalog(*view);
    // Waits for the second round to be applied while the first is still held. The stock map is
    // told apart by its key: item 2 is the new answer, item 1 the old one.
    ASSERT_TRUE(wait_until([&] {
        return view->sales_orders().rows().size() == 1 && view->sourcing_requests().rows().size() == 1 &&
               view->builder().builder_catalog().contains(2);
    }));
    release.count_down();
    settle();
    EXPECT_EQ(view->sales_orders().rows().size(), 1u);
    EXPECT_EQ(view->sourcing_requests().rows().size(), 1u);
    EXPECT_EQ(view->builder().builder_catalog(), (AvailableStockMap{{2, 1.0}}));
}

// The reset starts a load of its own, which answers with no rows. The held one belongs to the time
// before the reset and may leave neither rows nor an error nor a toast behind.
TEST_F(QuoteViewTest, AResultStartedBeforeAResetIsDroppedSilently) {
    std::latch release(1);
    std::atomic<int> calls{0};
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        if (calls.fetch_add(1) == 0) {
            release.wait();
            return Result<std::vector<Quote>>(quote_rows({"TRƯỚC-RESET"}));
        }
        return Result<std::vector<Quote>>(std::vector<Quote>{});
    };
    reload_quote_list(*view);
    ASSERT_TRUE(wait_until([&] { return calls.load() == 1; }));
    reset_quotes_view(*view);
    // The held load keeps the pool busy, so settle waits out its 2000 ms limit for the pool here
    // before it goes on; the test is slow for that reason.
    settle();
    release.count_down();
    settle();
    EXPECT_TRUE(view->quote_list().rows().empty());
    EXPECT_FALSE(view->quote_list().load_error());
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

TEST_F(QuoteViewTest, AFailedLoadKeepsTheRowsAndTheNextGoodLoadClearsTheError) {
    std::atomic<int> calls{0};
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        // The answers go by call number: 0 is the first good load, 1 the failing reload of the
        // list, 2 the failing reload of the whole view, 3 the good one at the end. A further
        // reload anywhere in the test would shift them.
        switch (calls.fetch_add(1)) {
            case 0:
                return Result<std::vector<Quote>>(quote_rows({"A", "B"}));
            case 1:
            case 2:
                return Result<std::vector<Quote>>(fail("Lỗi khóa kết nối SQLite"));
            default:
                return Result<std::vector<Quote>>(quote_rows({"C"}));
        }
    };
    reload_quote_list(*view);
    ASSERT_TRUE(wait_until([&] { return view->quote_list().rows().size() == 2; }));
    reload_quote_list(*view);
    ASSERT_TRUE(wait_until([&] { return view->quote_list().load_error().has_value(); }));
    EXPECT_EQ(*view->quote_list().load_error(), "Lỗi khóa kết nối SQLite");
    EXPECT_EQ(codes_of(view->quote_list().rows()), (std::vector<std::string>{"A", "B"}));
    // The toast puts a fixed prefix before the loader's message, while the list keeps the bare
    // message.
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Không thể tải danh sách báo giá: Lỗi khóa kết nối SQLite"}));

    // The view's own reload of everything reports in the panel only.
    reload_quotes_view_data(*view);
    settle();
    EXPECT_TRUE(view->quote_list().load_error().has_value());
    // Still the one toast from the earlier reload, although the list failed a second time.
    EXPECT_EQ(toast_texts(view.get()).size(), 1u);

    reload_quote_list(*view);
    ASSERT_TRUE(wait_until([&] { return !view->quote_list().load_error().has_value(); }));
    EXPECT_EQ(codes_of(view->quote_list().rows()), (std::vector<std::string>{"C"}));
}

// Each loader notes which thread it ran on and what the view passed to it. Sales must reach the
// sourcing loader with the redact flag set, which shows that the view derives the flag from its
// role.
TEST_F(QuoteViewTest, LoadsRunOffTheUiThreadWithTheViewsRoleAndUser) {
    const auto ui_thread = std::this_thread::get_id();
    std::mutex m;
    std::vector<std::string> seen;
    // The four loads may run at the same time on different pool threads, so the shared list needs
    // the lock.
    auto note = [&](const std::string& what) {
        std::lock_guard lock(m);
        seen.push_back(what + (std::this_thread::get_id() == ui_thread ? ":ui" : ":pool"));
    };
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole role, const std::string& uid) {
        note("quotes/" + std::string(user_role_code(role)) + "/" + uid);
        return Result<std::vector<Quote>>(std::vector<Quote>{});
    };
    view->loaders.sales_orders = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        note("orders");
        return Result<SoListLoad>(SoListLoad{});
    };
    view->loaders.sourcing = [&](const db::SharedDatabase&, UserRole, const std::string&, bool redact) {
        note(redact ? "sourcing/redacted" : "sourcing/plain");
        return Result<std::vector<SourcingRequest>>(std::vector<SourcingRequest>{});
    };
    view->loaders.builder_stock = [&](const db::SharedDatabase&) {
        note("stock");
        return AvailableStockMap{};
    };
    // Role and user are written to the fields directly, not through the setters, so no load starts
    // before the one under test.
    view->role = UserRole::Sales;
    view->user_id = "u-7";
    reload_quotes_view_data(*view);
    settle();
    // The loads finish in no fixed order, so the notes are sorted before they are compared. No
    // lock is needed any more, since settle has waited for the pool.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"orders:pool", "quotes/sales/u-7:pool",
                                              "sourcing/redacted:pool", "stock:pool"}));
}

// The first visit builds the view and then sets its role, its user and its
// tab in one go: the loads start once for those inputs, not once per call
// with the earlier loads overtaken. A new user in the same turn, or a reload
// in a later turn, loads again.
TEST_F(QuoteViewTest, ReloadsAskedTwiceInOneTurnLoadOnce) {
    // Lets whatever is still queued from building the view run against the quiet loaders and ends
    // the current turn, so that nothing from the set-up is counted below.
    settle();
    std::mutex m;
    std::vector<std::string> seen;
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string& uid) {
        std::lock_guard lock(m);
        seen.push_back("quotes/" + uid);
        return Result<std::vector<Quote>>(std::vector<Quote>{});
    };
    view->loaders.sales_orders = [&](const db::SharedDatabase&, UserRole, const std::string& uid) {
        std::lock_guard lock(m);
        seen.push_back("orders/" + uid);
        return Result<SoListLoad>(SoListLoad{});
    };
    // The loads of `n` names, once they have all run, and any more that a
    // short wait after them brings.
    auto taken = [&](std::size_t n) {
        EXPECT_TRUE(wait_until([&] {
            std::lock_guard lock(m);
            return seen.size() >= n;
        }));
        settle(50);
        std::lock_guard lock(m);
        std::sort(seen.begin(), seen.end());
        return std::exchange(seen, {});
    };
    // Three calls in one turn ask for the same role, user and lists, so one load of each list is
    // enough: two names, not six.
    set_quotes_view_role(*view, UserRole::Manager);
    reload_quotes_view_data(*view);
    set_quotes_view_tab(*view, kQuoteListTab);
    EXPECT_EQ(taken(2), (std::vector<std::string>{"orders/", "quotes/"}));

    // The first reload starts for the empty user. The change to u-2 is a new input and loads again
    // at once, and the reload after it asks for the same input and adds nothing. That makes 2 + 2
    // = 4 loads.
    reload_quotes_view_data(*view);
    set_quotes_view_current_user(*view, "u-2", "Bình", "", "");
    reload_quotes_view_data(*view);
    EXPECT_EQ(taken(4), (std::vector<std::string>{"orders/", "orders/u-2", "quotes/", "quotes/u-2"}));
    // The record of what was loaded in this turn is cleared from the event loop. Without this wait
    // the next reload could still fall into the same turn and be swallowed.
    ASSERT_TRUE(wait_until([&] { return !view->reloaded_this_turn; }));
    reload_quotes_view_data(*view);
    EXPECT_EQ(taken(2), (std::vector<std::string>{"orders/u-2", "quotes/u-2"}));
}

// Unsaved edits outrank a fresh sign-in of the same user. The id comes in as ' u1 ', so it has to
// be trimmed before the comparison, or it would count as another user.
TEST_F(QuoteViewTest, SameUserWithADirtyUnsavedQuotationChangesNothing) {
    set_quotes_view_current_user(*view, "u1", "An", "an@x.vn", "0901");
    settle();
    std::atomic<int> reloads{0};
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        ++reloads;
        return Result<std::vector<Quote>>(std::vector<Quote>{});
    };
    view->builder().set_dirty(true);
    // The sender e-mail is emptied on purpose: on a clean quotation an empty field would be filled
    // in, so this shows that a dirty one is left alone altogether.
    change_open_quote(view->builder(), [&](Quote& q) { q.sender_email = ""; });
    const Quote before = view->builder().quote();
    set_quotes_view_current_user(*view, " u1 ", "An Mới", "moi@x.vn", "0902");
    settle();
    EXPECT_EQ(view->builder().quote().sender_email, before.sender_email);
    EXPECT_EQ(view->builder().quote().created_by_name, before.created_by_name);
    EXPECT_EQ(reloads.load(), 0);
    EXPECT_EQ(view->user_name, "An Mới");  // the identity itself is stored
}

// Who signs in decides how much is overwritten. For the same user a field that has a value stays
// and an empty one is filled; for another user the sender fields are replaced. Taking over a user
// is not an edit, so the quotation is still clean at the end.
TEST_F(QuoteViewTest, ACleanUnsavedQuotationTakesTheUserFieldByField) {
    set_quotes_view_current_user(*view, "u1", "An", "an@x.vn", "0901");
    settle();
    EXPECT_EQ(view->builder().quote().created_by_id, "u1");
    EXPECT_EQ(view->builder().quote().sender_email, "an@x.vn");
    EXPECT_EQ(view->builder().sender_email_input()->text().toStdString(), "an@x.vn");

    // A sender e-mail set for this quotation stays when the same user signs in again ...
    change_open_quote(view->builder(), [&](Quote& q) {
        q.sender_email = "rieng@x.vn";
        q.sender_phone = "";
    });
    set_quotes_view_current_user(*view, "u1", "An", "an@x.vn", "0909");
    settle();
    EXPECT_EQ(view->builder().quote().sender_email, "rieng@x.vn");
    EXPECT_EQ(view->builder().quote().sender_phone, "0909");  // an empty field is filled

    // ... and goes when another user signs in.
    std::atomic<int> reloads{0};
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        ++reloads;
        return Result<std::vector<Quote>>(std::vector<Quote>{});
    };
    // A different id also changes which quotations may be listed, hence the single reload counted
    // below.
    set_quotes_view_current_user(*view, "u2", "Bình", "binh@x.vn", "0912");
    settle();
    EXPECT_EQ(view->builder().quote().sender_email, "binh@x.vn");
    EXPECT_EQ(view->builder().quote().created_by_id, "u2");
    EXPECT_EQ(view->builder().quote().created_by_name, "Bình");
    EXPECT_EQ(view->builder().sender_name_input()->text().toStdString(), "Bình");
    EXPECT_EQ(reloads.load(), 1);
    EXPECT_FALSE(view->builder().dirty());
}

// The id 4 makes this a saved quotation. Its sender belongs to the record and is not rewritten by
// a sign-in, even when the user changes; just the list is loaded again.
TEST_F(QuoteViewTest, ASavedQuotationReloadsOnlyWhenTheUserChanged) {
    std::atomic<int> reloads{0};
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        ++reloads;
        return Result<std::vector<Quote>>(std::vector<Quote>{});
    };
    // Sets the current user without the setter, so that the first call below counts as the same
    // user.
    view->user_id = "u1";
    change_open_quote(view->builder(), [&](Quote& q) {
        q.id = 4;
        q.sender_email = "cu@x.vn";
    });
    set_quotes_view_current_user(*view, "u1", "An", "an@x.vn", "");
    settle();
    EXPECT_EQ(reloads.load(), 0);
    set_quotes_view_current_user(*view, "u2", "Bình", "binh@x.vn", "");
    settle();
    EXPECT_EQ(reloads.load(), 1);
    EXPECT_EQ(view->builder().quote().sender_email, "cu@x.vn");  // a saved quotation keeps its sender
}

TEST_F(QuoteViewTest, TheMineSwitchIsClearedForSalesAndForNobody) {
    struct Case {
        UserRole role;
        const char* id;
        bool stays_on;
    };
    const Case cases[] = {{UserRole::Sales, "u1", false},
                          {UserRole::Manager, "", false},
                          {UserRole::Manager, "u1", true}};
    for (const auto& c : cases) {
        view->role = c.role;
        QuoteListTab& list = view->quote_list();
        // The list starts with the switch on and on page 3. Clearing the switch changes which rows
        // match, so the page has to go back to 0, or the list could show a page past its end.
        list.set_state(list.preset(), true, 3, list.pager().page_size);
        set_quotes_view_current_user(*view, c.id, "", "", "");
        EXPECT_EQ(view->quote_list().mine_only(), c.stays_on) << user_role_code(c.role) << " '" << c.id << "'";
        if (!c.stays_on) {
            EXPECT_EQ(view->quote_list().pager().page, 0u);
        }
        EXPECT_EQ(view->quote_list().table().user_id, c.id);
    }
}

// A role that may edit keeps the unsaved state, a read-only one drops it: the same dirty builder
// survives the change to Sales but not the one to Accountant. The new role must reach both tables
// as well, since each holds a copy of its own.
TEST_F(QuoteViewTest, RoleSetter) {
    view->builder().set_dirty(true);
    view->quote_list().set_mine_only(true);
    set_quotes_view_role(*view, UserRole::Sales);
    EXPECT_TRUE(view->builder().dirty());  // Sales may edit
    EXPECT_FALSE(view->quote_list().mine_only());
    EXPECT_EQ(view->quote_list().table().role, UserRole::Sales);
    EXPECT_EQ(view->sales_orders().table().role, UserRole::Sales);
    set_quotes_view_role(*view, UserRole::Accountant);
    EXPECT_FALSE(view->builder().dirty());
}

TEST_F(QuoteViewTest, PurchasingNeverStartsACreditLoad) {
    std::atomic<int> loads{0};
    view->loaders.customer_credit = [&](const db::SharedDatabase&, std::int64_t id, UserRole,
                                        const std::string&) {
        ++loads;
        b2b::CustomerCreditSummary s;
        s.customer_id = id;
        return std::optional(s);
    };
    change_open_quote(view->builder(), [&](Quote& q) { q.customer_id = 12; });
    // A first load under the role the view starts with shows that the loader is reached and fills
    // the summary; without it, a count that stays at 1 would prove nothing about Purchasing.
    reload_customer_credit(*view);
    ASSERT_TRUE(wait_until([&] { return view->builder().customer_credit().has_value(); }));
    EXPECT_EQ(view->builder().customer_credit()->customer_id, 12);

    set_quotes_view_role(*view, UserRole::Purchasing);
    settle();
    // For Purchasing the call removes the summary loaded earlier and starts nothing, so figures
    // from a former role do not stay on the screen.
    reload_customer_credit(*view);
    settle();
    EXPECT_FALSE(view->builder().customer_credit().has_value());
    EXPECT_EQ(loads.load(), 1);

    view->role = UserRole::Manager;
    change_open_quote(view->builder(), [&](Quote& q) { q.customer_id.reset(); });
    view->builder().set_customer_credit(b2b::CustomerCreditSummary{});
    // Without a customer there is nothing to load, and the old summary is cleared within the call
    // itself: the check follows without any event processing.
    reload_customer_credit(*view);
    EXPECT_FALSE(view->builder().customer_credit().has_value());
    EXPECT_EQ(loads.load(), 1);
}

// The load for customer 1 is held while customer 2 is chosen. Choosing the customer starts the
// second load by itself, with no reload call here. The late answer for customer 1 must not put
// that customer's credit beside customer 2's name.
TEST_F(QuoteViewTest, ACreditResultForThePreviousCustomerIsDropped) {
    std::latch release(1);
    view->loaders.customer_credit = [&](const db::SharedDatabase&, std::int64_t id, UserRole,
                                        const std::string&) {
        // The loader decides by customer id and not by call number, so the test need not wait for
        // the first load to begin before it goes on.
        if (id == 1) release.wait();
        b2b::CustomerCreditSummary s;
        s.customer_id = id;
        return std::optional(s);
    };
    change_open_quote(view->builder(), [&](Quote& q) { q.customer_id = 1; });
    reload_customer_credit(*view);
    Customer other;
    other.id = 2;
    other.name = "Khách 2";
    set_builder_customer(*view, other);
    ASSERT_TRUE(wait_until([&] { return view->builder().customer_credit().has_value(); }));
    release.count_down();
    settle();
    EXPECT_EQ(view->builder().customer_credit()->customer_id, 2);
    EXPECT_EQ(view->builder().quote().customer_name, "Khách 2");
    EXPECT_TRUE(view->builder().dirty());
}

TEST_F(QuoteViewTest, APickedCustomerNeedsTheSameEpochAndTheEditRight) {
    Customer c;
    c.id = 3;
    c.name = " Chị Lan ";
    // The epoch is the one a picker would have noted when it was opened. The reset raises it, so a
    // customer picked before the reset cannot land in the new quotation.
    const auto epoch = view->view_epoch;
    reset_quotes_view(*view);
    apply_picked_customer(*view, epoch, c);  // picked before the reset
    EXPECT_FALSE(view->builder().customer());
    // The epoch now matches, so the role alone refuses the customer: an Accountant may not edit.
    view->role = UserRole::Accountant;
    apply_picked_customer(*view, view->view_epoch, c);
    EXPECT_FALSE(view->builder().customer());
    view->role = UserRole::Sales;
    apply_picked_customer(*view, view->view_epoch, c);
    ASSERT_TRUE(view->builder().customer());
    EXPECT_EQ(view->builder().quote().customer_id, 3);
    // The name is trimmed on its way into the quotation.
    EXPECT_EQ(view->builder().quote().customer_name, "Chị Lan");
}

// Every kind of state is first moved away from its default, mostly through setters that start no
// load, and then checked field by field after one reset.
TEST_F(QuoteViewTest, ResetReturnsEverythingToItsDefaults) {
    QSignalSpy tabs(view.get(), &QuotesView::tab_changed);
    // Writing the field directly emits no tab_changed, so the spy counts just the signal from the
    // reset.
    view->tab = kBuilderTab;
    view->quote_list().apply_load(quote_rows({"A"}), std::nullopt);
    view->quote_list().apply_load_error("x");
    SoListExtras extras;
    extras.returned_credit[1] = 5;
    view->sales_orders().apply_load(std::vector<b2b::SalesOrderListRow>(2), std::move(extras), std::nullopt,
                                    std::nullopt, false);
    view->sourcing_requests().apply_load(std::vector<SourcingRequest>(3), SourcingListIndex{});
    view->sourcing_requests().set_selected(1, true);
    view->sourcing_requests().set_selected(2, true);
    view->builder().set_catalog_available(1, 3.0);
    view->builder().set_price_notice({"giá"});
    {
        CompanySettings settings = view->builder().settings();
        // A changed prefix tells whether the reset really restored the settings: the first code
        // below has to be BG-001 and not one that starts with Q-.
        settings.quote_prefix = "Q-";
        view->builder().set_settings(std::move(settings));
    }
    view->quote_list().set_state(12, true, 0, 20);
    view->sales_orders().set_filter_and_page("awaiting_deposit", 0, 20);
    view->sourcing_requests().set_status_filter(1);
    view->quote_list().search_input()->setText("abc");
    view->sales_orders().search_input()->setText("def");
    view->busy = true;
    view->builder().set_saving(true);
    view->builder().set_dirty(true);
    view->builder().set_saved_status(QuoteStatus::Sent);
    open_lines(3, 7);
    view->builder().mark_qty(1, "0");
    const auto epoch = view->view_epoch;

    reset_quotes_view(*view);

    // The epoch rises by exactly one. Results and picked customers that carry the old value are
    // refused from here on.
    EXPECT_EQ(view->view_epoch, epoch + 1);
    EXPECT_FALSE(view->busy || view->builder().saving() || view->builder().dirty());
    EXPECT_FALSE(view->builder().saved_status());
    EXPECT_TRUE(view->quote_list().rows().empty() && view->sales_orders().rows().empty() && view->sourcing_requests().rows().empty());
    EXPECT_FALSE(view->quote_list().load_error());
    EXPECT_TRUE(view->sales_orders().extras().returned_credit.empty());
    EXPECT_TRUE(view->sourcing_requests().selected_ids().empty());
    EXPECT_TRUE(view->builder().builder_catalog().empty());
    EXPECT_TRUE(view->builder().price_notice().empty());
    EXPECT_EQ(view->builder().settings(), default_company_settings());
    EXPECT_EQ(view->quote_list().preset(), kQuotePresetAll);
    EXPECT_FALSE(view->quote_list().mine_only());
    EXPECT_FALSE(view->sales_orders().status_filter());
    EXPECT_EQ(view->sourcing_requests().status_filter(), kSourcingFilterAll);
    EXPECT_TRUE(view->quote_list().search_input()->text().isEmpty());
    EXPECT_TRUE(view->sales_orders().search_input()->text().isEmpty());
    EXPECT_TRUE(view->builder().lines().empty());
    EXPECT_TRUE(view->builder().marks().empty());
    EXPECT_TRUE(view->builder().line_rows().empty());
    EXPECT_EQ(view->builder().quote().id, 0);
    // No events have run since the reset, so this is the code set at once from the default prefix.
    // The one with the date arrives with the defaults load, after settle below.
    EXPECT_EQ(view->builder().quote().quote_code, "BG-001");
    EXPECT_EQ(view->tab, kQuoteListTab);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.at(0).at(0).value<std::uint8_t>(), kQuoteListTab);
    settle();
    EXPECT_EQ(view->builder().quote().quote_code, "BG-20250307-001");  // the defaults load answered
}

// All of this is set within the call, before the defaults load answers. The offer is valid for 15
// days: 7 March plus 15 is 22 March. The quotation holds the date as 2025-03-22, the input shows
// it as 22/03/2025.
TEST_F(QuoteViewTest, ANewQuotationTakesItsDefaults) {
    view->user_id = "u1";
    view->user_name = "An";
    reset_builder_to_new_quote(*view);
    EXPECT_EQ(view->builder().quote().issue_date, "2025-03-07");
    EXPECT_EQ(view->builder().quote().valid_until, "2025-03-22");
    EXPECT_EQ(view->builder().quote().customer_name, "Chưa chọn khách hàng");
    EXPECT_EQ(view->builder().quote().created_by_id, "u1");
    EXPECT_EQ(view->builder().quote().vat_percent, 10);
    EXPECT_EQ(view->builder().quote().image_mode, QuoteImageMode::None);
    EXPECT_EQ(view->builder().valid_until_input()->text().toStdString(), "22/03/2025");
    EXPECT_EQ(view->builder().terms_input()->toPlainText().toStdString(),
              view->builder().settings().default_terms);
    EXPECT_FALSE(view->builder().dirty());
}

// The defaults arrive after the user may have started typing. The held loader puts the edit
// between the reset and the answer, and two rounds show which parts of the answer still apply.
TEST_F(QuoteViewTest, TheDefaultsLoadKeepsWhatTheUserTyped) {
    CompanySettings fresh = default_company_settings();
    fresh.default_terms = "Điều khoản mới";
    fresh.default_custom_columns = {{"origin", "Xuất xứ", true}};
    std::latch release(1);
    view->loaders.new_quote_defaults = [&](const db::SharedDatabase&) {
        release.wait();
        return NewQuoteDefaults{fresh, "BG-20250307-004"};
    };

    // The user typed a code of his own: it stays, and so do his terms.
    reset_builder_to_new_quote(*view);
    view->builder().code_input()->setText("BG-RIENG");
    EXPECT_TRUE(view->builder().dirty());
    release.count_down();
    settle();
    EXPECT_EQ(view->builder().code_input()->text().toStdString(), "BG-RIENG");
    // The settings themselves are taken over in spite of the edit; they serve the next quotation
    // as well.
    EXPECT_EQ(view->builder().settings().default_terms, "Điều khoản mới");

    // Only the notes were edited: the real code, the new terms and columns arrive.
    std::latch release2(1);
    // A std::latch cannot be used a second time, so the second round has one of its own.
    view->loaders.new_quote_defaults = [&](const db::SharedDatabase&) {
        release2.wait();
        return NewQuoteDefaults{fresh, "BG-20250307-005"};
    };
    // The first round left the new terms in the settings. Going back to the defaults makes sure
    // that the terms checked below came with this answer and were not there from the start.
    view->builder().set_settings(default_company_settings());
    reset_builder_to_new_quote(*view);
    // A column added before the answer arrives must survive it. The result is a merge: the default
    // column comes first, the user's own after it, 'origin' and then 'lead_time'.
    change_open_quote(view->builder(), [&](Quote& q) {
        q.column_config.push_back({"lead_time", "Tiến độ", true});
    });
    view->builder().notes_input()->setPlainText("Giao buổi sáng");
    EXPECT_TRUE(view->builder().dirty());
    release2.count_down();
    settle();
    EXPECT_EQ(view->builder().quote().quote_code, "BG-20250307-005");
    EXPECT_EQ(view->builder().code_input()->text().toStdString(), "BG-20250307-005");
    EXPECT_EQ(view->builder().terms_input()->toPlainText().toStdString(), "Điều khoản mới");
    ASSERT_EQ(view->builder().quote().column_config.size(), 2u);
    EXPECT_EQ(view->builder().quote().column_config[0].key, "origin");
    EXPECT_EQ(view->builder().quote().column_config[1].key, "lead_time");
    EXPECT_EQ(view->builder().notes_input()->toPlainText().toStdString(), "Giao buổi sáng");
    // The notes are still an unsaved edit, so applying the defaults must not mark the quotation
    // clean.
    EXPECT_TRUE(view->builder().dirty());
}

TEST_F(QuoteViewTest, ProgrammaticWritesNeverMarkDirty) {
    view->builder().set_notes("ghi chú");
    view->builder().set_discount_value(15);
    // Writes every value into the widgets, which makes them report changes just as typing does.
    // The view has to tell its own writes apart, or opening a quotation would mark it as edited.
    write_quote_into_builder_inputs(*view);
    EXPECT_FALSE(view->builder().dirty());
    EXPECT_EQ(view->builder().discount_input()->text().toStdString(), "15");
    // setText stands for typing in these tests. QLineEdit emits textChanged for it but not
    // textEdited, so a builder that listened to textEdited would fail here.
    view->builder().sender_phone_input()->setText("0988");  // typing
    EXPECT_TRUE(view->builder().dirty());

    view->builder().set_dirty(false);
    view->role = UserRole::Purchasing;
    view->builder().sender_phone_input()->setText("0977");
    EXPECT_FALSE(view->builder().dirty());  // a read-only role never dirties the quotation
}

// What the inputs hold and what the quotation gets differ by field. Code and e-mail are trimmed,
// '5/3/2026' is read with the day first and becomes 2026-03-05, and '13%' becomes 13. A date that
// cannot be read stays as typed, and the notes keep their blanks and line break.
TEST_F(QuoteViewTest, ReadingTheInputsBack) {
    Customer c;
    c.id = 9;
    view->builder().set_customer(c);
    view->builder().code_input()->setText("  BG-7 ");
    view->builder().issue_date_input()->setText("5/3/2026");
    view->builder().valid_until_input()->setText("sớm nhất");
    view->builder().discount_input()->setText("13%");
    view->builder().sender_email_input()->setText(" a@b.vn ");
    view->builder().notes_input()->setPlainText(" Kính gửi (Attn): Anh A\n");
    read_builder_inputs_into_quote(*view);
    EXPECT_EQ(view->builder().quote().quote_code, "BG-7");
    EXPECT_EQ(view->builder().quote().issue_date, "2026-03-05");
    EXPECT_EQ(view->builder().quote().valid_until, "sớm nhất");
    EXPECT_EQ(view->builder().quote().discount_value, 13);
    EXPECT_EQ(view->builder().quote().sender_email, "a@b.vn");
    EXPECT_EQ(view->builder().quote().notes, " Kính gửi (Attn): Anh A\n");
    // The id comes from the customer set on the builder above; it was never written to the
    // quotation directly.
    EXPECT_EQ(view->builder().quote().customer_id, 9);
}

TEST_F(QuoteViewTest, TabsAndTheirReloads) {
    std::atomic<int> stock{0}, orders{0}, sourcing{0}, quotes{0}, refresh{0};
    view->loaders.builder_stock = [&](const db::SharedDatabase&) {
        ++stock;
        return AvailableStockMap{};
    };
    view->loaders.sales_orders = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        ++orders;
        return Result<SoListLoad>(SoListLoad{});
    };
    view->loaders.sourcing = [&](const db::SharedDatabase&, UserRole, const std::string&, bool) {
        ++sourcing;
        return Result<std::vector<SourcingRequest>>(std::vector<SourcingRequest>{});
    };
    view->loaders.quote_list = [&](const db::SharedDatabase&, UserRole, const std::string&) {
        ++quotes;
        return Result<std::vector<Quote>>(std::vector<Quote>{});
    };
    view->loaders.open_quote_refresh = [&](const db::SharedDatabase&, UserRole, std::int64_t, bool, bool) {
        ++refresh;
        return OpenQuoteRefresh{};
    };
    // An id makes the quotation a saved one; with 0 the builder tab would not refresh it.
    change_open_quote(view->builder(), [&](Quote& q) { q.id = 5; });
    set_quotes_view_tab(*view, kBuilderTab);
    settle();
    EXPECT_EQ(std::tuple(stock.load(), refresh.load(), orders.load(), sourcing.load(), quotes.load()),
              std::tuple(1, 1, 0, 0, 0));
    // Two tab changes in one turn: each loads its own list, so neither swallows the other.
    set_quotes_view_tab(*view, kSalesOrderTab);
    set_quotes_view_tab(*view, kSourcingTab);
    settle();
    EXPECT_EQ(std::tuple(orders.load(), sourcing.load()), std::tuple(1, 1));
    set_quotes_view_tab(*view, 9);  // anything else shows the list and reloads everything
    settle();
    // Showing everything brings the first load of the quotation list and the second of orders,
    // stock and open quotation.
    EXPECT_EQ(std::tuple(quotes.load(), orders.load(), stock.load(), refresh.load()),
              std::tuple(1, 2, 2, 2));
    EXPECT_EQ(view->tab_stack->currentIndex(), kQuoteListTab);

    QSignalSpy spy(view.get(), &QuotesView::tab_changed);
    // Switching moves the stack and emits the signal, but leaves the data as it is;
    // set_quotes_view_tab is the call that also loads.
    switch_quotes_view_tab(*view, kSalesOrderTab);
    settle();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(view->tab_stack->currentIndex(), kSalesOrderTab);
    EXPECT_EQ(orders.load(), 2);  // switching reloads nothing

    // A busy or unsaved builder does not refresh its quotation.
    view->busy = true;
    refresh_open_quote(*view);
    view->busy = false;
    change_open_quote(view->builder(), [&](Quote& q) { q.id = 0; });
    refresh_open_quote(*view);
    settle();
    // The count is still 2 from the tab changes: the busy builder and the quotation with id 0 both
    // refused.
    EXPECT_EQ(refresh.load(), 2);
}

TEST_F(QuoteViewTest, ShellPresetsAndSearches) {
    struct Case {
        std::uint8_t code;
        std::uint8_t preset;
    };
    // The shell's codes are not the list's own presets: 255, 0, 1 and 4 are translated to 8, 9, 10
    // and 12, while 2 and 15 pass through unchanged.
    const Case cases[] = {{255, 8}, {0, 9}, {1, 10}, {4, 12}, {2, 2}, {15, 15}};
    for (const auto& c : cases) {
        view->tab = kSalesOrderTab;
        QuoteListTab& list = view->quote_list();
        // Starts from another tab and from page 4, so that both the move to the list and the
        // return to page 0 can be seen.
        list.set_state(list.preset(), list.mine_only(), 4, list.pager().page_size);
        apply_quote_list_preset(*view, c.code);
        EXPECT_EQ(view->quote_list().preset(), c.preset) << int(c.code);
        EXPECT_EQ(view->tab, kQuoteListTab);
        EXPECT_EQ(view->quote_list().pager().page, 0u);
    }
    show_quote_list_with_search(*view, 1, "BG-7");
    EXPECT_EQ(view->quote_list().preset(), 10);
    EXPECT_EQ(view->quote_list().search_input()->text().toStdString(), "BG-7");
    // No search text means an empty box, not the old one kept: the BG-7 from the call before must
    // be gone, or it would hide rows of the new preset.
    show_quote_list_with_search(*view, 255, std::nullopt);
    EXPECT_TRUE(view->quote_list().search_input()->text().isEmpty());
    view->quote_list().search_input()->setText("x");
    show_expiring_quotes(*view);
    EXPECT_EQ(view->quote_list().preset(), kQuotePresetExpiring);
    EXPECT_TRUE(view->quote_list().search_input()->text().isEmpty());
    show_sourcing_requests_with_search(*view, "SKU-1");
    EXPECT_EQ(view->tab, kSourcingTab);
    EXPECT_EQ(view->sourcing_requests().search_input()->text().toStdString(), "SKU-1");
}

TEST_F(QuoteViewTest, ShowingOneSalesOrderOpensItsDetail) {
    std::vector<std::int64_t> opened;
    // The hook takes the place of the dialog and notes which order it was given, so a test run
    // opens no window.
    view->hooks.open_so_detail_dialog = [&](QuotesView&, const b2b::SalesOrderBundle& b) {
        opened.push_back(b.order.id);
    };
    std::atomic<int> detail_loads{0};
    view->loaders.sales_order_detail = [&](const db::SharedDatabase&, std::int64_t id, UserRole,
                                           const std::string&) {
        ++detail_loads;
        // A missing order is a success with an empty optional. The view then opens nothing.
        if (id == 99) return Result<std::optional<b2b::SalesOrderBundle>>(std::nullopt);
        b2b::SalesOrderBundle b;
        b.order.id = id;
        return Result<std::optional<b2b::SalesOrderBundle>>(b);
    };
    std::vector<b2b::SalesOrderListRow> loaded(1);
    loaded[0].order.id = 3;
    view->sales_orders().apply_load(std::move(loaded), {}, std::nullopt, std::nullopt, false);

    // The list's rows hold no lines: even a loaded order is read whole first.
    show_sales_orders_with_search(*view, "SO-3", true, 3);
    ASSERT_TRUE(wait_until([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(view->tab, kSalesOrderTab);
    EXPECT_EQ(view->sales_orders().status_filter(), std::optional<std::string>("awaiting_deposit"));
    EXPECT_EQ(view->sales_orders().search_input()->text().toStdString(), "SO-3");

    view->sales_orders().drop_rows();
    show_sales_orders_with_search(*view, std::nullopt, false, 8);  // not loaded: read first
    EXPECT_FALSE(view->sales_orders().status_filter());
    ASSERT_TRUE(wait_until([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.back(), 8);

    show_sales_orders_with_search(*view, std::nullopt, false, 99);  // missing: nothing
    show_sales_orders_with_search(*view, std::nullopt, false, 0);   // no order asked for
    settle();
    EXPECT_EQ(opened.size(), 2u);
    // Orders 3, 8 and 99 were read, the id 0 was not; 99 was read but not found, hence three loads
    // and two dialogs.
    EXPECT_EQ(detail_loads.load(), 3);
}

// Work is left pending on purpose: a discount typed but not read, a sender name not yet shown,
// lines without input rows and a tab set without its stack page. One frame has to catch up on all
// of it.
TEST_F(QuoteViewTest, AFrameWritesPendingInputsAndComputesTheTotals) {
    view->tab = kBuilderTab;
    view->builder().set_lines({line("A", 2, 100'000), line("B", 1, 50'000)});
    change_open_lines(view->builder(), [&](std::vector<QuoteItem>& l) {
        l[0].vat_percent = 10;
        l[1].vat_percent = 0;
    });
    view->builder().discount_input()->setText("10%");
    change_open_quote(view->builder(), [&](Quote& q) { q.discount_is_amount = false; });
    // The flag asks the next frame to write the sender into its inputs. The frame clears it again,
    // so later frames do not overwrite what the user types there.
    view->builder().set_sync_sender_inputs(true);
    change_open_quote(view->builder(), [&](Quote& q) { q.sender_name = "Người gửi"; });
    int frames = 0;
    QObject::connect(view.get(), &QuotesView::frame_rendered, [&] { ++frames; });
    view->request_redraw();
    view->request_redraw();
    settle();
    EXPECT_EQ(frames, 1);  // two requests, one frame
    EXPECT_EQ(view->builder().quote().discount_value, 10);
    // 2 x 100,000 + 1 x 50,000 = 250,000. The typed '10%' is read in the same frame and before the
    // totals are computed, so the discount is already 25,000.
    EXPECT_EQ(view->builder().totals().subtotal, 250'000);
    EXPECT_EQ(view->builder().totals().discount_amount, 25'000);
    EXPECT_EQ(view->builder().sender_name_input()->text().toStdString(), "Người gửi");
    EXPECT_FALSE(view->builder().sync_sender_inputs());
    EXPECT_EQ(view->builder().line_rows().size(), 2u);  // the visible page got its inputs
    EXPECT_EQ(view->tab_stack->currentIndex(), kBuilderTab);
}

TEST_F(QuoteViewTest, HeaderSubtitle) {
    Quote q;
    q.id = 0;
    EXPECT_EQ(builder_header_subtitle(q, "", false), "Tạo báo giá mới");
    EXPECT_EQ(builder_header_subtitle(q, "", true), "Báo giá mới • Có thay đổi chưa lưu");
    q.id = 4;
    q.quote_code = "BG-1";
    q.version = 2;
    // A blank code input falls back to the quotation's own code, and the version follows after a
    // dot: BG-1 with version 2 reads BG-1.2. Text in the input wins and is trimmed.
    EXPECT_EQ(builder_header_subtitle(q, "  ", false), "Đang chỉnh sửa BG-1.2");
    EXPECT_EQ(builder_header_subtitle(q, " BG-1-MOI ", true),
              "Đang chỉnh sửa BG-1-MOI.2 • Có thay đổi chưa lưu");
}

// Runs the refresh through four cases on the same quotation: nothing changed, changed elsewhere,
// changed while the builder is dirty, and answered after another quotation was opened.
TEST_F(QuoteViewTest, RefreshOfTheOpenQuotation) {
    open_lines(2, 5);
    view->builder().set_updated_at("2025-03-07T01:00:00Z");
    view->builder().set_status(QuoteStatus::Draft);
    OpenQuoteRefresh answer;
    SourcingRequest sr;
    sr.id = 3;
    sr.quote_item_id = 11;
    answer.sourcing = {sr};
    answer.ordered = {{11, 1.0}};
    answer.settings.quote_prefix = "NEW-";
    QuoteBundle same;
    same.quote = view->builder().quote();
    same.items = view->builder().lines();
    answer.bundle = same;
    // The loader reads the answer by reference from a pool thread, so the test changes it just
    // between a settle and the next refresh, when no load is running.
    view->loaders.open_quote_refresh = [&](const db::SharedDatabase&, UserRole, std::int64_t, bool,
                                           bool reload) {
        OpenQuoteRefresh a = answer;
        if (!reload) a.bundle.reset();
        return a;
    };
    QLineEdit* first_qty = qty_input(0);
    refresh_open_quote(*view);
    settle();
    EXPECT_EQ(view->builder().settings().quote_prefix, "NEW-");
    EXPECT_EQ(view->builder().sourcing_by_line().at(11).id, 3);
    EXPECT_EQ(view->builder().ordered_qty_by_line().at(11), 1.0);
    // The same pointer means the row was not rebuilt. A rebuild would replace the input and take
    // the focus and cursor of a user who is typing in it.
    EXPECT_EQ(qty_input(0), first_qty);  // nothing visible changed: the rows stay

    // A change made elsewhere replaces the quotation and rebuilds the rows.
    answer.bundle->quote.updated_at = "2025-03-07T02:00:00Z";
    answer.bundle->items[1].quantity = 9;
    refresh_open_quote(*view);
    settle();
    EXPECT_EQ(view->builder().lines()[1].quantity, 9);
    EXPECT_EQ(view->builder().quote().updated_at, "2025-03-07T02:00:00Z");
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::Draft);
    EXPECT_EQ(qty_input(1)->text().toStdString(), "9");

    // A dirty builder keeps its lines; only the side data comes in.
    view->builder().set_dirty(true);
    // The stored line now says 4 while the builder holds 9 and is dirty. Overwriting it would lose
    // the user's edit, so just the ordered quantity, which is not editable here, moves to 2.
    answer.bundle->items[1].quantity = 4;
    answer.ordered = {{11, 2.0}};
    refresh_open_quote(*view);
    settle();
    EXPECT_EQ(view->builder().lines()[1].quantity, 9);
    EXPECT_EQ(view->builder().ordered_qty_by_line().at(11), 2.0);

    // Another quotation opened meanwhile: the result is dropped.
    view->builder().set_dirty(false);
    std::latch release(1);
    view->loaders.open_quote_refresh = [&](const db::SharedDatabase&, UserRole, std::int64_t, bool, bool) {
        release.wait();
        return answer;
    };
    refresh_open_quote(*view);
    // The load was started for quotation 5 and is still held when the id becomes 6, so its answer
    // no longer fits what is open.
    change_open_quote(view->builder(), [&](Quote& q) { q.id = 6; });
    release.count_down();
    settle();
    EXPECT_EQ(view->builder().ordered_qty_by_line().at(11), 2.0);
    // This is the line that tells: the answer carries a quantity of 4, so 9 shows that it was
    // dropped. The ordered quantity is 2 either way.
    EXPECT_EQ(view->builder().lines()[1].quantity, 9);
}

// Three calls have to be refused before any load starts: by the Accountant role, by the order id 0
// and by a view that is already busy.
TEST_F(QuoteViewTest, ReservationExtension) {
    std::atomic<int> calls{0};
    zarem::Actor seen;
    view->loaders.extend_reservation = [&](const db::SharedDatabase&, const zarem::Actor& actor,
                                           std::int64_t so_id) {
        ++calls;
        seen = actor;
        if (so_id == 2) return Result<ReservationExtension>(fail("Đơn hàng đã hủy"));
        return Result<ReservationExtension>(ReservationExtension{"SO-0001", "2025-03-10T03:00:00Z"});
    };
    view->role = UserRole::Accountant;
    start_reservation_extension(*view, 1);
    view->role = UserRole::Sales;
    start_reservation_extension(*view, 0);
    view->busy = true;
    start_reservation_extension(*view, 1);
    view->busy = false;
    settle();
    EXPECT_EQ(calls.load(), 0);

    view->user_id = "u1";
    view->user_email = "u1@x.vn";
    start_reservation_extension(*view, 1);
    // The view is busy from within the call, before the load has run, so a second click meanwhile
    // is refused. The result clears it again.
    EXPECT_TRUE(view->busy);
    settle();
    EXPECT_FALSE(view->busy);
    // The actor is built from the view's role and user fields. It is read without a lock, which
    // holds because settle has waited for the load that wrote it.
    EXPECT_EQ(seen.role, UserRole::Sales);
    EXPECT_EQ(seen.user_id, "u1");
    start_reservation_extension(*view, 2);
    settle();
    // The end of the reservation comes in UTC and is shown in local time: 03:00Z plus 7 hours is
    // 10:00. A failure gives a toast as well, with the loader's reason after a fixed prefix.
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Đã gia hạn giữ kho +72h cho đơn SO-0001 đến 10/03/2025 10:00 (+07:00).",
                                        "Không thể gia hạn giữ kho: Đơn hàng đã hủy"}));
}

TEST_F(QuoteViewTest, ShellEventsReachTheSubscribers) {
    std::vector<ShellRequest> got;
    QObject::connect(view.get(), &QuotesView::shell_event, [&](const ShellRequest& r) { got.push_back(r); });
    ShellRequest r;
    r.kind = ShellRequest::Kind::CreateDeliveryNoteForOrder;
    r.id = 4;
    r.code = "SO-4";
    emit_shell_event(*view, r);
    // The request is there without any event processing: the signal reaches its subscriber within
    // the call, and with every field unchanged.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], r);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
