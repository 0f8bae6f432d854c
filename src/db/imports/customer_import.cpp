/*
 * Reads a customer sheet, drops the rows that repeat a known customer, and inserts or updates the
 * rest in one transaction. Cells become Customer records, and a guard loaded with the stored
 * customers and fed with each accepted row decides what is a duplicate. The writing pass has wider
 * match maps, so a row the guard lets through may still find a customer by e-mail or name and fill
 * in that record. A preview takes the same path without running the statements and gives its
 * counts. Refusals, skips and writes gather in one counts value, which the summary text is made
 * from.
 */
#include "db/imports/customer_import.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "db/customers.h"
#include "db/imports/import_access.h"
#include "utils/import_files.h"
#include "models/json_columns.h"
#include "models/permissions.h"
#include "models/records.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::imports {

namespace {

// The numbers index the header lists and the column labels, so a new slot needs an entry at the
// same place in both. A file without header is laid out from the slot count alone, which makes
// this order part of its format.
enum CustomerSlot : std::uint8_t {
    kName, kCompany, kTaxCode, kPhone, kEmail, kAddress, kNote, kOwnerSalesName, kCreditLimit,
    kPaymentTerms, kContacts, kCustomerSlotCount,
};

constexpr std::string_view kNameKeys[] = {
    "name",        "contact",       "contact_name",  "full_name",           "ten",
    "ho_ten",      "ten_lien_he",   "nguoi_lien_he", "ho_ten_nguoi_lien_he", "ten_khach_hang",
    "khach_hang",  "nguoi_mua"};
constexpr std::string_view kCompanyKeys[] = {"company",   "company_name", "organization",
                                             "cong_ty",   "ten_cong_ty",  "ten_don_vi",
                                             "don_vi",    "doanh_nghiep"};
constexpr std::string_view kTaxKeys[] = {"tax_code", "tax", "tax_id", "vat_id", "mst", "ma_so_thue"};
constexpr std::string_view kPhoneKeys[] = {"phone", "phone_number", "mobile",     "tel",
                                           "sdt",   "so_dien_thoai", "dien_thoai", "di_dong"};
constexpr std::string_view kEmailKeys[] = {"email", "mail", "thu_dien_tu", "dia_chi_email"};
constexpr std::string_view kAddressKeys[] = {"address", "addr", "dia_chi"};
constexpr std::string_view kNoteKeys[] = {"note", "notes", "remark", "remarks", "ghi_chu", "mo_ta"};
constexpr std::string_view kOwnerKeys[] = {"owner_sales_name", "owner_sales",  "sales",
                                           "sales_phu_trach",  "nv_kinh_doanh", "phu_trach"};
constexpr std::string_view kCreditKeys[] = {"credit_limit", "han_muc", "han_muc_cong_no",
                                            "han_muc_tin_dung"};
constexpr std::string_view kTermsKeys[] = {"payment_terms_days", "payment_terms",   "ky_han_tt",
                                           "ky_han_tt_ngay",     "so_ngay_cong_no", "dieu_khoan_tt"};
constexpr std::string_view kContactsKeys[] = {"extra_contacts", "lien_he_phu", "danh_ba_phu",
                                              "contacts"};

// Listed in the order of CustomerSlot; an entry out of place would read one column into another
// field.
constexpr std::array<HeaderKeys, kCustomerSlotCount> kCustomerSlots = {
    HeaderKeys(kNameKeys),   HeaderKeys(kCompanyKeys), HeaderKeys(kTaxKeys),
    HeaderKeys(kPhoneKeys),  HeaderKeys(kEmailKeys),   HeaderKeys(kAddressKeys),
    HeaderKeys(kNoteKeys),   HeaderKeys(kOwnerKeys),   HeaderKeys(kCreditKeys),
    HeaderKeys(kTermsKeys),  HeaderKeys(kContactsKeys)};

// In slot order too. The labels are the column names quoted when a cell is refused.
constexpr std::array<ImportColumnKind, kCustomerSlotCount> kCustomerColumnKinds = {{
    {"Tên liên hệ", ImportCellKind::Text},
    {"Công ty", ImportCellKind::Text},
    {"Mã số thuế", ImportCellKind::TaxCode},
    {"Điện thoại", ImportCellKind::Phone},
    {"Email", ImportCellKind::Email},
    {"Địa chỉ", ImportCellKind::Text},
    {"Ghi chú", ImportCellKind::Text},
    {"Sales phụ trách", ImportCellKind::Text},
    {"Hạn mức công nợ", ImportCellKind::Money},
    {"Số ngày công nợ", ImportCellKind::Days},
    {"Liên hệ phụ", ImportCellKind::Attributes},
}};

// The longest payment term the customer form takes.
constexpr std::int64_t kMaxPaymentTermDays = 3650;

// The columns come in the order CustomerMatchMaps::add takes them. Ascending ids let the oldest
// customer keep a key that several share.
constexpr std::string_view kMatchColumnsSql =
    "SELECT id, tax_code, phone, email, name, company_name FROM customers ORDER BY id ASC";
// A NULL parameter leaves the stored value: the import fills in what a row
// gives and never blanks a field.
constexpr std::string_view kUpdateCustomerSql =
    "UPDATE customers SET "
    "name = COALESCE(?1, name), "
    "company_name = COALESCE(?2, company_name), "
    "tax_code = COALESCE(?3, tax_code), "
    "phone = COALESCE(?4, phone), "
    "email = COALESCE(?5, email), "
    "address = COALESCE(?6, address), "
    "note = COALESCE(?7, note), "
    "owner_sales_id = COALESCE(?8, owner_sales_id), "
    "owner_sales_name = COALESCE(?9, owner_sales_name), "
    "credit_limit = COALESCE(?10, credit_limit), "
    "payment_terms_days = COALESCE(?11, payment_terms_days), "
    "extra_contacts = COALESCE(?12, extra_contacts), "
    "updated_at = ?13 "
    "WHERE id = ?14";
constexpr std::string_view kInsertCustomerSql =
    "INSERT INTO customers (name, company_name, tax_code, phone, email, address, note, "
    "owner_sales_id, owner_sales_name, credit_limit, payment_terms_days, extra_contacts, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// The zero byte marks where the name ends. Without it, name "ab" with company "c" and name "a"
// with company "bc" would share the key "abc".
std::string pair_key(std::string_view name, std::string_view company) {
    std::string key = lower_trimmed_key(name);
    key.push_back('\0');
    key += lower_trimmed_key(company);
    return key;
}

// The contacts cell in its stored form. A cell that yields no contact is
// stored as the empty list: keeping unreadable text would later overwrite
// good contacts and push a broken list to the cloud.
std::string contacts_cell_json(std::string_view cell) {
    // The "[]" returned here is also the mark by which the update leaves stored contacts alone.
    if (is_blank(cell)) return "[]";
    const auto contacts = parse_customer_contacts_json(trim_text(cell));
    if (contacts.empty()) return "[]";
    return serialize_customer_contacts_json(contacts);
}

std::optional<Customer> build_customer_row(const ImportRow& cells, const HeaderLayout& l,
                                           bool take_owner, ImportRowCheck& check) {
    Customer c = new_empty_customer();
    c.company_name = l.cell(cells, kCompany);
    c.name = l.cell(cells, kName);
    // A row with just a company takes it as its name, so that the customer has one.
    if (c.name.empty()) c.name = c.company_name;
    // Leaves without a refusal, so a row with neither name nor company is not counted, even if it
    // has a phone number.
    if (c.name.empty()) return std::nullopt;
    // Coded and number cells as the customer form reads them: a row with
    // one the readers refuse is named and not written.
    auto read = [&](CustomerSlot slot, auto reader) {
        const std::string cell = l.cell(cells, slot);
        const std::string_view label = kCustomerColumnKinds[slot].label;
        // An empty result means the cell was refused and the reason recorded in the check. The
        // callers below put a blank or 0 in its place, which is not written because the row is
        // dropped at the end.
        return check.take(reader(cell, label), label, cell);
    };
    // A number cell is read (and quoted when refused) as the program writes
    // numbers for its users: "12,5", not the workbook's "12.5".
    auto read_number = [&](CustomerSlot slot, auto reader) {
        const std::string cell = vietnamese_number_cell_text(l.cell(cells, slot));
        const std::string_view label = kCustomerColumnKinds[slot].label;
        return check.take(reader(cell, label), label, cell);
    };
    c.tax_code = read(kTaxCode, read_tax_code_field).value_or(std::string());
    c.phone = read(kPhone, read_phone_cell).value_or(std::string());
    c.email = read(kEmail, read_email_field).value_or(std::string());
    c.address = l.cell(cells, kAddress);
    c.note = l.cell(cells, kNote);
    // Without the right to reassign, the owner column is ignored and the rest of the row is still
    // imported.
    if (take_owner) c.owner_sales_name = l.cell(cells, kOwnerSalesName);
    // The outer layer is empty for a refused cell, the inner one for a cell without an amount;
    // both give 0, which the update later treats as "no limit given".
    c.credit_limit = read_number(kCreditLimit, read_money_cell).value_or(std::nullopt).value_or(0);
    // The reader is given 3650 as its upper limit, so the value fits the narrower type.
    c.payment_terms_days = static_cast<std::int32_t>(
        read_number(kPaymentTerms,
             [](std::string_view cell, std::string_view label) {
                 // Adapts a reader that needs a limit to the two arguments read_number passes.
                 return read_days_cell(cell, label, kMaxPaymentTermDays);
             })
            .value_or(std::nullopt)
            .value_or(0));
    c.extra_contacts = contacts_cell_json(l.cell(cells, kContacts));
    // Checked at the end so that all faulty cells of the row are reported together.
    if (check.refused()) return std::nullopt;
    return c;
}

// The duplicate guard of the reading pass.
struct CustomerGuard {
    // Tax codes and phones of all customers added, but name and company pairs just for those with
    // neither code nor phone.
    std::unordered_set<std::string> tax_keys, phone_keys, pairs;

    void add_stored(const Customer& c) { add(compact_import_key(c.tax_code), phone_import_key(c.phone), c); }
    // A known tax code or phone alone makes a duplicate. Name and company decide when the row has
    // neither, so a row with a new phone passes even if its name is already known.
    bool seen(const Customer& c) const {
        const std::string tax = compact_import_key(c.tax_code), phone = phone_import_key(c.phone);
        if (!tax.empty() && tax_keys.contains(tax)) return true;
        if (!phone.empty() && phone_keys.contains(phone)) return true;
        return tax.empty() && phone.empty() && pairs.contains(pair_key(c.name, c.company_name));
    }
    void add_row(const Customer& c) { add_stored(c); }

private:
    void add(const std::string& tax, const std::string& phone, const Customer& c) {
        if (!tax.empty()) tax_keys.insert(tax);
        if (!phone.empty()) phone_keys.insert(phone);
        // A customer with a tax code or phone is left out of the pairs. A row giving the same name
        // and company alone therefore passes the guard, and the writing pass finds that customer
        // and updates it.
        if (tax.empty() && phone.empty()) pairs.insert(pair_key(c.name, c.company_name));
    }
};

// The match maps of the writing pass; the first id entered under a key stays.
struct CustomerMatchMaps {
    // Each map leads to a customer id. Unlike in the guard, e-mail has a map, and pairs are kept
    // for customers with a tax code or phone too.
    std::unordered_map<std::string, std::int64_t> tax, phone, email, pair;

    void add(std::int64_t id, std::string_view tax_code, std::string_view phone_text,
             std::string_view email_text, std::string_view name, std::string_view company) {
        // Blank values get no entry; otherwise all customers without a tax code would share one
        // key.
        if (auto k = lower_trimmed_key(tax_code); !k.empty()) tax.try_emplace(std::move(k), id);
        if (auto k = trim_text(phone_text); !k.empty()) phone.try_emplace(std::move(k), id);
        if (auto k = lower_trimmed_key(email_text); !k.empty()) email.try_emplace(std::move(k), id);
        if (!is_blank(name) || !is_blank(company)) pair.try_emplace(pair_key(name, company), id);
    }

    // Tax code, then phone; e-mail and name with company only for a row that
    // has neither, so a row with its own tax code or phone never overwrites
    // another customer.
    std::optional<std::int64_t> find(const Customer& c) const {
        // An empty key matches nothing and lets the search go on to the next map.
        auto look = [](const auto& map, const std::string& key) -> std::optional<std::int64_t> {
            if (key.empty()) return std::nullopt;
            if (auto it = map.find(key); it != map.end()) return it->second;
            return std::nullopt;
        };
        const std::string tax_key = lower_trimmed_key(c.tax_code);
        const std::string phone_key = trim_text(c.phone);
        // The tax code outranks the phone: if the two lead to different customers, the one with
        // the tax code is updated.
        if (auto id = look(tax, tax_key)) return id;
        if (auto id = look(phone, phone_key)) return id;
        // Reached when no given code or phone is known. A row that has either is a new customer at
        // this point, whatever its e-mail says.
        if (!tax_key.empty() || !phone_key.empty()) return std::nullopt;
        if (auto id = look(email, lower_trimmed_key(c.email))) return id;
        if (is_blank(c.name) && is_blank(c.company_name)) return std::nullopt;
        return look(pair, pair_key(c.name, c.company_name));
    }
};

// The empty result is bound as NULL and keeps the stored value. Text that is not blank is passed
// on unchanged, without trimming.
std::optional<std::string> unless_blank(const std::string& text) {
    if (is_blank(text)) return std::nullopt;
    return text;
}

// Takes the counts of the reading pass and adds its own, so skipped and refused rows survive into
// the result. A preview and a write share the matching and counting; they differ in running the
// statements and in the commit.
Result<CustomerImportCounts> write_customer_rows(const db::SharedDatabase& shared,
                                                 const std::vector<Customer>& rows,
                                                 CustomerImportCounts counts, ImportRun run) {
    auto db = ZTRY(db::lock_database(shared));
    // Opened for a preview as well, so both kinds of run match against the same view of the table.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    const std::string now = utc_now_rfc3339();

    CustomerMatchMaps maps;
    {
        auto st = ZTRY(db->prepare(kMatchColumnsSql));
        while (ZTRY(st.step()))
            maps.add(ZTRY(st.get_i64(0)), ZTRY(st.get_text(1)), ZTRY(st.get_text(2)),
                     ZTRY(st.get_text(3)), ZTRY(st.get_text(4)), ZTRY(st.get_text(5)));
    }

    auto update = ZTRY(db->prepare(kUpdateCustomerSql));
    auto insert = ZTRY(db->prepare(kInsertCustomerSql));
    for (const Customer& c : rows) {
        const std::string owner_id = trim_text(c.owner_sales_id);
        const std::string owner_name = trim_text(c.owner_sales_name);
        // Amounts below 1 become 0, which an insert stores and an update leaves out.
        const std::int64_t credit = c.credit_limit < 1 ? 0 : c.credit_limit;
        const std::int64_t terms = c.payment_terms_days < 1 ? 0 : c.payment_terms_days;
        std::string contacts = trim_text(c.extra_contacts);
        if (contacts.empty()) contacts = "[]";

        if (auto id = maps.find(c)) {
            // SQLite takes no new bindings on a stepped statement until it is reset.
            update.reset();
            // The order follows ?1 to ?14. With a stored limit of 5000000, a row whose limit is
            // blank or 0 binds NULL and the 5000000 stays; the same goes for payment terms and for
            // contacts of "[]".
            ZTRY(update.bind_all(
                unless_blank(c.name), unless_blank(c.company_name), unless_blank(c.tax_code),
                unless_blank(c.phone), unless_blank(c.email), unless_blank(c.address),
                unless_blank(c.note), unless_blank(owner_id), unless_blank(owner_name),
                credit > 0 ? std::optional(credit) : std::nullopt,
                terms > 0 ? std::optional(terms) : std::nullopt,
                contacts == "[]" ? std::nullopt : std::optional(contacts), now, *id));
            // A preview stops after binding, so the row is counted but not changed.
            if (run == ImportRun::Write) ZTRY(update.run());
            ++counts.updated;
            continue;
        }
        insert.reset();
        // Blanks are stored as they are here, since a new customer has no earlier value to keep.
        ZTRY(insert.bind_all(c.name, c.company_name, c.tax_code, c.phone, c.email, c.address,
                             c.note, owner_id, owner_name, credit, terms, contacts, now));
        // A preview gives the row a stand-in id, so a later row matches it
        // as the write would.
        std::int64_t id = -static_cast<std::int64_t>(counts.inserted) - 1;
        // The first new customer of a preview has -1 and the second -2. A write replaces this
        // number with the real one.
        if (run == ImportRun::Write) {
            ZTRY(insert.run());
            // Has to be read right after the insert, before another one changes it.
            id = db->last_insert_rowid();
        }
        // Lets later rows find this customer. If one row brings a phone and an e-mail and a later
        // one the same name and that e-mail alone, the later row becomes an update instead of a
        // second customer.
        maps.add(id, c.tax_code, c.phone, c.email, c.name, c.company_name);
        ++counts.inserted;
    }
    if (run == ImportRun::Preview) return counts;  // the transaction rolls back: nothing was written
    ZTRY(tx.commit());
    // Stays unset for a preview, which has returned above.
    counts.sync_requested = counts.inserted + counts.updated > 0;
    return counts;
}

}  // namespace

namespace {

// Picks the sentence by which counts are above zero. Skipped rows are named in all four; refused
// rows are left to the caller.
std::string customer_counts_text(const CustomerImportCounts& counts) {
    if (counts.inserted > 0 && counts.updated > 0)
        return fmt::format("Đã nhập {} khách hàng mới, cập nhật {} khách hàng (bỏ qua {} hồ sơ trùng).",
                           counts.inserted, counts.updated, counts.skipped);
    if (counts.inserted > 0)
        return fmt::format("Đã nhập {} khách hàng mới (bỏ qua {} hồ sơ trùng).", counts.inserted,
                           counts.skipped);
    if (counts.updated > 0)
        return fmt::format("Không có khách hàng mới, cập nhật {} khách hàng (bỏ qua {} hồ sơ trùng).",
                           counts.updated, counts.skipped);
    return fmt::format("Không có khách hàng mới (bỏ qua {} hồ sơ trùng).", counts.skipped);
}

}  // namespace

std::string customer_import_summary_text(const CustomerImportCounts& counts) {
    std::string text = customer_counts_text(counts);
    // The row count and the list are worked out separately, because one row can have several
    // refusals and the list is limited to kImportRefusalsShown.
    if (!counts.refused.empty())
        text += fmt::format("\nKhông nhập {} dòng lỗi:\n{}", import_refused_row_count(counts.refused),
                            import_refusal_lines(counts.refused, kImportRefusalsShown));
    return text;
}

std::span<const ImportColumnKind> customer_column_kinds() { return kCustomerColumnKinds; }

// Role and sign-in are checked before the file is read, for a preview too. Rows are then read,
// checked against the guard and collected, and the writing pass gets them all at once.
Result<CustomerImportCounts> import_customers_file(const db::SharedDatabase& shared,
                                                   const zarem::Actor& actor,
                                                   const OnlineAccess& access,
                                                   const std::filesystem::path& path, ImportRun run) {
    ZTRY(require_customer_import_permission(actor));
    ZTRY(ensure_signed_in_for_import(access, kCustomerImportLabel));
    const ImportRows table = ZTRY(read_import_rows_from_file(path));
    // Must come before the header is looked at, which needs a front row.
    if (table.empty()) return CustomerImportCounts{};

    HeaderLayout layout = read_header_layout(table.rows.front(), kCustomerSlots);
    std::size_t first = 1;
    // The first row is a header if it has two known columns, or one that is the name, company or
    // tax code. A row where "email" alone is recognised is taken as data, so reading starts at row
    // 0.
    if (layout.recognised < 2 && !layout.has(kName) && !layout.has(kCompany) && !layout.has(kTaxCode)) {
        layout = positional_layout(kCustomerSlotCount);
        first = 0;
    }
    // Who looks after a customer is the managers' decision, also by file.
    const bool take_owner = customer_permissions_for_role(actor.role).can_reassign_owner;

    CustomerGuard guard;
    // With the stored customers in the guard, a row repeating a stored tax code or phone is
    // skipped and does not update that customer.
    for (const Customer& stored : ZTRY(db::list_customers(shared))) guard.add_stored(stored);

    CustomerImportCounts counts;
    std::vector<Customer> to_write;
    for (std::size_t i = first; i < table.size(); ++i) {
        ImportRowCheck check(counts.refused, table.sheet_row(i));
        auto row = build_customer_row(table.rows[i], layout, take_owner, check);
        // Covers refused rows, already recorded in counts.refused, and rows without a name or
        // company, which leave no count.
        if (!row) continue;
        // Asked before the row is added; the other way round each row would be its own duplicate.
        if (guard.seen(*row)) {
            ++counts.skipped;
            continue;
        }
        guard.add_row(*row);
        // The move comes after the guard has taken its keys from the row.
        to_write.push_back(std::move(*row));
    }
    // Ends without opening a transaction, and keeps the skipped and refused counts gathered so
    // far.
    if (to_write.empty()) return counts;
    return write_customer_rows(shared, to_write, counts, run);
}

}  // namespace zarem::imports
