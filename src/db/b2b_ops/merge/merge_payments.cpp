// Payments with their allocations, the paid amounts of the orders they
// touch, and RMA tickets with their lines, of a merged file.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "db/b2b_ops/allocation_rule.h"
#include "db/b2b_ops/common.h"
#include "db/b2b_ops/settlement.h"
#include "db/b2b_ops/merge/merge_context.h"
#include "utils/text.h"

namespace zarem::db::merge {
namespace {

// Copies payments, their allocations, and RMA tickets with their lines from the source database of
// a merge into the target, passing over rows the target already holds. The functions share the
// context: payments fill the map from source to target ids that allocations look up, and tickets
// do the same for their lines, so the parent step has to run first. The maps of customers,
// suppliers, orders, delivery notes and catalog items are read here and must be filled before.
// Payments and allocations also mark the orders they touch, and the refresh, run after both,
// renews the paid amounts of those orders.
constexpr std::string_view kLocalPaymentsSql =
    "SELECT id, direction, ref_type, ref_code, amount, payment_date, bank_ref, event_id "
    "FROM payment_records ORDER BY id ASC";
// bind_all fills these places by position, so the columns here and the arguments in
// merge_file_payment_records have to change together. The order differs from the source SELECT:
// expense_category follows bank_ref here but comes last there.
constexpr std::string_view kInsertPaymentSql =
    "INSERT INTO payment_records (direction, ref_type, ref_id, ref_code, partner_id, "
    "partner_name, amount, payment_date, method, bank_ref, expense_category, note, confirmed_by, "
    "status, void_reason, voided_by, voided_at, event_id, created_at, updated_at) VALUES (?1, ?2, "
    "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)";

// Read in id order because an accepted allocation is already in the target when the next one is
// tested, so row order can decide which of several allocations still fits.
constexpr std::string_view kSourceAllocationsSql =
    "SELECT payment_id, ref_type, ref_id, allocated_amount, created_at FROM payment_allocations "
    "ORDER BY id ASC";
constexpr std::string_view kLocalAllocationsSql =
    "SELECT payment_id, ref_type, ref_id FROM payment_allocations";
constexpr std::string_view kInsertAllocationSql =
    "INSERT INTO payment_allocations (payment_id, ref_type, ref_id, allocated_amount, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";


constexpr std::string_view kLocalTicketsSql =
    "SELECT id, rma_code, customer_id, supplier_id FROM rma_tickets ORDER BY id ASC";
constexpr std::string_view kInsertTicketSql =
    "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, so_code, dn_id, dn_code, customer_id, "
    "customer_name, supplier_id, supplier_name, catalog_item_id, sku, item_name, serial_no, qty, "
    "swap_serial_no, status, credit_note_amount, vendor_ap_credit_amount, hold_released, "
    "closure_outcome, vendor_supplier_id, vendor_sent_date, vendor_tracking_note, note, "
    "created_by_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
    "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28)";

constexpr std::string_view kSourceTicketLinesSql =
    "SELECT rma_id, dn_item_id, catalog_item_id, sku, item_name, unit, qty, condition, "
    "unit_refund_price, serial_text FROM rma_ticket_items ORDER BY id ASC";
constexpr std::string_view kLocalTicketLinesSql =
    "SELECT rma_id, sku, item_name, qty FROM rma_ticket_items";
constexpr std::string_view kInsertTicketLineSql =
    "INSERT INTO rma_ticket_items (rma_id, dn_item_id, catalog_item_id, sku, item_name, unit, "
    "qty, condition, unit_refund_price, serial_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
    "?10)";

// Ends each part with a control character so that neighbouring parts cannot run together: {"ab",
// "c"} and {"a", "bc"} would both read "abc" without it. An empty part still leaves its separator,
// which keeps later parts in their places.
std::string join_key(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) {
        out.append(p);
        out.push_back('\x1f');
    }
    return out;
}

// A payment without event id is the same payment when direction, reference
// type and code, amount, date and bank reference agree.
std::string payment_content_key(std::string_view direction, std::string_view ref_type,
                                std::string_view ref_code, std::int64_t amount,
                                std::string_view payment_date, std::string_view bank_ref) {
    // The numbers turned to text are temporaries; they live until join_key has returned a string
    // of its own, so the views passed in stay valid long enough. Trimming makes "SO-7 " and "SO-7"
    // give the same key.
    return join_key({direction, ref_type, trim_text(ref_code), std::to_string(amount),
                     trim_text(payment_date), trim_text(bank_ref)});
}

// Both ids are target ids, so file rows must be translated before they get a key. The amount is
// not part of it: a second allocation of payment 4 to order 10 counts as present whatever it
// allocates.
std::string allocation_key(std::int64_t payment_id, std::string_view ref_type, std::int64_t ref_id) {
    return join_key({std::to_string(payment_id), ref_type, std::to_string(ref_id)});
}

}  // namespace

Status merge_file_payment_records(DataFileImportContext& ctx) {
    // Rows are built by aggregate initialisation, so the member order has to match the SELECT
    // below, with the columns that may be missing last, at indexes 16 to 20. Moving a string
    // member without its column would swap values with no compiler error.
    struct Payment {
        std::int64_t id = 0;
        std::string direction, ref_type;
        std::int64_t ref_id = 0;
        std::string ref_code;
        std::optional<std::int64_t> partner_id;
        std::string partner_name;
        std::int64_t amount = 0;
        std::string payment_date, method, bank_ref, note, confirmed_by, event_id, created_at,
            updated_at, status, void_reason, voided_by, voided_at, expense_category;
    };
    const auto& s = ctx.shape;
    // column_or picks the column or the literal according to the shape of the source file, so an
    // older layout still yields 21 values per row and needs no second reader. Text fallbacks carry
    // their own SQL quotes.
    const std::string sql = fmt::format(
        "SELECT id, direction, ref_type, ref_id, ref_code, partner_id, partner_name, amount, "
        "payment_date, method, bank_ref, note, confirmed_by, event_id, created_at, updated_at, {}, "
        "{}, {}, {}, {} FROM payment_records ORDER BY id ASC",
        column_or(s, "payment_records", "status", "'posted'"),
        column_or(s, "payment_records", "void_reason", "''"),
        column_or(s, "payment_records", "voided_by", "''"),
        column_or(s, "payment_records", "voided_at", "''"),
        column_or(s, "payment_records", "expense_category", "''"));
    std::vector<Payment> list;
    {
        auto r = ZTRY(ctx.source.prepare(sql));
        while (ZTRY(r.step()))
            list.push_back(Payment{
                ZTRY(r.get_i64(0)), ZTRY(r.get_text(1)), ZTRY(r.get_text(2)), ZTRY(r.get_i64(3)),
                ZTRY(r.get_text(4)), ZTRY(r.get_opt_i64(5)), ZTRY(r.get_text(6)),
                ZTRY(r.get_i64(7)), ZTRY(r.get_text(8)), ZTRY(r.get_text(9)), ZTRY(r.get_text(10)),
                ZTRY(r.get_text(11)), ZTRY(r.get_text(12)), ZTRY(r.get_text(13)),
                ZTRY(r.get_text(14)), ZTRY(r.get_text(15)), ZTRY(r.get_text(16)),
                ZTRY(r.get_text(17)), ZTRY(r.get_text(18)), ZTRY(r.get_text(19)),
                ZTRY(r.get_text(20))});
    }

    // emplace keeps the first entry of a key and the query runs in id order, so among local
    // payments with equal content the lowest id stands for them all.
    std::unordered_map<std::string, std::int64_t> by_event, by_content;
    {
        auto st = ZTRY(ctx.target.prepare(kLocalPaymentsSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            by_content.emplace(payment_content_key(st.text_or(1), st.text_or(2), st.text_or(3),
                                                   st.i64_or(4, 0), st.text_or(5), st.text_or(6)),
                               id);
            // Blank event ids stay out of this index, or unrelated payments without one would look
            // the same. Their rows are still found by content.
            if (std::string ev = st.text_or(7); !ev.empty()) by_event.emplace(std::move(ev), id);
        }
    }

    auto insert = ZTRY(ctx.target.prepare(kInsertPaymentSql));
    for (const auto& p : list) {
        // The normalised type just steers the branches below; the row is stored with the type as
        // the file spells it.
        const std::string ref_type = text_key(p.ref_type);
        // A payment names its order by code too; that code follows a renamed order.
        std::string ref_code = p.ref_code;
        if (ref_type == "so") ref_code = code_for(ctx.renamed_so_codes, p.ref_id, p.ref_code);
        if (ref_type == "po") ref_code = code_for(ctx.renamed_po_codes, p.ref_id, p.ref_code);

        const std::string event_id = trim_text(p.event_id);
        // An event id decides alone: if it is unknown here, the content is not tried and the
        // payment goes on towards the insert even when amount and date agree with a local row. The
        // content key takes the translated ref_code because that is what the target stores. If the
        // file's order SO-7 became SO-7-B here, a repeated merge looks for SO-7-B and finds the
        // payment added before.
        if (!event_id.empty()) {
            if (auto it = by_event.find(event_id); it != by_event.end()) {
                // The match is recorded although nothing is inserted, because allocations are
                // translated through this map and those the target lacks can still join the local
                // payment.
                ctx.payment_records[p.id] = it->second;
                continue;
            }
        } else if (auto it = by_content.find(payment_content_key(
                       p.direction, p.ref_type, ref_code, p.amount, p.payment_date, p.bank_ref));
                   it != by_content.end()) {
            ctx.payment_records[p.id] = it->second;
            continue;
        }

        // The reference column is NOT NULL: payments that name no single
        // document (expenses, several orders at once) store 0, as the
        // voucher writer does, and so does a party payment without a party.
        std::optional<std::int64_t> ref;
        // An empty ref after this chain means the payment cannot be placed: its order or party has
        // no counterpart in the target, or its type is none of these six. It is then skipped
        // without a map entry, which makes its allocations drop out too.
        if (ref_type == "so") {
            ref = translate(ctx.sales_orders, p.ref_id);
        } else if (ref_type == "po") {
            ref = translate(ctx.purchase_orders, p.ref_id);
        } else if (ref_type == "customer") {
            // Zero or less means no party and is stored as 0, while a positive id has to
            // translate. With ref_id 0 the payment is kept; with ref_id 12 and no customer 12 in
            // the map it is skipped.
            ref = p.ref_id <= 0 ? std::optional<std::int64_t>(0) : translate(ctx.customers, p.ref_id);
        } else if (ref_type == "supplier") {
            ref = p.ref_id <= 0 ? std::optional<std::int64_t>(0) : translate(ctx.suppliers, p.ref_id);
        } else if (ref_type == "expense" || ref_type == "multi") {
            ref = 0;
        }
        if (!ref) continue;

        const std::string direction = text_key(p.direction);
        // Unlike ref, a partner that does not translate does not stop the payment: the id stays
        // empty and partner_name still carries the name as text. Other directions get no partner
        // id.
        std::optional<std::int64_t> partner;
        if (direction == "ar" || direction == "ar_refund")
            partner = translate(ctx.customers, p.partner_id);
        else if (direction == "ap")
            partner = translate(ctx.suppliers, p.partner_id);
        // Covers a status that is blank in the file; a missing column already reads as 'posted'
        // through the query.
        const std::string status = trimmed_or_default(p.status, "posted");

        // The statement is prepared once and reused, and SQLite refuses new bindings on a stepped
        // statement until it is reset.
        insert.reset();
        // The event id is stored trimmed: it is unique when not blank, and a
        // blank one padded with spaces would clash with the next.
        ZTRY(insert.bind_all(p.direction, p.ref_type, *ref, ref_code, partner, p.partner_name,
                             p.amount, p.payment_date, p.method, p.bank_ref, p.expense_category,
                             p.note, p.confirmed_by, status, p.void_reason, p.voided_by,
                             p.voided_at, event_id, p.created_at, p.updated_at));
        ZTRY(insert.run());
        // Has to follow the insert directly: SQLite gives the id of the latest insert on the
        // connection, so another insert in between would map the payment to a wrong row.
        const std::int64_t id = ctx.target.last_insert_rowid();
        ctx.payment_records[p.id] = id;
        // The new row joins the indexes at once, so a later payment of the same file with this
        // event id, or with none but equal content, maps to it instead of being inserted again.
        if (!event_id.empty()) by_event.emplace(event_id, id);
        by_content.emplace(payment_content_key(p.direction, p.ref_type, ref_code, p.amount,
                                               p.payment_date, p.bank_ref),
                           id);
        // Marks the order a payment names directly. For the other types an order is marked when
        // one of the payment's allocations is inserted.
        if (ref_type == "so") ctx.sales_orders_to_refresh.insert(*ref);
        if (ref_type == "po") ctx.purchase_orders_to_refresh.insert(*ref);
        ++ctx.summary.payment_records_added;
    }
    return {};
}

Status merge_file_payment_allocations(DataFileImportContext& ctx) {
    struct Allocation {
        std::int64_t payment_id;
        std::string ref_type;
        std::int64_t ref_id, allocated_amount;
        std::string created_at;
    };
    std::vector<Allocation> list;
    {
        auto r = ZTRY(ctx.source.prepare(kSourceAllocationsSql));
        while (ZTRY(r.step()))
            list.push_back(Allocation{ZTRY(r.get_i64(0)), ZTRY(r.get_text(1)), ZTRY(r.get_i64(2)),
                                      ZTRY(r.get_i64(3)), ZTRY(r.get_text(4))});
    }
    std::unordered_set<std::string> present;
    {
        auto st = ZTRY(ctx.target.prepare(kLocalAllocationsSql));
        while (ZTRY(st.step()))
            present.insert(allocation_key(ZTRY(st.get_i64(0)), st.text_or(1), ZTRY(st.get_i64(2))));
    }
    auto insert = ZTRY(ctx.target.prepare(kInsertAllocationSql));
    for (const auto& a : list) {
        // Both ends must exist in the target. A payment that matched a local one translates just
        // like an inserted one; a skipped payment or an order that did not come along ends the row
        // here.
        auto payment = translate(ctx.payment_records, a.payment_id);
        if (!payment) continue;
        const std::string ref_type = text_key(a.ref_type);
        std::optional<std::int64_t> order;
        if (ref_type == "so") order = translate(ctx.sales_orders, a.ref_id);
        else if (ref_type == "po") order = translate(ctx.purchase_orders, a.ref_id);
        if (!order) continue;
        std::string key = allocation_key(*payment, ref_type, *order);
        // Comes before the voucher check, so that a stored allocation is not measured a second
        // time against the amount it already takes up.
        if (present.contains(key)) continue;
        // Another installation's file: an allocation that would make an
        // order read paid beyond its voucher is not taken.
        if (!ZTRY(b2b::allocation_fits_voucher(ctx.target, *payment, ref_type, *order, a.allocated_amount))) continue;
        insert.reset();
        ZTRY(insert.bind_all(*payment, ref_type, *order, a.allocated_amount, a.created_at));
        ZTRY(insert.run());
        // Two source payments can map to one local payment, so a later row may reach the same pair
        // and must find it here. The key is moved from and cannot be read afterwards.
        present.insert(std::move(key));
        // The else can only mean a purchase order, since other types left order empty and were
        // passed over above.
        if (ref_type == "so") ctx.sales_orders_to_refresh.insert(*order);
        else ctx.purchase_orders_to_refresh.insert(*order);
    }
    return {};
}

// Runs after payments and allocations because both add to the two sets, and the rows they insert
// have to be in the target first. An order touched by several payments is in its set once, and one
// that got no new row is not named here at all.
Status refresh_merged_order_payments(DataFileImportContext& ctx) {
    // The rule every payment write uses: allocations and direct receipts,
    // less refunds, voided vouchers and offsets left out.
    const std::vector<std::int64_t> so_ids(ctx.sales_orders_to_refresh.begin(), ctx.sales_orders_to_refresh.end());
    const std::vector<std::int64_t> po_ids(ctx.purchase_orders_to_refresh.begin(),
                                           ctx.purchase_orders_to_refresh.end());
    return b2b::refresh_order_paid_amounts(ctx.target, so_ids, po_ids);
}

Status merge_file_rma_tickets(DataFileImportContext& ctx) {
    // Filled by position like the payments, with the optional columns at indexes 23 to 28. That is
    // why vendor_ap_credit_amount stands last here, though the insert has it next to
    // credit_note_amount.
    struct Ticket {
        std::int64_t id = 0;
        std::string rma_code, ticket_type;
        std::optional<std::int64_t> so_id;
        std::string so_code;
        std::optional<std::int64_t> dn_id;
        std::string dn_code;
        std::optional<std::int64_t> customer_id;
        std::string customer_name;
        std::optional<std::int64_t> supplier_id;
        std::string supplier_name;
        std::optional<std::int64_t> catalog_item_id;
        std::string sku, item_name, serial_no;
        double qty = 0;
        std::string swap_serial_no, status;
        std::int64_t credit_note_amount = 0;
        std::string note, created_by_id, created_at, updated_at;
        std::int64_t hold_released = 0;
        std::string closure_outcome;
        std::optional<std::int64_t> vendor_supplier_id;
        std::string vendor_sent_date, vendor_tracking_note;
        std::int64_t vendor_ap_credit_amount = 0;
    };
    const auto& s = ctx.shape;
    auto opt = [&](const char* column, const char* fallback) {
        return column_or(s, "rma_tickets", column, fallback);
    };
    // vendor_supplier_id falls back to NULL and not to 0, so that it reads as no value and leaves
    // no id to translate.
    const std::string sql = fmt::format(
        "SELECT id, rma_code, ticket_type, so_id, so_code, dn_id, dn_code, customer_id, "
        "customer_name, supplier_id, supplier_name, catalog_item_id, sku, item_name, serial_no, "
        "qty, swap_serial_no, status, credit_note_amount, note, created_by_id, created_at, "
        "updated_at, {}, {}, {}, {}, {}, {} FROM rma_tickets ORDER BY id ASC",
        opt("hold_released", "0"), opt("closure_outcome", "''"), opt("vendor_supplier_id", "NULL"),
        opt("vendor_sent_date", "''"), opt("vendor_tracking_note", "''"),
        opt("vendor_ap_credit_amount", "0"));
    std::vector<Ticket> list;
    {
        auto r = ZTRY(ctx.source.prepare(sql));
        while (ZTRY(r.step()))
            list.push_back(Ticket{
                ZTRY(r.get_i64(0)), ZTRY(r.get_text(1)), ZTRY(r.get_text(2)),
                ZTRY(r.get_opt_i64(3)), ZTRY(r.get_text(4)), ZTRY(r.get_opt_i64(5)),
                ZTRY(r.get_text(6)), ZTRY(r.get_opt_i64(7)), ZTRY(r.get_text(8)),
                ZTRY(r.get_opt_i64(9)), ZTRY(r.get_text(10)), ZTRY(r.get_opt_i64(11)),
                ZTRY(r.get_text(12)), ZTRY(r.get_text(13)), ZTRY(r.get_text(14)),
                ZTRY(r.get_f64(15)), ZTRY(r.get_text(16)), ZTRY(r.get_text(17)),
                ZTRY(r.get_i64(18)), ZTRY(r.get_text(19)), ZTRY(r.get_text(20)),
                ZTRY(r.get_text(21)), ZTRY(r.get_text(22)), ZTRY(r.get_i64(23)),
                ZTRY(r.get_text(24)), ZTRY(r.get_opt_i64(25)), ZTRY(r.get_text(26)),
                ZTRY(r.get_text(27)), ZTRY(r.get_i64(28))});
    }

    CodeIndex index;
    {
        auto st = ZTRY(ctx.target.prepare(kLocalTicketsSql));
        while (ZTRY(st.step()))
            index.emplace(st.text_or(1),
                          CodedRow{ZTRY(st.get_i64(0)),
                                   partner_key(ZTRY(st.get_opt_i64(2)), ZTRY(st.get_opt_i64(3)))});
    }

    auto insert = ZTRY(ctx.target.prepare(kInsertTicketSql));
    for (const auto& t : list) {
        // The partner key is built from translated ids because the index holds target ids.
        // Customer 3 of the file may be customer 8 here, and comparing the raw number would take a
        // stranger's ticket for the same one.
        const auto customer = translate(ctx.customers, t.customer_id);
        const auto supplier = translate(ctx.suppliers, t.supplier_id);
        const std::string partner = partner_key(customer, supplier);
        auto decision = ZTRY(decide_document_code(ctx.target, index, CodedDocument::RmaTicket,
                                                  t.rma_code, partner));
        // A ticket that exists here keeps its row unchanged and is just mapped. Its lines are
        // still compared later, so lines it lacks can be added.
        if (decision.local_id) {
            ctx.rma_tickets[t.id] = *decision.local_id;
            continue;
        }
        std::string code = decision.code;
        // The code is in use in a way that rules it out for this ticket, so the row is stored
        // under the new code and the shared rename counter goes up.
        if (decision.needs_fresh_code) {
            code = ZTRY(rename_document_code(ctx.target, CodedDocument::RmaTicket, t.rma_code,
                                             partner));
            ++ctx.summary.documents_renamed;
        }
        insert.reset();
        // An order, delivery note, item or supplier without a counterpart leaves its id empty,
        // while code, name and SKU stay as text, so the ticket is kept and remains readable. Order
        // and delivery note codes follow a rename made earlier in the merge.
        ZTRY(insert.bind_all(
            code, t.ticket_type, translate(ctx.sales_orders, t.so_id),
            code_for(ctx.renamed_so_codes, t.so_id, t.so_code),
            translate(ctx.delivery_notes, t.dn_id),
            code_for(ctx.renamed_dn_codes, t.dn_id, t.dn_code), customer, t.customer_name,
            supplier, t.supplier_name, translate(ctx.catalog_items, t.catalog_item_id), t.sku,
            t.item_name, t.serial_no, t.qty, t.swap_serial_no, t.status, t.credit_note_amount,
            t.vendor_ap_credit_amount, t.hold_released, t.closure_outcome,
            translate(ctx.suppliers, t.vendor_supplier_id), t.vendor_sent_date,
            t.vendor_tracking_note, t.note, t.created_by_id, t.created_at, t.updated_at));
        ZTRY(insert.run());
        const std::int64_t id = ctx.target.last_insert_rowid();
        ctx.rma_tickets[t.id] = id;
        // Lets the code decision for later tickets of the same file see this row, under the code
        // it was stored with.
        index.emplace(code, CodedRow{id, partner});
        ++ctx.summary.rma_tickets_added;
    }
    return {};
}

Status merge_file_rma_ticket_items(DataFileImportContext& ctx) {
    struct Line {
        std::int64_t rma_id;
        std::optional<std::int64_t> dn_item_id, catalog_item_id;
        std::string sku, item_name, unit;
        double qty;
        std::string condition;
        std::int64_t unit_refund_price;
        std::string serial_text;
    };
    std::vector<Line> list;
    {
        auto r = ZTRY(ctx.source.prepare(kSourceTicketLinesSql));
        while (ZTRY(r.step()))
            list.push_back(Line{ZTRY(r.get_i64(0)), ZTRY(r.get_opt_i64(1)), ZTRY(r.get_opt_i64(2)),
                                ZTRY(r.get_text(3)), ZTRY(r.get_text(4)), ZTRY(r.get_text(5)),
                                ZTRY(r.get_f64(6)), ZTRY(r.get_text(7)), ZTRY(r.get_i64(8)),
                                ZTRY(r.get_text(9))});
    }
    // Lines already on a ticket, by ticket, SKU and name, with their quantities.
    std::unordered_map<std::string, std::vector<double>> present;
    // Quantity stays out of the key because it is a double and needs a tolerance, which a hash
    // lookup cannot give; it is compared in the loop below.
    auto line_key = [](std::int64_t rma, std::string_view sku, std::string_view name) {
        return join_key({std::to_string(rma), text_key(sku), text_key(name)});
    };
    {
        auto st = ZTRY(ctx.target.prepare(kLocalTicketLinesSql));
        while (ZTRY(st.step()))
            present[line_key(ZTRY(st.get_i64(0)), st.text_or(1), st.text_or(2))].push_back(
                st.f64_or(3, 0.0));
    }
    auto insert = ZTRY(ctx.target.prepare(kInsertTicketLineSql));
    for (const auto& l : list) {
        auto ticket = translate(ctx.rma_tickets, l.rma_id);
        if (!ticket) continue;
        // operator[] creates an empty list for a line not seen before, so a missing key needs no
        // case of its own. The reference is used again after the insert to add the new quantity.
        auto& qtys = present[line_key(*ticket, l.sku, l.item_name)];
        bool same = false;
        // The tolerance absorbs rounding: 0.1 + 0.2 and 0.3 differ as doubles but count as one
        // quantity. A line with 3 pieces beside a local one with 2 does not match and is added as
        // a further line.
        for (double q : qtys)
            if (std::abs(q - l.qty) <= 1e-9) {
                same = true;
                break;
            }
        if (same) continue;
        insert.reset();
        ZTRY(insert.bind_all(*ticket, translate(ctx.delivery_note_items, l.dn_item_id),
                             translate(ctx.catalog_items, l.catalog_item_id), l.sku, l.item_name,
                             l.unit, l.qty, l.condition, l.unit_refund_price, l.serial_text));
        ZTRY(insert.run());
        // Makes a later file line with the same ticket, SKU, name and quantity count as present.
        qtys.push_back(l.qty);
    }
    return {};
}

}  // namespace zarem::db::merge
