/*
 * Issues the next code for a document by scanning the codes already stored under a base (prefix,
 * today's date and a dash) and formatting one above the highest number found. Switch functions
 * turn enum values into constant SQL and names; the scan binds the base as a LIKE pattern, and the
 * parser pulls the number out of each returned row. Quotations run two scans into the same
 * maximum, one over live rows and one over tombstones. Nothing is reserved here: a number counts
 * as used only once its row is stored, so two calls without an insert between them return the same
 * code.
 */
#include "db/document_codes.h"

#include <limits>

#include <fmt/format.h>

#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::db {
namespace {

// One constant statement per kind: the identifiers are the program's own.
std::string_view document_code_select(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::SalesOrder:
            return "SELECT so_code FROM sales_orders WHERE so_code LIKE ?1";
        case DocumentKind::PurchaseOrder:
            return "SELECT po_code FROM purchase_orders WHERE po_code LIKE ?1";
        case DocumentKind::DeliveryNote:
            return "SELECT dn_code FROM delivery_notes WHERE dn_code LIKE ?1";
        case DocumentKind::RmaTicket:
            return "SELECT rma_code FROM rma_tickets WHERE rma_code LIKE ?1";
    }
    // Each enumerator returns above, so this is reached only by a value outside the enum. A new
    // kind needs a case here and in the four DocumentKind switches further down.
    return {};
}

// The column names here are repeated in company_setting_column; change both together.
std::string_view company_setting_select(CompanyTextSetting setting) {
    switch (setting) {
        case CompanyTextSetting::QuotePrefix:
            return "SELECT quote_prefix FROM company_settings WHERE id = 1";
        case CompanyTextSetting::SoPrefix:
            return "SELECT so_prefix FROM company_settings WHERE id = 1";
        case CompanyTextSetting::PoPrefix:
            return "SELECT po_prefix FROM company_settings WHERE id = 1";
        case CompanyTextSetting::DnPrefix:
            return "SELECT dn_prefix FROM company_settings WHERE id = 1";
        case CompanyTextSetting::RmaPrefix:
            return "SELECT rma_prefix FROM company_settings WHERE id = 1";
    }
    return {};
}

// DISTINCT because several quote rows may share one code, and a repeated code cannot change the
// maximum.
constexpr std::string_view kQuoteCodeCandidatesSql =
    "SELECT DISTINCT quote_code FROM quotes WHERE quote_code LIKE ?1";
constexpr std::string_view kQuoteTombstoneCandidatesSql =
    "SELECT entity_key FROM deleted_records WHERE entity_type = 'quote' AND entity_key LIKE ?1";

// Raises `highest` with the running number of every row of `sql` (bound to
// the LIKE pattern of `base`). LIKE ignores ASCII case and treats "_" and "%"
// in the prefix as wildcards; the exact comparison of the parser drops what
// does not truly begin with the base.
Status scan_highest(Connection& conn, std::string_view sql, std::string_view base,
                    std::int64_t& highest) {
    auto st = ZTRY(conn.prepare(sql));
    std::string pattern(base);
    pattern += '%';
    ZTRY(st.bind(1, pattern));
    while (ZTRY(st.step())) {
        std::string code = ZTRY(st.get_text(0));
        // Numbers are compared as integers because codes outgrow their padding: as text "1000"
        // sorts below "999". `highest` only ever rises, so a caller can chain scans over several
        // tables with the same variable.
        if (auto n = parse_code_sequence_after_prefix(code, base); n && *n > highest) highest = *n;
    }
    return {};
}

Result<std::string> next_code_after(std::string_view base, std::int64_t highest) {
    // Tested before the addition, because adding 1 to the largest int64 is signed overflow, which
    // is undefined in C++.
    if (highest == std::numeric_limits<std::int64_t>::max())
        return fail("Không thể tạo mã chứng từ mới: số thứ tự trong ngày đã vượt giới hạn");
    return format_document_code(base, highest + 1);
}

// The prefix is joined to the date with nothing between, so a separator has to be part of the
// prefix: "SO-" on 7 March 2025 gives "SO-20250307-", while "SO" gives "SO20250307-".
std::string today_base(std::string_view prefix) {
    std::string base(prefix);
    base += today_compact_date_text();
    base += '-';
    return base;
}

}  // namespace

std::string_view document_table_name(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::SalesOrder: return "sales_orders";
        case DocumentKind::PurchaseOrder: return "purchase_orders";
        case DocumentKind::DeliveryNote: return "delivery_notes";
        case DocumentKind::RmaTicket: return "rma_tickets";
    }
    return {};
}

std::string_view document_code_column(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::SalesOrder: return "so_code";
        case DocumentKind::PurchaseOrder: return "po_code";
        case DocumentKind::DeliveryNote: return "dn_code";
        case DocumentKind::RmaTicket: return "rma_code";
    }
    return {};
}

// Has to stay paired with default_document_prefix: next_document_code reads this setting and falls
// back to that default for the same kind.
CompanyTextSetting document_prefix_setting(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::SalesOrder: return CompanyTextSetting::SoPrefix;
        case DocumentKind::PurchaseOrder: return CompanyTextSetting::PoPrefix;
        case DocumentKind::DeliveryNote: return CompanyTextSetting::DnPrefix;
        case DocumentKind::RmaTicket: return CompanyTextSetting::RmaPrefix;
    }
    return CompanyTextSetting::SoPrefix;
}

std::string_view default_document_prefix(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::SalesOrder: return "SO-";
        case DocumentKind::PurchaseOrder: return "PO-";
        case DocumentKind::DeliveryNote: return "DN-";
        case DocumentKind::RmaTicket: return "RMA-";
    }
    return {};
}

std::string_view company_setting_column(CompanyTextSetting setting) {
    switch (setting) {
        case CompanyTextSetting::QuotePrefix: return "quote_prefix";
        case CompanyTextSetting::SoPrefix: return "so_prefix";
        case CompanyTextSetting::PoPrefix: return "po_prefix";
        case CompanyTextSetting::DnPrefix: return "dn_prefix";
        case CompanyTextSetting::RmaPrefix: return "rma_prefix";
    }
    return {};
}

std::optional<std::int64_t> parse_code_sequence_after_prefix(std::string_view code,
                                                            std::string_view base) {
    std::string trimmed = trim_text(code);
    std::string_view rest(trimmed);
    if (!rest.starts_with(base)) return std::nullopt;
    rest.remove_prefix(base.size());
    std::int64_t value = 0;
    std::size_t digits = 0;
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    for (char c : rest) {
        // Text after the digits is ignored, so under the base "BG-20250307-" the code
        // "BG-20250307-012.2" still yields 12.
        if (c < '0' || c > '9') break;
        int d = c - '0';
        // Checks that value * 10 + d still fits before computing it. With value 922337203685477580
        // the digit 7 passes and gives exactly the int64 maximum, while 8 lowers the bound to
        // 922337203685477579 and the code yields no number.
        if (value > (kMax - d) / 10) return std::nullopt;
        value = value * 10 + d;
        ++digits;
    }
    // Tells a missing number from a real zero: "000" yields 0, an empty rest yields none.
    if (digits == 0) return std::nullopt;
    return value;
}

std::string format_document_code(std::string_view base, std::int64_t number) {
    // The width is a minimum, not a limit: 7 becomes 007 and 1000 stays 1000.
    return fmt::format("{}{:03}", base, number);
}

std::string read_company_setting_text(Connection& conn, CompanyTextSetting setting,
                                      std::string_view fallback) {
    auto value = conn.query_text(company_setting_select(setting));
    // The outer test covers a failed statement, the inner one an absent value; the order matters
    // because the inner optional may be read only when the query succeeded.
    if (!value || !value->has_value()) return std::string(fallback);
    return trimmed_or_default(**value, fallback);
}

Result<std::string> next_document_code(Connection& conn, DocumentKind kind,
                                       std::string_view prefix) {
    std::string base = today_base(prefix);
    std::int64_t highest = 0;
    ZTRY(scan_highest(conn, document_code_select(kind), base, highest));
    return next_code_after(base, highest);
}

Result<std::string> next_document_code(Connection& conn, DocumentKind kind) {
    // A failed settings read does not stop numbering; the code is then built with the default
    // prefix.
    std::string prefix = read_company_setting_text(conn, document_prefix_setting(kind),
                                                   default_document_prefix(kind));
    return next_document_code(conn, kind, prefix);
}

Result<std::string> next_quote_code_on(Connection& conn, std::string_view quote_prefix) {
    std::string base = today_base(quote_prefix);
    std::int64_t highest = 0;
    ZTRY(scan_highest(conn, kQuoteCodeCandidatesSql, base, highest));
    // Continues from the maximum of the live quotes: with 004 the highest live code and 006 a
    // tombstone, the next code is 007.
    ZTRY(scan_highest(conn, kQuoteTombstoneCandidatesSql, base, highest));
    return next_code_after(base, highest);
}

Result<std::string> next_quote_code(const SharedDatabase& shared, std::string_view quote_prefix) {
    // The handle lives until the return expression is done, so both scans use the one connection
    // obtained here.
    auto db = ZTRY(lock_database(shared));
    return next_quote_code_on(*db, quote_prefix);
}

std::optional<std::string> document_code_base(std::string_view code) {
    const std::string trimmed = trim_text(code);
    // Searching from the end skips the dashes inside the prefix and before the date:
    // "PO-20250307-012" splits into "PO-20250307-" and 012.
    const std::size_t dash = trimmed.rfind('-');
    if (dash == std::string::npos || dash + 1 == trimmed.size()) return std::nullopt;
    // One character that is not a digit rejects the whole code, so "BG-20250307-001.2" has no
    // base, although the sequence parser would accept it.
    for (std::size_t i = dash + 1; i < trimmed.size(); ++i)
        if (trimmed[i] < '0' || trimmed[i] > '9') return std::nullopt;
    return trimmed.substr(0, dash + 1);
}

// Unlike the next-code functions, this takes the base as given, so it also answers for earlier
// dates.
Result<std::int64_t> highest_local_code_number(Connection& conn, CodedDocumentKind kind, std::string_view base) {
    std::int64_t highest = 0;
    switch (kind) {
        case CodedDocumentKind::Quote:
            ZTRY(scan_highest(conn, kQuoteCodeCandidatesSql, base, highest));
            ZTRY(scan_highest(conn, kQuoteTombstoneCandidatesSql, base, highest));
            break;
        case CodedDocumentKind::SalesOrder:
            ZTRY(scan_highest(conn, document_code_select(DocumentKind::SalesOrder), base, highest));
            break;
        case CodedDocumentKind::PurchaseOrder:
            ZTRY(scan_highest(conn, document_code_select(DocumentKind::PurchaseOrder), base, highest));
            break;
        case CodedDocumentKind::DeliveryNote:
            ZTRY(scan_highest(conn, document_code_select(DocumentKind::DeliveryNote), base, highest));
            break;
        case CodedDocumentKind::RmaTicket:
            ZTRY(scan_highest(conn, document_code_select(DocumentKind::RmaTicket), base, highest));
            break;
    }
    return highest;
}

}  // namespace zarem::db
