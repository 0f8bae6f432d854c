// The quantities and serials the handover documents print for each line of a
// delivery note, and what the preparation reads from a real database.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "db/b2b_ops/price_history.h"
#include "export/delivery_note_document.h"
#include "support/test_support.h"

namespace zarem {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The blanks around the SKU and the name are deliberate: the document trims the first and prints
// the second as stored.
DeliveryNoteItem dn_line(std::int64_t so_item_id, double ordered, double delivered, std::string serials = "[]") {
    DeliveryNoteItem it;
    it.so_item_id = so_item_id;
    it.sku = " SKU-" + std::to_string(so_item_id) + " ";
    it.item_name = " Máy bơm ";
    it.unit = "Cái";
    it.ordered_qty = ordered;
    it.delivered_qty = delivered;
    it.serial_numbers = std::move(serials);
    return it;
}

b2b::DeliveryNoteWithItems other_note(std::int64_t id, std::string code, std::string status,
                                      std::vector<DeliveryNoteItem> items) {
    b2b::DeliveryNoteWithItems n;
    n.note.id = id;
    n.note.dn_code = std::move(code);
    n.note.status = std::move(status);
    n.items = std::move(items);
    return n;
}

SalesOrderItem so_line(std::int64_t id, double ordered, double delivered) {
    SalesOrderItem it;
    it.id = id;
    it.ordered_qty = ordered;
    it.delivered_qty = delivered;
    return it;
}

TEST(DeliveryNoteDocument, CumulativeDeliveredCountsOnlyTheNotesUpToThisOne) {
    // The order line 1 has notes 3 (delivered), 4 (this note, pending),
    // 5 (pending, another), 6 (later, delivered), 2 (cancelled).
    const std::vector<b2b::DeliveryNoteWithItems> notes = {
        other_note(6, "DN-6", "delivered", {dn_line(1, 10, 7)}),
        other_note(5, "DN-5", "pending_dispatch", {dn_line(1, 10, 1)}),
        other_note(4, "dn-4", " Pending_Dispatch ", {dn_line(1, 10, 4), dn_line(2, 5, kNaN)}),
        other_note(3, "DN-3", "invoiced", {dn_line(1, 10, 3), dn_line(2, 5, -2)}),
        other_note(2, "DN-2", " CANCELLED ", {dn_line(1, 10, 100)}),
        other_note(1, "DN-1", "delivered", {dn_line(1, 10, 2), dn_line(2, 5, kInf)}),
    };
    struct Case {
        const char* name;
        std::int64_t id;
        std::string code;
        std::map<std::int64_t, double> expected;
    };
    // A positive id counts the notes up to that id, leaving out cancelled ones and pending ones
    // other than the note itself. For id 4 that is 4 + 3 + 2 = 9; for id 6 it is 7 + 3 + 2 = 12,
    // without the pending 1 and 4. Id 0 counts just the note with the same code, and not if that
    // one is pending. A negative id sets no upper limit. Statuses match despite blanks and
    // capitals.
    const Case cases[] = {
        {"by id: earlier and this pending note", 4, "DN-4", {{1, 9.0}}},
        {"by id: a later note counts the earlier ones but not the pending 4", 6, "DN-6", {{1, 12.0}}},
        {"by id: the first note", 1, "DN-1", {{1, 2.0}}},
        {"no id yet: the note of the same code, any case", 0, "dn-3", {{1, 3.0}}},
        {"no id yet: a pending note of that code is another note", 0, "DN-4", {}},
        {"no id yet and no such code", 0, "DN-9", {}},
        {"negative id: every note but cancelled and pending ones", -1, "DN-6", {{1, 12.0}}},
    };
    for (const auto& c : cases) {
        DeliveryNote note;
        note.id = c.id;
        note.dn_code = c.code;
        EXPECT_EQ(cumulative_delivered_by_so_line(note, notes), c.expected) << c.name;
    }
}

TEST(DeliveryNoteDocument, LineQuantities) {
    struct Case {
        const char* name;
        DeliveryNoteItem line;
        std::vector<SalesOrderItem> so_lines;
        std::vector<b2b::DeliveryNoteWithItems> order_notes;
        double ordered, delivered, to_date, remaining;
    };
    const std::vector<b2b::DeliveryNoteWithItems> history = {
        other_note(9, "DN-9", "delivered", {dn_line(1, 10, 3)}),
        other_note(10, "DN-10", "delivered", {dn_line(1, 10, 2)}),
        other_note(11, "DN-11", "pending_dispatch", {dn_line(1, 10, 4)}),
        other_note(8, "DN-8", "cancelled", {dn_line(1, 10, 5)}),
        other_note(12, "DN-12", "pending_dispatch", {dn_line(1, 10, 6)}),
    };
    // The ordered quantity comes from the note's line when it is finite and above 0, otherwise
    // from the order line, and ends at 0 when that is unusable too. Delivered to date is never
    // below what this note delivers; without any notes it starts from the order line's delivered
    // quantity. Remaining is ordered minus delivered to date, floored at 0: 12 - 9 = 3, but 5 - 9
    // gives 0.
    const Case cases[] = {
        {"ordered from the line", dn_line(1, 10, 4), {so_line(1, 99, 0)}, history, 10, 4, 9, 1},
        {"ordered 0 falls back to the order line", dn_line(1, 0, 4), {so_line(1, 12, 0)}, history, 12, 4, 9, 3},
        {"negative ordered falls back", dn_line(1, -3, 4), {so_line(1, 12, 0)}, history, 12, 4, 9, 3},
        {"NaN ordered falls back", dn_line(1, kNaN, 4), {so_line(1, 12, 0)}, history, 12, 4, 9, 3},
        {"order line negative is floored", dn_line(1, 0, 4), {so_line(1, -5, 0)}, history, 0, 4, 9, 0},
        {"order line not finite gives 0", dn_line(1, 0, 4), {so_line(1, kInf, 0)}, history, 0, 4, 9, 0},
        {"no order line gives 0", dn_line(1, 0, 4), {}, history, 0, 4, 9, 0},
        {"delivered negative is 0", dn_line(1, 10, -4), {so_line(1, 10, 0)}, history, 10, 0, 9, 1},
        {"delivered NaN is 0", dn_line(1, 10, kNaN), {so_line(1, 10, 0)}, history, 10, 0, 9, 1},
        {"to date at least this note", dn_line(7, 10, 4), {so_line(7, 10, 0)}, history, 10, 4, 4, 6},
        {"empty list: the order line's delivered", dn_line(1, 10, 4), {so_line(1, 10, 7)}, {}, 10, 4, 7, 3},
        {"empty list: this note when larger", dn_line(1, 10, 4), {so_line(1, 10, 2)}, {}, 10, 4, 4, 6},
        {"empty list: order line not finite", dn_line(1, 10, 4), {so_line(1, 10, kNaN)}, {}, 10, 4, 4, 6},
        {"empty list: no order line", dn_line(1, 10, 4), {}, {}, 10, 4, 4, 6},
        {"remaining floored at 0", dn_line(1, 5, 4), {so_line(1, 5, 0)}, history, 5, 4, 9, 0},
    };
    for (const auto& c : cases) {
        DeliveryNoteSources s;
        // The id must be that of the pending entry in the history. With id 13, for example, its 4
        // would be skipped as another note's and the sum would drop to 5.
        s.note.note.id = 11;
        s.note.note.dn_code = "DN-11";
        s.note.items = {c.line};
        s.order.items = c.so_lines;
        s.order_notes = c.order_notes;
        const auto doc = build_delivery_note_document(s);
        ASSERT_EQ(doc.lines.size(), 1u) << c.name;
        const auto& l = doc.lines[0];
        EXPECT_DOUBLE_EQ(l.ordered, c.ordered) << c.name;
        EXPECT_DOUBLE_EQ(l.delivered, c.delivered) << c.name;
        EXPECT_DOUBLE_EQ(l.delivered_to_date, c.to_date) << c.name;
        EXPECT_DOUBLE_EQ(l.remaining, c.remaining) << c.name;
        // With one line the total equals that line, and it has to add up the corrected quantity: a
        // single NaN would otherwise spoil the whole sum.
        EXPECT_DOUBLE_EQ(doc.total_delivered, c.delivered) << c.name;
        EXPECT_EQ(l.sku, "SKU-" + std::to_string(c.line.so_item_id)) << c.name;
        EXPECT_EQ(l.item_name, " Máy bơm ") << c.name;  // as stored
    }
}

TEST(DeliveryNoteDocument, Serials) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    // Only a JSON array made up entirely of strings is unpacked: entries are trimmed, blank ones
    // dropped and the rest joined. Anything else is shown as stored, apart from outer blanks, so
    // the array holding the number 5 still prints in full instead of losing an entry.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"[]", ""},
        {" [] ", ""},
        {R"([" A1 ", "", "  ", "B2"])", "A1, B2"},
        {R"(["", " "])", ""},
        {R"(["SN-1"])", "SN-1"},
        {" SN-1, SN-2 ", "SN-1, SN-2"},
        {R"(["A1", 5])", R"(["A1", 5])"},
        {R"({"a": "b"})", R"({"a": "b"})"},
        {"[not json", "[not json"},
        {R"("A1")", R"("A1")"},
    };
    for (const auto& c : cases) EXPECT_EQ(delivery_serials_display(c.stored), c.shown) << c.stored;
}

TEST(DeliveryNoteDocument, SoCodeFromTheNoteOrTheOrder) {
    DeliveryNoteSources s;
    // A so_code of blanks counts as empty and the order's code steps in. Once the note has a code
    // of its own, that one wins.
    s.order.order.so_code = " SO-ORDER ";
    s.note.note.so_code = "  ";
    EXPECT_EQ(build_delivery_note_document(s).so_code, "SO-ORDER");
    s.note.note.so_code = " SO-NOTE ";
    EXPECT_EQ(build_delivery_note_document(s).so_code, "SO-NOTE");
}

// Seeds one order of 10 with two delivered notes, 3 and 2, and a pending third of 4. The order
// line's delivered quantity is 5, so it does not include the pending note yet.
class DeliveryNoteDocumentDb : public ::testing::Test {
protected:
    void SetUp() override {
        database_ = test::open_test_database(dir_, "dn.db", StorageMode::Offline);
        // The guard is local to SetUp, so the lock is free again when the test body hands the
        // database to the preparation.
        auto g = db::lock_database(database_);
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec(
            "INSERT INTO customers (id, name, company_name, phone) VALUES (1, 'Anh Tuấn', 'Minh Long', '0903');"
            "INSERT INTO sales_orders (id, so_code, customer_id, customer_name, customer_po_no, status) VALUES "
            "(1, 'SO-1', 1, 'Minh Long', 'PO-77', 'confirmed');"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, delivered_qty) VALUES "
            "(1, 1, 'A', 'Van', 10, 5);"
            "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, status) VALUES "
            "(1, 'DN-1', 1, 'SO-1', 'delivered'), (2, 'DN-2', 1, 'SO-1', 'delivered'),"
            "(3, 'DN-3', 1, 'SO-1', 'pending_dispatch');"
            "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, ordered_qty, delivered_qty) VALUES "
            "(1, 1, 'Van', 10, 3), (2, 1, 'Van', 10, 2), (3, 1, 'Van', 10, 4);"));
    }
    // Mirrors the seeded note 3 in memory. Its id and its line's so_item_id have to match the
    // rows, or the pending 4 would not be counted for this order line. It carries no order code
    // and no customer, so a test can see both being filled in from the database.
    b2b::DeliveryNoteBundle note_three() const {
        b2b::DeliveryNoteBundle b;
        b.note.id = 3;
        b.note.dn_code = "DN-3";
        b.note.so_id = 1;
        b.note.status = "pending_dispatch";
        b.items = {dn_line(1, 10, 4)};
        return b;
    }
    // Members are destroyed in reverse order, so the database handle goes before the directory
    // that holds its file. Keep dir_ declared first.
    test::TempDataDir dir_;
    db::SharedDatabase database_;
};

TEST_F(DeliveryNoteDocumentDb, ReadsTheOrderTheCustomerAndTheEarlierNotes) {
    auto doc = prepare_delivery_note_document(database_, note_three(), 1);
    ASSERT_TRUE(doc) << doc.error().full_text();
    EXPECT_EQ(doc->order.customer_po_no, "PO-77");
    ASSERT_TRUE(doc->customer.has_value());
    EXPECT_EQ(doc->customer->company_name, "Minh Long");
    EXPECT_EQ(doc->so_code, "SO-1");
    ASSERT_EQ(doc->lines.size(), 1u);
    EXPECT_DOUBLE_EQ(doc->lines[0].delivered_to_date, 9);  // 3 + 2 + this 4, not the order line's 5
    EXPECT_DOUBLE_EQ(doc->lines[0].remaining, 1);
}

TEST_F(DeliveryNoteDocumentDb, MissingOrderIsNamed) {
    // The order id passed as an argument decides which order is read: the bundle still says so_id
    // 1, yet the error names 42.
    auto doc = prepare_delivery_note_document(database_, note_three(), 42);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "Không tìm thấy Đơn hàng gốc (SO #42)");
}

}  // namespace
}  // namespace zarem
