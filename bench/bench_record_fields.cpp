// The field-list readers and writers beside the hand-written code they
// replaced, in one binary: lists of 100,000 sales orders (each with its four
// line sums) and of 100,000 payments read from SQLite, and 10,000
// sales-order and return-ticket push bodies. The hand-written copies below
// are the baseline; they are kept here, not in src/, only to be measured
// against. On a shared machine run it interleaved and read the minimum:
//   bench_record_fields --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "cloud/records_push.h"
#include "db/business_records.h"
#include "db/record_rows.h"
#include "db/row_reads.h"
#include "db/sqlite.h"
#include "models/json_columns.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace {
namespace fs = std::filesystem;
using namespace zarem;

// Times paired implementations of the same work on the same data: rows turned into records, and
// records turned into JSON request bodies. The read benchmarks share one SQLite file that
// order_file() builds on first use, while the body benchmarks build their records in memory before
// timing starts. Most pairs run through a common template that takes the reader or writer as an
// argument, so the two sides differ in that function alone. BENCH_CHECK evaluates its expression
// once and aborts on an error, and the list readers also abort on a wrong row count, so a short or
// failed read never yields a figure.
#define BENCH_CHECK(expr)                                                   \
    do {                                                                    \
        const auto& bench_check_result = (expr);                                 \
        if (!bench_check_result) {                                          \
            std::fprintf(stderr, "%s: %s\n", #expr,                          \
                         bench_check_result.error().full_text().c_str());   \
            std::abort();                                                   \
        }                                                                   \
    } while (0)

// Sizes three things at once: the orders inserted, the payments inserted, and the number of calls
// the mapper benchmark makes per iteration. The list readers compare their row count with it, so
// the filling loops and those checks have to keep using the same constant.
constexpr int kOrders = 100'000;
constexpr int kBodies = 10'000;

// ---- baseline: the hand-written sales-order reader --------------------------

Status hand_read_sales_order_row_into(const db::Statement& r, SalesOrder& o) {
    // Columns are taken by position, so indexes 0 to 28 have to follow the column order of
    // db::kSalesOrderSelect. A column inserted in the middle of that select shifts everything
    // after it, and two neighbours of the same type would then swap without an error.
    o.id = ZTRY(r.get_i64(0));
    // cloud_id, quote_id and customer_id are the columns the table below leaves nullable. They are
    // read as optionals, so a missing link stays distinct from an id of 0.
    o.cloud_id = ZTRY(r.get_opt_i64(1));
    ZTRY(db::read_text_into(r, 2, o.so_code));
    o.quote_id = ZTRY(r.get_opt_i64(3));
    ZTRY(db::read_text_into(r, 4, o.quote_code));
    o.customer_id = ZTRY(r.get_opt_i64(5));
    ZTRY(db::read_text_into(r, 6, o.customer_name));
    ZTRY(db::read_text_into(r, 7, o.customer_po_no));
    ZTRY(db::read_text_into(r, 8, o.status));
    o.deposit_required = ZTRY(r.get_i64(9));
    o.deposit_paid = ZTRY(r.get_i64(10));
    ZTRY(db::read_text_into(r, 11, o.deposit_status));
    o.paid_amount = ZTRY(r.get_i64(12));
    ZTRY(db::read_text_into(r, 13, o.credit_override_by));
    ZTRY(db::read_text_into(r, 14, o.credit_override_reason));
    ZTRY(db::read_text_into(r, 15, o.reservation_expires_at));
    o.subtotal = ZTRY(r.get_i64(16));
    o.discount_amount = ZTRY(r.get_i64(17));
    o.vat_amount = ZTRY(r.get_i64(18));
    o.total_amount = ZTRY(r.get_i64(19));
    ZTRY(db::read_text_into(r, 20, o.note));
    ZTRY(db::read_text_into(r, 21, o.created_by_id));
    ZTRY(db::read_text_into(r, 22, o.created_by_name));
    ZTRY(db::read_text_into(r, 23, o.created_at));
    ZTRY(db::read_text_into(r, 24, o.updated_at));
    // The four line sums come after the 25 stored columns. They are read with a fallback of 0.0
    // and no ZTRY, so unlike the fields above they cannot make the row fail.
    o.tot_ord = r.f64_or(25, 0.0);
    o.tot_res = r.f64_or(26, 0.0);
    o.tot_del = r.f64_or(27, 0.0);
    o.tot_inv = r.f64_or(28, 0.0);
    return {};
}

// ---- baseline: the hand-written payment reader ------------------------------

constexpr std::size_t kShortText = 4096;

// Copies a text column into a string the caller already owns. Text of up to kShortText bytes is
// copied here directly; anything else is left to Statement::get_text. A value of 4096 bytes still
// takes the short path, one of 4097 does not.
Status hand_read_text(const db::Statement& r, int i, std::string& into) {
    sqlite3_value* v = sqlite3_column_value(r.raw(), i);
    // A NULL or a number fails this test and falls through to get_text below, so this function
    // makes no decision of its own about a value of the wrong type.
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        // The length is asked for after the text pointer. Fetching the text may convert the value
        // to UTF-8, and the byte count has to describe the converted form.
        const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
        if (n <= kShortText) {
            // assign reuses the capacity the string already has, which saves an allocation when
            // the record is read into again. If SQLite returns a null pointer the result is an
            // empty string of length 0, never a read through null.
            into.assign(p ? p : "", p ? n : 0);
            return {};
        }
    }
    // Reached for long text and for values that are not text. The returned string replaces the
    // target, and an error from get_text goes to the caller through ZTRY.
    into = ZTRY(r.get_text(i));
    return {};
}

// The lenient counterpart of hand_read_text: it returns nothing, turns NULL or any other non-text
// value into an empty string, and has no length limit. It serves columns 17 to 21 of the payment
// row, which the table below declares without NOT NULL.
void hand_read_text_or(const db::Statement& r, int i, std::string& into) {
    sqlite3_value* v = sqlite3_column_value(r.raw(), i);
    if (sqlite3_value_type(v) != SQLITE_TEXT) {
        // Clearing matters when the caller passes a record it has used before; otherwise the text
        // of the previous row would remain in this one.
        into.clear();
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    into.assign(p ? p : "", p ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0);
}

// Reads by position as the order reader does, here following db::kPaymentRecordColumns from 0 to
// 21. Columns up to 16 go through reads that can fail the row, while the last five texts cannot
// fail it.
Status hand_read_payment_record_row(const db::Statement& r, PaymentRecord& p) {
    p.id = ZTRY(r.get_i64(0));
    p.cloud_id = ZTRY(r.get_opt_i64(1));
    ZTRY(hand_read_text(r, 2, p.direction));
    ZTRY(hand_read_text(r, 3, p.ref_type));
    p.ref_id = ZTRY(r.get_i64(4));
    ZTRY(hand_read_text(r, 5, p.ref_code));
    p.partner_id = ZTRY(r.get_opt_i64(6));
    ZTRY(hand_read_text(r, 7, p.partner_name));
    p.amount = ZTRY(r.get_i64(8));
    ZTRY(hand_read_text(r, 9, p.payment_date));
    ZTRY(hand_read_text(r, 10, p.method));
    ZTRY(hand_read_text(r, 11, p.bank_ref));
    ZTRY(hand_read_text(r, 12, p.note));
    ZTRY(hand_read_text(r, 13, p.confirmed_by));
    ZTRY(hand_read_text(r, 14, p.event_id));
    ZTRY(hand_read_text(r, 15, p.created_at));
    ZTRY(hand_read_text(r, 16, p.updated_at));
    // A payment whose status was never written (older files, blank cloud
    // rows) is a posted payment; any other text is kept as stored so the
    // void test sees exactly what the row says.
    hand_read_text_or(r, 17, p.status);
    // The default is applied after the lenient read, so a NULL status and a blank one end up the
    // same. The rows inserted below carry either "posted" or "void", so in this benchmark the line
    // costs the blank test but not the assignment.
    if (is_blank(p.status)) p.status.assign("posted");
    hand_read_text_or(r, 18, p.void_reason);
    hand_read_text_or(r, 19, p.voided_by);
    hand_read_text_or(r, 20, p.voided_at);
    hand_read_text_or(r, 21, p.expense_category);
    return {};
}

// ---- baseline: the hand-written body writers ---------------------------------

using nlohmann::ordered_json;

// Appends JSON straight into the body: a quotation of ten thousand lines
// goes out in one payload, and building a document of it first costs more
// than the request. The bytes are those of dump_compact: where a text needs
// escaping or holds invalid UTF-8, that one value goes through it.
void append_text(std::string& out, std::string_view v) {
    // Two facts are gathered in one pass: whether the text can be copied between quotes as it
    // stands, and whether it is pure ASCII. A control character, a quote or a backslash settles
    // the first and ends the loop. The ascii flag may then be incomplete, but it is not consulted
    // once plain is false.
    bool plain = true;
    bool ascii = true;
    // The bytes are taken as unsigned char on purpose. As signed char, the bytes of "ễ" would be
    // negative, pass the test for less than 0x20, and send accented text down the slow path.
    for (const unsigned char c : v) {
        if (c < 0x20 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
        if (c >= 0x80) ascii = false;
    }
    // UTF-8 validation runs just when a byte of 0x80 or above was seen. "confirmed" is copied
    // without it; "Nguyễn Thị Bán Hàng" is validated once and then copied unescaped.
    if (plain && (ascii || is_valid_utf8(v))) {
        out += '"';
        out += v;
        out += '"';
        return;
    }
    // The slow path builds a JSON value for this one text. The order note with quotes around
    // "gấp", set in sales_order_pushes, comes through here.
    out += dump_compact(ordered_json(std::string(v)));
}

// The longest 64-bit value, -9223372036854775808, takes 20 characters, so a 24-byte buffer always
// suffices and the error code of to_chars needs no test. No terminator is written; r.ptr marks the
// end of the digits.
void append_integer(std::string& out, std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// JSON has no form for NaN or infinity, so both are written as null. Finite values go through the
// JSON library rather than to_chars because the formats differ: the library's dump writes 3.0 for
// a whole double, where to_chars would write 3.
void append_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    out += dump_compact(ordered_json(v));
}

// Writes one JSON object straight into a string it refers to but does not own, so that string has
// to outlive it. The constructor writes the opening brace, each member call appends a key and a
// value in call order, and end() writes the closing brace. The destructor writes nothing, so
// leaving out end() gives an unclosed object.
class Obj {
public:
    explicit Obj(std::string& out) : out_(out) { out_ += '{'; }
    Obj& text(std::string_view k, std::string_view v) {
        key(k);
        append_text(out_, v);
        return *this;
    }
    Obj& integer(std::string_view k, std::int64_t v) {
        key(k);
        append_integer(out_, v);
        return *this;
    }
    Obj& number(std::string_view k, double v) {
        key(k);
        append_number(out_, v);
        return *this;
    }
    Obj& boolean(std::string_view k, bool v) {
        key(k);
        out_ += v ? "true" : "false";
        return *this;
    }
    Obj& id(std::string_view k, const std::optional<std::int64_t>& v) {
        // The key is written before the value is looked at, so an empty optional still produces a
        // member, such as "quote_id":null, rather than disappearing from the object.
        key(k);
        if (v) append_integer(out_, *v);
        else out_ += "null";
        return *this;
    }
    // Opens the value of `k`; the caller writes it.
    std::string& value(std::string_view k) {
        key(k);
        return out_;
    }
    void end() { out_ += '}'; }

private:
    // Keys are the constant field names of the records.
    void key(std::string_view k) {
        // The comma belongs to the key that follows it, which avoids a trailing comma before the
        // closing brace. Writing so_code and then quote_id gives
        // {"so_code":"DH-000001","quote_id":1 with one comma between the two.
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        // The key is copied without escaping, unlike a text value, so it must not contain a quote,
        // a backslash or a control character.
        out_ += k;
        out_ += "\":";
    }
    std::string& out_;
    bool first_ = true;
};


// The order of the calls is the order of the members in the body, and check_same_bodies compares
// whole strings, so moving a line here makes that check abort. Empty texts are still written, as
// "", and unset ids as null.
std::string hand_sales_order_body(const cloud::CloudSalesOrderPush& r) {
    std::string out;
    Obj o(out);
    o.text("so_code", r.so_code);
    o.id("quote_id", r.quote_id);
    o.text("quote_code", r.quote_code);
    o.id("customer_id", r.customer_id);
    o.text("customer_name", r.customer_name);
    o.text("customer_po_no", r.customer_po_no);
    o.text("status", r.status);
    o.integer("deposit_required", r.deposit_required);
    o.integer("deposit_paid", r.deposit_paid);
    o.text("deposit_status", r.deposit_status);
    o.integer("paid_amount", r.paid_amount);
    o.text("credit_override_by", r.credit_override_by);
    o.text("credit_override_reason", r.credit_override_reason);
    o.text("reservation_expires_at", r.reservation_expires_at);
    o.integer("subtotal", r.subtotal);
    o.integer("discount_amount", r.discount_amount);
    o.integer("vat_amount", r.vat_amount);
    o.integer("total_amount", r.total_amount);
    o.text("note", r.note);
    o.text("created_by_name", r.created_by_name);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
}

// Follows the same pattern and the same byte-for-byte rule as the sales-order body. It is also the
// one that exercises the boolean and floating-point members, through hold_released and qty.
std::string hand_rma_ticket_body(const cloud::CloudRmaTicketPush& r) {
    std::string out;
    Obj o(out);
    o.text("rma_code", r.rma_code);
    o.text("ticket_type", r.ticket_type);
    o.id("so_id", r.so_id);
    o.text("so_code", r.so_code);
    o.id("dn_id", r.dn_id);
    o.text("dn_code", r.dn_code);
    o.id("customer_id", r.customer_id);
    o.text("customer_name", r.customer_name);
    o.id("supplier_id", r.supplier_id);
    o.text("supplier_name", r.supplier_name);
    o.id("catalog_item_id", r.catalog_item_id);
    o.text("sku", r.sku);
    o.text("item_name", r.item_name);
    o.text("serial_no", r.serial_no);
    // qty is the one floating-point member in either body, so it goes through append_number; the
    // amounts further down are written as integers.
    o.number("qty", r.qty);
    o.text("swap_serial_no", r.swap_serial_no);
    o.text("status", r.status);
    o.text("workflow_status", r.workflow_status);
    o.integer("credit_note_amount", r.credit_note_amount);
    o.integer("vendor_ap_credit_amount", r.vendor_ap_credit_amount);
    o.text("note", r.note);
    o.boolean("hold_released", r.hold_released);
    o.text("closure_outcome", r.closure_outcome);
    o.id("vendor_supplier_id", r.vendor_supplier_id);
    o.text("vendor_sent_date", r.vendor_sent_date);
    o.text("vendor_tracking_note", r.vendor_tracking_note);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
}

// ---- the data ---------------------------------------------------------------

struct OrderFile {
    fs::path dir;
    db::Connection conn;
};

OrderFile& order_file() {
    // The static pointer is initialised once, by the first benchmark that asks for the file, and
    // later calls return the same connection. The callers fetch it before their timed loops, so
    // building the data is not part of a measurement.
    static OrderFile* file = [] {
        auto* f = new OrderFile;
        // The process id in the directory name keeps two benchmark processes running at the same
        // time from opening the same database file.
        f->dir = fs::temp_directory_path() / fmt::format("zarem_bench_record_fields_{}", ::getpid());
        fs::create_directories(f->dir);
        auto conn = db::Connection::open((f->dir / "orders.db").string());
        BENCH_CHECK(conn);
        f->conn = std::move(*conn);
        BENCH_CHECK(f->conn.exec(
            "CREATE TABLE sales_orders (id INTEGER PRIMARY KEY, cloud_id INTEGER, so_code TEXT NOT NULL,"
            " quote_id INTEGER, quote_code TEXT NOT NULL, customer_id INTEGER, customer_name TEXT NOT NULL,"
            " customer_po_no TEXT NOT NULL, status TEXT NOT NULL, deposit_required INTEGER NOT NULL,"
            " deposit_paid INTEGER NOT NULL, deposit_status TEXT NOT NULL, paid_amount INTEGER NOT NULL,"
            " credit_override_by TEXT NOT NULL, credit_override_reason TEXT NOT NULL,"
            " reservation_expires_at TEXT NOT NULL, subtotal INTEGER NOT NULL,"
            " discount_amount INTEGER NOT NULL, vat_amount INTEGER NOT NULL, total_amount INTEGER NOT NULL,"
            " note TEXT NOT NULL, created_by_id TEXT NOT NULL, created_by_name TEXT NOT NULL,"
            " created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
            "CREATE TABLE sales_order_items (id INTEGER PRIMARY KEY, so_id INTEGER NOT NULL,"
            " ordered_qty REAL NOT NULL, reserved_qty REAL NOT NULL, delivered_qty REAL NOT NULL,"
            " invoiced_qty REAL NOT NULL);"
            "CREATE INDEX idx_soi_so ON sales_order_items(so_id);"
            "CREATE TABLE payment_records (id INTEGER PRIMARY KEY, cloud_id INTEGER, direction TEXT NOT NULL,"
            " ref_type TEXT NOT NULL, ref_id INTEGER NOT NULL, ref_code TEXT NOT NULL, partner_id INTEGER,"
            " partner_name TEXT NOT NULL, amount INTEGER NOT NULL, payment_date TEXT NOT NULL,"
            " method TEXT NOT NULL, bank_ref TEXT NOT NULL, note TEXT NOT NULL, confirmed_by TEXT NOT NULL,"
            " event_id TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, status TEXT,"
            " void_reason TEXT, voided_by TEXT, voided_at TEXT, expense_category TEXT);"));
        // One transaction covers the 100,000 orders, their 300,000 lines and the 100,000 payments.
        // Without it SQLite would commit each insert separately, and the setup would take far
        // longer.
        BENCH_CHECK(f->conn.exec("BEGIN"));
        // There is no column list, so the 25 values must follow the order of the CREATE TABLE
        // above. A column added there needs a value at the same place here.
        auto ins = f->conn.prepare(
            "INSERT INTO sales_orders VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'confirmed', ?9, 0,"
            " 'not_required', ?10, '', '', '', ?11, 0, ?12, ?13, ?14, 'u-1', 'Nguyễn Thị Bán Hàng',"
            " '2025-03-07T10:00:00Z', '2025-03-08T11:30:00Z')");
        BENCH_CHECK(ins);
        // Each order gets three identical lines, so its ordered, reserved, delivered and invoiced
        // quantities add up to 9, 6, 3 and 3.
        auto line = f->conn.prepare("INSERT INTO sales_order_items (so_id, ordered_qty, reserved_qty,"
                                    " delivered_qty, invoiced_qty) VALUES (?1, 3, 2, 1, 1)");
        BENCH_CHECK(line);
        for (int i = 1; i <= kOrders; ++i) {
            // A statement that has been run has to be reset before SQLite accepts new bindings. On
            // the first pass this changes nothing.
            ins->reset();
            // The amounts derive from this value by integer division. For order 1 the subtotal is
            // 1,000,001, the deposit and the VAT are each 100,000, the paid amount is 500,000 and
            // the total is 1,100,001.
            const std::int64_t total = 1'000'000 + i;
            BENCH_CHECK(ins->bind_all(std::int64_t{i}, std::int64_t{i + 500}, fmt::format("DH-{:06}", i),
                                      std::int64_t{i}, fmt::format("BG-{:06}", i), std::int64_t{i % 20000 + 1},
                                      fmt::format("Công ty TNHH Thiết bị Số {}", i % 20000),
                                      fmt::format("PO-KH-{}", i), total / 10, total / 2, total,
                                      total / 10, total + total / 10,
                                      std::string(i % 5 ? "" : "Giao trong giờ hành chính")));
            BENCH_CHECK(ins->run());
            for (int k = 0; k < 3; ++k) {
                line->reset();
                BENCH_CHECK(line->bind_all(std::int64_t{i}));
                BENCH_CHECK(line->run());
            }
        }
        // ?1 appears twice, as the payment's own id and as ref_id, so payment 7 refers to order 7
        // and its ref_code DH-000007 matches that order's code.
        auto pay = f->conn.prepare(
            "INSERT INTO payment_records VALUES (?1, ?2, 'in', 'sales_order', ?1, ?3, ?4, ?5, ?6,"
            " '2025-03-07', 'bank_transfer', ?7, '', 'Kế toán', ?8, '2025-03-07T10:00:00Z',"
            " '2025-03-07T10:00:00Z', ?9, '', '', '', '')");
        BENCH_CHECK(pay);
        for (int i = 1; i <= kOrders; ++i) {
            pay->reset();
            // Every fiftieth payment is "void", which makes 2,000 of the 100,000. Customer ids and
            // names repeat after 20,000 rows, as they do for the orders.
            BENCH_CHECK(pay->bind_all(std::int64_t{i}, std::int64_t{i + 500}, fmt::format("DH-{:06}", i),
                                      std::int64_t{i % 20000 + 1},
                                      fmt::format("Công ty TNHH Thiết bị Số {}", i % 20000),
                                      std::int64_t{1'000'000 + i}, fmt::format("FT{:010}", i),
                                      fmt::format("evt-{}", i), std::string(i % 50 ? "posted" : "void")));
            BENCH_CHECK(pay->run());
        }
        BENCH_CHECK(f->conn.exec("COMMIT"));
        return f;
    }();
    return *file;
}

template <class ReadInto>
void read_order_list(benchmark::State& state, ReadInto read_into) {
    auto& file = order_file();
    const std::string sql = std::string(db::kSalesOrderSelect) + " ORDER BY so.id DESC";
    for (auto _ : state) {
        // Preparing the statement is inside the timed loop, so an iteration is a whole list read:
        // prepare, step, map and collect into a new vector.
        auto st = file.conn.prepare(sql);
        BENCH_CHECK(st);
        auto rows = db::collect_rows_into<SalesOrder>(*st, read_into);
        BENCH_CHECK(rows);
        if (rows->size() != static_cast<std::size_t>(kOrders)) std::abort();
        benchmark::DoNotOptimize(rows->data());
    }
    state.counters["rows"] = kOrders;
}

void BM_SalesOrderList_HandWritten(benchmark::State& state) {
    read_order_list(state, hand_read_sales_order_row_into);
}

void BM_SalesOrderList_FieldList(benchmark::State& state) {
    // This side calls db::collect_sales_order_rows, which takes no reader, so the loop of
    // read_order_list is repeated here. The SQL, the row check and the counter should stay equal
    // to that template, or the two figures stop being comparable.
    auto& file = order_file();
    const std::string sql = std::string(db::kSalesOrderSelect) + " ORDER BY so.id DESC";
    for (auto _ : state) {
        auto st = file.conn.prepare(sql);
        BENCH_CHECK(st);
        auto rows = db::collect_sales_order_rows(*st);
        BENCH_CHECK(rows);
        if (rows->size() != static_cast<std::size_t>(kOrders)) std::abort();
        benchmark::DoNotOptimize(rows->data());
    }
    state.counters["rows"] = kOrders;
}

// The mapper alone: one row of the select read 100,000 times into the same
// record, without SQLite's stepping around it (most of a list read, and most
// of its noise on a shared machine).
template <class ReadInto>
void read_one_row_repeatedly(benchmark::State& state, ReadInto read_into) {
    auto& file = order_file();
    // Order 5 is one of those with a note, since 5 % 5 is 0, so the row read here has accented
    // text in that column as well.
    const std::string sql = std::string(db::kSalesOrderSelect) + " WHERE so.id = 5";
    auto st = file.conn.prepare(sql);
    BENCH_CHECK(st);
    // The statement is stepped once and then left on its row. Column reads do not advance it, so
    // the same values can be read again and again.
    BENCH_CHECK(st->step());
    // The record lives outside the loop, so after the first read its strings already have the
    // capacity they need. What remains is mostly the cost of fetching and copying values.
    SalesOrder o;
    for (auto _ : state) {
        for (int i = 0; i < kOrders; ++i) BENCH_CHECK(read_into(*st, o));
        benchmark::DoNotOptimize(o.so_code.data());
    }
    state.counters["rows"] = kOrders;
}

void BM_SalesOrderMapper_HandWritten(benchmark::State& state) {
    read_one_row_repeatedly(state, hand_read_sales_order_row_into);
}
void BM_SalesOrderMapper_FieldList(benchmark::State& state) {
    read_one_row_repeatedly(state, db::read_fields<kSalesOrderFields, SalesOrder>);
}

template <class ReadInto>
void read_payment_list(benchmark::State& state, ReadInto read_into) {
    auto& file = order_file();
    const std::string sql =
        "SELECT " + std::string(db::kPaymentRecordColumns) + " FROM payment_records ORDER BY id DESC";
    for (auto _ : state) {
        auto st = file.conn.prepare(sql);
        BENCH_CHECK(st);
        auto rows = db::collect_rows_into<PaymentRecord>(*st, read_into, kOrders);
        BENCH_CHECK(rows);
        if (rows->size() != static_cast<std::size_t>(kOrders)) std::abort();
        benchmark::DoNotOptimize(rows->data());
    }
    state.counters["rows"] = kOrders;
}

void BM_PaymentList_HandWritten(benchmark::State& state) {
    read_payment_list(state, hand_read_payment_record_row);
}
void BM_PaymentList_FieldList(benchmark::State& state) {
    read_payment_list(state, db::read_payment_record_row);
}

std::vector<cloud::CloudSalesOrderPush> sales_order_pushes() {
    // Fields not assigned below keep their defaults. quote_id is set for odd i alone, so half of
    // the bodies write an id and half write null. One body in five has a note with quotes in it,
    // so 2,000 of the 10,000 need escaping.
    std::vector<cloud::CloudSalesOrderPush> out(kBodies);
    for (int i = 0; i < kBodies; ++i) {
        auto& p = out[static_cast<std::size_t>(i)];
        p.so_code = fmt::format("DH-{:06}", i);
        if (i % 2) p.quote_id = i;
        p.quote_code = fmt::format("BG-{:06}", i);
        p.customer_id = i % 2000 + 1;
        p.customer_name = fmt::format("Công ty TNHH Thiết bị Số {}", i);
        p.customer_po_no = fmt::format("PO-KH-{}", i);
        p.status = "confirmed";
        p.deposit_required = 100'000 + i;
        p.deposit_status = "not_required";
        p.paid_amount = 500'000;
        p.subtotal = 1'000'000 + i;
        p.vat_amount = 100'000;
        p.total_amount = 1'100'000 + i;
        p.note = i % 5 ? "" : "Giao \"gấp\" trong ngày";
        p.created_by_name = "Nguyễn Thị Bán Hàng";
        p.updated_at = "2025-03-08T11:30:00Z";
    }
    return out;
}

std::vector<cloud::CloudRmaTicketPush> rma_pushes() {
    std::vector<cloud::CloudRmaTicketPush> out(kBodies);
    for (int i = 0; i < kBodies; ++i) {
        auto& p = out[static_cast<std::size_t>(i)];
        p.rma_code = fmt::format("RMA-{:06}", i);
        p.ticket_type = "customer_return";
        // The first ticket has so_id 0, which is written as 0 and not as null, because the writer
        // tests whether a value is present and not whether it is zero.
        p.so_id = i;
        p.so_code = fmt::format("DH-{:06}", i);
        p.customer_id = i % 2000 + 1;
        p.customer_name = fmt::format("Công ty TNHH Thiết bị Số {}", i);
        p.sku = fmt::format("SKU-{}", i);
        p.item_name = "Máy đo độ ẩm công nghiệp";
        p.serial_no = fmt::format("SN{:08}", i);
        p.qty = 1.5;
        p.status = "received";
        p.workflow_status = "inspecting";
        p.credit_note_amount = 250'000;
        p.hold_released = i % 2;
        p.updated_at = "2025-03-08T11:30:00Z";
    }
    return out;
}

// The records arrive ready made, so the timed part is writing each body and freeing its string.
// Adding up the sizes gives the optimizer a result it has to keep.
template <class P, class Write>
void write_bodies(benchmark::State& state, const std::vector<P>& pushes, Write write) {
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& p : pushes) bytes += write(p).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bodies"] = static_cast<double>(pushes.size());
}

void BM_SalesOrderBodies_HandWritten(benchmark::State& state) {
    write_bodies(state, sales_order_pushes(), hand_sales_order_body);
}
void BM_SalesOrderBodies_FieldList(benchmark::State& state) {
    write_bodies(state, sales_order_pushes(),
                 [](const cloud::CloudSalesOrderPush& p) { return *cloud::serialize_cloud_sales_order_push_json(p); });
}
void BM_RmaTicketBodies_HandWritten(benchmark::State& state) {
    write_bodies(state, rma_pushes(), hand_rma_ticket_body);
}
void BM_RmaTicketBodies_FieldList(benchmark::State& state) {
    write_bodies(state, rma_pushes(),
                 [](const cloud::CloudRmaTicketPush& p) { return *cloud::serialize_cloud_rma_ticket_push_json(p); });
}

// The same bodies both ways, byte for byte, before anything is timed.
void check_same_bodies() {
    // Any difference aborts the process. The data covers accented text, escaped quotes, null ids,
    // both booleans and a fractional quantity; it has no invalid UTF-8, control characters or
    // non-finite numbers, so agreement on those is not shown by this check.
    for (const auto& p : sales_order_pushes())
        if (hand_sales_order_body(p) != *cloud::serialize_cloud_sales_order_push_json(p)) std::abort();
    for (const auto& p : rma_pushes())
        if (hand_rma_ticket_body(p) != *cloud::serialize_cloud_rma_ticket_push_json(p)) std::abort();
}

void BM_CheckSameBodies(benchmark::State& state) {
    for (auto _ : state) check_same_bodies();
}

// The machine is shared: the fastest of ten runs is the figure least moved
// by other work, and the one the comparison is made on.
void Repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(10)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly();
}

// Registered first and run once, since its own time is of no interest. A benchmark filter that
// leaves it out also leaves out the comparison of the bodies.
BENCHMARK(BM_CheckSameBodies)->Iterations(1);
BENCHMARK(BM_SalesOrderList_HandWritten)->Apply(Repeated);
BENCHMARK(BM_SalesOrderList_FieldList)->Apply(Repeated);
BENCHMARK(BM_SalesOrderMapper_HandWritten)->Apply(Repeated);
BENCHMARK(BM_SalesOrderMapper_FieldList)->Apply(Repeated);
BENCHMARK(BM_PaymentList_HandWritten)->Apply(Repeated);
BENCHMARK(BM_PaymentList_FieldList)->Apply(Repeated);
BENCHMARK(BM_SalesOrderBodies_HandWritten)->Apply(Repeated);
BENCHMARK(BM_SalesOrderBodies_FieldList)->Apply(Repeated);
BENCHMARK(BM_RmaTicketBodies_HandWritten)->Apply(Repeated);
BENCHMARK(BM_RmaTicketBodies_FieldList)->Apply(Repeated);

}  // namespace
