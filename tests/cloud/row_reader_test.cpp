// A pulled response with one row another user wrote wrong: the row is set
// aside naming its table and key, and the rows around it land.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cloud/pull/document_rows.h"
#include "cloud/pull/document_rows_fields.h"
#include "cloud/pull/documents_fields.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/pull/sourcing_rows.h"
#include "cloud/pull/sourcing_rows_fields.h"
#include "cloud/records_pull_fields.h"
#include "cloud/row_reader.h"
#include "cloud/sync/tombstone_exchange.h"

namespace zarem::cloud {
namespace {

// Names the table and the columns a row is shown by, tried in order: `sku` first, `item_name` when
// the sku is blank. A row with neither falls back to its cloud id, as "#2".
const PulledTableKey kSourcingKey{"sourcing_requests", {"sku", "item_name"}};

// Both text arguments are pasted in as raw JSON. `code_members` must be empty or end with a comma,
// and `qty` carries its own quotes when it is to be a string: (2, "", "4") gives
// {"id":2,"requested_qty":4,"cost_price":1000}.
std::string row_json(int id, std::string_view code_members, std::string_view qty) {
    return fmt::format(R"({{"id":{},{}"requested_qty":{},"cost_price":1000}})", id, code_members, qty);
}

// The bad row sits between two good ones, so finding ids 1 and 3 shows that reading goes on after
// a refusal and keeps the order.
TEST(RowReader, RowWhoseFieldDoesNotReadIsSetAsideAndTheRestLands) {
    struct Case {
        const char* name;
        std::string middle;        // the second row of three
        std::string shown_key;     // how the set-aside row is named
        std::string complaint;     // a part of the reader's reason
    };
    // The refusals differ in kind. "12" is refused because a numeral in quotes is not taken as a
    // number; 1e300 is valid JSON and a finite double, yet out of range; 1e30 is far past the
    // 64-bit limit of about 9.2e18. The padded "  VT-02 " must be shown trimmed.
    const std::vector<Case> cases = {
        {"NaN as text", row_json(2, R"("sku":"VT-02",)", R"("NaN")"), "VT-02", "requested_qty"},
        {"Infinity as text", row_json(2, R"("sku":"VT-02",)", R"("Infinity")"), "VT-02", "requested_qty"},
        {"-Infinity as text", row_json(2, R"("sku":"  VT-02 ",)", R"("-Infinity")"), "VT-02", "requested_qty"},
        {"a numeral string", row_json(2, R"("sku":"VT-02",)", R"("12")"), "VT-02", "requested_qty"},
        {"a number beyond any quantity", row_json(2, R"("sku":"VT-02",)", "1e300"), "VT-02", "requested_qty"},
        {"no sku: the item name", row_json(2, R"("sku":"","item_name":"Cáp mạng",)", R"("NaN")"), "Cáp mạng",
         "requested_qty"},
        {"no code at all: the cloud id", row_json(2, "", R"("Infinity")"), "#2", "requested_qty"},
        {"an amount too big for 64 bits", R"({"id":2,"sku":"VT-02","cost_price":1e30})", "VT-02", "cost_price"},
        {"a text with U+0000", R"({"id":2,"sku":"VT-02","unit":"c\u0000i"})", "VT-02", "unit"},
    };
    for (const Case& c : cases) {
        const std::string body =
            fmt::format("[{},{},{}]", row_json(1, R"("sku":"VT-01",)", "2.5"), c.middle,
                        row_json(3, R"("sku":"VT-03",)", "4"));
        auto read = read_rows<CloudSourcingRequestRow>(
            body, kSourcingKey, read_pulled_row<kCloudSourcingRequestRowPulled, CloudSourcingRequestRow>);
        // Fatal, because the lines below dereference `read`. A failure here ends the loop as well,
        // so the message carries the case name.
        ASSERT_TRUE(read) << c.name << ": " << read.error().full_text();
        ASSERT_EQ(read->rows.size(), 2u) << c.name;
        EXPECT_EQ(read->rows[0].id, 1) << c.name;
        EXPECT_EQ(read->rows[0].requested_qty, 2.5) << c.name;
        EXPECT_EQ(read->rows[1].id, 3) << c.name;
        // `size()` counts the rows set aside along with those that landed: 2 + 1 = 3.
        EXPECT_EQ(read->size(), 3u) << c.name;
        ASSERT_EQ(read->set_aside.size(), 1u) << c.name;
        const SetAsideRow& aside = read->set_aside.front();
        // The table is given by its Vietnamese label, the text a user sees, and not by the
        // `sourcing_requests` of the key.
        EXPECT_EQ(aside.table, "Yêu cầu tìm nguồn hàng") << c.name;
        EXPECT_EQ(aside.code, c.shown_key) << c.name;
        // Looks only for the column name inside the reason, which leaves the rest of the wording
        // free to change.
        EXPECT_NE(aside.why.find(c.complaint), std::string::npos) << c.name << ": " << aside.why;
    }
}

// Setting aside works on single rows, so the page must first divide into objects. When its shape
// is wrong there is no row to blame and the whole read has to fail.
TEST(RowReader, ResponseThatIsNoArrayOfObjectsStillFailsWhole) {
    struct Case {
        const char* name;
        std::string body;
    };
    // The first case holds a bare NaN, which is not JSON at all; the quoted "NaN" of the test
    // above is a valid string and costs only its row. The last case shows that a key repeated
    // inside one object also fails the page instead of letting one of the two values win.
    const std::vector<Case> cases = {
        {"not JSON", R"([{"id":1,"requested_qty":NaN}])"},
        {"an object, not an array", R"({"id":1})"},
        {"an element that is no object", R"([{"id":1},"NaN"])"},
        {"a key given twice", R"([{"id":1,"sku":"a","sku":"b"}])"},
    };
    for (const Case& c : cases) {
        auto read = read_rows<CloudSourcingRequestRow>(
            c.body, kSourcingKey, read_pulled_row<kCloudSourcingRequestRowPulled, CloudSourcingRequestRow>);
        EXPECT_FALSE(read) << c.name;
    }
}

// A row set aside is named by what of it reads, so a user can find it: its
// code, else its id and the details its table names it by; a row of which
// nothing reads is "(không mã)".
TEST(RowReader, SetAsideRowIsNamedByWhatOfItReads) {
    struct Case {
        const char* name;
        std::string path;  // the path the pull reads the table by
        std::string row;   // one bad row
        std::string table;
        std::string shown;
    };
    const std::string vouchers = "/rest/v1/payment_records?select=*";
    const std::string allocations = "/rest/v1/payment_allocations?select=*";
    // Each expected name joins the readable parts with " · ". In the first voucher the id "x" is
    // no integer and is dropped, 1500000 becomes "1.500.000 đ" and the partner is trimmed. In the
    // third, the zero id, numeric date, quoted amount and blank partner all drop out, leaving the
    // bank reference. A value may be refused by the row format and still be shown: -5 appears as
    // "-5 đ".
    const std::vector<Case> cases = {
        {"a voucher without id: date, amount, partner, document",
         vouchers, R"({"id":"x","payment_date":"2027-01-02","amount":1500000,"partner_name":" Công ty Lan ","ref_code":"SO-7"})",
         "Phiếu thu/chi", "2027-01-02 · 1.500.000 đ · Công ty Lan · SO-7"},
        {"a voucher with its id and a bad amount", vouchers,
         R"({"id":12,"payment_date":"2027-01-02","amount":-5,"partner_name":"Công ty Lan"})", "Phiếu thu/chi",
         "#12 · 2027-01-02 · -5 đ · Công ty Lan"},
        {"a voucher whose texts do not read either", vouchers,
         R"({"id":0,"payment_date":5,"amount":"1","partner_name":"  ","bank_ref":"UNC-9"})", "Phiếu thu/chi", "UNC-9"},
        {"a voucher of which nothing reads", vouchers, R"({"id":null,"amount":1.5})", "Phiếu thu/chi", "(không mã)"},
        {"an allocation without id", allocations,
         R"({"id":"7","payment_id":12,"allocated_amount":250000,"created_at":"2027-01-02T08:00:00Z"})",
         "Phân bổ thanh toán", "phiếu thu/chi #12 · 250.000 đ · 2027-01-02T08:00:00Z"},
        {"a customer by its name", "/rest/v1/customers?select=id,name",
         R"({"id":3,"name":"Khách Hai","credit_limit":-1})", "Khách hàng", "Khách Hai"},
        {"a customer without a name: id and tax code", "/rest/v1/customers?select=*",
         R"({"id":3,"name":"","tax_code":"0101","credit_limit":-1})", "Khách hàng", "#3 · 0101"},
        {"a supplier by its company", "/rest/v1/suppliers?select=*",
         R"({"id":3,"company_name":"Đông Á","default_vat_percent":1.5})", "Nhà cung cấp", "Đông Á"},
        {"a deletion by what it deletes", "/rest/v1/deleted_records?select=id,entity_type,entity_key,deleted_at",
         R"({"id":4,"entity_type":"customer","entity_key":null,"deleted_at":"2027-01-01"})", "Phiếu xóa",
         "#4 · customer · 2027-01-01"},
        {"a stock movement by item and document", "/rest/v1/inventory_movements_safe?select=*",
         R"({"id":5,"sku":"VT-1","qty_delta":"NaN","reference_code":"PN-1"})", "Phiếu kho", "#5 · VT-1 · PN-1"},
    };
    for (const Case& c : cases) {
        // The key follows from the table in the path, whatever the select list says: customers are
        // found both with `id,name` and with `*`.
        const std::optional<PulledTableKey> key = set_aside_key_of_path(c.path);
        ASSERT_TRUE(key) << c.name;
        const std::string body = "[" + c.row + "]";
        // Every row format refuses these rows: the naming is the reader's.
        struct Row {
            std::int64_t id = 0;
            std::int64_t number = 0;
            std::string text;
            double qty = 0;
        };
        // One reader serves every table. Each sample row has at least one of these fields in a
        // form it refuses, such as a text id, a negative amount or a null entity key. Several
        // columns share `r.number` because no value is looked at afterwards; a new case needs a
        // bad value in a field listed here.
        auto read = read_rows<Row>(body, *key, [](Fields& f, Row& r) {
            f.integer("id", r.id, true);
            f.integer("amount", r.number);
            f.integer("credit_limit", r.number);
            f.integer("default_vat_percent", r.number);
            f.text("entity_key", r.text);
            f.number("qty_delta", r.qty);
        });
        ASSERT_TRUE(read) << c.name << ": " << read.error().full_text();
        // The page consists of one bad row, and the read still succeeds, with nothing landed and
        // one row set aside.
        ASSERT_EQ(read->set_aside.size(), 1u) << c.name;
        EXPECT_EQ(read->set_aside[0].table, c.table) << c.name;
        EXPECT_EQ(read->set_aside[0].code, c.shown) << c.name;
    }
}

// A line set aside holds its document back; a line whose document does
// not read cannot, and the read fails whole as before.
TEST(RowReader, LineSetAsideNamesItsDocument) {
    const std::optional<PulledTableKey> key = set_aside_key_of_path("/rest/v1/sales_order_items_safe?select=*");
    ASSERT_TRUE(key);
    const auto read_lines = [&](const std::string& body) {
        return read_rows<CloudSalesOrderItemRow>(body, *key,
                                                 read_pulled_row<kCloudSalesOrderItemRowPulled, CloudSalesOrderItemRow>);
    };
    // Order 7 has a good line and a bad one, order 8 a good one. Both good lines land, so it is
    // the parent list, not the rows, that tells a caller order 7 is incomplete.
    auto read = read_lines(R"([{"id":1,"so_id":7,"sku":"VT-1","ordered_qty":2},)"
                           R"({"id":2,"so_id":7,"sku":"VT-2","ordered_qty":1e300},)"
                           R"({"id":3,"so_id":8,"sku":"VT-3","ordered_qty":1}])");
    ASSERT_TRUE(read) << read.error().full_text();
    EXPECT_EQ(read->rows.size(), 2u);
    ASSERT_EQ(read->set_aside.size(), 1u);
    // The expected `why` is copied from the actual row, so this comparison pins only the table and
    // the code; the reason is checked on the next line.
    EXPECT_EQ(read->set_aside[0], (SetAsideRow{"Dòng đơn bán hàng", "VT-2", read->set_aside[0].why}));
    EXPECT_NE(read->set_aside[0].why.find("ordered_qty"), std::string::npos) << read->set_aside[0].why;
    // Order 7 is listed and order 8, whose only line was read, is not.
    EXPECT_EQ(read->set_aside_parents, (std::vector<std::int64_t>{7}));
    // Four ways a parent id fails to read: as text, as zero, as null and by being absent. The
    // quantity "NaN" makes the line bad each time, which is what brings the parent into play.
    for (const char* parent : {R"("so_id":"7")", R"("so_id":0)", R"("so_id":null)", R"("x":1)"})
        EXPECT_FALSE(read_lines(fmt::format(R"([{{"id":2,{},"ordered_qty":"NaN"}}])", parent))) << parent;
}

// A number past any double (a column the server keeps as JSON can hold
// 1e400) makes a page no JSON reader takes: the rows holding one are set
// aside, named with their field, and the rest of the page lands; a strict
// read still fails whole.
TEST(RowReader, NumberPastAnyDoubleSetsItsRowAsideNotThePage) {
    struct Case {
        const char* name;
        std::string middle;
        std::string field;
    };
    // The largest double is about 1.8e308, so 1e400 and 1 followed by 400 zeros both overflow. The
    // field expected is the row's own member, however deep the number lies: the one inside the
    // list under `x` is reported as `x`. In the last case the quoted "1e400" must not be blamed,
    // only `y`.
    const std::vector<Case> cases = {
        {"in a JSON column", R"({"id":2,"sku":"VT-02","custom_fields":{"w":1e400}})", "custom_fields"},
        {"negative, deep in a list", R"({"id":2,"sku":"VT-02","x":[{"a":[1,-1.5E+400]}]})", "x"},
        {"as a plain field", R"({"id":2,"sku":"VT-02","requested_qty":1e400})", "requested_qty"},
        {"an integer of 400 digits", R"({"id":2,"sku":"VT-02","cost_price":1)" + std::string(400, '0') + "}",
         "cost_price"},
        {"beside a string that looks like one", R"({"id":2,"sku":"VT-02","note":"1e400","y" : 2e999})", "y"},
    };
    for (const Case& c : cases) {
        const std::string body = fmt::format("[{},\n{},\n{}]", row_json(1, R"("sku":"VT-01",)", "2.5"), c.middle,
                                             row_json(3, R"("sku":"VT-03",)", "1e-400"));
        const auto reader = read_pulled_row<kCloudSourcingRequestRowPulled, CloudSourcingRequestRow>;
        auto read = read_rows<CloudSourcingRequestRow>(body, kSourcingKey, reader);
        ASSERT_TRUE(read) << c.name << ": " << read.error().full_text();
        ASSERT_EQ(read->rows.size(), 2u) << c.name;
        EXPECT_EQ(read->rows[1].requested_qty, 0.0) << c.name << ": a number too small reads as 0";
        ASSERT_EQ(read->set_aside.size(), 1u) << c.name;
        EXPECT_EQ(read->set_aside[0].code, "VT-02") << c.name;
        // The name is searched with its backquotes, since a bare "x" or "y" could turn up anywhere
        // in the reason.
        EXPECT_NE(read->set_aside[0].why.find("`" + c.field + "`"), std::string::npos)
            << c.name << ": " << read->set_aside[0].why;
        EXPECT_NE(read->set_aside[0].why.find("dòng 2"), std::string::npos) << read->set_aside[0].why;
        // Without a table key the same reader runs strictly, so one overflowing number fails the
        // page.
        EXPECT_FALSE(read_rows<CloudSourcingRequestRow>(body, reader)) << c.name << ": read strictly";
    }
    // Nothing past a double: nothing put as null.
    EXPECT_FALSE(put_overflowing_numbers_as_null(R"([{"a":1e308,"b":"1e400","c":-1e-999}])"));
    // The call above gets nothing back: 1e308 still fits, the second value is a string, and
    // -1e-999 is too small rather than too large. Here 1e400 is replaced.
    const auto put = put_overflowing_numbers_as_null(R"([{"a":1},{"b":[1e400]}])");
    ASSERT_TRUE(put);
    // "null " is padded to the five characters of 1e400, so the text keeps its length and every
    // later position stays where it was.
    EXPECT_EQ(put->text, R"([{"a":1},{"b":[null ]}])");
    // Elements are counted from zero, so 1 is the second object of the array; `keys` names the
    // member that held the number.
    EXPECT_EQ(put->elements, (std::vector<std::size_t>{1}));
    EXPECT_EQ(put->keys, (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace zarem::cloud
