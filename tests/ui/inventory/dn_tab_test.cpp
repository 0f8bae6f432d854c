// The delivery-note side of the warehouse view driven offscreen: the header
// of every tab per role, the note list's chips, search and pager, the
// creation dialog's confirm and results, the dispatch with its soft-gate
// warning, the detail and the cancellation, and the small listeners of the
// stock and ledger tabs.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/inventory/dn_dialogs.h"
#include "ui/inventory/dn_rules.h"
#include "ui/inventory/inventory_view.h"

namespace zarem::ui::inventory {
namespace {

// Pumps the event loop until `done` holds or `ms` runs out, so queued signals, deferred renders
// and posted task results arrive on this thread while the test waits. The predicate runs at least
// twice, once in the loop condition and once for the return value, so it has to be cheap and
// repeatable. A timeout comes back as false, and callers must check it where the next step depends
// on the condition.
template <class Pred>
bool wait_until(Pred done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Gives pool threads a moment to run; without it the loop would spin on one core while the
        // work it waits for competes for time.
        QThread::msleep(1);
    }
    // Asked once more after the loop, so a condition that came true in the last pass still counts
    // as success.
    return done();
}

// The status is taken over as given, with its capitals, because several tests depend on how case
// is treated. The fixed values are relied on elsewhere: order 12 is the id the detail's route must
// carry, and the customer's name is what the accented search matches. An empty `einvoice` means a
// note without an invoice number.
b2b::DeliveryNoteBundle note(std::int64_t id, std::string code, std::string status, std::string einvoice = {}) {
    b2b::DeliveryNoteBundle b;
    b.note.id = id;
    b.note.dn_code = std::move(code);
    b.note.so_id = 12;
    b.note.so_code = "SO-12";
    b.note.customer_name = "Công ty Đông Á";
    b.note.status = std::move(status);
    b.note.einvoice_no = std::move(einvoice);
    b.note.delivery_date = "2025-03-05";
    return b;
}

// Derives everything from the id: order(3, ...) is "SO-3" with one line whose id is 30. What is
// left to deliver is `ordered` minus `delivered`, so order(4, ..., 4, 1) still has 3 to go.
// Deposit fields keep their defaults; tests of the deposit gate fill them in.
b2b::SalesOrderBundle order(std::int64_t id, std::string status, double ordered, double delivered) {
    b2b::SalesOrderBundle o;
    o.order.id = id;
    o.order.so_code = "SO-" + std::to_string(id);
    o.order.customer_name = "Công ty Ánh Dương";
    o.order.status = std::move(status);
    SalesOrderItem line;
    line.id = id * 10;
    line.so_id = id;
    line.item_name = "Van bướm";
    line.ordered_qty = ordered;
    line.delivered_qty = delivered;
    o.items.push_back(line);
    return o;
}

// Loads answered from memory; every call counted.
struct Source {
    // Guards the vectors and the credit mode. Loads read them on pool threads, so a test that
    // changes them after make() takes this lock; before make() no load exists yet.
    std::mutex m;
    std::vector<b2b::DeliveryNoteBundle> notes;
    std::vector<b2b::SalesOrderBundle> orders;
    std::vector<db::InventoryMovement> movements;
    std::string credit_mode = "strict";
    // Pairs of started and finished loads: equal numbers mean none is halfway. They are atomic
    // because settle() compares them without the lock.
    std::atomic<int> full_calls{0}, full_done{0}, ledger_calls{0}, ledger_done{0};
};

// The lambdas hold `src` by value, so the source lives as long as a loader that may still read it.
// They copy the data out under the lock, and the view works on its own copy afterwards.
InventoryLoaders loaders_of(std::shared_ptr<Source> src) {
    InventoryLoaders l;
    l.full = [src](const db::SharedDatabase&, const InventoryLoadRequest& r) -> Result<InventoryViewData> {
        // Counted before the lock is taken, so a load still waiting for `m` already shows as
        // unfinished.
        ++src->full_calls;
        InventoryViewData d;
        std::lock_guard lock(src->m);
        d.delivery_notes = src->notes;
        d.sales_orders = src->orders;
        d.ledger.movements = src->movements;
        // The same role rule and the same filter step as in the `ledger` loader below, so a full
        // load and a ledger-only load give the same rows for the same request.
        d.ledger.prepared = prepare_ledger(src->movements, r.role != UserRole::Sales);
        d.ledger.filtered = filter_prepared_ledger(d.ledger.prepared, r.ledger_type_filter, r.ledger_search);
        d.credit_control_mode = src->credit_mode;
        // Finished here means the data is complete, not that the view has it: the result still has
        // to travel back through the event loop, which is why settle() waits a second time.
        ++src->full_done;
        return d;
    };
    // Answers with an empty list and counts nothing, so the counter comparison in settle() says
    // nothing about a stock load.
    l.stock = [](const db::SharedDatabase&, StockPillFilter, std::string) -> Result<StockListData> {
        return StockListData{};
    };
    l.ledger = [src](const db::SharedDatabase&, const InventoryLoaders::LedgerArgs& a) -> Result<LedgerData> {
        ++src->ledger_calls;
        LedgerData d;
        std::lock_guard lock(src->m);
        d.movements = src->movements;
        d.prepared = prepare_ledger(d.movements, a.role != UserRole::Sales);
        d.filtered = filter_prepared_ledger(d.prepared, a.filter, a.search);
        ++src->ledger_done;
        return d;
    };
    return l;
}

// The real dialogs, with the exports, the creation opener and the
// cancellation body recorded instead of run.
struct RecordingDnDialogs : DnInventoryDialogs {
    // Mutable so that the const record() and recorded() can lock it. Entries come from the GUI
    // thread for exports and from a background task for a cancellation.
    mutable std::mutex m;
    mutable std::vector<std::string> calls;
    mutable std::atomic<int> cancels{0};
    // Passed on in the result of a cancellation. It tells a note whose stock had not left yet from
    // one whose stock is booked back, and the success toast has a wording for each.
    std::atomic<bool> cancel_pending{false};
    std::string cancel_refusal;  // empty: the cancellation succeeds
    bool stocktake = true;
    // Only the two stocktake entries answer to the test's flag. Other actions go to the real
    // class, so the remaining header buttons are tested against its own answers.
    bool offers(InventoryAction a) const override {
        if (a == InventoryAction::StocktakeTemplate || a == InventoryAction::StocktakeImport) return stocktake;
        return DnInventoryDialogs::offers(a);
    }
    void record(std::string s) const {
        std::lock_guard lock(m);
        calls.push_back(std::move(s));
    }
    // Returns a copy taken under the lock. Calling back() on it needs at least one entry, so tests
    // first settle or wait until something has been recorded.
    std::vector<std::string> recorded() const {
        std::lock_guard lock(m);
        return calls;
    }
    void export_delivery_note_pdf_without_prices(InventoryView&, const b2b::DeliveryNoteBundle& n) override {
        record("pdf " + n.note.dn_code);
    }
    void export_delivery_note_xlsx(InventoryView&, const b2b::DeliveryNoteBundle& n) override {
        record("xlsx " + n.note.dn_code);
    }
    // An opener without a chosen order is written as "create -", one for order 5 as "create 5".
    void open_create_delivery_note_dialog(InventoryView&, std::optional<std::int64_t> so) override {
        record("create " + (so ? std::to_string(*so) : std::string("-")));
    }
    void export_stocktake_template(InventoryView&) override { record("stocktake-template"); }
    // Counts and records before it decides, so a refused attempt leaves the same trace as a
    // successful one. The reason is written down as it arrives, which lets a test see whether the
    // dialog trimmed it.
    Result<b2b::CancelledDeliveryNote> cancel_delivery_note(const db::SharedDatabase&, UserRole,
                                                            const b2b::CancelDeliveryNoteRequest& request) override {
        ++cancels;
        record("cancel " + std::to_string(request.dn_id) + " " + request.reason);
        // Keeps the task running for a while, so repeated clicks fall into the time when the first
        // cancellation is still under way.
        QThread::msleep(30);
        if (!cancel_refusal.empty()) return fail(cancel_refusal);
        return b2b::CancelledDeliveryNote{"DN-" + std::to_string(request.dn_id), cancel_pending.load()};
    }
};

class DnTabTest : public ::testing::Test {
protected:
    void SetUp() override { src = std::make_shared<Source>(); }
    // The order matters: dialogs refer to the view and go first, then the view, then the pool is
    // drained while `dialogs` and `src` still exist.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w)) w->close();
        view.reset();
        // A task still running uses `dialogs` and `src`.
        background_pool().waitForDone();
        // Lets the event loop deliver what finished tasks have posted and run pending deferred
        // deletions before the next test starts.
        QTest::qWait(10);
    }
    // Builds a view for the role and waits for its first load. It may be called again within a
    // test: the new view replaces the old one. Anything the first load should return has to be in
    // `src` before the call.
    void make(UserRole role = UserRole::Admin) {
        view = std::make_unique<InventoryView>(database, role, nullptr, loaders_of(src), &dialogs);
        view->resize(1280, 800);
        settle();
    }
    // Waits until no load runs, no result is on its way and no render is pending; tests call it
    // between an action and the check of its effect. A timeout is a fatal failure, but ASSERT only
    // leaves this method, so the test body goes on to its next line.
    void settle() {
        // Idle pool first: a load counts itself only once a pool thread runs it.
        const auto idle = [&] {
            // No single term is enough: the thread count sees tasks that count nothing, the pairs
            // see loads between start and end, and render_pending() sees a redraw that is
            // scheduled but not drawn.
            return background_pool().activeThreadCount() == 0 && src->full_done == src->full_calls &&
                   src->ledger_done == src->ledger_calls && !view->render_pending();
        };
        ASSERT_TRUE(wait_until(idle));
        // A deferred click runs here and may start a load: wait for it too,
        // and for its result. A finished task has posted that result before
        // the pool counts it idle, so one pass of the event loop after an
        // idle pool delivers it before the check.
        QTest::qWait(30);
        ASSERT_TRUE(wait_until([&] {
            // Looked at before the event pass on purpose: with an idle pool, results are already
            // queued, and the pass that follows delivers them before idle() is asked.
            if (background_pool().activeThreadCount() != 0) return false;
            QCoreApplication::processEvents();
            return idle();
        }));
    }
    // The widget `id` of the header or body of the current tab.
    template <class T = QWidget>
    T* shown(const char* id) {
        // Several tabs may hold a widget of the same name, so the first one belonging to the
        // visible tab is taken. isVisibleTo() asks whether the widget would show if the view did,
        // and therefore works although make() never shows the view. Tests of a missing button rely
        // on the null result.
        for (T* w : view->findChildren<T*>(QString::fromLatin1(id)))
            if (w->isVisibleTo(view.get())) return w;
        return nullptr;
    }
    // Collects the messages of the toasts that exist at this moment, including those left from
    // earlier steps of the same test.
    std::vector<QString> toasts() {
        std::vector<QString> out;
        for (auto* t : view->window()->findChildren<ToastWidget*>()) out.push_back(t->message());
        return out;
    }
    // Compares the whole message, so a missing prefix or a changed full stop makes it false.
    bool has_toast(const std::string& text) {
        for (const QString& t : toasts())
            if (t == QString::fromStdString(text)) return true;
        return false;
    }
    template <class T = QDialog>
    T* top(const char* id) {
        // Waits up to the default limit for a visible top-level window of that name. A window of
        // another class than T casts to null and the wait goes on, so the caller gets null at the
        // end and has to test for it.
        T* found = nullptr;
        wait_until([&] {
            for (auto* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(id) && w->isVisible()) found = qobject_cast<T*>(w);
            return found != nullptr;
        });
        return found;
    }
    // Counts at once, without waiting. To show that no window opens, a test must give the event
    // loop time before it asks.
    int count_top(const char* id) {
        int n = 0;
        for (auto* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(id) && w->isVisible()) ++n;
        return n;
    }

    // The order of these members is a rule: the database is opened inside `dir`, and destruction
    // runs backwards, so the view goes before the dialogs, the source and the database it was
    // given.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "kho.db", StorageMode::Offline);
    std::shared_ptr<Source> src;
    RecordingDnDialogs dialogs;
    std::unique_ptr<InventoryView> view;
};

TEST_F(DnTabTest, HeaderPerTabAndRole) {
    // Two of the four count as waiting: order 1 with 4 to deliver and order 4 with 3. Order 2 is
    // cancelled and order 3 has 4 of 4 delivered.
    src->orders = {order(1, "confirmed", 4, 0), order(2, "cancelled", 4, 0), order(3, "confirmed", 4, 4),
                   order(4, "partially_delivered", 4, 1)};
    // What the header must offer a role. The flags belong to one tab each: stocktake to 0,
    // e-invoice and creation to 2, returns to 3. Refresh and the ledger export are expected for
    // each listed role and so have no flag.
    struct Case {
        UserRole role;
        const char* banner;  // nullptr: none
        bool stocktake, einvoice, create, rma;
    };
    // Purchasing creates notes but has no e-invoice button, while the accountant has that button
    // and nothing else, so the two rights cannot be merged into one. Both read-only roles carry a
    // banner, each with its own text.
    const std::vector<Case> cases = {
        {UserRole::Admin, nullptr, true, true, true, true},
        {UserRole::Manager, nullptr, true, true, true, true},
        {UserRole::Purchasing, nullptr, true, false, true, true},
        {UserRole::Sales, "Chế độ chỉ xem (Kinh doanh)", false, false, false, false},
        {UserRole::Accountant, "Chỉ xem kho · Kế toán HĐĐT", false, true, false, false},
    };
    // Indexed by the tab number that switch_inventory_tab() takes, so the order here must follow
    // the tabs.
    const char* titles[] = {"Tồn kho vật tư", "Sổ cái Xuất – Nhập – Tồn", "Phiếu xuất & Bàn giao (DN)",
                            "Bảo hành & Đổi trả (RMA)"};
    for (const Case& c : cases) {
        SCOPED_TRACE(user_role_code(c.role));
        // The role is fixed when the view is built, so each one needs a new view.
        make(c.role);
        for (int tab = 0; tab < 4; ++tab) {
            SCOPED_TRACE(tab);
            view->switch_inventory_tab(static_cast<std::uint8_t>(tab));
            settle();
            auto* title = shown<QLabel>("panel-title");
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->toolTip(), QString::fromUtf8(titles[tab]));
            auto* banner = shown<QLabel>("inv-readonly-banner");
            // Presence is compared first and the text only when both sides have a banner; a
            // missing one then fails here instead of being dereferenced.
            EXPECT_EQ(banner != nullptr, c.banner != nullptr);
            if (banner && c.banner) {
                EXPECT_EQ(banner->text(), QString::fromUtf8(c.banner));
            }
            // Tab and right are joined in the expected value, so the same line checks that the
            // button shows on its own tab and is gone from the other three.
            EXPECT_EQ(shown("inv-stocktake-template") != nullptr, tab == 0 && c.stocktake);
            EXPECT_EQ(shown("inv-stocktake-import") != nullptr, tab == 0 && c.stocktake);
            EXPECT_EQ(shown("ledger-export-excel") != nullptr, tab == 1);
            EXPECT_EQ(shown("dn-header-open-einv-hub") != nullptr, tab == 2 && c.einvoice);
            EXPECT_EQ(shown("dn-open-create-from-so") != nullptr, tab == 2 && c.create);
            EXPECT_EQ(shown("rma-create-btn") != nullptr, tab == 3 && c.rma);
            EXPECT_NE(shown("inv-refresh"), nullptr);
        }
    }

    // The waiting count leaves out the cancelled and the fully delivered order.
    make(UserRole::Admin);
    view->switch_inventory_tab(2);
    settle();
    EXPECT_EQ(shown<QPushButton>("dn-open-create-from-so")->text(), QString::fromUtf8("Lập Phiếu xuất từ SO (2 đơn chờ)"));
    QTest::mouseClick(shown<QPushButton>("dn-open-create-from-so"), Qt::LeftButton);
    settle();
    // The header's button opens the creation without a chosen order, hence the dash.
    EXPECT_EQ(dialogs.recorded().back(), "create -");

    // Busy: every action button of the header is held; an empty ledger holds its export too.
    view->set_busy(true);
    settle();
    EXPECT_FALSE(shown<QPushButton>("dn-open-create-from-so")->isEnabled());
    // The busy state belongs to the view and has to hold across a tab switch, although the header
    // shows other buttons there.
    view->switch_inventory_tab(0);
    settle();
    EXPECT_FALSE(shown<QPushButton>("inv-stocktake-template")->isEnabled());
    EXPECT_FALSE(shown<QPushButton>("inv-stocktake-import")->isEnabled());
    view->switch_inventory_tab(3);
    settle();
    EXPECT_FALSE(shown<QPushButton>("rma-create-btn")->isEnabled());
    view->set_busy(false);
    view->switch_inventory_tab(1);
    settle();
    EXPECT_FALSE(shown<QPushButton>("ledger-export-excel")->isEnabled());  // nothing in the ledger
    {
        // A load may read the source at the same time, so the movement is put in under the lock;
        // the reload below then fetches it.
        std::lock_guard lock(src->m);
        db::InventoryMovement m;
        m.id = 1;
        m.movement_type = MovementKind::In;
        m.created_at = "2025-03-05 09:00:00";
        src->movements = {m};
    }
    view->reload_inventory_view();
    settle();
    EXPECT_TRUE(shown<QPushButton>("ledger-export-excel")->isEnabled());
    // The ledger has a row now, so a disabled export can only come from the busy state.
    view->set_busy(true);
    settle();
    EXPECT_FALSE(shown<QPushButton>("ledger-export-excel")->isEnabled());
    view->set_busy(false);

    // A stocktake button goes to its entry.
    view->switch_inventory_tab(0);
    settle();
    QTest::mouseClick(shown<QPushButton>("inv-stocktake-template"), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialogs.recorded().back(), "stocktake-template");
    // Without the entry the buttons are not offered at all.
    dialogs.stocktake = false;
    // Rendered directly instead of through settle(): offers() is asked again during the call, and
    // the button must be gone as soon as it returns.
    view->render();
    EXPECT_EQ(shown("inv-stocktake-template"), nullptr);
}

TEST_F(DnTabTest, ChipsSearchPagerAndClearButtons) {
    // One note for each special case, at fixed positions that the search checks below refer to:
    // index 0 is pending, index 1 has an invoice number, 2 is cancelled, 3 is invoiced by status
    // and 4 has the capitalised status.
    src->notes = {note(1, "DN-P", "PENDING_DISPATCH"), note(2, "dn-2025-0012", "delivered", "HD-9"),
                  note(3, "DN-X", "cancelled"), note(4, "DN-I", "invoiced"), note(5, "DN-C", "Cancelled")};
    // Brings the list to 45 notes. Uninvoiced are these 40 and the "Cancelled" one, 41 together;
    // with 1 pending and 2 invoiced that makes 44, and the note with the plain "cancelled" is the
    // missing one.
    for (int i = 0; i < 40; ++i) src->notes.push_back(note(100 + i, "DN-" + std::to_string(1000 + i), "delivered"));
    make();
    view->switch_inventory_tab(2);
    settle();
    // Looks the buttons up anew on each call, because a render may have replaced them. The
    // delivery-note tab must be the current one, or there is nothing to dereference.
    auto chip_texts = [&] {
        std::vector<QString> out;
        for (const char* id : {"dn-filter-all", "dn-filter-pending", "dn-filter-uninv", "dn-filter-inv"})
            out.push_back(shown<QPushButton>(id)->text());
        return out;
    };
    // Pending in capitals is pending and not uninvoiced; a number makes it
    // invoiced; "cancelled" only under all; "Cancelled" is not "cancelled".
    const std::vector<QString> counts = {QString::fromUtf8("Tất cả DN (45)"), QString::fromUtf8("Chờ kho xuất (1)"),
                                         QString::fromUtf8("Chưa xuất HĐĐT (41)"), QString::fromUtf8("Đã xuất HĐĐT (2)")};
    EXPECT_EQ(chip_texts(), counts);
    EXPECT_EQ(shown("dn-clear-filters"), nullptr);

    // Pager: 45 rows, 20 a page, the last page.
    QTest::mouseClick(shown<QPushButton>("inv-dn-page-2"), Qt::LeftButton);
    settle();
    // Pages count from 0 in the state and in the button's name, but from 1 in the texts: page 2 is
    // "Trang 3/3". It starts after 2 × 20 rows and therefore holds rows 41 to 45.
    EXPECT_EQ(view->dn_pager.page, 2u);
    EXPECT_EQ(shown<QLabel>("inv-dn-range")->text(), QString::fromUtf8("Hiển thị 41–45 / 45 mục"));
    EXPECT_EQ(shown<QLabel>("inv-dn-pages")->text(), QStringLiteral("Trang 3/3"));
    EXPECT_FALSE(shown<QPushButton>("inv-dn-next")->isEnabled());
    EXPECT_TRUE(shown<QPushButton>("inv-dn-prev")->isEnabled());

    // A reload with fewer notes shows the last page that exists.
    {
        std::lock_guard lock(src->m);
        // Keeps the five special notes and 20 of the delivered ones. 25 rows fill two pages, so
        // the remembered page 2 has to fall back to page 1.
        src->notes.resize(25);
    }
    view->reload_inventory_view();
    // Waits for the new data itself before settling, so the checks below cannot pass or fail on
    // the old list.
    ASSERT_TRUE(wait_until([&] { return view->delivery_notes.size() == 25u; }));
    settle();
    EXPECT_EQ(view->dn_pager.page, 1u);
    EXPECT_EQ(shown<QLabel>("inv-dn-pages")->text(), QStringLiteral("Trang 2/2"));
    // A chip always returns to the first page.
    QTest::mouseClick(shown<QPushButton>("dn-filter-uninv"), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->dn_pager.page, 0u);
    EXPECT_EQ(view->dn_filter, DnListFilter::Uninvoiced);
    // The clear button appears as soon as a chip other than "all" is chosen; a search text alone
    // is not needed for it.
    EXPECT_NE(shown("dn-clear-filters"), nullptr);
    QTest::mouseClick(shown<QPushButton>("dn-clear-filters"), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->dn_filter, DnListFilter::All);
    EXPECT_EQ(view->shown_delivery_notes.size(), 25u);

    // Folded multi-word search: words anywhere, in any case, accents ignored.
    const std::vector<QString> before = chip_texts();
    // Typed key by key, so the input's own change handling is exercised once per character; the
    // later searches set the text in one go.
    QTest::keyClicks(view->dn_search_input, QStringLiteral("DN 0012"));
    settle();
    // The list holds positions in `delivery_notes`, not ids. Position 1 is "dn-2025-0012", which
    // contains both words; "DN-1012" has the first word but not "0012".
    EXPECT_EQ(view->shown_delivery_notes, std::vector<std::size_t>{1});
    EXPECT_EQ(chip_texts(), before);  // the chips count the whole list
    EXPECT_EQ(shown<QLabel>("inv-dn-range")->text(), QString::fromUtf8("Hiển thị 1–1 / 1 mục"));
    // Words from two fields: each note has the customer "Công ty Đông Á", so "đông" and "á" match
    // them all, and "dn-p" narrows the result to position 0.
    view->dn_search_input->setText(QString::fromUtf8("đông á dn-p"));
    settle();
    EXPECT_EQ(view->shown_delivery_notes, std::vector<std::size_t>{0});
    // Blanks only: no filter active.
    view->dn_search_input->setText(QStringLiteral("   "));
    settle();
    EXPECT_EQ(shown("dn-clear-filters"), nullptr);
    // No match: the empty state, no pager, its own clear button.
    view->dn_search_input->setText(QStringLiteral("khong co dau"));
    settle();
    EXPECT_EQ(shown("inv-dn-pager"), nullptr);
    EXPECT_EQ(shown("inv-dn-table"), nullptr);
    ASSERT_NE(shown("dn-empty-clear-filters"), nullptr);
    QTest::mouseClick(shown<QPushButton>("dn-empty-clear-filters"), Qt::LeftButton);
    settle();
    // The empty state's button has to clear the input as well, not just the filter, or the next
    // render would find nothing again.
    EXPECT_TRUE(view->dn_search_input->text().isEmpty());
    EXPECT_EQ(view->shown_delivery_notes.size(), 25u);
    EXPECT_NE(shown("inv-dn-pager"), nullptr);
}

// Checks the confirm rules as plain functions, without a view or a dialog. The expected order is
// the deposit first, then the quantities line by line, and the first refusal is the one reported.
TEST(DnCreateChecks, ConfirmChecksInOrder) {
    SalesOrder so;
    so.so_code = "SO-0009";
    so.deposit_required = 10000000;
    so.deposit_paid = 3000000;
    DnCreateLineRow row;
    row.item_name = "Van bướm";
    row.so_item_id = 7;
    // Both lines have 4 left to deliver, which is the limit the quantity cases below work against.
    row.remaining_qty = 4;
    DnCreateLineRow other = row;
    other.item_name = "Máy bơm";
    other.so_item_id = 8;
    const std::vector<DnCreateLineRow> rows = {row, other};
    // `paid` and `approver` go into a copy of the order, while `qty` holds one text per row in the
    // order of `rows`. `lines` is the number of lines that should reach the request, so rows left
    // blank or at zero do not count.
    struct Case {
        const char* name;
        std::int64_t paid;
        std::string approver;
        std::int64_t tolerance;
        bool soft, confirmed;
        std::vector<std::string> qty;
        std::string date;
        std::string error;  // empty: passes
        std::string date_out = {};
        std::size_t lines = 0;
    };
    const std::string strict_deposit =
        "Đơn hàng SO-0009 chưa thu đủ tiền cọc (3.000.000/10.000.000 đ) và chưa có duyệt ngoại lệ công nợ.";
    const std::string soft_deposit = "Đơn hàng SO-0009 chưa đủ tiền cọc (3.000.000/10.000.000 đ). Bật công tắc \"Xác nhận "
                                     "vẫn xuất kho (Mềm)\" bên dưới để tiếp tục.";
    // With a tolerance of 10.000, 9.990.000 of 10.000.000 is short by exactly that and passes,
    // while 9.989.999 is short by 10.001 and is refused. A quantity of 4.0000005 exceeds the 4
    // left by 5e-7, below the allowed 1e-6, and passes; 5 does not. The approver "x" takes a case
    // past the deposit check, so that the quantities and the date are reached.
    const std::vector<Case> cases = {
        {"strict blocked", 3000000, "", 0, false, false, {"1", ""}, "", strict_deposit},
        {"strict blocked even with the switch", 3000000, "", 0, false, true, {"1", ""}, "", strict_deposit},
        {"soft asks for the switch", 3000000, "", 0, true, false, {"1", ""}, "", soft_deposit},
        {"soft with the switch", 3000000, "", 0, true, true, {"1", ""}, "", "", "2025-03-07", 1},
        {"short by the tolerance counts as paid", 9990000, "", 10000, false, false, {"1", ""}, "", "", "2025-03-07", 1},
        {"one dong beyond the tolerance", 9989999, "", 10000, false, false, {"1", ""}, "", "Đơn hàng SO-0009 chưa thu đủ "
         "tiền cọc (9.989.999/10.000.000 đ) và chưa có duyệt ngoại lệ công nợ."},
        {"approved exception", 0, "Quản lý A", 0, false, false, {"1", ""}, "", "", "2025-03-07", 1},
        {"blank approver is no exception", 3000000, "  ", 0, false, false, {"1", ""}, "", strict_deposit},
        {"not a number", 0, "x", 0, false, false, {"abc", "1"}, "", "Số lượng giao không hợp lệ cho \"Van bướm\"."},
        {"negative", 0, "x", 0, false, false, {"-1", ""}, "", "Số lượng giao không được âm cho \"Van bướm\"."},
        {"above the remainder", 0, "x", 0, false, false, {"5", ""}, "", "\"Van bướm\" vượt SL còn phải giao (5 > 4)."},
        {"within 1e-6 of the remainder", 0, "x", 0, false, false, {"4.0000005", ""}, "", "", "2025-03-07", 1},
        {"zeros and blanks", 0, "x", 0, false, false, {"0", " "}, "",
         "Vui lòng nhập SL xuất giao > 0 cho ít nhất 1 dòng hàng."},
        {"a bad line after zeros is still refused", 0, "x", 0, false, false, {"0", "x"}, "",
         "Số lượng giao không hợp lệ cho \"Máy bơm\"."},
        {"an impossible date", 0, "x", 0, false, false, {"1", "2"}, "31/02/2025",
         "Ngày xuất kho không hợp lệ (nhập DD/MM/YYYY hoặc YYYY-MM-DD)."},
        {"a typed date", 0, "x", 0, false, false, {"1", "2"}, " 05/03/2025 ", "", "2025-03-05", 2},
        {"deposit before lines", 3000000, "", 0, false, false, {"abc", ""}, "", strict_deposit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so the payment and approver of one case do not leak into the next.
        SalesOrder o = so;
        o.deposit_paid = c.paid;
        o.credit_override_by = c.approver;
        // The last argument is today's date and stands in for a blank date; that is where the
        // "2025-03-07" in the table comes from.
        const CreateDnCheck r =
            check_create_delivery_note(o, rows, c.qty, c.date, c.soft, c.confirmed, c.tolerance, "2025-03-07");
        if (!c.error.empty()) {
            // Fatal, because error() below may only be read from a refused result.
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, c.error);
        } else {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->delivery_date, c.date_out);
            EXPECT_EQ(r->lines.size(), c.lines);
        }
    }
    // The first argument, a submission under way, wins over the others. The soft wording needs the
    // second and the third together; with either missing, the plain label stays.
    EXPECT_EQ(create_dn_confirm_label(true, true, true), "Đang lập phiếu xuất...");
    EXPECT_EQ(create_dn_confirm_label(false, true, true), "Xác nhận Xuất kho (Cảnh báo mềm)");
    EXPECT_EQ(create_dn_confirm_label(false, false, true), "Xác nhận Xuất kho (DN)");
    EXPECT_EQ(create_dn_confirm_label(false, true, false), "Xác nhận Xuất kho (DN)");
}

TEST_F(DnTabTest, CreationDialogLabelsResultsAndNextStep) {
    // Pins today's date, which the dialog falls back to when its date is blank.
    test::TestClock clock("2025-03-07 10:00:00");
    make(UserRole::Admin);
    // Three orders around the same deposit of 10.000.000: one clearly short, one short by exactly
    // the tolerance of 10.000 set below, and one with an approved exception and no payment
    // entered.
    auto blocked = order(1, "confirmed", 4, 0);
    blocked.order.deposit_required = 10000000;
    blocked.order.deposit_paid = 3000000;
    auto boundary = order(2, "confirmed", 4, 0);
    boundary.order.deposit_required = 10000000;
    boundary.order.deposit_paid = 9990000;
    auto approved = order(3, "confirmed", 4, 0);
    approved.order.deposit_required = 10000000;
    approved.order.credit_override_by = "Quản lý";
    view->bank_fee_tolerance_vnd = 10000;
    struct Case {
        const char* mode;
        std::size_t order;
        bool enabled;
    };
    // In strict mode only the short order disables the button. In soft mode it stays enabled for
    // the same order, because confirming can still succeed once the switch is on. The mode is read
    // without regard to case and outer blanks.
    for (const Case& c : std::vector<Case>{{"strict", 0, false}, {"strict", 1, true}, {"strict", 2, true},
                                           {" SOFT ", 0, true}}) {
        SCOPED_TRACE(std::string(c.mode) + std::to_string(c.order));
        view->credit_control_mode = c.mode;
        CreateDnDialog d(*view, {blocked, boundary, approved}, {}, c.order, view.get());
        EXPECT_EQ(d.confirm_button()->isEnabled(), c.enabled);
        EXPECT_EQ(d.confirm_button()->text(), QString::fromUtf8("Xác nhận Xuất kho (DN)"));
        // The orders have ids 1 to 3 in list order, so the title's number is the chosen index plus
        // one.
        EXPECT_EQ(d.windowTitle(), QString::fromStdString("Lập Phiếu xuất kho (Giao 1 phần / đủ) — SO-" +
                                                          std::to_string(c.order + 1)));
        EXPECT_GE(d.minimumWidth(), 760);
    }

    // Results, with a recording body: a gate refusal in soft mode keeps the dialog with the notice.
    view->credit_control_mode = "soft";
    // On the heap and deleted by its own closing; the test must not delete it, and tells its end
    // by the guard pointer further down.
    auto* d = new CreateDnDialog(*view, {blocked, boundary}, {}, 0, view.get());
    d->setAttribute(Qt::WA_DeleteOnClose, true);
    d->show();
    std::vector<CreateDnRequest> requests;
    // Begins with the prefix that marks a gate refusal. That prefix sends the answer into the soft
    // warning; a text without it ends up as an ordinary error, as the second answer below shows.
    std::string answer = std::string(b2b::kDepositGatePrefix) + " Cổng Tài chính chặn xuất kho: thiếu cọc.";
    // Replaces the real creation and captures locals by reference, so each request has to be
    // waited out before `answer` changes or the test ends.
    d->create_job = [&](const db::SharedDatabase&, UserRole, const CreateDnRequest& r) -> Result<b2b::DeliveryNoteBundle> {
        requests.push_back(r);
        if (!answer.empty()) return fail(answer);
        auto made = note(90, "DN-0090", "delivered");
        // Two items in the created note, which is where the "2 dòng hàng" of the success toast
        // comes from; the request itself had one line.
        made.items.resize(2);
        return made;
    };
    // The deposit is short, so without the switch the dialog's own check would refuse and the job
    // would not be called.
    QTest::mouseClick(d->findChild<QPushButton*>("dn-soft-bypass-toggle"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return d->state.soft_bypass; }));
    d->date_input->clear();  // blank: today by the clock
    d->qty_inputs[0]->setText(QStringLiteral("1"));
    QTest::mouseClick(d->confirm_button(), Qt::LeftButton);
    // Both conditions are needed: the request is recorded while the job runs, and the dialog
    // handles its answer later.
    ASSERT_TRUE(wait_until([&] { return requests.size() == 1 && !d->state.submitting; }));
    EXPECT_EQ(requests[0].input.delivery_date, "2025-03-07");
    EXPECT_TRUE(requests[0].soft_mode);
    EXPECT_TRUE(requests[0].soft_bypass);
    EXPECT_EQ(requests[0].input.lines.size(), 1u);
    // The warning keeps the answer whole, with its prefix, while the error text stays empty: a
    // refusal goes into one of the two places, not both.
    EXPECT_EQ(d->state.soft_warning.value_or(""), answer);
    EXPECT_FALSE(d->state.error_text);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(has_toast("Đơn hàng có cảnh báo công nợ / đặt cọc (Chế độ Mềm) — bật xác nhận mềm trong hộp thoại để "
                          "tiếp tục xuất kho."));
    // Another order resets the switch, the notice and the error; the receiver follows.
    d->receiver_input->setText(QStringLiteral("Ai đó"));
    // The number in the button's name is the position in the offered list, so this picks the order
    // that is short by just the tolerance.
    QTest::mouseClick(d->findChild<QPushButton*>("dn-so-pick1"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return d->state.selected_so == 1; }));
    EXPECT_FALSE(d->state.soft_bypass);
    EXPECT_FALSE(d->state.soft_warning);
    // The typed name is replaced: the receiver is the new order's customer.
    EXPECT_EQ(d->receiver_input->text(), QString::fromUtf8("Công ty Ánh Dương"));
    // Any other refusal: the prefixed text in the dialog and a toast.
    answer = "Không đủ tồn kho.";
    d->qty_inputs[0]->setText(QStringLiteral("1"));
    QTest::mouseClick(d->confirm_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return requests.size() == 2 && !d->state.submitting; }));
    EXPECT_EQ(d->state.error_text.value_or(""), "Không thể lập Phiếu xuất kho: Không đủ tồn kho.");
    EXPECT_TRUE(has_toast("Không thể lập Phiếu xuất kho: Không đủ tồn kho."));
    // This order passes the deposit check within the tolerance, so it was sent with the switch
    // off.
    EXPECT_FALSE(requests[1].soft_bypass);
    // Success: reload, close, next step by role (Admin: the e-invoice list).
    answer.clear();
    // Taken before the click, because the success starts the reload that must raise the number.
    const int loads = src->full_calls;
    QPointer<CreateDnDialog> guard(d);
    std::vector<app::ShellRoute> routes;
    // Connected before the toast's button is clicked, so the route it requests is caught.
    QObject::connect(view.get(), &InventoryView::route_requested, [&](const app::ShellRoute& r) { routes.push_back(r); });
    QTest::mouseClick(d->confirm_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
    EXPECT_GT(src->full_calls.load(), loads);
    EXPECT_TRUE(has_toast("Đã lập Phiếu xuất kho DN-0090 (2 dòng hàng)."));
    QAbstractButton* next = nullptr;
    // Earlier toasts may still be around; the last button with that name prefix is kept, and its
    // text is checked afterwards.
    for (auto* b : view->window()->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith(QStringLiteral("toast-next-step"))) next = b;
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->text().startsWith(QString::fromUtf8("Mở Bảng kê HĐĐT"))) << next->text().toStdString();
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return routes.size() == 1; }));
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::EInvoices);
    EXPECT_EQ(routes[0].search, "DN-0090");
    EXPECT_TRUE(routes[0].flag);
    settle();
}

// A refusal shows beside what it is about: the date's on the date's own
// line, a line's or the operation's in the box above the lines; a refusal
// of the operation after a refused date never lands beside the date.
// In soft mode the gate's refusal of a dispatch brings its warning and the
// switch into the notice's room. The message quotes the order and its
// customer, so its length is the database's: the room is kept for it from
// the first frame, whether the order already showed a deposit notice or
// none, and a long message is cut inside its band with its whole text in
// the tooltip. Nothing the user clicks next moves and the dialog keeps its size.
TEST_F(DnTabTest, ASoftGateRefusalOfAnyLengthMovesNothing) {
    test::TestClock clock("2025-03-07 10:00:00");
    make(UserRole::Admin);
    view->credit_control_mode = "soft";
    // This order needs no deposit, so its dialog opens without a notice; the other one shows a
    // notice from the start. The layout has to hold for both.
    auto paid = order(1, "confirmed", 4, 0);
    auto blocked = order(2, "confirmed", 4, 0);
    blocked.order.deposit_required = 10000000;
    blocked.order.deposit_paid = 3000000;
    // Repeated until it has at least 560 characters, far more than the notice can show at once.
    QString name;
    while (name.size() < 560) name += QStringLiteral("Công ty TNHH Thương mại Dịch vụ Kỹ thuật Minh Phát ");
    struct Case {
        const char* name;
        std::vector<b2b::SalesOrderBundle> offered;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a paid order, a short refusal", {paid}, " Cổng Tài chính chặn xuất kho: vượt hạn mức."},
        {"a paid order, a long refusal", {paid}, " Vượt hạn mức công nợ của " + name.toStdString()},
        {"an order awaiting its deposit, a long refusal", {blocked, paid}, " Thiếu cọc: " + name.toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = std::string(b2b::kDepositGatePrefix) + c.message;
        auto* d = new CreateDnDialog(*view, c.offered, {}, 0, view.get());
        d->setAttribute(Qt::WA_DeleteOnClose, true);
        QPointer<CreateDnDialog> guard(d);
        d->show();
        // Positions mean something only after the window has been shown and laid out, so the test
        // waits for that before it measures.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        settle();
        std::size_t asked = 0;
        d->create_job = [&](const db::SharedDatabase&, UserRole, const CreateDnRequest&) -> Result<b2b::DeliveryNoteBundle> {
            ++asked;
            return fail(answer);
        };
        // An order awaiting its deposit asks for the switch before it is sent.
        if (auto* toggle = d->findChild<QPushButton*>("dn-soft-bypass-toggle")) {
            // Done before the measurement, so a change caused by the switch itself is not taken
            // for one caused by the refusal.
            QTest::mouseClick(toggle, Qt::LeftButton);
            ASSERT_TRUE(wait_until([&] { return d->state.soft_bypass; }));
        }
        d->qty_inputs[0]->setText(QStringLiteral("1"));
        settle();
        // Global position and size together: this catches a widget that shifts inside the dialog
        // as well as a dialog that moves as a whole.
        const auto at = [&](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        const QSize size = d->size();
        const QRect confirm = at(d->confirm_button());
        const QRect qty = at(d->qty_inputs[0]);
        const QRect date = at(d->date_input);
        QTest::mouseClick(d->confirm_button(), Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return asked == 1 && !d->state.submitting; }));
        settle();
        ASSERT_EQ(d->state.soft_warning.value_or(""), answer);
        EXPECT_EQ(d->size(), size);
        EXPECT_EQ(at(d->confirm_button()), confirm);
        EXPECT_EQ(at(d->qty_inputs[0]), qty);
        EXPECT_EQ(at(d->date_input), date);
        QLabel* warning = nullptr;
        // More than one label can carry this name, so the visible one is the one to check.
        for (QLabel* l : d->findChildren<QLabel*>(QStringLiteral("dn-soft-notice")))
            if (l->isVisible()) warning = l;
        ASSERT_NE(warning, nullptr);
        // Forces the label to be laid out and painted, so whatever it derives from its size is up
        // to date before its text and tooltip are read.
        warning->grab();
        EXPECT_EQ(warning->text().toStdString(), answer);
        // Separates the short message from the two long ones. The size is in UTF-8 bytes, and the
        // short one stays below 100 even with its accented letters. text() has to return the full
        // message in either case.
        if (c.message.size() > 100) EXPECT_EQ(warning->toolTip().toStdString(), answer);
        // Rejecting deletes the dialog through its attribute; waiting for that keeps the next case
        // from finding two of them.
        d->reject();
        ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
    }
}

TEST_F(DnTabTest, CreationRefusalsShowBesideWhatTheyAreAbout) {
    test::TestClock clock("2025-03-07 10:00:00");
    make(UserRole::Admin);
    auto* d = new CreateDnDialog(*view, {order(1, "confirmed", 4, 0)}, {}, 0, view.get());
    d->setAttribute(Qt::WA_DeleteOnClose, true);
    d->show();
    // Runs through all four cases without a reset, so the expected number is a total: the three
    // refusals by the dialog itself leave it at 0 and the one by the job makes it 1.
    int requests = 0;
    d->create_job = [&](const db::SharedDatabase&, UserRole, const CreateDnRequest&) -> Result<b2b::DeliveryNoteBundle> {
        ++requests;
        return fail("Không đủ tồn kho.");
    };
    const QString date_message = QString::fromUtf8("Ngày xuất kho không hợp lệ (nhập DD/MM/YYYY hoặc YYYY-MM-DD).");
    const QString job_message = QString::fromUtf8("Không thể lập Phiếu xuất kho: Không đủ tồn kho.");
    struct Case {
        const char* name;
        const char* qty;
        const char* date;
        QString message;
        bool beside_date;
        int requests;
    };
    // One dialog goes through the rows in order, so each case after the first starts with the
    // previous refusal still showing. The order alternates between the date and the lines to prove
    // that a new refusal takes the old one away from its place.
    const std::vector<Case> cases = {
        {"a date that is no date", "1", "32/13/2025", date_message, true, 0},
        {"a quantity that is no number", "abc", "07/03/2025", QString::fromUtf8("Số lượng giao không hợp lệ cho \"Van bướm\"."), false, 0},
        {"the date refused again", "1", "abc", date_message, true, 0},
        {"the operation's refusal once the date reads", "1", "07/03/2025", job_message, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->qty_inputs[0]->setText(QString::fromUtf8(c.qty));
        d->date_input->setText(QString::fromUtf8(c.date));
        // Measured before the click. In the first case no refusal is showing yet, so equal
        // positions afterwards mean that the room for the message was there from the beginning.
        const QPoint date_at = d->date_input->mapTo(d, QPoint(0, 0));
        const QPoint line_at = d->qty_inputs[0]->mapTo(d, QPoint(0, 0));
        QTest::mouseClick(d->confirm_button(), Qt::LeftButton);
        // Waits for the text as well as the state, and prints the text that was there instead if
        // the time runs out.
        ASSERT_TRUE(wait_until([&] {
            return requests == c.requests && !d->state.submitting &&
                   d->state.error_text.value_or("") == c.message.toStdString();
        })) << d->state.error_text.value_or("");
        settle();
        std::vector<QLabel*> shown;
        // The labels of both places share this name, so the visible ones are counted: exactly one
        // may show.
        for (auto* l : d->findChildren<QLabel*>(QStringLiteral("dn-create-error")))
            if (l->isVisible()) shown.push_back(l);
        ASSERT_EQ(shown.size(), 1u) << "one refusal shows";
        EXPECT_EQ(shown[0]->text(), c.message);
        // The date's message shares the date caption's line; the box lies above the lines.
        const int message_y = shown[0]->mapTo(d, QPoint(0, 0)).y();
        if (c.beside_date) {
            // Top above the input and bottom less than 30 pixels away from it: with the input at
            // 200, a message at 175 with a height of 18 ends at 193, which is beyond 170, and so
            // lies on the caption's line.
            EXPECT_LT(message_y, date_at.y());
            EXPECT_GT(message_y + shown[0]->height(), date_at.y() - 30);
            // A refused date also takes the keyboard focus, so the user can correct it at once.
            EXPECT_EQ(QApplication::focusWidget(), d->date_input);
        } else {
            EXPECT_GT(message_y, date_at.y());
            EXPECT_LT(message_y, line_at.y());
        }
        EXPECT_EQ(d->date_input->mapTo(d, QPoint(0, 0)), date_at) << "the date moved";
        EXPECT_EQ(d->qty_inputs[0]->mapTo(d, QPoint(0, 0)), line_at) << "the line moved";
    }
    d->close();
    settle();
}

TEST_F(DnTabTest, PurchasingGetsThePdfAsTheNextStep) {
    // This role has no e-invoice button in the header, so the success toast must offer the
    // printout instead of the invoice list.
    make(UserRole::Purchasing);
    auto* d = new CreateDnDialog(*view, {order(1, "confirmed", 4, 0)}, {}, 0, view.get());
    d->setAttribute(Qt::WA_DeleteOnClose, true);
    d->create_job = [](const db::SharedDatabase&, UserRole, const CreateDnRequest&) -> Result<b2b::DeliveryNoteBundle> {
        return note(91, "DN-0091", "delivered");
    };
    d->qty_inputs[0]->setText(QStringLiteral("2"));
    // Set before confirming, because the successful result closes and deletes the dialog.
    QPointer<CreateDnDialog> guard(d);
    d->confirm_create_delivery_note();
    d->confirm_create_delivery_note();  // busy: ignored
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
    QAbstractButton* next = nullptr;
    for (auto* b : view->window()->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith(QStringLiteral("toast-next-step"))) next = b;
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->text().startsWith(QString::fromUtf8("In Phiếu xuất (PDF)"))) << next->text().toStdString();
    QTest::mouseClick(next, Qt::LeftButton);
    // The export may run after the click has returned, so the test waits for an entry before it
    // calls back().
    ASSERT_TRUE(wait_until([&] { return !dialogs.recorded().empty(); }));
    EXPECT_EQ(dialogs.recorded().back(), "pdf DN-0091");
}

TEST_F(DnTabTest, DispatchSoftGateOpensTheWarningOnce) {
    const std::string gate = "Cổng Tín dụng chặn thực xuất: vượt hạn mức.";
    // The job runs on another thread than the checks, so `sent` is shared under this lock.
    std::mutex m;
    std::vector<b2b::ConfirmDispatchRequest> sent;
    std::string answer = gate;
    // The function returns a reference to the job that the dispatch uses, so assigning to it
    // affects everything that dispatches later. The old value is kept to be put back at the end.
    const DispatchJob saved = dispatch_delivery_note_job();
    dispatch_delivery_note_job() = [&](const db::SharedDatabase&, UserRole,
                                       const b2b::ConfirmDispatchRequest& r) -> Result<b2b::DeliveryNoteBundle> {
        std::lock_guard lock(m);
        sent.push_back(r);
        if (!answer.empty()) return fail(answer);
        return note(5, "DN-5", "delivered");
    };
    // Reaches the view through the load, not by assignment, and therefore has to be set before
    // make(). The capital letter must not matter.
    src->credit_mode = "Soft";
    make(UserRole::Manager);
    const auto pending = note(5, "DN-5", "pending_dispatch");
    // The last argument is the override: false sends the request without the soft confirmation,
    // which gives the gate its first chance to refuse.
    confirm_delivery_note_dispatch(*view, pending, false);
    auto* soft = top("dn-soft-confirm-dialog");
    ASSERT_NE(soft, nullptr);
    // The first request is over while the warning is open; a view still busy would block the
    // second one.
    EXPECT_FALSE(view->busy);
    EXPECT_EQ(soft->windowTitle(), QString::fromUtf8("Cảnh báo công nợ / đặt cọc — DN-5"));
    EXPECT_GE(soft->width(), 460);  // wider where the window manager needs it for the whole title
    EXPECT_NE(soft->findChild<QPushButton*>("dn-soft-cancel"), nullptr);
    bool gate_shown = false;
    for (auto* l : soft->findChildren<QLabel*>()) gate_shown |= l->text() == QString::fromStdString(gate);
    EXPECT_TRUE(gate_shown);
    // A picture is written only when the variable names a folder; the test's result does not
    // depend on it.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        soft->grab().save(QString::fromUtf8(out) + QStringLiteral("/dn-soft-dispatch-dialog.png"));
    // In soft mode the warning takes the place of the error toast, so no message may show yet.
    EXPECT_TRUE(toasts().empty());
    QPointer<QDialog> guard(soft);
    QTest::mouseClick(soft->findChild<QPushButton*>("dn-soft-confirm"), Qt::LeftButton);
    // Three things end the step: the warning is deleted, the second request has been made, and its
    // answer has been handled.
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(m);
        return guard.isNull() && sent.size() == 2 && !view->busy;
    }));
    EXPECT_FALSE(sent[0].soft_confirm);
    EXPECT_TRUE(sent[1].soft_confirm);
    EXPECT_EQ(sent[1].dn_id, 5);
    // With the override on, the same refusal ends in the error toast, not a second warning.
    ASSERT_TRUE(wait_until([&] { return has_toast("Không thể xác nhận xuất kho DN-5: " + gate); }));
    // Time for a second warning to open if one were coming; the count that follows does not wait
    // by itself.
    QTest::qWait(30);
    EXPECT_EQ(count_top("dn-soft-confirm-dialog"), 0);

    // Strict mode: the refusal is only an error toast.
    view->credit_control_mode = "strict";
    confirm_delivery_note_dispatch(*view, pending, false);
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(m);
        return sent.size() == 3 && !view->busy;
    }));
    QTest::qWait(30);
    EXPECT_EQ(count_top("dn-soft-confirm-dialog"), 0);

    // Success: the toast carries the PDF of the note.
    answer.clear();
    confirm_delivery_note_dispatch(*view, pending, false);
    ASSERT_TRUE(wait_until([&] { return has_toast("Đã xác nhận xuất kho phiếu DN-5 và trừ tồn thực tế."); }));
    QAbstractButton* next = nullptr;
    // The label is checked too, because toasts from the earlier steps can still be in the window.
    for (auto* b : view->window()->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith(QStringLiteral("toast-next-step")) && b->text().startsWith(QString::fromUtf8("In Phiếu xuất (PDF)")))
            next = b;
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !dialogs.recorded().empty(); }));
    EXPECT_EQ(dialogs.recorded().back(), "pdf DN-5");
    // Must happen before the test returns, since the replaced job refers to locals that end with
    // it.
    dispatch_delivery_note_job() = saved;
}

TEST(DnDetailFacts, StepsLabelsAndActionsPerStatusAndRole) {
    using S = FlowStepState;
    struct Case {
        const char* status;
        const char* einvoice;
        UserRole role;
        const char* label;
        // The five steps of the flow in display order; the last two are the dispatch and the
        // e-invoice, the ones that change with the note's status.
        std::array<S, 5> steps;
        const char* dn_caption;
        const char* einv_caption;
        // confirm, pdf, excel, einvoice, cancel
        std::array<bool, 5> actions;
    };
    // The status is read without regard to case, unlike in the list's chips, where "Cancelled"
    // differs from "cancelled". An invoice number turns a delivered note into an invoiced one, is
    // trimmed for the caption and takes the cancel button away, for a manager too. A cancelled
    // note offers nothing, whatever the role may do.
    const std::vector<Case> cases = {
        {"pending_dispatch", "", UserRole::Purchasing, "Chờ Kho xác nhận xuất",
         {S::Done, S::Done, S::Done, S::Current, S::Pending}, "Chờ xuất", "Chờ HĐĐT", {true, true, true, false, true}},
        {"PENDING_DISPATCH", "", UserRole::Sales, "Chờ Kho xác nhận xuất",
         {S::Done, S::Done, S::Done, S::Current, S::Pending}, "Chờ xuất", "Chờ HĐĐT", {false, true, true, false, false}},
        {"delivered", "", UserRole::Admin, "Đã xuất kho", {S::Done, S::Done, S::Done, S::Done, S::Current},
         "Đã xuất kho", "Chờ HĐĐT", {false, true, true, true, true}},
        {"delivered", "", UserRole::Accountant, "Đã xuất kho", {S::Done, S::Done, S::Done, S::Done, S::Current},
         "Đã xuất kho", "Chờ HĐĐT", {false, true, true, true, false}},
        {"delivered", " HD-77 ", UserRole::Manager, "Đã xuất HĐĐT", {S::Done, S::Done, S::Done, S::Done, S::Done},
         "Đã xuất kho", "HD-77", {false, true, true, true, false}},
        {"invoiced", "", UserRole::Admin, "Đã xuất HĐĐT", {S::Done, S::Done, S::Done, S::Done, S::Done}, "Đã xuất kho",
         "Đã lập HĐĐT", {false, true, true, true, false}},
        {"Cancelled", "", UserRole::Admin, "Đã hủy", {S::Done, S::Done, S::Attention, S::Attention, S::Skipped}, "Đã hủy",
         "Chờ HĐĐT", {false, false, false, false, false}},
        {"delivered", "", UserRole::Sales, "Đã xuất kho", {S::Done, S::Done, S::Done, S::Done, S::Current},
         "Đã xuất kho", "Chờ HĐĐT", {false, true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + std::string(user_role_code(c.role)));
        DeliveryNote n;
        n.status = c.status;
        n.einvoice_no = c.einvoice;
        // The role enters only through its permissions, so the function itself needs no knowledge
        // of roles.
        const DnDetailFacts f = delivery_note_detail_facts(n, inventory_permissions_for_role(c.role));
        EXPECT_EQ(f.status_label, c.label);
        EXPECT_EQ(f.steps, c.steps);
        EXPECT_EQ(f.dn_caption, c.dn_caption);
        EXPECT_EQ(f.einvoice_caption, c.einv_caption);
        // Same order as the `actions` column; a button added to one list has to be added to the
        // other at the same place.
        const std::array<bool, 5> got{f.show_confirm, f.show_pdf, f.show_excel, f.show_einvoice, f.show_cancel};
        EXPECT_EQ(got, c.actions);
    }

    DeliveryNoteItem it;
    // An empty list and, further down, an empty text both count as no serial numbers and leave no
    // "SN:" part.
    it.serial_numbers = "[]";
    EXPECT_EQ(delivery_note_line_muted_text(it, true), "");
    // The blank serial is dropped, and the parts are joined with a dot. The cost appears only when
    // the second argument allows it; the other two parts do not depend on it.
    it.serial_numbers = R"(["SN-1"," ","SN-2"])";
    it.returned_qty = 1.5;
    it.actual_unit_cost = 1250000;
    EXPECT_EQ(delivery_note_line_muted_text(it, true), "SN: SN-1, SN-2 · Đã trả: 1,5 · Giá vốn thực xuất: 1.250.000 đ");
    EXPECT_EQ(delivery_note_line_muted_text(it, false), "SN: SN-1, SN-2 · Đã trả: 1,5");
    it.serial_numbers = "";
    it.returned_qty = 0;
    it.actual_unit_cost = 0;
    EXPECT_EQ(delivery_note_line_muted_text(it, true), "");
}

TEST_F(DnTabTest, DetailDialogButtonsAndNavigation) {
    make(UserRole::Admin);
    auto n = note(7, "DN-0007", "delivered");
    // Three treatments of text in one note: an empty receiver becomes a dash, the remark keeps its
    // outer blanks, and the article code loses them inside its brackets.
    n.note.receiver_name = "";
    n.note.note = " Giao cổng sau ";
    DeliveryNoteItem line;
    line.sku = " VAN-01 ";
    line.item_name = "Van bướm";
    line.unit = "Cái";
    line.ordered_qty = 4;
    line.delivered_qty = 3;
    n.items = {line, line};
    std::vector<app::ShellRoute> routes;
    QObject::connect(view.get(), &InventoryView::route_requested, [&](const app::ShellRoute& r) { routes.push_back(r); });

    QDialog* d = render_delivery_note_detail_dialog(*view, n);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Chi tiết Phiếu xuất kho — DN-0007"));
    auto label_of = [&](const char* id) {
        auto* l = d->findChild<QLabel*>(QString::fromLatin1(id));
        return l ? l->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(label_of("dn-det-receiver"), QString::fromUtf8("Người nhận: —"));
    EXPECT_EQ(label_of("dn-det-note"), QString::fromUtf8("Ghi chú:  Giao cổng sau "));
    EXPECT_EQ(label_of("dn-det-einvoice"), QStringLiteral("<none>"));
    EXPECT_EQ(label_of("dn-det-line-name"), QString::fromUtf8("[VAN-01] Van bướm"));
    EXPECT_EQ(label_of("dn-det-line-qty"), QString::fromUtf8("Giao: 3 / 4 Cái"));
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(50);
        d->grab().save(QString::fromUtf8(out) + QStringLiteral("/dn-detail-dialog.png"));
    }
    EXPECT_EQ(d->findChild<QPushButton*>("dn-det-confirm"), nullptr);
    ASSERT_NE(d->findChild<QPushButton*>("dn-det-pdf"), nullptr);
    EXPECT_EQ(d->findChild<QPushButton*>("dn-det-pdf")->text(), QString::fromUtf8("In Phiếu xuất (PDF)"));
    // The export leaves the detail open.
    QPointer<QDialog> guard(d);
    // An export is no reason to close: the guard still has to point to a visible dialog after the
    // call was recorded.
    QTest::mouseClick(d->findChild<QPushButton*>("dn-det-excel"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !dialogs.recorded().empty(); }));
    EXPECT_EQ(dialogs.recorded().back(), "xlsx DN-0007");
    EXPECT_TRUE(guard && guard->isVisible());
    // The e-invoice button closes it and asks for the list once, flagged: not yet invoiced.
    QTest::mouseClick(d->findChild<QPushButton*>("dn-det-einv"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return guard.isNull() && routes.size() == 1; }));
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::EInvoices);
    EXPECT_EQ(routes[0].search, "DN-0007");
    EXPECT_TRUE(routes[0].flag);

    // The order step: closes and opens the order.
    d = render_delivery_note_detail_dialog(*view, n);
    // The former dialog deleted itself, so the pointer and its guard are both set to the new one.
    guard = d;
    // The step is looked up as a plain widget, not as a button, and must still react to a click.
    // The id 12 it leads to is the one note() gives its notes.
    QTest::mouseClick(d->findChild<QWidget*>("dn-det-so"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return guard.isNull() && routes.size() == 2; }));
    EXPECT_EQ(routes[1].kind, app::ShellRoute::Kind::SalesOrders);
    EXPECT_EQ(routes[1].id, std::optional<std::int64_t>(12));

    // The cancel button closes the detail and opens the cancel dialog.
    d = render_delivery_note_detail_dialog(*view, n);
    guard = d;
    QTest::mouseClick(d->findChild<QPushButton*>("dn-det-cancel"), Qt::LeftButton);
    // Waits for the second dialog to appear; by then the detail must be gone, so the two are not
    // open together.
    auto* cancel = top<CancelDnDialog>("dn-cancel-dialog");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(guard.isNull());
    cancel->close();

    // A cancelled note: only "Đóng".
    d = render_delivery_note_detail_dialog(*view, note(8, "DN-8", "cancelled"));
    for (const char* id : {"dn-det-confirm", "dn-det-pdf", "dn-det-excel", "dn-det-einv", "dn-det-cancel"})
        EXPECT_EQ(d->findChild<QPushButton*>(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_NE(d->findChild<QPushButton*>("dn-det-close"), nullptr);
    d->close();
}

TEST_F(DnTabTest, CancelDialogTextsReasonsResultsAndOneTask) {
    make(UserRole::Manager);
    // The opener refuses a cancelled or an invoiced note, and a role without the right.
    EXPECT_EQ(open_cancel_delivery_note_dialog(*view, note(1, "DN-1", "cancelled")), nullptr);
    EXPECT_EQ(open_cancel_delivery_note_dialog(*view, note(2, "DN-2", "delivered", "HD-1")), nullptr);
    EXPECT_EQ(open_cancel_delivery_note_dialog(*view, note(3, "DN-3", "invoiced")), nullptr);

    struct Case {
        const char* status;
        const char* title;
        const char* confirm;
        const char* empty_reason;
        const char* success;
    };
    // The two kinds differ in each text: a pending note has taken nothing from stock, while a
    // delivered one has its quantities booked back.
    const std::vector<Case> cases = {
        {"pending_dispatch", "Hủy phiếu chờ xuất kho — DN-9", "Xác nhận Hủy phiếu chờ xuất",
         "Vui lòng nhập lý do hủy phiếu chờ xuất kho.",
         "Đã hủy phiếu chờ xuất kho DN-9 (chưa phát sinh trừ tồn thực)."},
        {"delivered", "Hủy Phiếu xuất kho (Đảo kho) — DN-9", "Xác nhận Hủy & Đảo kho",
         "Vui lòng nhập lý do hủy phiếu xuất kho (lưu sổ cái đảo kho).",
         "Đã hủy Phiếu xuất kho DN-9 và đảo kho cộng lại tồn thực."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Matches the answer of the recorded cancellation to the note's status, so the success
        // text fits the case.
        dialogs.cancel_pending = std::string(c.status) == "pending_dispatch";
        CancelDnDialog* d = open_cancel_delivery_note_dialog(*view, note(9, "DN-9", c.status));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.title));
        auto* yes = d->findChild<QPushButton*>("dn-cancel-yes");
        // The label contains an ampersand, which Qt reads as a shortcut mark unless it is escaped,
        // so the text is compared as the user sees it.
        EXPECT_EQ(shown_button_text(yes->text()), QString::fromUtf8(c.confirm));
        // Blanks do not count as a reason; the dialog refuses by itself, and the counter below
        // shows that no task was started.
        d->reason_input->setPlainText(QStringLiteral("   "));
        QTest::mouseClick(yes, Qt::LeftButton);
        EXPECT_EQ(d->state.error.value_or(""), c.empty_reason);
        EXPECT_EQ(dialogs.cancels.load(), 0);
        ASSERT_NE(d->findChild<QWidget*>("dn-cancel-error"), nullptr);
        if (std::string(c.status) == "delivered")
            if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
                d->grab().save(QString::fromUtf8(out) + QStringLiteral("/dn-cancel-dialog.png"));

        // A refusal keeps the dialog with the prefixed text and a toast; a double click starts one task.
        dialogs.cancel_refusal = "Phiếu đã có phiếu RMA liên quan.";
        // The blanks around the reason must be gone in the recorded entry.
        d->reason_input->setPlainText(QStringLiteral("  Xuất nhầm mã  "));
        QTest::mouseClick(yes, Qt::LeftButton);
        QTest::mouseClick(yes, Qt::LeftButton);
        // Called directly as a third attempt: the method has to ignore it while busy, even if a
        // disabled button already stops the clicks.
        d->confirm_cancel_delivery_note();
        ASSERT_TRUE(wait_until([&] { return !d->state.busy && d->state.error.has_value(); }));
        EXPECT_EQ(dialogs.cancels.load(), 1);
        EXPECT_EQ(dialogs.recorded().back(), "cancel 9 Xuất nhầm mã");
        const std::string refused = "Không thể hủy Phiếu xuất kho DN-9: Phiếu đã có phiếu RMA liên quan.";
        EXPECT_EQ(*d->state.error, refused);
        EXPECT_TRUE(has_toast(refused));
        EXPECT_TRUE(d->isVisible());

        // Changed only after the refused task has ended, since the cancellation reads it while it
        // runs.
        dialogs.cancel_refusal.clear();
        const int loads = src->full_calls;
        QPointer<CancelDnDialog> guard(d);
        QTest::mouseClick(yes, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
        EXPECT_TRUE(has_toast(c.success));
        // The reload is counted when a pool thread runs it, which a busy
        // machine may not have done yet when the dialog is gone.
        EXPECT_TRUE(wait_until([&] { return src->full_calls.load() > loads; }));
        settle();
        // The counter starts again for the next status, whose checks expect 0 and then 1. The
        // recorded calls pile up, which is why the last entry is the one looked at.
        dialogs.cancels = 0;
    }
}

TEST_F(DnTabTest, StockAndLedgerListenersQueryOnlyWhenNeeded) {
    test::TestClock clock("2025-03-20 10:00:00");
    make(UserRole::Admin);
    // Ledger type chips: client-side between in and out; a query to or from adjust.
    struct Chip {
        LedgerTypeFilter to;
        int queries;
    };
    // Each row starts from the filter the row before has left, so their order matters. All to In,
    // In to Out and Out again cost nothing; Out to Adjust and Adjust to Rma load once each; Rma
    // back to All needs no load.
    const std::vector<Chip> chips = {{LedgerTypeFilter::In, 0},     {LedgerTypeFilter::Out, 0},
                                     {LedgerTypeFilter::Out, 0},    {LedgerTypeFilter::Adjust, 1},
                                     {LedgerTypeFilter::Rma, 1},    {LedgerTypeFilter::All, 0}};
    for (const Chip& c : chips) {
        SCOPED_TRACE(static_cast<int>(c.to));
        const int before = src->ledger_calls;
        view->set_ledger_type(c.to);
        settle();
        EXPECT_EQ(src->ledger_calls - before, c.queries);
        EXPECT_EQ(view->ledger_type_filter, c.to);
    }
    // Date presets with the injected clock.
    struct Preset {
        LedgerDatePreset preset;
        const char* from;
        const char* to;
    };
    // Both ends count, with today at 20/03/2025: 14 to 20 March is 7 days; 19 February to 20 March
    // is 10 plus 20, so 30 days in a February of 28; the third begins with the month. The last one
    // empties both inputs. Each choice loads exactly once, the emptying included.
    for (const Preset& p : std::vector<Preset>{{static_cast<LedgerDatePreset>(1), "14/03/2025", "20/03/2025"},
                                               {static_cast<LedgerDatePreset>(2), "19/02/2025", "20/03/2025"},
                                               {static_cast<LedgerDatePreset>(3), "01/03/2025", "20/03/2025"},
                                               {static_cast<LedgerDatePreset>(0), "", ""}}) {
        SCOPED_TRACE(static_cast<int>(p.preset));
        const int before = src->ledger_calls;
        view->apply_ledger_date_preset(p.preset);
        settle();
        EXPECT_EQ(view->ledger_from_input->text(), QString::fromUtf8(p.from));
        EXPECT_EQ(view->ledger_to_input->text(), QString::fromUtf8(p.to));
        EXPECT_EQ(src->ledger_calls - before, 1);
    }
    // Stock pills: the chosen one again changes nothing; the warranty pill toggles.
    view->set_stock_pill(StockPillFilter::All);
    // "All" is already the current pill, so not even a redraw may have been scheduled.
    EXPECT_FALSE(view->render_pending());
    view->set_stock_pill(StockPillFilter::WarrantyHold);
    EXPECT_EQ(view->stock_pill, StockPillFilter::WarrantyHold);
    view->set_stock_pill(StockPillFilter::WarrantyHold);
    EXPECT_EQ(view->stock_pill, StockPillFilter::All);
    // Lets whatever the pill changes have started come to an end before the fixture is taken down.
    settle();
}

}  // namespace
}  // namespace zarem::ui::inventory
