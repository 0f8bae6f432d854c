// The import guard: every importer the program has, every column of it, the
// same bad cells. A cell the field readers refuse must refuse its row by
// number, column and value, and nothing of that row may be stored; blanks
// of every kind read as an empty cell and thousands grouped with no-break
// spaces read as the number. An importer without a runner here, a column
// without a kind, or an importer source file missing from the registry
// fails the guard.
#include "db/imports/import_registry.h"
#include "utils/import_cells.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/imports/catalog_import.h"
#include "db/imports/customer_import.h"
#include "db/imports/import_fixtures.h"
#include "db/imports/stocktake_import.h"
#include "db/imports/supplier_import.h"
#include "utils/bom_importer.h"
#include "support/shared_cases.h"
#include "utils/sourcing_price_import.h"
#include "zarem_source_dir.h"

namespace zarem::imports {
namespace {

namespace fs = std::filesystem;
using test::actor_with_role;

// What one run of an importer on a file of a header and one data row did.
struct Outcome {
    std::vector<ImportRefusal> refused;
    std::int64_t stored = 0;  // records (or lines) the data rows produced
    std::vector<std::string> repeated;  // keys an importer names as written twice
};
using Rows = std::vector<std::vector<std::string>>;

// A good cell of each kind: the data row is accepted when every cell is one.
std::string good_cell(const ImportColumnKind& column) {
    switch (column.kind) {
        case ImportCellKind::Key: return "SKU-1";
        case ImportCellKind::Text:
            // The unit column carries a counted unit, so the whole-piece rule
            // is on trial too.
            return column.label == "Đơn vị tính" || column.label == "ĐVT" ? "Cái" : "Tên 1";
        case ImportCellKind::Money: return "1000";
        case ImportCellKind::Quantity:
        case ImportCellKind::Threshold: return "2";
        case ImportCellKind::WholePercent: return "8";
        case ImportCellKind::Days: return "30";
        case ImportCellKind::TaxCode: return "0101234567";
        case ImportCellKind::Phone: return "0901234567";
        case ImportCellKind::Email: return "mua@example.vn";
        case ImportCellKind::BankAccount: return "0071000123";
        case ImportCellKind::BankBin: return "970436";
        case ImportCellKind::Flag:
        case ImportCellKind::Attributes:
        case ImportCellKind::Unclassified: return "";
    }
    return "";
}

// The table of bad texts every dialog's box is tried with, by the kind its
// cells hold; none for kinds that take any text.
const char* case_kind(ImportCellKind kind) {
    switch (kind) {
        case ImportCellKind::Money: return "money";
        // The guard's unit column counts pieces: a quantity is whole there.
        case ImportCellKind::Quantity: return "whole_quantity";
        case ImportCellKind::Threshold: return "quantity";
        case ImportCellKind::WholePercent: return "whole_percent";
        case ImportCellKind::Days: return "days";
        case ImportCellKind::TaxCode: return "tax_code";
        case ImportCellKind::Phone: return "phone";
        case ImportCellKind::Email: return "email";
        case ImportCellKind::BankAccount: return "account";
        case ImportCellKind::BankBin: return "bank_bin";
        default: return nullptr;
    }
}

std::vector<std::string> bad_cells(ImportCellKind kind) {
    static const nlohmann::json table = test::shared_cases("field_bad_texts.json");
    const char* name = case_kind(kind);
    if (!name) return {};
    const auto texts = table.value("kinds", nlohmann::json::object()).value(name, nlohmann::json::array());
    EXPECT_FALSE(texts.empty()) << "no bad texts for \"" << name << "\" in tests/cases/field_bad_texts.json";
    return texts.get<std::vector<std::string>>();
}

// Cells that must read as good: every blank an editor or a paste leaves,
// and thousands grouped with no-break spaces.
std::vector<std::string> good_cells(ImportCellKind kind) {
    std::vector<std::string> blanks = {" ", "\u00A0", "\u2007", "\u202F", "\u3000", "\u200B", "\uFEFF", "\t"};
    switch (kind) {
        case ImportCellKind::Money: blanks.push_back("1\u00A0500\u00A0000"); break;
        case ImportCellKind::Quantity:
        case ImportCellKind::Threshold:
        case ImportCellKind::Days: blanks.push_back("1\u00A0500"); break;
        case ImportCellKind::Phone: blanks.push_back("0901\u00A0234\u00A0567"); break;
        default: break;
    }
    return blanks;
}

bool checked_kind(ImportCellKind kind) { return !bad_cells(kind).empty(); }

std::string csv_cell(const std::string& cell) { return "\"" + cell + "\""; }

std::string csv_line(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + csv_cell(cells[i]);
    return line;
}

class ImportGuard : public test::ImportFixture {
protected:
    const zarem::Actor admin = actor_with_role(UserRole::Admin);

    using Runner = std::function<Outcome(const ImporterColumns&, const Rows& rows)>;

    fs::path file(const ImporterColumns& importer, const Rows& rows) {
        std::vector<std::string> header;
        for (const ImportColumnKind& c : importer.columns) header.emplace_back(c.label);
        std::string text = csv_line(header) + "\r\n";
        for (const auto& row : rows) text += csv_line(row) + "\r\n";
        return write_file(std::string(importer.name) + ".csv", text);
    }

    std::map<std::string, Runner, std::less<>> runners() {
        std::map<std::string, Runner, std::less<>> r;
        r["catalog"] = [this](const ImporterColumns& imp, const Rows& row) {
            exec("DELETE FROM catalog_items; DELETE FROM inventory_movements");
            Outcome out;
            const fs::path path = file(imp, row);
            auto preview = preview_catalog_file(db, admin, access, path);
            EXPECT_TRUE(preview) << preview.error().message;
            if (preview) out.refused = preview->refused;
            auto counts = import_catalog_file(db, admin, access, path);
            EXPECT_TRUE(counts) << counts.error().message;
            out.stored = count("SELECT COUNT(*) FROM catalog_items");
            return out;
        };
        r["supplier"] = [this](const ImporterColumns& imp, const Rows& row) {
            exec("DELETE FROM suppliers");
            Outcome out;
            auto counts = import_suppliers_file(db, admin, access, file(imp, row));
            EXPECT_TRUE(counts) << counts.error().message;
            if (counts) out.refused = counts->refused;
            out.stored = count("SELECT COUNT(*) FROM suppliers");
            return out;
        };
        r["customer"] = [this](const ImporterColumns& imp, const Rows& row) {
            exec("DELETE FROM customers");
            Outcome out;
            auto counts = import_customers_file(db, admin, access, file(imp, row));
            EXPECT_TRUE(counts) << counts.error().message;
            if (counts) out.refused = counts->refused;
            out.stored = count("SELECT COUNT(*) FROM customers");
            return out;
        };
        r["stocktake"] = [this](const ImporterColumns& imp, const Rows& row) {
            exec("DELETE FROM catalog_items; INSERT INTO catalog_items (sku, name, unit, stock_qty) "
                 "VALUES ('SKU-1', 'Tên 1', 'Cái', 7)");
            Outcome out;
            auto preview = import_stocktake_file(db, admin, access, file(imp, row));
            if (!preview) return out;  // "no counts": a blank count, nothing applied
            for (const StocktakeInvalidRow& bad : preview->invalid_rows)
                out.refused.push_back({bad.row_number, "Tồn thực tế kiểm kê", bad.counted_text, bad.message});
            out.repeated = preview->repeated_keys;
            out.stored = static_cast<std::int64_t>(preview->entries_to_apply.size() + preview->unchanged_count);
            return out;
        };
        r["sourcing_price"] = [](const ImporterColumns& imp, const Rows& row) {
            SourcingRequest request;
            request.id = 1;
            request.sku = "SKU-1";
            request.item_name = "Tên 1";
            request.unit = "Cái";
            TableRows rows(1);
            for (const ImportColumnKind& c : imp.columns) rows[0].emplace_back(c.label);
            rows.insert(rows.end(), row.begin(), row.end());
            const std::vector<SourcingRequest> requests = {request};
            const SourcingPriceImport parsed = parse_sourcing_price_import(requests, rows);
            Outcome out;
            out.refused = parsed.refused;
            for (const SourcingPriceRow& r : parsed.rows) out.stored += r.unit_price ? 1 : 0;
            return out;
        };
        r["bom"] = [](const ImporterColumns& imp, const Rows& row) {
            TableRows rows(1);
            std::vector<BomColumnRole> roles;
            std::vector<std::string> labels;
            for (std::size_t i = 0; i < imp.columns.size(); ++i) {
                rows[0].emplace_back(imp.columns[i].label);
                labels.emplace_back(imp.columns[i].label);
                roles.push_back(static_cast<BomColumnRole>(i));
            }
            rows.insert(rows.end(), row.begin(), row.end());
            const BomParseResult parsed = parse_bom_lines(rows, true, 0, roles, labels, {});
            Outcome out;
            // A BOM error names its row and quotes the cell after the column.
            for (const BomRowError& e : parsed.errors) {
                std::string column;
                for (const ImportColumnKind& c : imp.columns)
                    if (e.message.starts_with(std::string(c.label) + " ")) column = c.label;
                const std::size_t open = e.message.find("(\"");
                const std::size_t close = e.message.rfind("\")");
                out.refused.push_back({e.row_number, column,
                                       open != std::string::npos && close > open
                                           ? e.message.substr(open + 2, close - open - 2)
                                           : std::string(),
                                       e.message});
            }
            for (const BomLine& l : parsed.lines) out.stored += l.input_unit_price || l.qty > 0 ? 1 : 0;
            return out;
        };
        return r;
    }
};

// Every source that reads a table out of a file or a paste either is a
// registered importer or hands the table to one: a new importer cannot
// escape the guard by living somewhere else.
TEST_F(ImportGuard, EveryTableReaderOfTheProgramGoesThroughARegisteredImporter) {
    std::set<std::string> registered;
    std::vector<std::string> entries;
    for (const ImporterColumns& imp : importer_registry()) {
        registered.emplace(imp.source);
        entries.emplace_back(std::string(imp.entry) + "(");
    }
    // The table readers themselves.
    const std::set<std::string> readers = {"utils/import_files.cpp", "utils/import_table.cpp", "utils/pasted_table.cpp"};
    const std::vector<std::string> reads = {"read_import_rows_from_file(", "read_import_table_file(",
                                            "parse_pasted_table_text("};
    const fs::path src = fs::path(ZAREM_SOURCE_DIR) / "src";
    std::vector<std::string> faults;
    std::size_t readers_found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
        const std::string rel = fs::relative(entry.path(), src).generic_string();
        if (readers.contains(rel)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        const bool named_importer = name.ends_with("_import.cpp") || name.ends_with("_importer.cpp");
        const bool reads_table = std::any_of(reads.begin(), reads.end(),
                                             [&](const std::string& r) { return text.find(r) != std::string::npos; });
        if (!named_importer && !reads_table) continue;
        ++readers_found;
        if (registered.contains(rel)) continue;
        if (named_importer && !rel.starts_with("ui/")) {
            faults.push_back(rel + ": an importer missing from importer_registry()");
            continue;
        }
        const bool hands_on = std::any_of(entries.begin(), entries.end(),
                                          [&](const std::string& e) { return text.find(e) != std::string::npos; });
        if (!hands_on) faults.push_back(rel + ": reads a table without a registered importer");
    }
    EXPECT_GE(readers_found, registered.size());
    EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
}

TEST_F(ImportGuard, EveryColumnOfEveryImporterHasAKind) {
    for (const ImporterColumns& imp : importer_registry())
        for (std::size_t i = 0; i < imp.columns.size(); ++i)
            EXPECT_NE(imp.columns[i].kind, ImportCellKind::Unclassified)
                << imp.name << " column " << i << " \"" << imp.columns[i].label << "\" has no kind";
}

TEST_F(ImportGuard, BadCellsRefuseTheirRowByNameAndStoreNothing) {
    auto all = runners();
    std::size_t checked_columns = 0;
    for (const ImporterColumns& imp : importer_registry()) {
        const auto runner = all.find(imp.name);
        if (runner == all.end()) {
            ADD_FAILURE() << "importer \"" << imp.name << "\" has no runner in the import guard";
            continue;
        }
        std::vector<std::string> base;
        for (const ImportColumnKind& c : imp.columns) base.push_back(good_cell(c));
        {
            const Outcome good = runner->second(imp, {base});
            EXPECT_TRUE(good.refused.empty()) << imp.name << ": the good row is refused: "
                                              << import_refusal_lines(good.refused, 5);
            EXPECT_EQ(good.stored, 1) << imp.name << ": the good row is not stored";
        }
        for (std::size_t col = 0; col < imp.columns.size(); ++col) {
            const ImportColumnKind& column = imp.columns[col];
            if (!checked_kind(column.kind)) continue;
            ++checked_columns;
            for (const std::string& bad : bad_cells(column.kind)) {
                std::vector<std::string> row = base;
                row[col] = bad;
                const std::string name = fmt::format("{} · {} = \"{}\"", imp.name, column.label, bad);
                const Outcome out = runner->second(imp, {row});
                EXPECT_EQ(out.stored, 0) << name << ": stored";
                EXPECT_EQ(out.refused.size(), 1u) << name << ": " << import_refusal_lines(out.refused, 5);
                if (out.refused.size() != 1) continue;
                const ImportRefusal& r = out.refused.front();
                EXPECT_EQ(r.row_number, 2u) << name;
                EXPECT_EQ(r.column, column.label) << name;
                // The customer import quotes a number cell the way the program
                // writes numbers for its users ("1.000.000.000.000.000").
                const bool vietnamese = imp.name == std::string_view("customer") &&
                                        (column.kind == ImportCellKind::Money || column.kind == ImportCellKind::Days);
                EXPECT_EQ(r.value, vietnamese ? vietnamese_number_cell_text(bad) : bad) << name;
                EXPECT_FALSE(r.reason.empty()) << name;
            }
            // A blank of any kind is the empty cell: the same outcome, whatever
            // the column's blank rule is.
            std::vector<std::string> empty_row = base;
            empty_row[col].clear();
            const Outcome empty = runner->second(imp, {empty_row});
            for (const std::string& good : good_cells(column.kind)) {
                std::vector<std::string> row = base;
                row[col] = good;
                const std::string name = fmt::format("{} · {} = \"{}\"", imp.name, column.label, good);
                const Outcome out = runner->second(imp, {row});
                const bool blank = good.find_first_of("0123456789") == std::string::npos;
                if (blank) {
                    EXPECT_EQ(out.refused.size(), empty.refused.size()) << name << ": " << import_refusal_lines(out.refused, 5);
                    EXPECT_EQ(out.stored, empty.stored) << name;
                } else {
                    EXPECT_TRUE(out.refused.empty()) << name << ": " << import_refusal_lines(out.refused, 5);
                    EXPECT_EQ(out.stored, 1) << name;
                }
            }
        }
    }
    EXPECT_GT(checked_columns, 10u);
}

// A file that writes one record per key and holds a key twice: the second row
// is named (refused by its key, or listed as repeated), never written over the
// first in silence. An importer not classified here fails the guard.
TEST_F(ImportGuard, AKeyTwiceInOneFileIsNamed) {
    // Importers whose rows are lines of a list, where a code may come twice.
    const std::set<std::string, std::less<>> lists = {"bom"};
    // Importers whose rows are records matched by their key.
    const std::set<std::string, std::less<>> records = {"catalog", "stocktake", "sourcing_price"};
    auto all = runners();
    for (const ImporterColumns& imp : importer_registry()) {
        std::optional<std::size_t> key;
        for (std::size_t i = 0; i < imp.columns.size(); ++i)
            if (imp.columns[i].kind == ImportCellKind::Key && !key) key = i;
        if (!key) continue;
        if (lists.contains(imp.name)) continue;
        if (!records.contains(imp.name)) {
            ADD_FAILURE() << "importer \"" << imp.name << "\" has a key column but is neither a list nor records here";
            continue;
        }
        const auto runner = all.find(imp.name);
        ASSERT_NE(runner, all.end()) << imp.name;
        std::vector<std::string> first;
        for (const ImportColumnKind& c : imp.columns) first.push_back(good_cell(c));
        std::vector<std::string> second = first;
        // The same key in another letter case, with other figures.
        second[*key] = "sku-1";
        for (std::size_t i = 0; i < imp.columns.size(); ++i)
            if (imp.columns[i].kind == ImportCellKind::Money) second[i] = "2000";
        const Outcome out = runner->second(imp, {first, second});
        const bool refused = std::any_of(out.refused.begin(), out.refused.end(), [&](const ImportRefusal& r) {
            const bool by_key = std::any_of(imp.columns.begin(), imp.columns.end(), [&](const ImportColumnKind& c) {
                return c.kind == ImportCellKind::Key && c.label == r.column;
            });
            return r.row_number == 3 && by_key && r.reason.find("dòng 2") != std::string::npos;
        });
        const bool listed = !out.repeated.empty();
        EXPECT_TRUE(refused || listed) << imp.name << ": the second row with the same key is not named: "
                                       << import_refusal_lines(out.refused, 5);
        EXPECT_EQ(out.stored, 1) << imp.name;
    }
}

}  // namespace
}  // namespace zarem::imports
