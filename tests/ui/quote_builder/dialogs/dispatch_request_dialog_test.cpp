/*
 * Checks the request to dispatch goods of a sales order from the warehouse in two layers. The
 * plain tests build order bundles in memory, turn them into a snapshot and compare the opening
 * decision, the proposed quantities and the request read back from typed texts. The fixture tests
 * seed a test database, open the dialog through the view, click its buttons, then read the tables,
 * the toasts and the shell events. A recording cloud object writes to a log shared with the
 * fixture, which shows whether a request got as far as the cloud side. Results of a submit are
 * read after wait_until or settle.
 */
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cloud/rpc_hooks.h"
#include "dialog_test_support.h"
#include "ui/common/toast.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::find_dialog;
using testing::OrderDialogTest;
using testing::settle;
using testing::store_session;
using testing::toast_texts;
using testing::wait_until;

// Without a catalog id the optional stays empty and the line counts as a free one. The unit "Cái"
// matters to the tests: it is a counted unit, so a typed fraction such as 4,5 is refused when the
// request is read.
SalesOrderItem so_line(std::int64_t id, double ordered, double delivered, double reserved,
                       std::optional<std::int64_t> catalog = std::nullopt) {
    SalesOrderItem i;
    i.id = id;
    i.item_name = "Hàng " + std::to_string(id);
    i.unit = "Cái";
    i.ordered_qty = ordered;
    i.delivered_qty = delivered;
    i.reserved_qty = reserved;
    i.catalog_item_id = catalog;
    return i;
}

// The id 9 comes back as so_id in the requests read from this order, so the two have to change
// together. No customer is set here; a test that needs a default receiver or contacts fills
// b.customer itself.
b2b::SalesOrderBundle order_of(std::vector<SalesOrderItem> items, std::string status = "confirmed") {
    b2b::SalesOrderBundle b;
    b.order.id = 9;
    b.order.so_code = "SO-9";
    b.order.status = std::move(status);
    b.items = std::move(items);
    return b;
}

// Opening takes three things at once: a role with the right, an order that is not cancelled, and a
// line with something left to deliver. Silent and FullyDelivered are kept apart because the view
// shows a toast for the second and nothing for the first.
TEST(DispatchRequestFigures, OpeningRefusals) {
    struct Case {
        const char* name;
        UserRole role;
        std::string status;
        std::vector<SalesOrderItem> items;
        DispatchOpening expected;
    };
    const Case cases[] = {
        {"sales opens", UserRole::Sales, "confirmed", {so_line(1, 5, 2, 0)}, DispatchOpening::Open},
        {"purchasing has no flag", UserRole::Purchasing, "confirmed", {so_line(1, 5, 0, 0)},
         DispatchOpening::Silent},
        {"accountant has no flag", UserRole::Accountant, "confirmed", {so_line(1, 5, 0, 0)},
         DispatchOpening::Silent},
        {"cancelled order", UserRole::Admin, "cancelled", {so_line(1, 5, 0, 0)}, DispatchOpening::Silent},
        {"all delivered", UserRole::Manager, "delivered", {so_line(1, 5, 5, 0), so_line(2, 1, 1.0 - 1e-10, 0)},
         DispatchOpening::FullyDelivered},
        {"no lines", UserRole::Manager, "confirmed", {}, DispatchOpening::FullyDelivered},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch_request_opening(c.role, order_of(c.items, c.status)), c.expected) << c.name;
}

TEST(DispatchRequestFigures, PendingQuantitiesComeFromNotesWaitingForDispatch) {
    std::vector<b2b::DeliveryNoteBundle> notes(3);
    // Mixed case here and lower case in the next note: both have to count, so the status is
    // matched without regard to case.
    notes[0].note.status = "PENDING_dispatch";
    notes[0].items = {DeliveryNoteItem{.so_item_id = 1, .catalog_item_id = {}, .sku = {}, .item_name = {}, .unit = {}, .delivered_qty = 2},
                      DeliveryNoteItem{.so_item_id = 0, .catalog_item_id = {}, .sku = {}, .item_name = {}, .unit = {}, .delivered_qty = 9},
                      DeliveryNoteItem{.so_item_id = 2, .catalog_item_id = {}, .sku = {}, .item_name = {}, .unit = {}, .delivered_qty = -4}};
    notes[1].note.status = "pending_dispatch";
    notes[1].items = {DeliveryNoteItem{.so_item_id = 1, .catalog_item_id = {}, .sku = {}, .item_name = {}, .unit = {}, .delivered_qty = 1.5}};
    notes[2].note.status = "delivered";
    notes[2].items = {DeliveryNoteItem{.so_item_id = 1, .catalog_item_id = {}, .sku = {}, .item_name = {}, .unit = {}, .delivered_qty = 10}};
    const PendingDispatchMap pending = pending_dispatch_quantities(notes);
    // 2 from the first note plus 1.5 from the second. The 10 of the delivered note stays out,
    // because those goods no longer wait for dispatch.
    EXPECT_DOUBLE_EQ(pending.at(1), 3.5);
    EXPECT_DOUBLE_EQ(pending.at(2), 0.0);
    EXPECT_FALSE(pending.contains(0));
}

// The requestable quantity is ordered minus delivered minus pending, and not below 0. A catalog
// line proposes the smaller of that figure and the quantity held in stock; a free line proposes
// the whole figure. The not_reserved badge belongs to catalog lines, so a free line with nothing
// held does not show it.
TEST(DispatchRequestFigures, ProposalsBadgesAndFigures) {
    struct Case {
        const char* name;
        SalesOrderItem item;
        double pending;
        std::string proposal;
        double requestable;
        bool fully_requested;
        bool not_reserved;
    };
    // Worked through: 6 - 1 - 0 = 5 with 3 held proposes 3, and 6 - 1 - 2 = 3 with 9 held also
    // proposes 3. A NaN hold counts as nothing held. The over-requested line comes to 5 - 2 - 4 =
    // -1, which is raised to 0 and marked as fully requested.
    const Case cases[] = {
        {"catalog line, 3 held of 5 requestable", so_line(1, 6, 1, 3, 11), 0, "3", 5, false, false},
        {"catalog line, more held than requestable", so_line(2, 6, 1, 9, 11), 2, "3", 3, false, false},
        {"catalog line with nothing held", so_line(3, 4, 0, 0, 11), 0, "0", 4, false, true},
        {"catalog line, non-finite hold", so_line(4, 4, 0, std::numeric_limits<double>::quiet_NaN(), 11), 0, "0",
         4, false, true},
        // Written with the decimal comma its dialog's labels use (it was "4.5").
        {"free line: all that is requestable", so_line(5, 7.5, 2, 0), 1, "4,5", 4.5, false, false},
        {"catalog id 0 is no catalog line", so_line(6, 2, 0, 0, 0), 0, "2", 2, false, false},
        {"line fully requested", so_line(7, 5, 2, 3, 11), 3, "0", 0, true, false},
        {"over-requested line", so_line(8, 5, 2, 0), 4, "0", 0, true, false},
    };
    for (const auto& c : cases) {
        PendingDispatchMap pending;
        // A zero is left out of the map, so these cases also cover a line that has no pending
        // entry.
        if (c.pending > 0) pending[c.item.id] = c.pending;
        const DispatchRequestSnapshot s = build_dispatch_request_snapshot(order_of({c.item}), pending, std::nullopt);
        ASSERT_EQ(s.lines.size(), 1u) << c.name;
        const OfferedDispatchLine& l = s.lines[0];
        EXPECT_EQ(l.proposal, c.proposal) << c.name;
        EXPECT_DOUBLE_EQ(l.requestable, c.requestable) << c.name;
        EXPECT_EQ(l.fully_requested(), c.fully_requested) << c.name;
        EXPECT_EQ(l.not_reserved(), c.not_reserved) << c.name;
        // This holds because the order has a single line; with several, one requestable line is
        // enough to make the flag true.
        EXPECT_EQ(s.any_line_requestable, !c.fully_requested) << c.name;
    }
    // Delivered lines are not offered at all.
    const auto s = build_dispatch_request_snapshot(order_of({so_line(1, 2, 2, 0), so_line(2, 3, 0, 0)}), {},
                                                   std::nullopt);
    ASSERT_EQ(s.lines.size(), 1u);
    // The offered lines are numbered anew: the order's second line now has index 0. The quantity
    // inputs and the line numbers in messages follow this index, not the position in the order.
    EXPECT_EQ(s.lines[0].item.id, 2);
}

TEST(DispatchRequestFigures, ReceiverTextAndTheDepositWarning) {
    // Both parts are trimmed at their ends while the spaces inside the phone number stay. A blank
    // phone drops the brackets as well.
    EXPECT_EQ(dispatch_receiver_text("  Anh Tuấn ", " 0901 234 567 "), "Anh Tuấn (0901 234 567)");
    EXPECT_EQ(dispatch_receiver_text("Anh Tuấn", "  "), "Anh Tuấn");
    auto b = order_of({so_line(1, 2, 0, 0)});
    b.customer = Customer{};
    b.customer->name = "Công ty Minh Long";
    b.customer->phone = "028 3838";
    b.customer->extra_contacts = R"([{"name":" Chị Lan ","phone":"0912"}])";
    // The warning needs a required deposit that is still unpaid and no recorded override of the
    // credit rule.
    b.order.deposit_required = 5'000'000;
    b.order.deposit_status = "unpaid";
    auto s = build_dispatch_request_snapshot(b, {}, std::nullopt);
    EXPECT_EQ(s.default_receiver, "Công ty Minh Long (028 3838)");
    ASSERT_EQ(s.contacts.size(), 1u);
    EXPECT_TRUE(s.needs_deposit_warning);
    // Amount and status stay as they were, so the name in this field alone lifts the warning.
    b.order.credit_override_by = "Quản lý B";
    EXPECT_FALSE(build_dispatch_request_snapshot(b, {}, std::nullopt).needs_deposit_warning);
}

TEST(DispatchRequestFigures, TypedValuesReadBackIntoARequest) {
    // Line 1 is fully requested, line 2 may take 5, line 3 may take 2.
    const auto snap = build_dispatch_request_snapshot(
        order_of({so_line(1, 3, 0, 0), so_line(2, 5, 0, 0), so_line(3, 2, 0, 0)}), {{1, 3.0}}, std::nullopt);
    struct Case {
        const char* name;
        std::vector<std::string> qty;
        std::string date;
        std::string error;  // empty: accepted
        // Pairs of order line id and quantity, in the order of the offered lines.
        std::vector<std::pair<std::int64_t, double>> lines;
        std::string stored_date;
    };
    // The value 5.0000005 is 5e-7 above the 5 still open and passes both the limit and the
    // whole-number check; it is kept as typed, not rounded. A text worth 1e-13 is treated like a
    // blank one. Missing inputs at the end of the list also count as blank. Both date forms end as
    // YYYY-MM-DD, and a blank date stays blank.
    const Case cases[] = {
        {"within the tolerance", {"0", "5.0000005", "2"}, "", "", {{2, 5.0000005}, {3, 2}}, ""},
        {"line number counted among offered lines", {"0", "1", "3"}, "", "SL đề nghị dòng #3 (3) vượt SL còn có "
         "thể yêu cầu (2).", {}, ""},
        // The lines count "Cái": half a piece used to be requested.
        {"half a piece", {"", "4,5", ""}, "", "SL đề nghị dòng #2 phải là số nguyên với đơn vị \"Cái\" (vd: 5).", {},
         ""},
        {"a fully requested line refused too", {"1", "", ""}, "", "SL đề nghị dòng #1 (1) vượt SL còn có thể yêu "
         "cầu (0).", {}, ""},
        // A line that does not read is refused by its number, never left out
        // while the others go.
        {"unreadable refused", {"", "abc", "1"}, "", "SL đề nghị dòng #2 không hợp lệ: \"abc\" không phải số lượng (vd: "
         "5 hoặc 4,5).", {}, ""},
        {"negative refused", {"-2", "", ""}, "", "SL đề nghị dòng #1 không được âm.", {}, ""},
        {"empty lines only", {"", "", ""}, "", "Vui lòng nhập ít nhất 1 dòng có số lượng > 0.", {}, ""},
        {"a whole number", {"", "4", ""}, "", "", {{2, 4}}, ""},
        {"tiny values left out", {"", "0,0000000000001", "1"}, "15/04/2025", "", {{3, 1}}, "2025-04-15"},
        {"fewer inputs than lines", {"", "2"}, "2025-04-15", "", {{2, 2}}, "2025-04-15"},
        {"impossible date", {"", "1", ""}, "31/02/2025", "Ngày giao: Ngày không hợp lệ (hỗ trợ DD/MM/YYYY hoặc "
         "YYYY-MM-DD).", {}, ""},
    };
    for (const auto& c : cases) {
        auto r = read_dispatch_request(snap, c.qty, c.date, "Anh Tuấn", "Giao sáng");
        if (!c.error.empty()) {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message, c.error) << c.name;
            // A refusal carries no request, so the checks below would have nothing to read.
            continue;
        }
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        // Asserted rather than expected, because the loop below indexes r->lines by the expected
        // count.
        ASSERT_EQ(r->lines.size(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(r->lines[i].so_item_id, c.lines[i].first) << c.name;
            EXPECT_DOUBLE_EQ(r->lines[i].quantity, c.lines[i].second) << c.name;
        }
        EXPECT_EQ(r->delivery_date, c.stored_date) << c.name;
        EXPECT_EQ(r->so_id, 9) << c.name;
        EXPECT_EQ(r->receiver_name, "Anh Tuấn") << c.name;
    }
}

// ---------------------------------------------------------------------------
// The dialog over a real database

struct DispatchCloudLog {
    // Counts the cloud objects handed out. A 0 after a submit shows that the request ended before
    // the cloud side was even asked for.
    std::atomic<int> providers{0};
    // Counts the calls that would reach the server. Both counters are atomic, so they may be
    // raised from a thread other than the test's.
    std::atomic<int> calls{0};
};

// The code under test owns this object and may destroy it as soon as the submit is over, so the
// counts live in a log that the fixture shares.
class RecordingDispatchCloud final : public b2b::DispatchCloud {
public:
    explicit RecordingDispatchCloud(std::shared_ptr<DispatchCloudLog> log) : log_(std::move(log)) {}
    // Claims a signed-in user, so a refusal for a missing sign-in has to come from the stored
    // session.
    bool has_signed_in_user() const override { return true; }
    // An empty map is a success without known cloud ids for the lines; the request is expected to
    // go out all the same.
    Result<std::unordered_map<std::int64_t, std::int64_t>> map_so_items_to_cloud_ids(std::int64_t,
                                                                                    std::int64_t) override {
        return std::unordered_map<std::int64_t, std::int64_t>{};
    }
    // The 501 answered here must turn up as cloud_id of the stored note in the online test.
    Result<std::optional<nlohmann::json>> call_request_pending_dispatch_dn_rpc(
        const b2b::RequestPendingDispatchDnRpcPayload&) override {
        ++log_->calls;
        return std::optional<nlohmann::json>(nlohmann::json{{"dn_id", 501}});
    }

private:
    std::shared_ptr<DispatchCloudLog> log_;
};

class DispatchDialogTest : public OrderDialogTest {
protected:
    // The base has to run first, since it provides the database and the view used here.
    void SetUp() override {
        OrderDialogTest::SetUp();
        exec(
            "INSERT INTO customers (id, name, phone, extra_contacts) VALUES (1, 'Công ty Minh Long', '028 3838', "
            "  '[{\"name\":\"Chị Lan\",\"phone\":\"0912 000\"},{\"name\":\"Anh Hải\",\"phone\":\"\"}]');"
            "INSERT INTO catalog_items (id, sku, name, stock_qty, reserved_qty) VALUES (11, 'BOM-1', 'Bơm', 10, 3);"
            "INSERT INTO sales_orders (id, cloud_id, so_code, customer_id, customer_name, status) VALUES "
            "  (1, 77, 'SO-001', 1, 'Công ty Minh Long', 'confirmed');"
            "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, unit, ordered_qty, "
            "  reserved_qty, delivered_qty) VALUES "
            "  (1, 1, 11, 'BOM-1', 'Bơm', 'Cái', 5, 3, 0),"
            "  (2, 1, NULL, '', 'Công lắp đặt', 'Gói', 1, 0, 0);");
        log = std::make_shared<DispatchCloudLog>();
        cloud::CloudRpcCalls calls;
        // The capture copies the shared pointer, so the callback stays usable even if it outlives
        // the fixture.
        calls.dispatch_cloud = [l = log](const cloud::CloudSession&) -> std::unique_ptr<b2b::DispatchCloud> {
            ++l->providers;
            return std::make_unique<RecordingDispatchCloud>(l);
        };
        cloud::set_cloud_rpc_calls(calls);
    }
    // Returns null when the view declines to open the dialog, which the tests of opening refusals
    // rely on.
    QWidget* open_dialog(std::int64_t so_id = 1) {
        open_request_dispatch_dialog(*view, bundle(so_id));
        return find_dialog(kRequestDispatchDialogId);
    }
    // Names a missing widget by its id before the caller uses the pointer, so a renamed id can be
    // read from the test output.
    template <class T = QLineEdit>
    T* child(QWidget* d, const char* id) {
        T* w = d->findChild<T*>(QString::fromLatin1(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    std::shared_ptr<DispatchCloudLog> log;
};

TEST_F(DispatchDialogTest, OfflineRequestWritesOneWaitingNoteAndOffersTheNextStep) {
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(child(d, "req-dn-qty-0")->text(), QStringLiteral("3"));
    EXPECT_EQ(child(d, "req-dn-qty-1")->text(), QStringLiteral("1"));
    EXPECT_EQ(child(d, "req-dn-date-input")->text(), QStringLiteral("07/03/2025"));
    EXPECT_EQ(child(d, "req-dn-receiver")->text(), QString::fromUtf8("Công ty Minh Long (028 3838)"));
    // The contact chips put their texts into the receiver input.
    child<QPushButton>(d, "req-dn-rec-chip-0")->click();
    EXPECT_EQ(child(d, "req-dn-receiver")->text(), QString::fromUtf8("Chị Lan (0912 000)"));
    child<QPushButton>(d, "req-dn-rec-chip-1")->click();
    EXPECT_EQ(child(d, "req-dn-receiver")->text(), QString::fromUtf8("Anh Hải"));
    child<QPushButton>(d, "req-dn-rec-primary")->click();
    EXPECT_EQ(child(d, "req-dn-receiver")->text(), QString::fromUtf8("Công ty Minh Long (028 3838)"));
    // Gives 14/03/2025, seven days after the date the dialog opened with.
    child<QPushButton>(d, "req-dn-date-date-7d")->click();
    EXPECT_EQ(child(d, "req-dn-date-input")->text(), QStringLiteral("14/03/2025"));
    EXPECT_EQ(child<QLabel>(d, "req-dn-line-figures-0")->text(),
              QString::fromUtf8("Còn có thể YC: 5 Cái (Còn giao: 5) • Đã giữ kho: 3"));
    child(d, "req-dn-note")->setText("  Giao trước 9h ");
    // Above the proposed 3 but within the requestable 5: the held quantity shapes the proposal and
    // does not limit the request.
    child(d, "req-dn-qty-0")->setText("5");

    // Taken before the submit for comparison. A request only writes a waiting note; reserved,
    // delivered and stock quantities must not move.
    const std::string items_before = text("SELECT group_concat(reserved_qty || ':' || delivered_qty) FROM sales_order_items");
    const std::string stock_before = text("SELECT stock_qty || ':' || reserved_qty FROM catalog_items");
    std::vector<ShellRequest> shell;
    QObject::connect(view.get(), &QuotesView::shell_event, view.get(),
                     [&](const ShellRequest& r) { shell.push_back(r); });
    child<QPushButton>(d, "req-dn-submit")->click();
    // The closed dialog is the sign that the submit went through; settle then lets the remaining
    // events run before the tables and toasts are read.
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kRequestDispatchDialogId); }));
    settle();

    // The count is part of the text, so a second note would show up as well. The note typed with
    // outer spaces is stored trimmed, and the date has changed from DD/MM/YYYY to the stored form.
    EXPECT_EQ(text("SELECT count(*) || ':' || status || ':' || delivery_date || ':' || receiver_name || ':' || note "
                   "FROM delivery_notes"),
              "1:pending_dispatch:2025-03-14:Công ty Minh Long (028 3838):Giao trước 9h");
    EXPECT_EQ(text("SELECT group_concat(so_item_id || '=' || delivered_qty) FROM delivery_note_items"),
              "1=5.0,2=1.0");
    EXPECT_EQ(text("SELECT group_concat(reserved_qty || ':' || delivered_qty) FROM sales_order_items"), items_before);
    EXPECT_EQ(text("SELECT stock_qty || ':' || reserved_qty FROM catalog_items"), stock_before);
    EXPECT_EQ(log->providers.load(), 0) << "Offline nothing is sent";
    // The code is generated during the submit, so it is read back to build the expected toast and
    // the shell request.
    const std::string code = text("SELECT dn_code FROM delivery_notes");
    EXPECT_EQ(toast_texts(view.get()),
              std::vector<std::string>{"Đã gửi yêu cầu xuất kho " + code + " cho đơn SO-001 (Chờ Thủ kho xác nhận)."});

    // The follow-up still works with the dialog long gone.
    QPushButton* next = next_step_button();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->text().startsWith(QString::fromUtf8("Mở Phiếu xuất kho")));
    next->click();
    settle();
    ASSERT_EQ(shell.size(), 1u);
    const ShellRequest request = shell[0];
    EXPECT_EQ(request.kind, ShellRequest::Kind::OpenDeliveryNote);
    EXPECT_EQ(request.code, code);
    EXPECT_EQ(request.id, std::stoll(text("SELECT id FROM delivery_notes")));
    EXPECT_FALSE(request.secondary_id.has_value());

    // A second request sees the first one's quantities as pending.
    QWidget* again = open_dialog();
    ASSERT_NE(again, nullptr);
    // The waiting note now uses up both lines: 5 - 0 - 5 = 0 and 1 - 0 - 1 = 0. With nothing
    // requestable the dialog still opens, but its inputs and its button are disabled.
    EXPECT_TRUE(again->findChild<QWidget*>("req-dn-all-requested") != nullptr);
    EXPECT_NE(again->findChild<QWidget*>("req-dn-line-requested-0"), nullptr);
    EXPECT_FALSE(child(again, "req-dn-qty-0")->isEnabled());
    EXPECT_FALSE(child(again, "req-dn-receiver")->isEnabled());
    auto* submit = child<QPushButton>(again, "req-dn-submit");
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(submit->text(), QString::fromUtf8("Đã gửi YC xuất"));
}

TEST_F(DispatchDialogTest, OnlineSignedInWithTheDefaultCallsKeepsTheNoteAndWarns) {
    // Puts the default calls back in place of the recording ones, so the send ends in the
    // "unavailable" message. The local note must outlive that failure.
    cloud::set_cloud_rpc_calls({});
    store_session(true, true);
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    child<QPushButton>(d, "req-dn-submit")->click();
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kRequestDispatchDialogId); }));
    settle();
    const std::string code = text("SELECT dn_code FROM delivery_notes WHERE status = 'pending_dispatch'");
    ASSERT_NE(code, "<none>");
    const auto toasts = toast_texts(view.get());
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0], "Đã lưu yêu cầu xuất kho " + code +
                             " cục bộ, nhưng gửi Cloud RPC gặp lỗi (sẽ tự đồng bộ lại): " +
                             cloud::kCloudRpcUnavailableMessage);
}

TEST_F(DispatchDialogTest, OnlineSignedInSendsThroughTheInstalledCloudSide) {
    store_session(true, true);
    QWidget* d = open_dialog();
    ASSERT_NE(d, nullptr);
    child<QPushButton>(d, "req-dn-submit")->click();
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kRequestDispatchDialogId); }));
    settle();
    // One call for the whole request, although it has two lines.
    EXPECT_EQ(log->calls.load(), 1);
    EXPECT_EQ(text("SELECT cloud_id FROM delivery_notes"), "501");
    // A single toast means that no cloud warning came with the success message.
    EXPECT_EQ(toast_texts(view.get()).size(), 1u);
}

TEST_F(DispatchDialogTest, RefusalsWriteNothingAndKeepTheTypedValues) {
    struct Case {
        const char* name;
        bool online;
        UserRole role_at_submit;
        std::string error;
    };
    // Each case has one reason to be refused: the first keeps the Admin role and lacks the
    // sign-in, the second is offline and loses the role.
    const Case cases[] = {
        {"online without a signed-in user", true, UserRole::Admin,
         "Đang ở Chế độ Online nhưng chưa đăng nhập"},
        {"role lost its right after opening", false, UserRole::Accountant, b2b::kDispatchRequestNotAllowedMessage},
    };
    // Taken once before the loop, so a write left behind by the first case would also fail the
    // second.
    const std::string before = snapshot();
    for (const auto& c : cases) {
        store_session(c.online, false);
        // Opening needs a role with the right to request, so the role is set here and changed
        // after the dialog is up. The refusal then proves that the right is checked again at
        // submit.
        set_quotes_view_role(*view, UserRole::Admin);
        settle();
        QWidget* d = open_dialog();
        ASSERT_NE(d, nullptr) << c.name;
        child(d, "req-dn-qty-1")->setText("1");
        set_quotes_view_role(*view, c.role_at_submit);
        child<QPushButton>(d, "req-dn-submit")->click();
        settle();
        // Comparing with d shows that it is the same dialog, not one that was closed and opened
        // again.
        ASSERT_EQ(find_dialog(kRequestDispatchDialogId), d) << c.name << ": the dialog stays";
        auto* error = child<QLabel>(d, "req-dn-dialog-error");
        EXPECT_TRUE(error->text().toStdString().starts_with(c.error)) << c.name << ": " << error->text().toStdString();
        EXPECT_EQ(child(d, "req-dn-qty-1")->text(), QStringLiteral("1")) << c.name;
        EXPECT_TRUE(child<QPushButton>(d, "req-dn-submit")->isEnabled()) << c.name;
        // Toasts add up over the cases, so the last one is the one that belongs to this case.
        const auto toasts = toast_texts(view.get());
        ASSERT_FALSE(toasts.empty()) << c.name;
        EXPECT_TRUE(toasts.back().starts_with("Không thể tạo yêu cầu xuất kho: " + c.error)) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
        EXPECT_EQ(log->providers.load(), 0) << c.name;
        // Closes the refused dialog, so the next case cannot find it in place of its own.
        static_cast<QDialog*>(d)->reject();
        settle();
    }
}

TEST_F(DispatchDialogTest, OpeningRefusalsInTheView) {
    exec("UPDATE sales_order_items SET delivered_qty = ordered_qty");
    EXPECT_EQ(open_dialog(), nullptr);
    // The finished order is the one refusal here that tells the user why.
    EXPECT_EQ(toast_texts(view.get()), std::vector<std::string>{"Đơn hàng SO-001 đã giao đủ toàn bộ số lượng."});
    // The quantities are open again, which leaves the cancelled status as the sole reason. The
    // same is done below with the status before the role is changed.
    exec("UPDATE sales_order_items SET delivered_qty = 0; UPDATE sales_orders SET status = 'cancelled'");
    EXPECT_EQ(open_dialog(), nullptr);
    exec("UPDATE sales_orders SET status = 'confirmed'");
    set_quotes_view_role(*view, UserRole::Purchasing);
    EXPECT_EQ(open_dialog(), nullptr);
    EXPECT_EQ(toast_texts(view.get()).size(), 1u) << "the other refusals are silent";
}

}  // namespace
}  // namespace zarem::ui::quote_builder
