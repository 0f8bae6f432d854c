/*
 * Turns the rows of a supplier file into new supplier records, or merely counts them in a preview
 * run. The first row decides whether columns are found by heading or by position, and each later
 * step asks the resulting layout for a cell by its slot number. Coded cells pass through the field
 * readers first; a row that survives them is compared by key with the stored suppliers and the
 * rows accepted before it. Reading, comparing and saving share one database lock and one
 * transaction, so an early return by error leaves nothing behind.
 */
#include "db/imports/supplier_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/imports/import_access.h"
#include "utils/field_input.h"
#include "db/suppliers.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::imports {

namespace {

// The slot numbers index both tables below, so a new slot needs its entry at the same position in
// each; kSupplierSlotCount has to stay last because it sizes them.
enum SupplierSlot : std::uint8_t {
    kName, kCompany, kTaxCode, kPhone, kEmail, kAddress, kPaymentTerms, kBrands, kNote,
    kBankBin, kBankAccountNo, kBankAccountHolder, kDefaultVat, kSupplierSlotCount,
};

constexpr std::string_view kNameKeys[] = {"name",       "supplier",         "supplier_name",
                                          "ten",        "ten_ncc",          "nha_cung_cap",
                                          "ten_nha_cung_cap", "ten_lien_he"};
constexpr std::string_view kCompanyKeys[] = {"company", "company_name", "cong_ty", "ten_cong_ty",
                                             "don_vi"};
constexpr std::string_view kTaxKeys[] = {"tax_code", "tax", "mst", "ma_so_thue"};
constexpr std::string_view kPhoneKeys[] = {"phone", "phone_number", "tel",
                                           "sdt",   "dien_thoai",   "so_dien_thoai"};
constexpr std::string_view kEmailKeys[] = {"email", "mail"};
constexpr std::string_view kAddressKeys[] = {"address", "dia_chi"};
constexpr std::string_view kTermsKeys[] = {"payment_terms", "dieu_khoan_tt", "dieu_khoan_thanh_toan",
                                           "cong_no"};
constexpr std::string_view kBrandsKeys[] = {"brands_note", "brands", "thuong_hieu",
                                            "thuong_hieu_nhom_hang", "hang_phan_phoi"};
constexpr std::string_view kNoteKeys[] = {"note", "notes", "ghi_chu"};
constexpr std::string_view kBankBinKeys[] = {"bank_bin", "bin", "ma_ngan_hang", "ma_ngan_hang_bin"};
constexpr std::string_view kAccountNoKeys[] = {"bank_account_no", "account_no", "so_tai_khoan", "stk"};
constexpr std::string_view kHolderKeys[] = {"bank_account_holder", "account_holder", "chu_tai_khoan"};
constexpr std::string_view kVatKeys[] = {"default_vat_percent", "default_vat",        "vat",
                                         "vat_percent",         "thue_gtgt",          "thue_gtgt_mac_dinh",
                                         "thue_suat",           "thue_suat_mac_dinh", "vat_mac_dinh"};

// Entries follow the enum order. The compiler checks the types but not the order: two swapped
// entries would silently send one column's text into another field.
constexpr std::array<HeaderKeys, kSupplierSlotCount> kSupplierSlots = {
    HeaderKeys(kNameKeys),    HeaderKeys(kCompanyKeys),  HeaderKeys(kTaxKeys),
    HeaderKeys(kPhoneKeys),   HeaderKeys(kEmailKeys),    HeaderKeys(kAddressKeys),
    HeaderKeys(kTermsKeys),   HeaderKeys(kBrandsKeys),   HeaderKeys(kNoteKeys),
    HeaderKeys(kBankBinKeys), HeaderKeys(kAccountNoKeys), HeaderKeys(kHolderKeys),
    HeaderKeys(kVatKeys)};

// Also in enum order, because the labels are looked up by slot when a cell is read.
constexpr std::array<ImportColumnKind, kSupplierSlotCount> kSupplierColumnKinds = {{
    {"Tên NCC", ImportCellKind::Text},
    {"Công ty", ImportCellKind::Text},
    {"Mã số thuế", ImportCellKind::TaxCode},
    {"Điện thoại", ImportCellKind::Phone},
    {"Email", ImportCellKind::Email},
    {"Địa chỉ", ImportCellKind::Text},
    {"Điều khoản thanh toán", ImportCellKind::Text},
    {"Thương hiệu", ImportCellKind::Text},
    {"Ghi chú", ImportCellKind::Text},
    {"Mã ngân hàng (BIN)", ImportCellKind::BankBin},
    {"Số tài khoản", ImportCellKind::BankAccount},
    {"Chủ tài khoản", ImportCellKind::Text},
    {"Thuế GTGT mặc định", ImportCellKind::WholePercent},
}};

// The NUL keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would give the
// same key.
std::string pair_key(std::string_view name, std::string_view company) {
    std::string key = lower_trimmed_key(name);
    key.push_back('\0');
    key += lower_trimmed_key(company);
    return key;
}

// The duplicate guard of one run.
struct SupplierGuard {
    std::unordered_set<std::string> tax_keys, phone_keys, pairs;

    // A shared tax code or a shared phone is enough on its own. Name and company decide only for a
    // row with neither, so a row with a new phone passes even when its name and company are
    // already known.
    bool seen(const std::string& tax, const std::string& phone, const std::string& pair) const {
        if (!tax.empty() && tax_keys.contains(tax)) return true;
        if (!phone.empty() && phone_keys.contains(phone)) return true;
        return tax.empty() && phone.empty() && pairs.contains(pair);
    }
    // Mirrors seen(): a pair is remembered only for a supplier without tax code and phone. Empty
    // codes are left out.
    void add(const std::string& tax, const std::string& phone, const std::string& pair) {
        if (!tax.empty()) tax_keys.insert(tax);
        if (!phone.empty()) phone_keys.insert(phone);
        if (tax.empty() && phone.empty()) pairs.insert(pair);
    }
};

}  // namespace

Result<std::int32_t> read_supplier_vat_cell(std::string_view cell) {
    const std::string text = clean_import_cell(cell);
    const std::string_view label = kSupplierColumnKinds[kDefaultVat].label;
    // Blank is settled here with the default of 10, before the percent reader, which is told to
    // refuse blanks.
    if (trim_field_text(text).empty()) return 10;
    return read_whole_percent_field(text, label, BlankField::Refused);
}

std::span<const ImportColumnKind> supplier_column_kinds() { return kSupplierColumnKinds; }

Result<SupplierImportCounts> import_suppliers_file(const db::SharedDatabase& shared,
                                                   const zarem::Actor& actor,
                                                   const OnlineAccess& access,
                                                   const std::filesystem::path& path, ImportRun run) {
    ZTRY(require_supplier_import_permission(actor));
    ZTRY(ensure_signed_in_for_import(access, kSupplierImportLabel));
    const ImportRows table = ZTRY(read_import_rows_from_file(path));
    // An empty file ends here with zero counts, before the database is locked.
    if (table.empty()) return SupplierImportCounts{};

    HeaderLayout layout = read_header_layout(table.rows.front(), kSupplierSlots);
    std::size_t first = 1;
    // One recognised heading is enough only if it is name, company or tax code. A first row
    // recognised solely by its phone heading is taken as data: columns then go by position and
    // reading starts at row 0.
    if (!(layout.recognised >= 2 || layout.has(kName) || layout.has(kCompany) || layout.has(kTaxCode))) {
        layout = positional_layout(kSupplierSlotCount);
        first = 0;
    }

    auto db = ZTRY(db::lock_database(shared));
    // Taking the write lock before the stored suppliers are read means no other connection can add
    // one between the comparison and the inserts.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    const std::string now = utc_now_rfc3339();

    SupplierGuard guard;
    {
        auto st = ZTRY(db->prepare(db::kSupplierListSql));
        // Stored suppliers go through the same key functions as the file's rows; keys built
        // differently would never meet.
        for (const Supplier& s : ZTRY(db::collect_supplier_rows(st))) {
            const std::string tax = compact_import_key(s.tax_code);
            const std::string phone = phone_import_key(s.phone);
            guard.add(tax, phone, pair_key(s.name, s.company_name));
        }
    }

    db::SupplierSaver saver(*db);
    SupplierImportCounts counts;
    for (std::size_t i = first; i < table.size(); ++i) {
        const ImportRow& cells = table.rows[i];
        Supplier s;
        s.company_name = layout.cell(cells, kCompany);
        s.name = layout.cell(cells, kName);
        // The company stands in for a missing name before the pair key is built, so a row with
        // only company "ABC" is compared as name "ABC", company "ABC".
        if (s.name.empty()) s.name = s.company_name;
        // The reader already dropped wholly blank rows, so this one holds
        // something: it is counted, or the user would think it imported.
        if (is_blank(s.name) && is_blank(s.company_name)) {
            ++counts.skipped;
            continue;
        }

        // Every coded cell as the supplier form reads it; a row with one the
        // readers refuse is named and not written.
        ImportRowCheck check(counts.refused, table.sheet_row(i));
        auto coded = [&](SupplierSlot slot, auto reader) -> std::string {
            const std::string cell = layout.cell(cells, slot);
            const std::string_view label = kSupplierColumnKinds[slot].label;
            // The empty string only fills the field until the refusal check below drops the row,
            // which lets the remaining cells be read too.
            return check.take(reader(cell, label), label, cell).value_or(std::string());
        };
        s.tax_code = coded(kTaxCode, read_tax_code_field);
        s.phone = coded(kPhone, read_phone_cell);
        s.email = coded(kEmail, read_email_field);
        s.bank_bin = coded(kBankBin, read_bank_bin_cell);
        // A blank account number is stored as empty without asking the reader.
        s.bank_account_no = trim_field_text(layout.cell(cells, kBankAccountNo)).empty()
                                ? std::string()
                                : coded(kBankAccountNo, read_bank_account_field);
        {
            const std::string cell = layout.cell(cells, kDefaultVat);
            s.default_vat_percent = check.take(read_supplier_vat_cell(cell), kSupplierColumnKinds[kDefaultVat].label, cell)
                                        .value_or(10);
        }
        // A refused row leaves no keys in the guard, so a later correct row with the same tax code
        // can still be inserted.
        if (check.refused()) continue;
        // Keys come from the values the readers returned, not from the raw cells.
        const std::string tax_key = compact_import_key(s.tax_code);
        const std::string phone_key = phone_import_key(s.phone);
        const std::string pair = pair_key(s.name, s.company_name);
        if (guard.seen(tax_key, phone_key, pair)) {
            ++counts.skipped;
            continue;
        }

        // Stored as a supplier form would store it; a new supplier carries no
        // cloud id, so there is no tombstone to clear.
        s.address = layout.cell(cells, kAddress);
        s.payment_terms = layout.cell(cells, kPaymentTerms);
        s.brands_note = layout.cell(cells, kBrands);
        s.note = layout.cell(cells, kNote);
        s.bank_account_holder = layout.cell(cells, kBankAccountHolder);
        if (run == ImportRun::Write) ZTRY(saver.save(s, now));
        // Done in a preview too, so both runs count alike: two new rows sharing a phone give one
        // inserted and one skipped.
        guard.add(tax_key, phone_key, pair);
        ++counts.inserted;
    }
    if (run == ImportRun::Preview) return counts;  // the transaction rolls back: nothing was written
    ZTRY(tx.commit());
    // Set only once the commit has succeeded; a preview leaves it false.
    counts.sync_requested = counts.inserted > 0;
    return counts;
}

}  // namespace zarem::imports
