/*
 * Runs the page loop behind the pull's reads and holds the per-thread scope that collects rows set
 * aside. Each page goes to the caller's `take` first; only a full page is then scanned again for
 * its ids, whose last one becomes the filter of the next request. The scope is reached through two
 * thread-local pointers, so fetches need no extra argument but see only a scope opened on their
 * own thread. A fixed table decides which paths may set rows aside and which fields name such a
 * row. The remaining helpers build query parameters, probe for rows and compare stamps.
 */
#include "cloud/pull/paged_fetch.h"

#include <array>
#include <initializer_list>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {
namespace {

const HttpHeaders& accept_json() {
    // Built on first use and shared by later calls, so returning a reference is valid for the rest
    // of the program.
    static const HttpHeaders headers{{"Accept", "application/json"}};
    return headers;
}

char separator_for(std::string_view path) { return path.find('?') == std::string_view::npos ? '?' : '&'; }

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// Decides both the comparison inside a page and the next page's filter: Ascending asks for ids
// `gt` the last one, Descending for ids `lt` it.
enum class KeyOrder { Ascending, Descending };

// The order the path names, and the path with "order=id.asc" added when it
// names none. Any other order has no key to page by.
Result<KeyOrder> key_order_of(std::string_view path, std::string_view error_label, std::string& ordered) {
    // `ordered` is a copy, while `named` below stays a view into `path`, so appending to `ordered`
    // cannot invalidate it.
    ordered.assign(path);
    const std::size_t query = path.find('?');
    std::optional<std::string_view> named;
    if (query != std::string_view::npos) {
        std::string_view rest = path.substr(query + 1);
        while (!rest.empty()) {
            const std::size_t amp = rest.find('&');
            const std::string_view part = rest.substr(0, amp);
            // The walk goes on to the end of the query, so if `order=` appears twice the last one
            // counts. The 6 is the length of "order=".
            if (part.starts_with("order=")) named = part.substr(6);
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    if (!named) {
        ordered += separator_for(path);
        ordered += "order=id.asc";
        return KeyOrder::Ascending;
    }
    if (*named == "id.asc") return KeyOrder::Ascending;
    if (*named == "id.desc") return KeyOrder::Descending;
    return fail(fmt::format("{}: đường dẫn đọc theo trang phải sắp theo id, không theo \"{}\"", error_label,
                            *named));
}

// Reads the `id` of every element of a page (a top-level array of objects)
// without building the document: the rows have been read already, only the
// key is wanted here.
class PageKeys final : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t v) override {
        // Depth 1 is the page's array and depth 2 a row in it, so an `id` inside a nested object
        // or array is ignored. The parser reports negative integers here and the others through
        // number_unsigned.
        if (depth_ == 2 && in_id_) id_ = v;
        return value();
    }
    bool number_unsigned(number_unsigned_t v) override {
        // A number beyond int64 leaves the row without an id, which last_key_of_page refuses,
        // instead of wrapping to a negative key.
        if (depth_ == 2 && in_id_ && v <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
            id_ = static_cast<std::int64_t>(v);
        return value();
    }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        ++depth_;
        // Without this reset, a row lacking an `id` would be recorded under the id of the row
        // before it.
        if (depth_ == 2) id_.reset();
        in_id_ = false;
        return true;
    }
    bool key(string_t& k) override {
        // The flag covers just the value that follows this key; a scalar, object or array clears
        // it again.
        in_id_ = depth_ == 2 && k == "id";
        return true;
    }
    bool end_object() override {
        // Pushed even when empty, so `ids` has one entry per row and a missing id stays visible to
        // the check.
        if (depth_ == 2) ids.push_back(id_);
        --depth_;
        in_id_ = false;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        in_id_ = false;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    // Returning false makes sax_parse report failure instead of throwing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    std::vector<std::optional<std::int64_t>> ids;

private:
    bool value() {
        in_id_ = false;
        return true;
    }
    int depth_ = 0;
    bool in_id_ = false;
    std::optional<std::int64_t> id_;
};

// The id the next page starts after: the last of this full page, once every
// id of it is known to run strictly on from `previous` in the path's order.
Result<std::int64_t> last_key_of_page(std::string_view body, KeyOrder order, std::optional<std::int64_t> previous,
                                      std::string_view error_label) {
    PageKeys keys;
    bool parsed = nlohmann::json::sax_parse(body.begin(), body.end(), &keys);
    // A page whose rows were read with such numbers set aside pages on by
    // the same ids.
    if (!parsed) {
        if (const auto overflowing = put_overflowing_numbers_as_null(body)) {
            // The failed parse may have left ids and a depth behind, so the second attempt starts
            // from a fresh handler.
            keys = PageKeys{};
            parsed = nlohmann::json::sax_parse(overflowing->text.begin(), overflowing->text.end(), &keys);
        }
    }
    const auto out_of_order = [&] {
        return Error(fmt::format("{}: máy chủ Cloud trả về một trang không theo thứ tự id, không thể đọc tiếp",
                                 error_label));
    };
    if (!parsed || keys.ids.empty()) return fail(out_of_order());
    // `previous` enters as the last id of the page before, so the first row here is checked across
    // the page boundary as well. Ascending after 500, the ids 501, 503 pass and return 503, while
    // 500, 501 or 501, 501 fail.
    for (const std::optional<std::int64_t>& id : keys.ids) {
        if (!id) return fail(out_of_order());
        if (previous && (order == KeyOrder::Ascending ? *id <= *previous : *id >= *previous)) return fail(out_of_order());
        previous = id;
    }
    // Holds a value here: the list is not empty and each id in it was checked.
    return *previous;
}

// One pair of pointers per thread, so a scope never affects a fetch running on another thread.
thread_local SetAsideRows* t_pulled_rows_set_aside = nullptr;
thread_local std::vector<HeldDocument>* t_held_documents = nullptr;

// What is needed to name a row set aside. `parent_key` is filled only for the four line tables
// whose lines hold their document back; rma_ticket_items and payment_allocations leave it blank.
struct StandingTable {
    std::string_view table;
    std::initializer_list<std::string_view> code_keys;
    std::initializer_list<PulledDetail> details = {};
    std::string_view parent_key = {};
};

constexpr PulledDetail text(std::string_view key) { return {key, PulledDetailKind::Text}; }
constexpr PulledDetail money(std::string_view key) { return {key, PulledDetailKind::Money}; }

// The pulled tables whose rows the merges take one at a time.
const std::array<StandingTable, 19> kStandingTables = {{
    {"catalog_items", {"sku", "name"}},
    {"quotes", {"quote_code"}},
    {"sourcing_requests", {"sku", "item_name"}},
    {"sales_orders", {"so_code"}},
    {"purchase_orders", {"po_code"}},
    {"goods_receipts", {"grn_code"}},
    {"delivery_notes", {"dn_code"}},
    // A voucher has no code of its own on the cloud: the user finds it by
    // its date, amount, partner and the document it pays.
    {"payment_records", {}, {text("payment_date"), money("amount"), text("partner_name"), text("ref_code"),
                             text("bank_ref")}},
    {"payment_allocations", {}, {{"payment_id", PulledDetailKind::Voucher}, money("allocated_amount"),
                                 text("created_at")}},
    {"rma_tickets", {"rma_code"}},
    {"rma_ticket_items", {"sku", "item_name"}},
    {"customers", {"name", "company_name"}, {text("tax_code"), text("phone"), text("email")}},
    {"suppliers", {"name", "company_name"}, {text("tax_code"), text("phone"), text("email")}},
    // A deletion is named by the row it deletes.
    {"deleted_records", {}, {text("entity_type"), text("entity_key"), text("deleted_at")}},
    {"inventory_movements", {}, {text("sku"), text("item_name"), text("reference_code"), text("created_at")}},
    // Lines hold their documents back (see PulledRowsSetAside).
    {"quote_items", {"sku", "item_name"}, {}, "quote_id"},
    {"sales_order_items", {"sku", "item_name"}, {}, "so_id"},
    {"purchase_order_items", {"sku", "item_name"}, {}, "po_id"},
    {"delivery_note_items", {"sku", "item_name"}, {}, "dn_id"},
}};

}  // namespace

// Remembers the enclosing scope's list so the destructor can put it back. Scopes must therefore
// end in reverse order of opening, on the thread that opened them, as local variables do.
PulledRowsSetAside::PulledRowsSetAside(SetAsideRows& into) : previous_(t_pulled_rows_set_aside) {
    t_pulled_rows_set_aside = &into;
    // The outermost scope lends its own `held_`; a nested one finds the pointer set and leaves it,
    // so notes made inside outlive the nested scope.
    if (!t_held_documents) {
        owns_held_ = true;
        t_held_documents = &held_;
    }
}

PulledRowsSetAside::~PulledRowsSetAside() {
    t_pulled_rows_set_aside = previous_;
    // Only the lender clears the pointer. A nested scope doing so would hide the notes from the
    // rest of the outer run.
    if (owns_held_) t_held_documents = nullptr;
}

SetAsideRows* PulledRowsSetAside::current() { return t_pulled_rows_set_aside; }

std::vector<HeldDocument>* PulledRowsSetAside::held_documents() { return t_held_documents; }

// Returns a copy as a set, so several bad lines of one document give its id once. The name must be
// the one without "_safe", since that is how the notes are written.
std::unordered_set<std::int64_t> held_documents_of(std::string_view line_table) {
    std::unordered_set<std::int64_t> ids;
    if (const std::vector<HeldDocument>* held = t_held_documents)
        for (const HeldDocument& h : *held)
            if (h.line_table == line_table) ids.insert(h.id);
    return ids;
}

// For "/rest/v1/sales_order_items_safe?select=*" the key's table is "sales_order_items". Its views
// point into the constant table rather than into `path`, so the key may outlive the path.
std::optional<PulledTableKey> set_aside_key_of_path(std::string_view path) {
    constexpr std::string_view kRest = "/rest/v1/";
    if (!path.starts_with(kRest)) return std::nullopt;
    std::string_view table = path.substr(kRest.size());
    table = table.substr(0, table.find('?'));
    // A view that hides columns from a role reads the same rows.
    if (table.ends_with("_safe")) table.remove_suffix(5);
    for (const StandingTable& t : kStandingTables)
        if (t.table == table)
            return PulledTableKey{t.table, std::vector<std::string_view>(t.code_keys),
                                  std::vector<PulledDetail>(t.details), t.parent_key};
    return std::nullopt;
}

Error cloud_json_reply_error(std::uint16_t status, const Error& reader_error) {
    return Error(fmt::format("Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP {})", status),
                 reader_error.full_text());
}

// `take` has already kept a page's rows when a later check or page fails, so a caller must discard
// what it gathered unless this returns success.
Status fetch_cloud_pages(CloudSession& session, std::string_view path, std::string_view error_label,
                         const std::function<Result<std::size_t>(std::string_view body)>& take,
                         std::size_t max_rows) {
    std::string ordered;
    const KeyOrder order = ZTRY(key_order_of(path, error_label, ordered));
    const char separator = separator_for(ordered);
    std::optional<std::int64_t> last_id;
    std::size_t read_so_far = 0;
    std::string url;
    for (;;) {
        // Rebuilt from `ordered` for each page; appending to the last url would pile up one id
        // filter per page.
        url.assign(ordered);
        url += separator;
        // Left out for the first page. After a full ascending page ending at id 1240 the url ends
        // in "id=gt.1240&limit=500".
        if (last_id) url += fmt::format("id={}.{}&", order == KeyOrder::Ascending ? "gt" : "lt", *last_id);
        url += fmt::format("limit={}", kCloudPageSize);
        auto reply = cloud_rest_request(session, "GET", url, accept_json());
        if (!reply) return fail(reply.error());
        if (!is_success(reply->status))
            return fail(describe_cloud_http_error(error_label, reply->status, reply->body));
        auto read = take(reply->body);
        if (!read) return fail(cloud_json_reply_error(reply->status, read.error()));
        if (*read > kCloudPageSize)
            return fail(fmt::format("{}: máy chủ Cloud trả về {} dòng trong một trang chỉ hỏi {} dòng",
                                    error_label, *read, kCloudPageSize));
        // A short page is the last one, and its ids are not checked because nothing follows. A
        // table of exactly 1000 rows takes three requests, the third answering none.
        if (*read < kCloudPageSize) return {};
        read_so_far += *read;
        if (read_so_far >= max_rows)
            return fail(fmt::format("{}: máy chủ Cloud trả về hơn {} dòng, đã dừng đọc", error_label, max_rows));
        last_id = ZTRY(last_key_of_page(reply->body, order, last_id, error_label));
    }
}

Result<std::unordered_set<std::int64_t>> fetch_cloud_rows_paged(CloudSession& session, std::string_view path,
                                                                std::string_view error_label) {
    auto rows = fetch_cloud_rows<CloudIdRow>(session, path, error_label, parse_cloud_id_rows_json);
    if (!rows) return fail(rows.error());
    std::unordered_set<std::int64_t> ids;
    ids.reserve(rows->size());
    for (const CloudIdRow& row : *rows) ids.insert(row.id);
    return ids;
}

// An absent or blank value adds no filter, so the path then reads every row it names. Encoding
// matters for stamps: the plus sign of a "+07:00" offset would otherwise be read as a space.
std::string append_query_param(std::string_view path, std::string_view column,
                               const std::optional<std::string>& value) {
    if (!value) return std::string(path);
    const std::string trimmed = trim_text(*value);
    if (trimmed.empty()) return std::string(path);
    return fmt::format("{}{}{}=gt.{}", path, separator_for(path), column, percent_encode_url_component(trimmed));
}

// Adds no limit and no paging, so the path should carry its own, as cloud_lines_probe_path does
// with "select=id&limit=1". The body is read as id rows, so `id` must be selected.
Result<bool> cloud_query_has_rows(CloudSession& session, std::string_view path, std::string_view error_label) {
    auto reply = cloud_rest_request(session, "GET", path, accept_json());
    if (!reply) return fail(reply.error());
    if (!is_success(reply->status)) return fail(describe_cloud_http_error(error_label, reply->status, reply->body));
    auto rows = parse_cloud_id_rows_json(reply->body);
    if (!rows) return fail(cloud_json_reply_error(reply->status, rows.error()));
    return !rows->empty();
}

void replace_with_nonempty_text(std::string& target, std::string_view candidate) {
    std::string trimmed = trim_text(candidate);
    // Tested first so that a blank candidate never clears a stamp already held.
    if (trimmed.empty()) return;
    // The comparison runs only when `target` has text. An equal stamp is not newer, so it leaves
    // `target` exactly as it was.
    if (!trim_text(target).empty() && !is_timestamp_newer(trimmed, target)) return;
    target = std::move(trimmed);
}

std::string default_json_array_text() { return "[]"; }

std::string default_credit_control_mode() { return "soft"; }

}  // namespace zarem::cloud
