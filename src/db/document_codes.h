#pragma once
// Document codes: PREFIX + local date "%Y%m%d" + "-" + a daily running
// number of at least three digits (BG-20250307-001). The running number is
// one above the highest number already used under the same base.
//
// Table and column names never come from callers as text: each coded
// document kind and each prefix setting is a closed enum that maps to the
// program's own constant SQL.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

// The documents numbered by `next_document_code`.
enum class DocumentKind : std::uint8_t { SalesOrder, PurchaseOrder, DeliveryNote, RmaTicket };

// The text columns of company_settings that `read_company_setting_text` reads.
enum class CompanyTextSetting : std::uint8_t { QuotePrefix, SoPrefix, PoPrefix, DnPrefix, RmaPrefix };

// "sales_orders" / "so_code", and so on.
std::string_view document_table_name(DocumentKind kind);
std::string_view document_code_column(DocumentKind kind);
// The settings column holding the kind's prefix, and its default ("SO-" ...).
CompanyTextSetting document_prefix_setting(DocumentKind kind);
std::string_view default_document_prefix(DocumentKind kind);
std::string_view company_setting_column(CompanyTextSetting setting);

// The running number after `base` (prefix + date + "-") in `code`: the code is
// trimmed and must start with base byte for byte; the ASCII digits right after
// it are the number. None without the base, without a digit, or on overflow.
std::optional<std::int64_t> parse_code_sequence_after_prefix(std::string_view code,
                                                            std::string_view base);

// base + number written with at least three digits.
std::string format_document_code(std::string_view base, std::int64_t number);

// The setting's value trimmed, or `fallback` when it is blank, NULL, not
// text, the row is missing or the statement fails. Never fails. Runs on the
// caller's connection (inside its transaction).
std::string read_company_setting_text(Connection& conn, CompanyTextSetting setting,
                                      std::string_view fallback);

// The next free code of `kind` for today under `prefix`. Run it inside the
// transaction that inserts the document, so the number read and the row
// written are one unit.
Result<std::string> next_document_code(Connection& conn, DocumentKind kind,
                                       std::string_view prefix);
// The same with the kind's prefix read from the settings (default when blank).
Result<std::string> next_document_code(Connection& conn, DocumentKind kind);

// The next free quotation code for today under `quote_prefix` (used exactly
// as given, blank included). Deleted quotations still count through their
// tombstones, so a deleted code is never given out again.
Result<std::string> next_quote_code(const SharedDatabase& shared, std::string_view quote_prefix);
// The same on a connection the caller holds, for use inside the saving
// transaction.
Result<std::string> next_quote_code_on(Connection& conn, std::string_view quote_prefix);

}  // namespace zarem::db
