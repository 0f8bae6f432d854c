/*
 * Exercises recording an e-invoice number on delivery notes, unlocking a note again, and saving a
 * customer's credit terms, all against the fixture's shared database. Each test seeds orders,
 * lines and notes, calls the operation, then reads the rows back with SQL, so both the returned
 * result and the stored state are checked. The quantity followed throughout is the order line's
 * invoiced_qty, which must match the notes currently invoiced on that line. Refusals are compared
 * by their full message text, and notes named in a refused call must stay as they were.
 */
#include "db/b2b_ops/einvoice_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "b2b_fixture.h"
#include "utils/clock.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;

// The tests pass customer ids 1 and 2 as literals, so the two customers must stay the first ones
// added, in this order.
class EinvoiceLock : public B2bTest {
protected:
    void SetUp() override {
        add_customer("Anh Tuấn", 1000, "Cơ khí An");  // id 1
        add_customer("Chị Hoa", 0, "Bảo Long");        // id 2
    }
    // An order of `customer` with one line of 10 units and its note.
    struct Dn {
        // Ids of the inserted note and of the order line it delivers; passing `line` to a later
        // note() call puts a second note on the same line.
        std::int64_t id;
        std::int64_t line;
    };
    // Without `line` a new order with a single line is created; with it the note joins the
    // existing line and its order, which is how several notes come to share one invoiced_qty. The
    // customer id and name are written on the note itself in both cases.
    Dn note(const std::string& code, std::optional<std::int64_t> customer_id, const std::string& customer_name,
            double delivered = 4, double returned = 0, const std::string& status = "delivered",
            const std::string& number = "", std::optional<std::int64_t> line = std::nullopt) {
        std::int64_t so_item = 0;
        std::int64_t so = 0;
        if (line) {
            so_item = *line;
            so = query_int(("SELECT so_id FROM sales_order_items WHERE id = " + std::to_string(*line)).c_str());
        } else {
            OrderRow o;
            o.so_code = "SO-" + code;
            o.customer_id = customer_id;
            o.customer_name = customer_name;
            so = add_order(o);
            LineRow l;
            // This is the ceiling for invoiced_qty that the recompute test runs into.
            l.ordered_qty = 10;
            so_item = add_line(so, l);
        }
        const std::int64_t dn = insert(
            "INSERT INTO delivery_notes (dn_code, so_id, customer_id, customer_name, status, einvoice_no, note) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, '')",
            code, so, customer_id, customer_name, status, number);
        insert("INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty, returned_qty) "
               "VALUES (?1, ?2, 'Cảm biến', ?3, ?4)",
               dn, so_item, delivered, returned);
        return {dn, so_item};
    }
    double invoiced(std::int64_t line) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare("SELECT invoiced_qty FROM sales_order_items WHERE id = ?1");
        // EXPECT is needed here because the ASSERT macros return without a value and cannot be
        // used in a function returning double. After a failed prepare the helper yields -1, which
        // matches no expected quantity.
        EXPECT_TRUE(st && st->bind(1, line) && st->step().value_or(false));
        return st ? st->f64_or(0, -1) : -1;
    }
    // Joins status, number and date with bars, so "delivered||" means the note carries neither a
    // number nor a date.
    std::string note_state(std::int64_t id) {
        return query_string("SELECT status || '|' || einvoice_no || '|' || einvoice_date FROM delivery_notes WHERE id = ?1",
                            id);
    }
};

TEST_F(EinvoiceLock, RecordRefusalsLockNothing) {
    const Dn a = note("PX-A", 1, "Cơ khí An");
    const Dn a2 = note("PX-A2", 1, "Cơ khí An");
    const Dn other = note("PX-B", 2, "Bảo Long");
    // Carries the same name as customer 2 but no customer id. The cases below expect it to clash
    // with PX-B all the same: a matching name does not bridge a note with an id and one without.
    const Dn none = note("PX-N", std::nullopt, "Bảo Long");
    const Dn named = note("PX-V1", std::nullopt, "ĐIỆN LẠNH Việt");
    const Dn named2 = note("PX-V2", std::nullopt, "điện lạnh việt");
    const Dn cancelled = note("PX-C", 1, "Cơ khí An", 4, 0, "cancelled");
    const Dn pending = note("PX-P", 1, "Cơ khí An", 4, 0, "pending_dispatch");
    // The blanks around the stored number are deliberate: the refusal is expected to show it
    // trimmed.
    const Dn numbered = note("PX-L", 1, "Cơ khí An", 4, 0, "delivered", " 1C26TAA-9 ");
    // Has the invoiced status but an empty number, so it proves the status alone locks a note; its
    // message therefore shows empty parentheses.
    const Dn invoiced_status = note("PX-I", 1, "Cơ khí An", 4, 0, "invoiced");
    // 4 delivered less 4 returned leaves 0 to invoice.
    const Dn returned = note("PX-R", 1, "Cơ khí An", 4, 4);
    struct Case {
        const char* what;
        std::vector<std::int64_t> ids;
        const char* number;
        std::string error;
    };
    // Several rows break two rules at once to pin the order of checks. A blank number with no ids
    // reports the number, and PX-B followed by the cancelled PX-C reports the customer conflict.
    // In the mixed rows the valid note comes first, so a refusal on a later note must still leave
    // it unlocked.
    const std::vector<Case> cases{
        {"blank number before the selection", {}, "   ", "Số hóa đơn điện tử (einvoice_no) không được để trống"},
        {"empty selection", {}, "HD-1", "Vui lòng chọn ít nhất 1 phiếu xuất kho"},
        {"missing note", {a.id, 999}, "HD-1", "Không tìm thấy phiếu xuất kho (DN ID #999)"},
        {"another customer id", {a.id, a2.id, other.id}, " HD-1 ",
         "Không thể gộp phiếu xuất kho của nhiều khách hàng khác nhau vào cùng 1 hóa đơn điện tử HD-1 (NĐ 123/2020; "
         "xung đột tại PX-B)."},
        {"id against none", {a.id, none.id}, "HD-1",
         "Không thể gộp phiếu xuất kho của nhiều khách hàng khác nhau vào cùng 1 hóa đơn điện tử HD-1 (NĐ 123/2020; "
         "xung đột tại PX-N)."},
        {"none against id", {none.id, other.id}, "HD-1",
         "Không thể gộp phiếu xuất kho của nhiều khách hàng khác nhau vào cùng 1 hóa đơn điện tử HD-1 (NĐ 123/2020; "
         "xung đột tại PX-B)."},
        {"customer check comes before the status", {other.id, cancelled.id}, "HD-1",
         "Không thể gộp phiếu xuất kho của nhiều khách hàng khác nhau vào cùng 1 hóa đơn điện tử HD-1 (NĐ 123/2020; "
         "xung đột tại PX-C)."},
        {"cancelled", {a.id, cancelled.id}, "HD-1", "Phiếu xuất kho PX-C đã bị hủy"},
        {"pending dispatch", {pending.id}, "HD-1",
         "Phiếu xuất kho PX-P đang ở trạng thái chờ xuất kho — cần xác nhận thực xuất trước khi gắn hóa đơn điện tử"},
        {"locked by number", {a.id, numbered.id}, "HD-1",
         "Phiếu xuất kho PX-L đã được xuất HĐĐT (1C26TAA-9) — chặn xuất trùng!"},
        {"locked by status", {invoiced_status.id}, "HD-1", "Phiếu xuất kho PX-I đã được xuất HĐĐT () — chặn xuất trùng!"},
        {"fully returned", {a.id, returned.id}, "HD-1",
         "Phiếu xuất kho PX-R đã hoàn trả 100% (SL tính thuế = 0) — không thể gắn hóa đơn điện tử"},
    };
    for (const Case& c : cases) {
        auto done = record_einvoice_number(shared, kAccountant, {c.ids, c.number, "2025-03-01"});
        // Stops the test here on an unexpected success, since the next line reads the error, which
        // exists only on a refusal.
        ASSERT_FALSE(done) << c.what;
        EXPECT_EQ(done.error().message, c.error) << c.what;
        // PX-A is in many of the refused selections; an unchanged state and a zero line quantity
        // show that nothing was written for part of a batch.
        EXPECT_EQ(note_state(a.id), "delivered||") << c.what;
        EXPECT_EQ(invoiced(a.line), 0.0) << c.what;
    }
    // Names differing only in letter case, Vietnamese capitals included, are one customer.
    auto same = record_einvoice_number(shared, kAccountant, {{named.id, named2.id}, "HD-V", "2025-03-02"});
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(*same, 2u);
}

TEST_F(EinvoiceLock, RecordLocksEveryNoteAndRecomputesTheLines) {
    const Dn a = note("PX-A", 1, "Cơ khí An", 4, 1);
    const Dn b = note("PX-B", 1, "Cơ khí An", 3, 0, "delivered", "", a.line);  // same order line
    const Dn c = note("PX-C", 1, "Cơ khí An", 9);
    // The call below passes a blank date, so the stored date must come from this clock setting.
    clock.set_local("2025-03-09 08:00:00");
    auto done = record_einvoice_number(shared, kAdmin, {{a.id, b.id, c.id}, " 1C26TAA-0000123 ", " "});
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(*done, 3u);
    // The number was passed with blanks around it and must be stored trimmed.
    for (std::int64_t id : {a.id, b.id, c.id})
        EXPECT_EQ(note_state(id), "invoiced|1C26TAA-0000123|" + today_date_text());
    EXPECT_EQ(today_date_text(), "2025-03-09");
    EXPECT_DOUBLE_EQ(invoiced(a.line), 6.0);   // (4 - 1) + 3, net of returns
    EXPECT_DOUBLE_EQ(invoiced(c.line), 9.0);
    // Capped at the ordered quantity.
    const Dn big = note("PX-D", 1, "Cơ khí An", 8, 0, "delivered", "", a.line);
    ASSERT_TRUE(record_einvoice_number(shared, kAdmin, {{big.id}, "HD-2", "2025-03-10"}));
    // The notes on this line now net 3 + 3 + 8 = 14, above the 10 ordered, so the result stops at
    // 10.
    EXPECT_DOUBLE_EQ(invoiced(a.line), 10.0);
}

TEST_F(EinvoiceLock, UnlockTagsTheNoteAndTheLineDrops) {
    const Dn a = note("PX-A", 1, "Cơ khí An", 4);
    const Dn b = note("PX-B", 1, "Cơ khí An", 3, 0, "delivered", "", a.line);
    ASSERT_TRUE(record_einvoice_number(shared, kAdmin, {{a.id, b.id}, "HD-7", "2025-03-01"}));
    EXPECT_DOUBLE_EQ(invoiced(a.line), 7.0);
    // The surrounding blanks must be gone once the unlock tag is appended on a new line.
    exec("UPDATE delivery_notes SET note = ' Giao đợt 1 ' WHERE dn_code = 'PX-A'");

    struct Case {
        std::int64_t id;
        const char* reason;
        const char* note;
    };
    // The second row covers an empty note and a blank reason: no leading line break before the tag
    // and no trailing space after it.
    const Case cases[] = {
        {a.id, "  Sai MST ", "Giao đợt 1\n[Mở khóa HĐĐT HD-7] Sai MST"},
        {b.id, " ", "[Mở khóa HĐĐT HD-7]"},
    };
    // PX-A goes first while PX-B stays invoiced, so the line falls from 7 to 3, and reaches 0 only
    // after the second unlock.
    auto done = unlock_einvoice(shared, kAdmin, cases[0].id, cases[0].reason);
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(*done, "PX-A");
    EXPECT_EQ(note_state(a.id), "delivered||");
    EXPECT_EQ(query_string("SELECT note FROM delivery_notes WHERE id = ?1", a.id), cases[0].note);
    // The other invoiced note on the line still counts.
    EXPECT_DOUBLE_EQ(invoiced(a.line), 3.0);
    ASSERT_TRUE(unlock_einvoice(shared, kAdmin, cases[1].id, cases[1].reason));
    EXPECT_EQ(query_string("SELECT note FROM delivery_notes WHERE id = ?1", b.id), cases[1].note);
    EXPECT_DOUBLE_EQ(invoiced(a.line), 0.0);

    // The refusals.
    const Dn cancelled = note("PX-C", 1, "Cơ khí An", 4, 0, "cancelled", "HD-9");
    struct Refusal {
        std::int64_t id;
        std::string error;
    };
    // The last row relies on PX-A having been unlocked above; it would be accepted if this ran
    // earlier.
    const std::vector<Refusal> refusals{{999, "Không tìm thấy phiếu xuất kho (DN ID #999)"},
                                        {cancelled.id, "Phiếu xuất kho PX-C đã bị hủy"},
                                        {a.id, "Phiếu xuất kho PX-A chưa được khóa hóa đơn điện tử"}};
    for (const Refusal& r : refusals) {
        auto refused = unlock_einvoice(shared, kAdmin, r.id, "x");
        ASSERT_FALSE(refused) << r.error;
        EXPECT_EQ(refused.error().message, r.error);
    }
}

TEST_F(EinvoiceLock, RightsAreCheckedWhenTheOperationRuns) {
    const Dn a = note("PX-A", 1, "Cơ khí An", 4);
    for (const Actor* actor : {&kSales, &kPurchasing}) {
        auto done = record_einvoice_number(shared, *actor, {{a.id}, "HD-1", ""});
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message, kFinanceActionNotAllowedMessage);
        // Customer 1 exists and 5 days is within range, so the role is what causes the refusal.
        auto terms = update_customer_credit_terms(shared, *actor, 1, 5, 5);
        ASSERT_FALSE(terms);
        EXPECT_EQ(terms.error().message, kFinanceActionNotAllowedMessage);
    }
    EXPECT_EQ(note_state(a.id), "delivered||");
    // The note has to be invoiced before the unlock attempts, otherwise they could be refused for
    // not being locked instead of for the role.
    ASSERT_TRUE(record_einvoice_number(shared, kAccountant, {{a.id}, "HD-1", ""}));
    for (const Actor* actor : {&kSales, &kPurchasing}) {
        auto refused = unlock_einvoice(shared, *actor, a.id, "x");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, kUnlockEinvoiceNotAllowedMessage);
    }
    // Compares just the eight letters of the status, leaving out the number and the date.
    EXPECT_EQ(note_state(a.id).substr(0, 8), "invoiced");
}

TEST_F(EinvoiceLock, CreditTermsTouchOnlyTheirColumns) {
    const std::int64_t id = 1;
    // A change made after the modal read the record survives the save.
    exec("UPDATE customers SET name = 'Anh Tuấn (mới)', extra_contacts = '[{\"name\":\"Vy\"}]' WHERE id = 1");
    ASSERT_TRUE(update_customer_credit_terms(shared, kAccountant, id, 50'000'000, 30));
    EXPECT_EQ(query_string("SELECT name || '|' || extra_contacts || '|' || credit_limit || '|' || payment_terms_days "
                           "FROM customers WHERE id = ?1",
                           id),
              "Anh Tuấn (mới)|[{\"name\":\"Vy\"}]|50000000|30");
    EXPECT_NE(query_string("SELECT updated_at FROM customers WHERE id = ?1", id), "");
    struct Case {
        std::int32_t days;
        bool ok;
    };
    // Both ends of the range, 0 and 365, are accepted, and the nearest values outside, -1 and 366,
    // are refused.
    for (const Case c : {Case{0, true}, Case{365, true}, Case{-1, false}, Case{366, false}}) {
        auto done = update_customer_credit_terms(shared, kAdmin, id, 0, c.days);
        EXPECT_EQ(done.has_value(), c.ok) << c.days;
        if (!c.ok) {
            EXPECT_EQ(done.error().message, "Kỳ hạn thanh toán phải từ 0 đến 365 ngày.");
        }
    }
    // The limit and days are valid here, leaving the unknown id as the reason for the refusal.
    auto missing = update_customer_credit_terms(shared, kAdmin, 4242, 0, 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không tìm thấy khách hàng (ID #4242)");
}

}  // namespace
}  // namespace zarem::b2b
