#pragma once
// Document codes: PREFIX + local date "%Y%m%d" + "-" + a daily running
// number of at least three digits (BG-20250307-001). The running number is
// one above the highest number already used under the same base.
//
// Table and column names never come from callers as text: each coded
// document kind and each prefix setting is a closed enum that maps to the
// program's own constant SQL.
#include <array>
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

// Every coded document, the quotation included.
enum class CodedDocumentKind : std::uint8_t { Quote, SalesOrder, PurchaseOrder, DeliveryNote, RmaTicket };

// A column of another table that carries a copy of a document's code, so
// that a document whose code changes takes its copies along. `rename_sql`
// rewrites them: ?1 the new code, ?2 the old code (trimmed). The
// quotation's reservation movements carry "code.version" and are rewritten
// only while they wait for the push; rows already on the cloud keep what
// the cloud has.
struct DocumentCodeCopy {
    CodedDocumentKind kind;
    std::string_view table;
    std::string_view column;
    std::string_view rename_sql;
};

inline constexpr std::array<DocumentCodeCopy, 14> kDocumentCodeCopies = {{
    // An order or a request names the quotation by its code or by
    // "code.version" (what a conversion writes); both follow. Rows with a
    // cloud id came from the cloud and name another installation's
    // quotation of the same code, so they keep it.
    {CodedDocumentKind::Quote, "sales_orders", "quote_code",
     "UPDATE sales_orders SET quote_code = ?1 || substr(TRIM(quote_code), length(?2) + 1) "
     "WHERE cloud_id IS NULL AND (TRIM(quote_code) = ?2 OR substr(TRIM(quote_code), 1, length(?2) + 1) = ?2 || '.')"},
    {CodedDocumentKind::Quote, "sourcing_requests", "quote_code",
     "UPDATE sourcing_requests SET quote_code = ?1 || substr(TRIM(quote_code), length(?2) + 1) "
     "WHERE cloud_id IS NULL AND (TRIM(quote_code) = ?2 OR substr(TRIM(quote_code), 1, length(?2) + 1) = ?2 || '.')"},
    {CodedDocumentKind::Quote, "inventory_movements", "reference_code",
     "UPDATE inventory_movements SET reference_code = ?1 || substr(TRIM(reference_code), length(?2) + 1) "
     "WHERE synced = 0 AND movement_type IN ('quote_reserve', 'quote_release') "
     "AND substr(TRIM(reference_code), 1, length(?2) + 1) = ?2 || '.'"},
    // A renumbered order is one not on the cloud yet; rows with a cloud id
    // that carry the same code came from the cloud and belong to the other
    // installation's order, so they keep it.
    {CodedDocumentKind::SalesOrder, "delivery_notes", "so_code",
     "UPDATE delivery_notes SET so_code = ?1 WHERE cloud_id IS NULL AND TRIM(so_code) = ?2"},
    {CodedDocumentKind::SalesOrder, "rma_tickets", "so_code",
     "UPDATE rma_tickets SET so_code = ?1 WHERE cloud_id IS NULL AND TRIM(so_code) = ?2"},
    {CodedDocumentKind::SalesOrder, "payment_records", "ref_code",
     "UPDATE payment_records SET ref_code = ?1 WHERE cloud_id IS NULL AND ref_type = 'so' AND TRIM(ref_code) = ?2"},
    {CodedDocumentKind::SalesOrder, "inventory_movements", "reference_code",
     "UPDATE inventory_movements SET reference_code = ?1 WHERE synced = 0 AND TRIM(reference_code) = ?2"},
    // A receipt's own code is "GRN-" + its order's code + "-" + a number;
    // the "-" keeps PO-...-100 from catching the receipts of PO-...-1000.
    {CodedDocumentKind::PurchaseOrder, "goods_receipts", "grn_code",
     "UPDATE goods_receipts SET grn_code = 'GRN-' || ?1 || substr(TRIM(grn_code), length(?2) + 5) "
     "WHERE cloud_id IS NULL AND substr(TRIM(grn_code), 1, length(?2) + 5) = 'GRN-' || ?2 || '-'"},
    {CodedDocumentKind::PurchaseOrder, "goods_receipts", "po_code",
     "UPDATE goods_receipts SET po_code = ?1 WHERE cloud_id IS NULL AND TRIM(po_code) = ?2"},
    {CodedDocumentKind::PurchaseOrder, "payment_records", "ref_code",
     "UPDATE payment_records SET ref_code = ?1 WHERE cloud_id IS NULL AND ref_type = 'po' AND TRIM(ref_code) = ?2"},
    {CodedDocumentKind::PurchaseOrder, "inventory_movements", "reference_code",
     "UPDATE inventory_movements SET reference_code = ?1 "
     "WHERE synced = 0 AND movement_type = 'po_receipt' AND TRIM(reference_code) = ?2"},
    {CodedDocumentKind::DeliveryNote, "rma_tickets", "dn_code",
     "UPDATE rma_tickets SET dn_code = ?1 WHERE cloud_id IS NULL AND TRIM(dn_code) = ?2"},
    // A delivery takes stock out and its cancellation puts it back, both
    // under the note's code.
    {CodedDocumentKind::DeliveryNote, "inventory_movements", "reference_code",
     "UPDATE inventory_movements SET reference_code = ?1 WHERE synced = 0 "
     "AND movement_type IN ('delivery_out', 'in') AND TRIM(reference_code) = ?2"},
    // The stock a ticket moved names it; what went up already keeps the
    // code the cloud knows.
    {CodedDocumentKind::RmaTicket, "inventory_movements", "reference_code",
     "UPDATE inventory_movements SET reference_code = ?1 WHERE synced = 0 AND TRIM(reference_code) = ?2"},
}};

// The base of a code (everything up to and including the last "-" that is
// followed only by digits: "BG-20260301-" of "BG-20260301-007"); none when
// the code does not end in "-" and a number.
std::optional<std::string> document_code_base(std::string_view code);

// The highest running number already used locally after `base` by
// documents of `kind` (0 when none); quotations count their tombstones too.
Result<std::int64_t> highest_local_code_number(Connection& conn, CodedDocumentKind kind, std::string_view base);

}  // namespace zarem::db
