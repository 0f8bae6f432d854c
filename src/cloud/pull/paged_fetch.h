#pragma once
// Every read of the pull: a PostgREST path fetched page by page, 500 rows a
// page, each page parsed strictly before the next is asked for. Pages follow
// the row key: the next page asks for the rows after the last id read, not
// for an offset, so rows another user deletes or adds meanwhile never shift
// a row that stays into a page already read (it would be skipped for good,
// the cursor having moved past it), and a page costs the server the same
// wherever it falls. Any failure
// (session, transport, refused status, a body that does not read) fails the
// whole fetch and the pages already read are dropped. Blocking, on the
// caller's thread; nothing here keeps state or touches the local database.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cloud/row_reader.h"
#include "cloud/session.h"
#include "models/result.h"

namespace zarem::cloud {

inline constexpr std::size_t kCloudPageSize = 500;

// "Phản hồi dữ liệu JSON từ máy chủ Cloud không hợp lệ (HTTP {status})",
// with the reader's complaint as cause.
Error cloud_json_reply_error(std::uint16_t status, const Error& reader_error);

// What one fetch reads at most. The server decides when the pages end, so a
// server that answers full pages forever (or more rows than a page holds)
// would otherwise keep the run reading until memory runs out.
inline constexpr std::size_t kCloudMaxFetchedRows = 5'000'000;

// The page loop. The path orders by `id` ("order=id.asc" or
// "order=id.desc"; added as ascending when it names no order, refused when
// it names another): the key the pages follow. `take` reads one page's body,
// keeps its rows and answers how many it read; its error becomes the JSON
// error for the page's status. A page of more rows than asked, a full page
// whose ids do not run strictly on from the last id read (the next page
// could not be asked for without skipping or repeating rows), or a fetch
// that would pass `max_rows`, fails the whole fetch.
Status fetch_cloud_pages(CloudSession& session, std::string_view path, std::string_view error_label,
                         const std::function<Result<std::size_t>(std::string_view body)>& take,
                         std::size_t max_rows = kCloudMaxFetchedRows);

// The paged fetch over one row format: `parse` turns a body into rows.
template <class Row, class Parse>
Result<std::vector<Row>> fetch_cloud_rows(CloudSession& session, std::string_view path,
                                          std::string_view error_label, Parse&& parse) {
    std::vector<Row> rows;
    auto done = fetch_cloud_pages(session, path, error_label, [&](std::string_view body) -> Result<std::size_t> {
        Result<std::vector<Row>> page = parse(body);
        if (!page) return fail(page.error());
        const std::size_t read = page->size();
        // No reserve per page: growing by the page would copy every row
        // read so far on each page.
        if (rows.empty()) rows = std::move(*page);
        else for (Row& row : *page) rows.push_back(std::move(row));
        return read;
    });
    if (!done) return fail(done.error());
    return rows;
}

// While one lives on the run's thread, the pull's reads of a table whose
// rows stand alone set a row whose fields do not read aside into it, named,
// instead of failing the fetch: one row another user wrote wrong would
// otherwise stop every installation's pull of that table for good. The
// pull steps open one, and so do the push steps whose read of the cloud's
// customers, suppliers or settings is also the pull's: those steps then add
// nothing the row set aside might be (it would be sent again as a second
// row). Any other push looking up what the cloud holds reads strictly.
//
// A line set aside holds its document back: the document is noted here (by
// the line table and its id) for the pull to leave out and name, since a
// document lands only with all its lines. The notes belong to the
// outermost scope, so a nested one shares them.
struct HeldDocument {
    std::string_view line_table;  // "sales_order_items"
    std::int64_t id = 0;
};

class PulledRowsSetAside {
public:
    explicit PulledRowsSetAside(SetAsideRows& into);
    ~PulledRowsSetAside();
    PulledRowsSetAside(const PulledRowsSetAside&) = delete;
    PulledRowsSetAside& operator=(const PulledRowsSetAside&) = delete;
    static SetAsideRows* current();
    static std::vector<HeldDocument>* held_documents();

private:
    SetAsideRows* previous_;
    bool owns_held_ = false;
    std::vector<HeldDocument> held_;
};

// The ids of the documents held back by a line of `line_table` set aside
// in this scope; none outside one.
std::unordered_set<std::int64_t> held_documents_of(std::string_view line_table);

// Leaves out of `documents` those held back by their lines and names each
// (its table's word and its code, by `code_of`) as set aside in the scope.
template <class Document, class CodeOf>
void leave_out_held_documents(std::vector<Document>& documents, std::string_view line_table,
                              std::string_view document_table, CodeOf code_of) {
    const std::unordered_set<std::int64_t> held = held_documents_of(line_table);
    if (held.empty()) return;
    SetAsideRows* into = PulledRowsSetAside::current();
    std::erase_if(documents, [&](const Document& d) {
        if (!held.contains(d.id)) return false;
        SetAsideRow row{std::string(db::pulled_table_label(document_table)),
                        db::set_aside_code(code_of(d), d.id >= 1 ? std::optional(d.id) : std::nullopt),
                        "có dòng không đọc được (xem dòng được nêu), chứng từ chưa được nhận"};
        if (into && std::find(into->begin(), into->end(), row) == into->end()) into->push_back(std::move(row));
        return true;
    });
}

// Runs `fetch` (a fetch of rows that may be set aside): what it sets aside
// joins the run's list as usual, and `any` tells whether it set one aside,
// for a step that must not take the rows it read for all the cloud holds.
template <class Fetch>
auto fetch_noting_set_aside(bool& any, Fetch&& fetch) {
    SetAsideRows* outer = PulledRowsSetAside::current();
    any = false;
    if (!outer) return fetch();
    SetAsideRows here;
    auto result = [&] {
        PulledRowsSetAside scope(here);
        return fetch();
    }();
    any = !here.empty();
    for (SetAsideRow& row : here)
        if (std::find(outer->begin(), outer->end(), row) == outer->end()) outer->push_back(std::move(row));
    return result;
}

// The table and code keys of a path's rows when a row of it may be set
// aside; none for a table whose rows are read strictly.
std::optional<PulledTableKey> set_aside_key_of_path(std::string_view path);

// The paged fetch over rows read by `read(Fields&, Row&)`.
template <class Row, class Read>
Result<std::vector<Row>> fetch_cloud_read_rows(CloudSession& session, std::string_view path,
                                               std::string_view error_label, Read read) {
    SetAsideRows* into = PulledRowsSetAside::current();
    const std::optional<PulledTableKey> key = into ? set_aside_key_of_path(path) : std::nullopt;
    if (!key)
        return fetch_cloud_rows<Row>(session, path, error_label,
                                     [&](std::string_view body) { return read_rows<Row>(body, read); });
    std::vector<Row> rows;
    SetAsideRows aside;
    std::vector<HeldDocument> held;
    auto done = fetch_cloud_pages(session, path, error_label, [&](std::string_view body) -> Result<std::size_t> {
        Result<RowsRead<Row>> page = read_rows<Row>(body, *key, read);
        if (!page) return fail(page.error());
        const std::size_t read_here = page->size();
        for (Row& row : page->rows) rows.push_back(std::move(row));
        for (SetAsideRow& row : page->set_aside) aside.push_back(std::move(row));
        for (const std::int64_t parent : page->set_aside_parents) held.push_back(HeldDocument{key->table, parent});
        return read_here;
    });
    if (!done) return fail(done.error());
    // A row asked for again in the same run (a quotation fetched by id
    // after its page) is named once.
    for (SetAsideRow& row : aside)
        if (std::find(into->begin(), into->end(), row) == into->end()) into->push_back(std::move(row));
    if (std::vector<HeldDocument>* documents = PulledRowsSetAside::held_documents())
        documents->insert(documents->end(), held.begin(), held.end());
    return rows;
}

// The paged fetch over a row format declared as a field list.
template <const auto& List>
auto fetch_cloud_pulled_rows(CloudSession& session, std::string_view path, std::string_view error_label) {
    using Row = typename std::tuple_element_t<0, std::remove_cvref_t<decltype(List)>>::row_type;
    return fetch_cloud_read_rows<Row>(session, path, error_label, read_pulled_row<List, Row>);
}

// Every `id` of the path's rows (select=id), as a set sized once.
Result<std::unordered_set<std::int64_t>> fetch_cloud_rows_paged(CloudSession& session, std::string_view path,
                                                                std::string_view error_label);

// `path` with "{column}=gt.{value}" added ("?" or "&"), the value trimmed
// and percent-encoded; the path unchanged when the value is absent or blank.
std::string append_query_param(std::string_view path, std::string_view column,
                               const std::optional<std::string>& value);

// One GET of the path as it stands: whether it answers at least one row.
Result<bool> cloud_query_has_rows(CloudSession& session, std::string_view path, std::string_view error_label);

// Keeps in `target` the later of two stamps: a blank candidate changes
// nothing; a candidate replaces a blank target, a target that is no
// timestamp, or one it is strictly later than (trimmed, as a copy).
void replace_with_nonempty_text(std::string& target, std::string_view candidate);

// "[]": the default of list texts in pulled rows.
std::string default_json_array_text();
// "soft": the default credit control mode of the pulled settings.
std::string default_credit_control_mode();

}  // namespace zarem::cloud
