/*
 * Reads and writes the single company_settings row and gathers what the settings screen shows
 * beside it. A load runs one fixed SELECT, picks the columns by position and passes the raw row
 * through normalize_stored_company_settings. A save checks rights and session, takes the
 * connection lock, builds a complete record, normalises it and upserts it. The save holds that
 * lock from the file check to the write, so the stored values it compares with or keeps are the
 * ones it replaces. Code already holding the lock calls load_company_settings_locked, because
 * load_company_settings takes the lock itself.
 */
#include "db/company_settings_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <system_error>

#include "db/sql_params.h"
#include "models/permissions.h"
#include "utils/byte_size.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem {
namespace {

// One column order, shared by the SELECT and the mapper below.
constexpr const char* kSelectCompanySettings =
    "SELECT id, name, tax_code, address, phone, fax, email, bank_account, bank_bin, "
    "bank_account_no, bank_account_holder, logo_path, quote_prefix, default_terms, "
    "default_custom_columns, export_accent_color, export_font_family, updated_at, "
    "min_margin_pct, sales_max_discount_pct, default_reservation_hours, so_prefix, po_prefix, "
    "dn_prefix, rma_prefix, credit_control_mode, bank_fee_tolerance_vnd, quote_qr_include_amount "
    "FROM company_settings WHERE id = 1";

// Positions count from 0 in the order of the SELECT above, so a new column goes into both at the
// same place. The upsert further down has another order: updated_at is 17 here but the last
// parameter there.
enum Col : int {
    kId = 0,
    kName,
    kTaxCode,
    kAddress,
    kPhone,
    kFax,
    kEmail,
    kBankAccount,
    kBankBin,
    kBankAccountNo,
    kBankAccountHolder,
    kLogoPath,
    kQuotePrefix,
    kDefaultTerms,
    kDefaultCustomColumns,
    kExportAccentColor,
    kExportFontFamily,
    kUpdatedAt,
    kMinMarginPct,
    kSalesMaxDiscountPct,
    kDefaultReservationHours,
    kSoPrefix,
    kPoPrefix,
    kDnPrefix,
    kRmaPrefix,
    kCreditControlMode,
    kBankFeeToleranceVnd,
    kQuoteQrIncludeAmount,
};

Result<StoredCompanySettingsRow> read_company_settings_row(const db::Statement& st) {
    StoredCompanySettingsRow r;
    r.id = ZTRY(st.get_i64(kId));
    r.name = ZTRY(st.get_text(kName));
    r.tax_code = ZTRY(st.get_text(kTaxCode));
    r.address = ZTRY(st.get_text(kAddress));
    r.phone = ZTRY(st.get_text(kPhone));
    r.fax = ZTRY(st.get_text(kFax));
    r.email = ZTRY(st.get_text(kEmail));
    r.bank_account = ZTRY(st.get_text(kBankAccount));
    r.bank_bin = ZTRY(st.get_text(kBankBin));
    r.bank_account_no = ZTRY(st.get_text(kBankAccountNo));
    r.bank_account_holder = ZTRY(st.get_text(kBankAccountHolder));
    r.logo_path = ZTRY(st.get_text(kLogoPath));
    r.quote_prefix = ZTRY(st.get_text(kQuotePrefix));
    r.default_terms = ZTRY(st.get_text(kDefaultTerms));
    r.default_custom_columns = ZTRY(st.get_text(kDefaultCustomColumns));
    r.export_accent_color = ZTRY(st.get_text(kExportAccentColor));
    r.export_font_family = ZTRY(st.get_text(kExportFontFamily));
    r.updated_at = ZTRY(st.get_text(kUpdatedAt));
    // From here on an unreadable column gives its fallback instead of ending the load. The so, po,
    // dn and rma prefixes are read this way too, so among the prefixes only quote_prefix can make
    // the load fail.
    r.min_margin_pct = st.f64_or(kMinMarginPct, 0.0);
    r.sales_max_discount_pct = st.f64_or(kSalesMaxDiscountPct, 0.0);
    r.default_reservation_hours = st.i64_or(kDefaultReservationHours, 72);
    r.so_prefix = st.text_or(kSoPrefix);
    r.po_prefix = st.text_or(kPoPrefix);
    r.dn_prefix = st.text_or(kDnPrefix);
    r.rma_prefix = st.text_or(kRmaPrefix);
    r.credit_control_mode = st.text_or(kCreditControlMode, "soft");
    r.bank_fee_tolerance_vnd = st.i64_or(kBankFeeToleranceVnd, 50000);
    r.quote_qr_include_amount = st.i64_or(kQuoteQrIncludeAmount, 0);
    return r;
}

}  // namespace

Result<CompanySettings> load_company_settings_locked(db::Connection& connection) {
    auto st = ZTRY(connection.prepare(kSelectCompanySettings));
    // A missing row is not an error and is not created here; the first save inserts it.
    if (!ZTRY(st.step())) return default_company_settings();
    return normalize_stored_company_settings(ZTRY(read_company_settings_row(st)));
}

Result<CompanySettings> load_company_settings(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database(shared));
    return load_company_settings_locked(*db);
}

namespace {

namespace fs = std::filesystem;

// The id is the literal 1, so 28 columns take 27 parameters: ?1 is the name and ?27 is updated_at.
// An existing row is updated in place, so a column this statement does not name keeps its value.
constexpr const char* kUpsertCompanySettings =
    "INSERT INTO company_settings (id, name, tax_code, address, phone, fax, email, bank_account, "
    "bank_bin, bank_account_no, bank_account_holder, logo_path, quote_prefix, so_prefix, po_prefix, "
    "dn_prefix, rma_prefix, default_terms, default_custom_columns, export_accent_color, "
    "export_font_family, min_margin_pct, sales_max_discount_pct, default_reservation_hours, "
    "credit_control_mode, bank_fee_tolerance_vnd, quote_qr_include_amount, updated_at) "
    "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
    "?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, tax_code = excluded.tax_code, "
    "address = excluded.address, phone = excluded.phone, fax = excluded.fax, email = excluded.email, "
    "bank_account = excluded.bank_account, bank_bin = excluded.bank_bin, "
    "bank_account_no = excluded.bank_account_no, bank_account_holder = excluded.bank_account_holder, "
    "logo_path = excluded.logo_path, quote_prefix = excluded.quote_prefix, "
    "so_prefix = excluded.so_prefix, po_prefix = excluded.po_prefix, dn_prefix = excluded.dn_prefix, "
    "rma_prefix = excluded.rma_prefix, default_terms = excluded.default_terms, "
    "default_custom_columns = excluded.default_custom_columns, "
    "export_accent_color = excluded.export_accent_color, "
    "export_font_family = excluded.export_font_family, min_margin_pct = excluded.min_margin_pct, "
    "sales_max_discount_pct = excluded.sales_max_discount_pct, "
    "default_reservation_hours = excluded.default_reservation_hours, "
    "credit_control_mode = excluded.credit_control_mode, "
    "bank_fee_tolerance_vnd = excluded.bank_fee_tolerance_vnd, "
    "quote_qr_include_amount = excluded.quote_qr_include_amount, updated_at = excluded.updated_at";

// Uses the overload that reports through an error code, so a missing or unreadable file gives
// nothing instead of throwing.
std::optional<std::uint64_t> file_size_of(const fs::path& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(n);
}

// The test subtracts before it adds, so it cannot wrap itself: with a one below the maximum and b
// = 5, a is greater than maximum - 5 and the result stays at the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// Whatever is not "strict" in some letter case becomes "soft": " STRICT " gives "strict", an empty
// or unknown word gives "soft".
std::string credit_mode_of(std::string_view text) {
    return equals_ignore_ascii_case(trim_text(text), "strict") ? "strict" : "soft";
}

// The record as it is to be stored: what a reader would make of it anyway,
// so that the cloud copy and every reader see the same values.
std::array<db::SqlParam, 27> normalized_params(const CompanySettings& s, std::string columns_json) {
    // Negative, NaN and infinite margins become 0. There is no upper limit, so 150 stays 150.
    const double margin = std::isfinite(s.min_margin_pct) && s.min_margin_pct > 0 ? s.min_margin_pct : 0.0;
    // std::clamp hands NaN back unchanged, so finiteness is tested first. 120 becomes 100 and -5
    // becomes 0, while an infinite value gives 0 and not 100.
    const double discount = std::isfinite(s.sales_max_discount_pct)
                                ? std::clamp(s.sales_max_discount_pct, 0.0, 100.0)
                                : 0.0;
    // The order must be that of ?1 to ?27 in kUpsertCompanySettings, since values are bound by
    // position. Reservation hours below 1 return to 72, but a fee tolerance below 1 becomes 0 and
    // not its default of 50000. The last value is the time of this call; the record's own
    // updated_at is not used.
    return {
        s.name,
        s.tax_code,
        s.address,
        s.phone,
        trim_text(s.fax),
        s.email,
        s.bank_account,
        trim_text(s.bank_bin),
        trim_text(s.bank_account_no),
        trim_text(s.bank_account_holder),
        s.logo_path,
        s.quote_prefix,
        trimmed_or_default(s.so_prefix, "SO-"),
        trimmed_or_default(s.po_prefix, "PO-"),
        trimmed_or_default(s.dn_prefix, "DN-"),
        trimmed_or_default(s.rma_prefix, "RMA-"),
        s.default_terms,
        std::move(columns_json),
        normalize_hex_color(s.export_accent_color),
        trimmed_or_default(s.export_font_family, kDefaultExportFontFamily),
        margin,
        discount,
        s.default_reservation_hours < 1 ? std::int64_t{72} : s.default_reservation_hours,
        credit_mode_of(s.credit_control_mode),
        s.bank_fee_tolerance_vnd < 1 ? std::int64_t{0} : s.bank_fee_tolerance_vnd,
        std::int64_t{s.quote_qr_include_amount ? 1 : 0},
        utc_now_rfc3339(),
    };
}

}  // namespace

std::optional<std::string> database_file_info_text(const fs::path& path) {
    auto main = file_size_of(path);
    if (!main) return std::nullopt;
    fs::path wal_path = path, shm_path = path;
    // += appends to the file name itself, giving "x.db-wal"; /= would look for an entry below the
    // path.
    wal_path += "-wal";
    shm_path += "-shm";
    // A companion file that is absent or unreadable counts as 0 bytes; only the main file decides
    // whether there is a text at all.
    const std::uint64_t wal = file_size_of(wal_path).value_or(0);
    const std::uint64_t shm = file_size_of(shm_path).value_or(0);
    const std::uint64_t total = saturating_add(saturating_add(*main, wal), shm);
    // The total includes the -shm file, though the text never names it: 4096 bytes of main file,
    // no log and 32768 of -shm show as the size of 36864 bytes, without the note.
    if (wal == 0) return format_byte_size(total);
    return format_byte_size(total) + " (kèm -wal " + format_byte_size(wal) + ")";
}

Result<SettingsSnapshot> load_settings_snapshot_task(const db::SharedDatabase& shared) {
    SettingsSnapshot snap;
    // A missing path or size only leaves the text empty; of the steps here, only the settings load
    // can fail the snapshot.
    if (auto path = db::current_database_path(shared.path)) snap.database_file_info = database_file_info_text(*path);
    snap.settings = ZTRY(load_company_settings(shared));
    if (!snap.settings.logo_path.empty()) {
        std::error_code ec;
        // An error while looking, such as a denied folder, counts as not found and does not throw.
        snap.logo_file_found = fs::exists(fs::path(snap.settings.logo_path), ec) && !ec;
    }
    return snap;
}

Result<CompanySettingsSaveOutcome> save_company_settings_task(const CompanySettingsSaveRequest& request) {
    // Every save needs the base right, and each optional part needs its own on top. A part that is
    // not allowed refuses the whole save before the lock is taken; it is not silently dropped.
    const SettingsPermissions perms = settings_permissions_for_role(request.actor.role);
    if (!perms.save_settings) return fail(kSettingsNotAllowedMessage);
    if (request.full_settings && !perms.edit_company_identity) return fail(kSettingsNotAllowedMessage);
    if (request.sales_policy && !perms.edit_sales_policy) return fail(kSettingsNotAllowedMessage);
    // Only online mode asks for a session; an offline save passes signed out.
    if (request.access.online && !request.access.signed_in) return fail(kSettingsOnlineSignedOutMessage);

    auto db = ZTRY(db::lock_database(request.database));
    // Compared once the lock is held, because the file may be switched while this thread waits for
    // it. If there is no current path, it differs from an expected one and the save is refused.
    if (request.expected_database_path &&
        db::current_database_path(request.database.path) != request.expected_database_path)
        return fail(kDatabaseFileChangedMessage);

    CompanySettings record;
    // Either branch fills the whole record, since the upsert overwrites all its columns. With a
    // full record the policy values come from that record, and request.sales_policy is not
    // applied.
    if (request.full_settings) {
        record = *request.full_settings;
        // The identity heads every document and QR code: a coded field that
        // changed must read as its kind. What is stored passes as it is, so a
        // file written before these rules still saves its other settings.
        const CompanySettings stored = ZTRY(load_company_settings_locked(*db));
        using K = TextFieldKind;
        // The first field that fails ends the save with nothing written, so later fields are not
        // reported in the same attempt.
        ZTRY(check_changed_text_field(K::TaxCode, record.tax_code, stored.tax_code, "Mã số thuế"));
        ZTRY(check_changed_text_field(K::Phone, record.phone, stored.phone, "Số điện thoại"));
        ZTRY(check_changed_text_field(K::Phone, record.fax, stored.fax, "Số FAX"));
        ZTRY(check_changed_text_field(K::Email, record.email, stored.email, "Email"));
        ZTRY(check_changed_text_field(K::BankBin, record.bank_bin, stored.bank_bin, "Mã ngân hàng (BIN)"));
        ZTRY(check_changed_text_field(K::BankAccount, record.bank_account_no, stored.bank_account_no,
                                      "Số tài khoản ngân hàng"));
    } else {
        // Read under the same lock as the write, so a partial save never
        // puts back identity fields that changed meanwhile.
        record = ZTRY(load_company_settings_locked(*db));
        // The values are copied as given; their limits are applied in normalized_params.
        if (request.sales_policy) {
            const SalesPolicyValues& p = *request.sales_policy;
            record.credit_control_mode = p.credit_control_mode;
            record.min_margin_pct = p.min_margin_pct;
            record.sales_max_discount_pct = p.sales_max_discount_pct;
            record.default_reservation_hours = p.default_reservation_hours;
            record.bank_fee_tolerance_vnd = p.bank_fee_tolerance_vnd;
        }
    }
    // Set after both branches, so these fields win over the same ones in a full record: with
    // so_prefix "A-" there and "B-" in the request, "B-" is stored.
    record.quote_prefix = request.quote_prefix;
    record.so_prefix = request.so_prefix;
    record.po_prefix = request.po_prefix;
    record.dn_prefix = request.dn_prefix;
    record.rma_prefix = request.rma_prefix;
    record.default_terms = request.default_terms;
    record.default_custom_columns = request.default_custom_columns;
    record.export_accent_color = request.export_accent_color;
    record.export_font_family = request.export_font_family;
    record.quote_qr_include_amount = request.quote_qr_include_amount;

    const auto params = normalized_params(record, serialize_column_defs_json(record.default_custom_columns));
    ZTRY(db::sqlite_execute_with_params(*db, kUpsertCompanySettings, params));
    // Follows the mode the request was made in, so an offline save asks for no sync.
    return CompanySettingsSaveOutcome{request.access.online};
}

}  // namespace zarem
