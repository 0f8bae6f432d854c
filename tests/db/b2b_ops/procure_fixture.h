/*
 * Adds quotation inserts and two readers to the finance fixture, all working on the same shared
 * database. Tests derive from ProcureTest, set up rows with the inserts, run an operation and read
 * the outcome back. The readers hold the database lock until they return, so they must not be
 * called while the same test still holds it.
 */
#pragma once
// Builders for the purchasing tests (sourcing, receipts, vendor returns, VAT
// reports) on top of the finance fixture: quotation lines, catalog rows with
// costs, and a snapshot of every table an operation may write.
#include <cstdint>
#include <optional>
#include <string>

#include <sqlite3.h>

#include "finance_fixture.h"

namespace zarem::b2b::test_support {

// The defaults describe a line outside the catalog: one piece, price 0 and 10 % VAT. A test sets
// only what it is about.
struct QuoteLineRow {
    std::optional<std::int64_t> catalog_item_id;
    std::string sku = "SKU-1";
    std::string item_name = "Cảm biến";
    std::string unit = "Cái";
    double quantity = 1;
    std::int64_t unit_price = 0;
    std::int32_t vat_percent = 10;
    std::string custom_fields = "{}";
    std::string note;
};

class ProcureTest : public FinanceTest {
protected:
    std::int64_t add_quote_version(const std::string& code, std::int64_t version,
                                   const std::string& created_by_id = "u-7") {
        return insert(
            "INSERT INTO quotes (quote_code, version, issue_date, created_by_id) "
            "VALUES (?1, ?2, '2025-03-01', ?3)",
            code, version, created_by_id);
    }
    // The line total drops any fraction: 2.5 x 333 = 832.5 is stored as 832.
    std::int64_t add_quote_line(std::int64_t quote_id, const QuoteLineRow& l) {
        // The counter lives as long as the test program and is shared by all quotes, so sort_order
        // rises with each insert but does not restart at 1 for a new quote. Compare the order of
        // lines, not the numbers.
        static int order = 0;
        return insert(
            "INSERT INTO quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, unit, "
            "quantity, unit_price, line_total, vat_percent, custom_fields, note) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
            quote_id, ++order, l.catalog_item_id, l.sku, l.item_name, l.unit, l.quantity,
            l.unit_price, static_cast<std::int64_t>(l.quantity * static_cast<double>(l.unit_price)),
            l.vat_percent, l.custom_fields, l.note);
    }

    // Returns -1 when the query fails, has no row or yields NULL, so it suits queries whose real
    // result cannot be -1.
    double query_real(std::string_view sql) {
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st) << sql;
        if (!st || !st->step().value_or(false)) return -1;
        return st->f64_or(0, -1);
    }

    // Every row of every table (the full-text tables aside), as text.
    std::string full_snapshot() {
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        std::vector<std::string> tables;
        {
            // SQLite's own tables are skipped too, among them the one that holds the AUTOINCREMENT
            // counters.
            auto st = (*db)->prepare(
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '%fts%' "
                "AND name NOT LIKE 'sqlite_%' ORDER BY name");
            EXPECT_TRUE(st);
            while (st && st->step().value_or(false)) tables.push_back(st->text_or(0));
        }
        std::string out;
        for (const std::string& t : tables) {
            out += "#" + t + "\n";
            // Sorting by rowid makes two snapshots of the same data identical, but it requires
            // that each listed table has a rowid.
            auto st = (*db)->prepare("SELECT * FROM " + t + " ORDER BY rowid");
            EXPECT_TRUE(st);
            while (st && st->step().value_or(false)) {
                for (int i = 0; i < st->column_count(); ++i) {
                    // The pointer is valid only until the next step, so the text is copied at
                    // once. SQL NULL gives a null pointer and is written out as a word, which
                    // keeps it apart from an empty string.
                    const unsigned char* v = sqlite3_column_text(st->raw(), i);
                    out += v ? reinterpret_cast<const char*>(v) : "NULL";
                    out += '|';
                }
                out += '\n';
            }
        }
        return out;
    }
};

}  // namespace zarem::b2b::test_support
