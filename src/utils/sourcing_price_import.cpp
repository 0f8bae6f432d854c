/*
 * Reads a supplier's price table and assigns its rows to the sourcing requests of one group. It
 * first decides which column plays which role, from a header row or, without one, from the table's
 * width and first cells. It then drops blank and total rows, indexes the requests by several keys,
 * and tries those keys for each row from the strictest to the loosest, with row position as the
 * last resort. A request takes one row at most. Rows end up in the result as imported, refused
 * with a reason, or counted as unmatched; rows that carry nothing to import are skipped silently.
 */
#include "utils/sourcing_price_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>

#include <fmt/format.h>

#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/unique_key_index.h"

namespace zarem {
namespace {

// Both limits count table rows from the top, blank ones included.
constexpr std::size_t kHeaderSearchRows = 25;
constexpr std::size_t kLayoutProbeRows = 10;

// The order matters twice: kColumnKinds is indexed by these values, and a header cell takes the
// first role in this order that fits and is still free. "Model description" fits both Sku and Name
// and becomes Sku, or Name if an earlier cell already took Sku.
enum Role : std::size_t { RequestId, LeadTime, Price, Sku, Name, Unit, kRoleCount };

bool matches_role(Role role, std::string_view f) {
    // `f` is folded header text, so the words are written in lower case without accents. Words
    // that could be part of another heading are compared whole: "unit" as a substring would also
    // be found in "unit price".
    auto eq = [&](std::initializer_list<std::string_view> list) {
        return std::find(list.begin(), list.end(), f) != list.end();
    };
    auto has = [&](std::initializer_list<std::string_view> list) {
        return std::any_of(list.begin(), list.end(), [&](std::string_view n) { return f.find(n) != f.npos; });
    };
    switch (role) {
        case RequestId: return eq({"ma dong", "request id", "sr id", "#id"});
        case LeadTime: return eq({"delivery"}) || has({"tien do", "giao hang", "lead time"});
        case Price: return eq({"unit price", "cost", "price"}) || has({"don gia", "gia chao", "gia ncc", "gia von"});
        case Sku: return eq({"sku", "ma hang"}) || has({"ma sku", "ma hieu", "model", "part no"});
        case Name: return eq({"name"}) || has({"ten vat tu", "ten hang", "quy cach", "description"});
        case Unit: return eq({"dvt", "don vi", "unit", "uom"});
        case kRoleCount: break;
    }
    return false;
}

using Columns = std::array<std::optional<std::size_t>, kRoleCount>;

// One entry per Role, in the same order. The labels also appear in the refusal messages.
constexpr std::array<ImportColumnKind, kRoleCount> kColumnKinds = {{
    {"Mã dòng", ImportCellKind::Key},
    {"Tiến độ giao hàng", ImportCellKind::Text},
    {"Đơn giá NCC", ImportCellKind::Money},
    {"Mã SKU", ImportCellKind::Key},
    {"Tên hàng", ImportCellKind::Text},
    {"ĐVT", ImportCellKind::Text},
}};

// Rows may be shorter than the widest one; a missing cell reads as empty.
std::string_view cell_at(const std::vector<std::string>& row, std::size_t c) {
    return c < row.size() ? std::string_view(row[c]) : std::string_view();
}

bool is_dash_placeholder(std::string_view s) { return s == "-" || s == "\xE2\x80\x94"; }

// At most one prefix is removed, so "SR#12", "#12" and "+12" all give 12, while "12a" gives
// nothing. A cell without a readable number leaves the row free to match by SKU or name, unlike a
// readable number that belongs to no request.
std::optional<std::int64_t> request_id_of(std::string_view cell) {
    std::string t = trim_text(cell);
    std::string_view s(t);
    for (std::string_view prefix : {"SR#", "sr#", "SR-", "sr-", "#"})
        if (s.starts_with(prefix)) {
            s.remove_prefix(prefix.size());
            break;
        }
    std::string rest = trim_text(s);
    std::string_view v(rest);
    if (v.starts_with('+')) v.remove_prefix(1);
    // A request number the program printed: plain digits.
    if (v.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // A number the reader cannot return becomes 0, and the next line rejects it together with
    // zero.
    const std::int64_t id = read_stored_integer(v).value_or(0);
    if (id <= 0) return std::nullopt;
    return id;
}

}  // namespace

SourcingPriceImport parse_sourcing_price_import(std::span<const SourcingRequest> requests, const TableRows& rows) {
    SourcingPriceImport result;
    if (requests.empty() || rows.empty()) return result;
    std::size_t n = 0;
    for (const auto& row : rows) n = std::max(n, row.size());

    Columns cols;
    std::size_t data_start = 0;
    bool header_found = false;
    for (std::size_t r = 0; r < rows.size() && r < kHeaderSearchRows && !header_found; ++r) {
        Columns found;
        int count = 0;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            std::string f = fold_search_text(rows[r][c]);
            if (f.empty()) continue;
            for (std::size_t role = 0; role < kRoleCount; ++role) {
                if (found[role] || !matches_role(static_cast<Role>(role), f)) continue;
                found[role] = c;
                ++count;
                break;
            }
        }
        // Two roles are needed, one of them price or lead time. A title such as "Bảng đơn giá"
        // alone in its row fits only Price and is passed over.
        if (count >= 2 && (found[Price] || found[LeadTime])) {
            cols = found;
            data_start = r + 1;
            header_found = true;
        }
    }
    // Without a header the data starts at row 0 and the layout is guessed from the widest row.
    if (!header_found) {
        auto first_cells = [&] {
            std::vector<std::string> cells;
            for (std::size_t r = 0; r < rows.size() && r < kLayoutProbeRows; ++r)
                if (std::string c = trim_text(cell_at(rows[r], 0)); !c.empty()) cells.push_back(std::move(c));
            return cells;
        }();
        if (n == 1) {
            cols[Price] = 0;
        } else if (n == 2) {
            // Two columns are price and lead time if each filled first cell among the probed rows
            // is a positive amount, otherwise code and price. If no first cell is filled, the test
            // holds and column 0 is taken as the price.
            bool all_amounts = std::all_of(first_cells.begin(), first_cells.end(), [](const std::string& c) {
                auto m = money_field_value(c);
                return m && *m > 0;
            });
            if (all_amounts) {
                cols[Price] = 0;
                cols[LeadTime] = 1;
            } else {
                cols[Sku] = 0;
                cols[Price] = 1;
            }
        } else {
            // With three or more columns the order is key, price, lead time, and further columns
            // are ignored. One "SR#" in any letter case among the probed first cells makes column
            // 0 the request number instead of the SKU.
            bool ids = false;
            for (std::size_t r = 0; r < rows.size() && r < kLayoutProbeRows; ++r) {
                std::string upper = trim_text(cell_at(rows[r], 0));
                for (char& ch : upper)
                    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                ids = ids || upper.starts_with("SR#");
            }
            cols[ids ? RequestId : Sku] = 0;
            cols[Price] = 1;
            cols[LeadTime] = 2;
        }
    }

    std::vector<const std::vector<std::string>*> data;
    std::vector<std::size_t> row_numbers;  // the sheet's row of data[i]
    for (std::size_t r = data_start; r < rows.size(); ++r) {
        const auto& row = rows[r];
        bool any = false, total = false;
        for (const auto& cell : row) {
            if (is_blank(cell)) continue;
            any = true;
            // One cell with a total label is enough to drop the whole row, so a sum is not taken
            // for a price.
            total = total || is_bom_total_row_label(cell);
        }
        if (any && !total) {
            data.push_back(&row);
            row_numbers.push_back(r + 1);
        }
    }

    std::unordered_map<std::int64_t, std::size_t> by_id;
    std::unordered_map<std::string, std::size_t> by_sku;
    // Keys two requests share match nothing.
    UniqueKeyIndex by_compact, by_name;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const SourcingRequest& q = requests[i];
        // try_emplace keeps the first entry, so of two requests with the same id or the same SKU
        // the earlier one is found.
        by_id.try_emplace(q.id, i);
        if (std::string sku = ascii_lower(trim_text(q.sku)); !sku.empty()) by_sku.try_emplace(std::move(sku), i);
        // A compact code shorter than 4 bytes is not indexed, and the lookup below applies the
        // same limit.
        if (std::string compact = compact_code_key(q.sku); compact.size() >= 4) by_compact.add(std::move(compact), i);
        if (std::string name = fold_search_text(q.item_name); !name.empty()) by_name.add(std::move(name), i);
    }

    // Indexed by request, not by table row. `taken_at` means something only where `taken` is true.
    std::vector<bool> taken(requests.size(), false);
    std::vector<std::size_t> taken_at(requests.size(), 0);  // the sheet row that answered each request
    for (std::size_t p = 0; p < data.size(); ++p) {
        const auto& row = *data[p];
        auto cell = [&](Role role) -> std::string {
            return cols[role] ? trim_text(cell_at(row, *cols[role])) : std::string();
        };
        std::optional<std::int64_t> id = cols[RequestId] ? request_id_of(cell(RequestId)) : std::nullopt;
        std::string sku = cell(Sku), name = cell(Name), unit = cell(Unit);
        std::optional<std::int64_t> price;
        std::optional<std::string> price_refusal;
        const std::string price_text = cols[Price] ? trim_field_text(cell_at(row, *cols[Price])) : std::string();
        if (cols[Price]) {
            auto read = read_money_cell(price_text, kColumnKinds[Price].label);
            // A cell that reads without error but holds no amount above zero leaves both the price
            // and the refusal unset.
            if (!read) price_refusal = read.error().message;
            else if (*read && **read > 0) price = **read;
        }
        std::optional<std::string> lead;
        if (std::string l = cell(LeadTime); !l.empty() && !is_dash_placeholder(l)) lead = std::move(l);
        // A name or a request number alone brings nothing to import, so such a row is skipped
        // without being counted as unmatched.
        if (!price && !price_refusal && !lead && sku.empty() && unit.empty()) continue;

        std::optional<std::size_t> hit;
        if (id) {
            // A row that names its line is that line's answer or no one's:
            // a code of no request in this group falling back to the SKU
            // would put its price on a line another row speaks for.
            if (auto it = by_id.find(*id); it != by_id.end()) {
                hit = it->second;
            } else {
                const std::string named = cell(RequestId);
                result.refused.push_back({row_numbers[p], std::string(kColumnKinds[RequestId].label), named,
                                          fmt::format("{} {} không thuộc yêu cầu nào trong nhóm này; dòng này không "
                                                      "được nạp.",
                                                      kColumnKinds[RequestId].label, named)});
                continue;
            }
        }
        if (!hit && !sku.empty())
            if (auto it = by_sku.find(ascii_lower(sku)); it != by_sku.end()) hit = it->second;
        if (!hit)
            if (std::string compact = compact_code_key(sku); compact.size() >= 4) hit = by_compact.find(compact);
        if (!hit)
            if (std::string folded = fold_search_text(name); !folded.empty()) hit = by_name.find(folded);
        // The code column may really hold item names, as in a two-column paste without a header,
        // where column 0 is taken as the SKU.
        if (!hit)
            if (std::string folded = fold_search_text(sku); !folded.empty()) hit = by_name.find(folded);
        // This is what makes a bare column of prices work: with 3 data rows for 3 requests, row 0
        // answers request 0, and so on. Blank and total rows were dropped before counting, but a
        // skipped or refused row keeps its position. The size test must come first, because it
        // keeps `p` within `taken`.
        if (!hit && data.size() == requests.size() && !taken[p]) hit = p;
        if (!hit) {
            ++result.unmatched_count;
            continue;
        }
        if (taken[*hit]) {
            // A second row for a line already answered would have been
            // dropped without a word: it is named, and the first row holds.
            const Role key = id ? RequestId : !sku.empty() ? Sku : Name;
            result.refused.push_back({row_numbers[p], std::string(kColumnKinds[key].label),
                                      key == RequestId ? cell(RequestId) : key == Sku ? sku : name,
                                      fmt::format("{} trùng với dòng {} trong tệp; dòng này không được nạp.",
                                                  kColumnKinds[key].label, taken_at[*hit])});
            continue;
        }
        // A price the money reader refuses fills nothing on its line: a
        // "5tr" must not leave the line looking answered. The line stays
        // free for a later row.
        if (price_refusal) {
            result.refused.push_back(
                {row_numbers[p], std::string(kColumnKinds[Price].label), price_text, std::move(*price_refusal)});
            continue;
        }
        // Set only once the row is accepted; refused rows never reach this point.
        taken[*hit] = true;
        taken_at[*hit] = row_numbers[p];
        const SourcingRequest& q = requests[*hit];
        SourcingPriceRow out;
        out.unit_price = price;
        out.lead_time = lead;
        // A code is reported as new only if it differs from both the request's SKU and its item
        // name, ignoring ASCII case. The name is compared because the code column may hold it.
        // "abc 123" for a request with "ABC-123" counts as new.
        if (!sku.empty() && sku != "\xE2\x80\x94" && !equals_ignore_ascii_case(sku, trim_text(q.item_name)) &&
            !equals_ignore_ascii_case(sku, trim_text(q.sku)))
            out.new_sku = sku;
        if (!unit.empty() && !equals_ignore_ascii_case(unit, trim_text(q.unit))) out.new_unit = unit;
        // The index refers to the caller's `requests`, so it is only meaningful with that same
        // sequence. Result rows follow the order of the table, not of the requests.
        out.request_index = *hit;
        out.request_id = q.id;
        result.rows.push_back(std::move(out));
    }
    return result;
}

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const ImportColumnKind> sourcing_price_column_kinds() { return kColumnKinds; }

}  // namespace zarem
