// Quotations with their lines, and the sourcing requests of a merged file.
// A quotation is known by its code and version; a sourcing request, which
// has no key of its own, by its quotation line or by what it asks and when.
#include <fmt/format.h>

#include "db/b2b_ops/merge/merge_context.h"
#include "utils/text.h"

namespace zarem::db::merge {
namespace {

// Copies quotations with their lines, and then sourcing requests, from the source database of a
// merge into the target. merge_file_quotes finds out whether a quotation is already here, is a
// further version under a known code or needs a fresh code, and leaves maps of quotation and line
// ids and of changed codes in the context. merge_file_sourcing_requests reads those maps, so it
// has to run afterwards; customers, suppliers and catalog items must be mapped before. A quotation
// already present stays as it is, and its lines are merely paired with the local ones so that
// requests can be attached.
constexpr std::string_view kLocalQuotesSql =
    "SELECT id, quote_code, version, customer_id FROM quotes ORDER BY id ASC";
// The same order as the source lines query in merge_file_quotes. The pairing there falls back on
// the position in the list, which means something only while both lists are sorted alike.
constexpr std::string_view kLocalQuoteLinesSql =
    "SELECT id, sort_order, item_name FROM quote_items WHERE quote_id = ?1 "
    "ORDER BY sort_order ASC, id ASC";
// Places are filled by position from bind_all in merge_file_quotes, so a new column has to be
// added in both at the same point.
constexpr std::string_view kInsertQuoteSql =
    "INSERT INTO quotes (quote_code, version, customer_id, status, issue_date, valid_until, "
    "discount_type, discount_value, vat_percent, subtotal, total_amount, column_config, "
    "image_mode, inventory_deducted, notes, terms, created_by_id, created_by_name, sender_name, "
    "sender_email, sender_phone, response_deadline, lost_reason, approved_by, approved_at, "
    "internal_review_note, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
    "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)";
constexpr std::string_view kInsertQuoteLineSql =
    "INSERT INTO quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, unit, "
    "quantity, unit_price, cost_price, floor_price, line_total, vat_percent, sourcing_status, "
    "price_valid_until, image_hash, custom_fields, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
    "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";

// Needs no ORDER BY: the rows just feed sets of keys, where neither order nor repetition changes
// the result.
constexpr std::string_view kLocalRequestsSql =
    "SELECT quote_id, quote_item_id, sku, item_name, requested_by, created_at "
    "FROM sourcing_requests";
constexpr std::string_view kInsertRequestSql =
    "INSERT INTO sourcing_requests (quote_id, quote_item_id, quote_code, catalog_item_id, sku, "
    "item_name, unit, requested_qty, needed_by, status, supplier_id, supplier_name, cost_price, "
    "vendor_quote_ref, vendor_quotes_json, suggested_sell_price, floor_price, lead_time, "
    "price_valid_until, public_note, requested_by, requested_by_id, responded_by, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
    "?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25)";

// read_quote overwrites each default here. They match what a missing or empty value would mean,
// such as version 1, which is also what a local row without a version counts as.
struct SourceQuote {
    std::int64_t id = 0;
    std::string quote_code;
    std::int32_t version = 1;
    std::optional<std::int64_t> customer_id;
    std::string status, issue_date, valid_until, discount_type;
    std::int64_t discount_value = 0;
    std::int32_t vat_percent = 0;
    std::int64_t subtotal = 0, total_amount = 0;
    std::string column_config, image_mode;
    std::int64_t inventory_deducted = 0;
    std::string notes, terms, created_by_id, created_by_name, sender_name, sender_email,
        sender_phone, response_deadline, lost_reason, approved_by, approved_at,
        internal_review_note, updated_at;
};

struct SourceQuoteLine {
    std::int64_t id = 0;
    std::int32_t sort_order = 0;
    std::string item_name, unit;
    double quantity = 0;
    std::int64_t unit_price = 0, cost_price = 0, line_total = 0;
    std::int32_t vat_percent = 10;
    std::string image_hash, custom_fields, note;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::int64_t floor_price = 0;
    std::string sourcing_status, price_valid_until;
};

// name_key holds the name after text_key, so spelling differences which that function levels out
// do not hinder the pairing of lines.
struct LocalLine {
    std::int64_t id;
    std::int32_t sort_order;
    std::string name_key;
};

// The indexes follow the column order of lines_sql, including the columns put in through
// placeholders at 8, 9 and 12 to 16. A column inserted in the middle of that query shifts all the
// numbers after it. The caller must have stepped the statement onto a row.
Result<SourceQuoteLine> read_quote_line(const Statement& r) {
    SourceQuoteLine l;
    l.id = ZTRY(r.get_i64(0));
    l.sort_order = ZTRY(get_i32(r, 1));
    l.item_name = ZTRY(r.get_text(2));
    l.unit = ZTRY(r.get_text(3));
    l.quantity = ZTRY(r.get_f64(4));
    l.unit_price = ZTRY(r.get_i64(5));
    l.cost_price = ZTRY(r.get_i64(6));
    l.line_total = ZTRY(r.get_i64(7));
    l.vat_percent = ZTRY(get_i32(r, 8));
    l.image_hash = ZTRY(r.get_text(9));
    l.custom_fields = ZTRY(r.get_text(10));
    l.note = ZTRY(r.get_text(11));
    l.catalog_item_id = ZTRY(r.get_opt_i64(12));
    l.sku = ZTRY(r.get_text(13));
    l.floor_price = ZTRY(r.get_i64(14));
    l.sourcing_status = ZTRY(r.get_text(15));
    l.price_valid_until = ZTRY(r.get_text(16));
    return l;
}

// Tied to quotes_sql in the same way: placeholders supply columns 13 and 14 and 17 to 27, with
// notes and terms between them at 15 and 16.
Result<SourceQuote> read_quote(const Statement& r) {
    SourceQuote q;
    q.id = ZTRY(r.get_i64(0));
    q.quote_code = ZTRY(r.get_text(1));
    q.version = ZTRY(get_i32(r, 2));
    q.customer_id = ZTRY(r.get_opt_i64(3));
    q.status = ZTRY(r.get_text(4));
    q.issue_date = ZTRY(r.get_text(5));
    q.valid_until = ZTRY(r.get_text(6));
    q.discount_type = ZTRY(r.get_text(7));
    q.discount_value = ZTRY(r.get_i64(8));
    q.vat_percent = ZTRY(get_i32(r, 9));
    q.subtotal = ZTRY(r.get_i64(10));
    q.total_amount = ZTRY(r.get_i64(11));
    q.column_config = ZTRY(r.get_text(12));
    q.image_mode = ZTRY(r.get_text(13));
    q.inventory_deducted = ZTRY(r.get_i64(14));
    q.notes = ZTRY(r.get_text(15));
    q.terms = ZTRY(r.get_text(16));
    q.created_by_id = ZTRY(r.get_text(17));
    q.created_by_name = ZTRY(r.get_text(18));
    q.sender_name = ZTRY(r.get_text(19));
    q.sender_email = ZTRY(r.get_text(20));
    q.sender_phone = ZTRY(r.get_text(21));
    q.response_deadline = ZTRY(r.get_text(22));
    q.lost_reason = ZTRY(r.get_text(23));
    q.approved_by = ZTRY(r.get_text(24));
    q.approved_at = ZTRY(r.get_text(25));
    q.internal_review_note = ZTRY(r.get_text(26));
    q.updated_at = ZTRY(r.get_text(27));
    return q;
}

// The separator keeps code and version apart: code "Q1" with version 12 and code "Q11" with
// version 2 would both read "Q112" without it.
std::string version_key(std::string_view code, std::int32_t version) {
    return fmt::format("{}\x1f{}", code, version);
}

// Closes each part with a separator, so an empty SKU still holds its place and cannot make the
// name look like the SKU. Being in the unnamed namespace, it does not clash with a function of the
// same name in another source file.
std::string join_key(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) {
        out.append(p);
        out.push_back('\x1f');
    }
    return out;
}

// The three ways a sourcing request is recognised, as in-memory keys.
struct RequestKeys {
    // The sets hold target ids, so a request from the file has to be translated before it is
    // looked up. Each lookup must build its key with the function that filled that set.
    std::unordered_set<std::string> by_line, by_quote, without_quote;

    static std::string line_key(std::int64_t quote, std::int64_t line, std::string_view created) {
        // The creation time is part of the key, so two requests for one line made at different
        // times remain two requests.
        return join_key({std::to_string(quote), std::to_string(line), trim_text(created)});
    }
    static std::string quote_key(std::int64_t quote, std::string_view sku, std::string_view name,
                                 std::string_view created) {
        return join_key({std::to_string(quote), text_key(sku), text_key(name), trim_text(created)});
    }
    // Without a quotation there is no id to hold on to, so the requester joins the key to keep
    // equal items asked for by different people apart.
    static std::string free_key(std::string_view sku, std::string_view name,
                                std::string_view requested_by, std::string_view created) {
        return join_key({text_key(sku), text_key(name), text_key(requested_by), trim_text(created)});
    }
    // A request with a line goes into both by_line and by_quote. That lets a file request whose
    // line could not be translated still be recognised by quotation, SKU and name. One without a
    // line goes into by_quote alone, as there is no line id to build the first key from.
    void add(std::optional<std::int64_t> quote, std::optional<std::int64_t> line,
             std::string_view sku, std::string_view name, std::string_view requested_by,
             std::string_view created) {
        if (quote) {
            if (line) by_line.insert(line_key(*quote, *line, created));
            by_quote.insert(quote_key(*quote, sku, name, created));
        } else {
            without_quote.insert(free_key(sku, name, requested_by, created));
        }
    }
};

}  // namespace

Status merge_file_quotes(DataFileImportContext& ctx) {
    const auto& s = ctx.shape;
    auto q_opt = [&](const char* column, const char* fallback) {
        return column_or(s, "quotes", column, fallback);
    };
    auto l_opt = [&](const char* column, const char* fallback) {
        return column_or(s, "quote_items", column, fallback);
    };
    // The placeholders are filled in the order of the arguments and carry no names, so swapping
    // two text columns would go unnoticed and put, say, an email into the phone field. A fallback
    // is an SQL literal and gives older layouts the same 28 columns.
    const std::string quotes_sql = fmt::format(
        "SELECT id, quote_code, version, customer_id, status, issue_date, valid_until, "
        "discount_type, discount_value, vat_percent, subtotal, total_amount, column_config, {}, {}, "
        "notes, terms, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {} FROM quotes ORDER BY id ASC",
        q_opt("image_mode", "'in_table'"), q_opt("inventory_deducted", "0"),
        q_opt("created_by_id", "''"), q_opt("created_by_name", "''"), q_opt("sender_name", "''"),
        q_opt("sender_email", "''"), q_opt("sender_phone", "''"), q_opt("response_deadline", "''"),
        q_opt("lost_reason", "''"), q_opt("approved_by", "''"), q_opt("approved_at", "''"),
        q_opt("internal_review_note", "''"), q_opt("updated_at", "''"));
    // Prepared once and run for one quotation at a time through ?1. A file without sourcing_status
    // reads as 'ready' and one without vat_percent as 10.
    const std::string lines_sql = fmt::format(
        "SELECT id, sort_order, item_name, unit, quantity, unit_price, cost_price, line_total, {}, "
        "{}, custom_fields, note, {}, {}, {}, {}, {} FROM quote_items WHERE quote_id = ?1 "
        "ORDER BY sort_order ASC, id ASC",
        l_opt("vat_percent", "10"), l_opt("image_hash", "''"), l_opt("catalog_item_id", "NULL"),
        l_opt("sku", "''"), l_opt("floor_price", "0"), l_opt("sourcing_status", "'ready'"),
        l_opt("price_valid_until", "''"));

    std::vector<SourceQuote> quotes;
    {
        auto rows = ZTRY(ctx.source.prepare(quotes_sql));
        while (ZTRY(rows.step())) quotes.push_back(ZTRY(read_quote(rows)));
    }

    // Local quotations by code and version, and each code's family (all its
    // versions) by the customer of its first row.
    std::unordered_map<std::string, std::int64_t> by_version;
    // Serves another question than by_version: whether a code belongs to the same customer,
    // whatever the version. With Q-5 versions 1 and 2 here, by_version has two entries while the
    // family is one code.
    CodeIndex families;
    {
        auto st = ZTRY(ctx.target.prepare(kLocalQuotesSql));
        while (ZTRY(st.step())) {
            const std::int64_t id = ZTRY(st.get_i64(0));
            std::string code = st.text_or(1);
            by_version.emplace(version_key(code, static_cast<std::int32_t>(st.i64_or(2, 1))), id);
            families.emplace(std::move(code), CodedRow{id, partner_key(ZTRY(st.get_opt_i64(3)))});
        }
    }

    // The statements are prepared once and serve all quotations of the loop, which is why each use
    // starts with a reset; SQLite does not accept bindings on a statement still in the middle of a
    // run.
    auto lines_stmt = ZTRY(ctx.source.prepare(lines_sql));
    auto local_lines_stmt = ZTRY(ctx.target.prepare(kLocalQuoteLinesSql));
    auto insert_quote = ZTRY(ctx.target.prepare(kInsertQuoteSql));
    auto insert_line = ZTRY(ctx.target.prepare(kInsertQuoteLineSql));

    for (const auto& q : quotes) {
        // Read before the decision because both outcomes need the lines: a known quotation pairs
        // them with local ones, a new one inserts them.
        std::vector<SourceQuoteLine> lines;
        lines_stmt.reset();
        ZTRY(lines_stmt.bind(1, q.id));
        while (ZTRY(lines_stmt.step())) lines.push_back(ZTRY(read_quote_line(lines_stmt)));

        // The customer is translated first, since the families are keyed to target customers. One
        // that does not translate gives the partner key of no customer, and the quotation is
        // stored without one.
        const auto customer = translate(ctx.customers, q.customer_id);
        const std::string partner = partner_key(customer);
        // Tells whether the code may be used here for this customer. The decision's local id is
        // not consulted, because a family can hold several versions; the exact row comes from
        // by_version.
        auto decision =
            ZTRY(decide_document_code(ctx.target, families, CodedDocument::Quote, q.quote_code,
                                      partner));
        std::string code = decision.code;
        std::optional<std::int64_t> local;
        // Needing a fresh code means this code is not this quotation's here, so a row with equal
        // code and version would be the wrong one and is not looked for. If the code fits but the
        // version is new, say version 3 beside local 1 and 2, local stays empty and the quotation
        // is inserted as version 3 under the same code.
        if (!decision.needs_fresh_code)
            if (auto it = by_version.find(version_key(code, q.version)); it != by_version.end())
                local = it->second;

        if (local) {
            ctx.quotes[q.id] = *local;
            // The match can lie under another code than the file's. Noting it lets sourcing
            // requests, which carry the quotation code as text, store the code used here.
            if (code != q.quote_code) ctx.renamed_quote_codes[q.id] = code;
            std::vector<LocalLine> mine;
            local_lines_stmt.reset();
            ZTRY(local_lines_stmt.bind(1, *local));
            while (ZTRY(local_lines_stmt.step()))
                mine.push_back({ZTRY(local_lines_stmt.get_i64(0)),
                                static_cast<std::int32_t>(local_lines_stmt.i64_or(1, 0)),
                                text_key(local_lines_stmt.text_or(2))});
            // An exact pair needs the same sort order and name. A line without one takes the local
            // line at its position: if the second line was renamed here, k = 1 still finds the
            // second local line. With two local lines and three in the file, the third has k = 2
            // and stays unmapped unless it has an exact pair.
            for (std::size_t k = 0; k < lines.size(); ++k) {
                const auto& line = lines[k];
                const std::string name = text_key(line.item_name);
                std::optional<std::int64_t> match;
                for (const auto& m : mine)
                    if (m.sort_order == line.sort_order && m.name_key == name) {
                        match = m.id;
                        break;
                    }
                // Links requests to a line that was edited on one side. Nothing is written to the
                // line itself, just the id map is filled.
                if (!match && k < mine.size()) match = mine[k].id;
                if (match) ctx.quote_items[line.id] = *match;
            }
            ++ctx.summary.quotes_skipped;
            continue;
        }

        if (decision.needs_fresh_code) {
            // Replaces the code the decision gave; the new one is used for the row, both indexes
            // and the rename map below, so it has to be settled before the insert.
            code = ZTRY(rename_document_code(ctx.target, CodedDocument::Quote, q.quote_code, partner));
            ++ctx.summary.documents_renamed;
        }
        insert_quote.reset();
        ZTRY(insert_quote.bind_all(
            code, q.version, customer, q.status, q.issue_date, q.valid_until, q.discount_type,
            q.discount_value, q.vat_percent, q.subtotal, q.total_amount, q.column_config,
            q.image_mode, q.inventory_deducted, q.notes, q.terms, q.created_by_id,
            q.created_by_name, q.sender_name, q.sender_email, q.sender_phone, q.response_deadline,
            q.lost_reason, q.approved_by, q.approved_at, q.internal_review_note, q.updated_at));
        ZTRY(insert_quote.run());
        // Taken before the lines are inserted, because each of those inserts changes the last row
        // id of the connection.
        const std::int64_t quote_id = ctx.target.last_insert_rowid();
        ctx.quotes[q.id] = quote_id;
        if (code != q.quote_code) ctx.renamed_quote_codes[q.id] = code;
        // Adds the new row to both indexes during the loop, so later versions of the quotation in
        // the same file are judged against it, and a repeated code and version counts as present.
        by_version.emplace(version_key(code, q.version), quote_id);
        families.emplace(code, CodedRow{quote_id, partner});

        for (const auto& l : lines) {
            insert_line.reset();
            ZTRY(insert_line.bind_all(
                quote_id, l.sort_order, translate(ctx.catalog_items, l.catalog_item_id), l.sku,
                l.item_name, l.unit, l.quantity, l.unit_price, l.cost_price, l.floor_price,
                l.line_total, l.vat_percent, l.sourcing_status, l.price_valid_until, l.image_hash,
                l.custom_fields, l.note));
            ZTRY(insert_line.run());
            // Requests name their line by the file's id, so each new line has to be mapped right
            // after its insert, while the last row id is still its own.
            ctx.quote_items[l.id] = ctx.target.last_insert_rowid();
        }
        ++ctx.summary.quotes_added;
    }
    return {};
}

Status merge_file_sourcing_requests(DataFileImportContext& ctx) {
    struct Request {
        std::optional<std::int64_t> quote_id, quote_item_id;
        std::string quote_code;
        std::optional<std::int64_t> catalog_item_id;
        std::string sku, item_name, unit;
        double requested_qty = 0;
        std::string needed_by, status;
        std::optional<std::int64_t> supplier_id;
        std::string supplier_name;
        std::int64_t cost_price = 0;
        std::string vendor_quote_ref, vendor_quotes_json;
        std::int64_t suggested_sell_price = 0, floor_price = 0;
        std::string lead_time, price_valid_until, public_note, requested_by, requested_by_id,
            responded_by, created_at, updated_at;
    };
    // requested_by_id is the one column that may be missing from the file. It keeps its place in
    // the middle of the list, so the indexes below are the same either way.
    const std::string sql = fmt::format(
        "SELECT quote_id, quote_item_id, quote_code, catalog_item_id, sku, item_name, unit, "
        "requested_qty, needed_by, status, supplier_id, supplier_name, cost_price, "
        "vendor_quote_ref, vendor_quotes_json, suggested_sell_price, floor_price, lead_time, "
        "price_valid_until, public_note, requested_by, {}, responded_by, created_at, updated_at "
        "FROM sourcing_requests ORDER BY id ASC",
        column_or(ctx.shape, "sourcing_requests", "requested_by_id", "''"));
    std::vector<Request> list;
    {
        auto r = ZTRY(ctx.source.prepare(sql));
        while (ZTRY(r.step())) {
            Request q;
            q.quote_id = ZTRY(r.get_opt_i64(0));
            q.quote_item_id = ZTRY(r.get_opt_i64(1));
            q.quote_code = ZTRY(r.get_text(2));
            q.catalog_item_id = ZTRY(r.get_opt_i64(3));
            q.sku = ZTRY(r.get_text(4));
            q.item_name = ZTRY(r.get_text(5));
            q.unit = ZTRY(r.get_text(6));
            q.requested_qty = ZTRY(r.get_f64(7));
            q.needed_by = ZTRY(r.get_text(8));
            q.status = ZTRY(r.get_text(9));
            q.supplier_id = ZTRY(r.get_opt_i64(10));
            q.supplier_name = ZTRY(r.get_text(11));
            q.cost_price = ZTRY(r.get_i64(12));
            q.vendor_quote_ref = ZTRY(r.get_text(13));
            q.vendor_quotes_json = ZTRY(r.get_text(14));
            q.suggested_sell_price = ZTRY(r.get_i64(15));
            q.floor_price = ZTRY(r.get_i64(16));
            q.lead_time = ZTRY(r.get_text(17));
            q.price_valid_until = ZTRY(r.get_text(18));
            q.public_note = ZTRY(r.get_text(19));
            q.requested_by = ZTRY(r.get_text(20));
            q.requested_by_id = ZTRY(r.get_text(21));
            q.responded_by = ZTRY(r.get_text(22));
            q.created_at = ZTRY(r.get_text(23));
            q.updated_at = ZTRY(r.get_text(24));
            list.push_back(std::move(q));
        }
    }

    // Starts with the requests already in the target and grows as the loop inserts, so one check
    // covers both local rows and repeats within the file.
    RequestKeys keys;
    {
        auto st = ZTRY(ctx.target.prepare(kLocalRequestsSql));
        while (ZTRY(st.step()))
            keys.add(ZTRY(st.get_opt_i64(0)), ZTRY(st.get_opt_i64(1)), st.text_or(2),
                     st.text_or(3), st.text_or(4), st.text_or(5));
    }

    auto insert = ZTRY(ctx.target.prepare(kInsertRequestSql));
    for (const auto& q : list) {
        std::optional<std::int64_t> quote, line;
        // An empty id or one below 1 means the request belongs to no quotation. That differs from
        // a quotation that cannot be translated: the first kind is kept without a link, the second
        // is skipped.
        const bool of_quote = q.quote_id && *q.quote_id >= 1;
        if (of_quote) {
            quote = translate(ctx.quotes, q.quote_id);
            if (!quote) continue;  // its quotation did not come along
            // A line without a counterpart does not stop the request. It is then compared and
            // stored with the quotation alone, its line column empty.
            line = translate(ctx.quote_items, q.quote_item_id);
        }
        bool present = false;
        // Uses the closest key the translated ids allow, and just that one. A request whose line
        // is known is not tried by SKU and name, so two lines of one quotation with the same item
        // and creation time keep their own requests.
        if (quote && line)
            present = keys.by_line.contains(RequestKeys::line_key(*quote, *line, q.created_at));
        else if (quote)
            present = keys.by_quote.contains(
                RequestKeys::quote_key(*quote, q.sku, q.item_name, q.created_at));
        else
            present = keys.without_quote.contains(
                RequestKeys::free_key(q.sku, q.item_name, q.requested_by, q.created_at));
        if (present) continue;

        insert.reset();
        // The ids are the target's and the quotation code follows a rename, while names, prices
        // and the vendor quotes text go over as read. A supplier or catalog item without a
        // counterpart leaves its id empty and does not hold the request back.
        ZTRY(insert.bind_all(
            quote, line, code_for(ctx.renamed_quote_codes, q.quote_id, q.quote_code),
            translate(ctx.catalog_items, q.catalog_item_id), q.sku, q.item_name, q.unit,
            q.requested_qty, q.needed_by, q.status, translate(ctx.suppliers, q.supplier_id),
            q.supplier_name, q.cost_price, q.vendor_quote_ref, q.vendor_quotes_json,
            q.suggested_sell_price, q.floor_price, q.lead_time, q.price_valid_until, q.public_note,
            q.requested_by, q.requested_by_id, q.responded_by, q.created_at, q.updated_at));
        ZTRY(insert.run());
        // Takes the translated ids, like the rows read from the target, so that a repeat later in
        // the file gives the same key.
        keys.add(quote, line, q.sku, q.item_name, q.requested_by, q.created_at);
        ++ctx.summary.sourcing_requests_added;
    }
    return {};
}

}  // namespace zarem::db::merge
