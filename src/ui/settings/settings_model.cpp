/*
 * Holds the settings form's state and turns it into a save request, with no widget involved. A
 * load begins with a generation number, and its result is copied into the form only while that
 * number is still the newest. Edits raise one dirty flag, which a load, a storage mode change or a
 * successful save lowers. A save checks the role, the session and the boxes in turn, then raises
 * `busy`; the caller runs the request and reports back through finish_save, which lowers it again.
 */
#include "ui/settings/settings_model.h"

#include <cctype>

#include "ui/settings/settings_inputs.h"
#include "utils/bank_qr.h"
#include "utils/field_input.h"
#include "utils/text.h"

namespace zarem::ui::settings {

// The generation test comes first, so a refused result leaves the form untouched: a load started
// as 5 is refused once a second load or a mode change has moved the counter to 6. An accepted
// result leaves suppress_dirty raised, because writing the boxes fires their change signals and
// these must not count as user edits.
bool SettingsModel::apply_loaded_settings(const SettingsSnapshot& snapshot, std::uint64_t generation) {
    if (generation != load_generation) return false;
    const CompanySettings& s = snapshot.settings;
    database_file_info = snapshot.database_file_info;
    suppress_dirty = true;
    inputs.company_name = s.name;
    inputs.tax_code = s.tax_code;
    inputs.address = s.address;
    inputs.phone = s.phone;
    inputs.fax = s.fax;
    inputs.email = s.email;
    bank_bin = s.bank_bin;
    inputs.bank_account_no = s.bank_account_no;
    inputs.bank_account_holder = s.bank_account_holder;
    inputs.bank_account = s.bank_account;
    inputs.quote_prefix = s.quote_prefix;
    inputs.so_prefix = s.so_prefix;
    inputs.po_prefix = s.po_prefix;
    inputs.dn_prefix = s.dn_prefix;
    inputs.rma_prefix = s.rma_prefix;
    inputs.default_terms = s.default_terms;
    inputs.min_margin_pct = format_number_for_input(s.min_margin_pct);
    inputs.sales_max_discount_pct = format_number_for_input(s.sales_max_discount_pct);
    // The hours parser accepts 1 to 720, so a stored 0 is shown as 1 and the untouched box passes
    // the next save. The fee box below gets the same treatment with 0 as its floor.
    inputs.default_reservation_hours = std::to_string(std::max<std::int64_t>(s.default_reservation_hours, 1));
    credit_control_mode = credit_control_mode_from_text(s.credit_control_mode);
    inputs.bank_fee_tolerance = std::to_string(std::max<std::int64_t>(s.bank_fee_tolerance_vnd, 0));
    quote_qr_include_amount = s.quote_qr_include_amount;
    inputs.accent_color = s.export_accent_color;
    export_font_family = s.export_font_family;
    logo_path = s.logo_path;
    default_custom_columns = s.default_custom_columns;
    logo_file_found = snapshot.logo_file_found;
    // An empty key matches no real one, because take_bank_qr_preview_key puts three separators
    // into each key. Clearing it makes the next call report a change even when the same bank
    // values were loaded.
    bank_qr_preview_key.clear();
    dirty = false;
    // The view lowers suppress_dirty once it has written the boxes.
    return true;
}

bool SettingsModel::set_settings_session_state(std::uint8_t mode, bool signed_in, const std::string& account_text) {
    const bool changed = mode != storage_mode;
    storage_mode = mode;
    cloud_signed_in = signed_in;
    cloud_account_text = account_text;
    database_file_info.reset();
    // Only a real mode change drops unsaved state; signing in or out within one mode keeps the
    // user's edits. The counter step makes apply_loaded_settings refuse the results of loads that
    // were started under the old mode.
    if (changed) {
        dirty = false;
        bank_qr_preview_key.clear();
        logo_path.clear();
        logo_file_found = false;
        ++load_generation;
    }
    return changed;
}

bool SettingsModel::set_settings_user_role(UserRole new_role) {
    if (new_role == role) return false;
    role = new_role;
    return true;
}

// Returns true just for the step from unchanged to dirty, so the caller redraws for the first edit
// and not for each later keystroke.
bool SettingsModel::mark_settings_dirty() {
    if (suppress_dirty || dirty) return false;
    dirty = true;
    return true;
}

bool SettingsModel::take_bank_qr_preview_key() {
    std::string key = trim_text(bank_bin);
    for (const std::string* part : {&inputs.bank_account_no, &inputs.bank_account_holder, &inputs.bank_account}) {
        // The separator keeps neighbouring fields apart: account 12 with holder 3A and account 123
        // with holder A would otherwise give the same key and leave an outdated image up. Blanks
        // at the ends are trimmed and cause no rebuild.
        key.push_back('\x1f');
        key += trim_text(*part);
    }
    if (key == bank_qr_preview_key) return false;
    bank_qr_preview_key = std::move(key);
    return true;
}

// Starts from the default record, so the fields not set here have defined values. The holder goes
// through the same conversion as in a save, so the preview uses the name as it will be stored.
CompanySettings SettingsModel::bank_qr_preview_settings() const {
    CompanySettings s = default_company_settings();
    s.bank_bin = trim_text(bank_bin);
    s.bank_account_no = trim_text(inputs.bank_account_no);
    s.bank_account_holder = bank_account_holder_text(inputs.bank_account_holder);
    s.bank_account = trim_text(inputs.bank_account);
    return s;
}

// The first failing check returns at once, so the user sees one message at a time, with role, busy
// state and session tested before any box. Which boxes are checked depends on the role: without
// the identity right, a company name or bank account the user cannot change does not stop the
// save.
SaveAttempt SettingsModel::save_settings_form(const db::SharedDatabase& database, const std::string& actor_email) {
    using Tone = SaveRefusal::Tone;
    const SettingsPermissions perms = permissions();
    if (!perms.save_settings) return SaveRefusal{Tone::Error, kSettingsNotAllowedMessage};
    if (busy) return SaveRefusal{};
    if (online() && !cloud_signed_in) return SaveRefusal{Tone::Warning, kSettingsOnlineSignedOutMessage};

    const std::string name = trim_text(inputs.company_name);
    if (perms.edit_company_identity && name.empty())
        return SaveRefusal{Tone::Warning, "Vui lòng nhập Tên công ty trước khi lưu."};

    std::optional<SalesPolicyValues> policy;
    // The identity right alone is enough to enter, since the full record below also carries these
    // values. With neither right the policy stays empty, and faulty text in these boxes does not
    // block the save.
    if (perms.edit_company_identity || perms.edit_sales_policy) {
        auto margin = parse_percent_input(inputs.min_margin_pct, kMinMarginLabel);
        if (!margin) return SaveRefusal{Tone::Warning, margin.error().message};
        auto discount = parse_percent_input(inputs.sales_max_discount_pct, kMaxDiscountLabel);
        if (!discount) return SaveRefusal{Tone::Warning, discount.error().message};
        auto hours = parse_reservation_hours_input(inputs.default_reservation_hours);
        if (!hours) return SaveRefusal{Tone::Warning, hours.error().message};
        auto tolerance = parse_bank_fee_tolerance_input(inputs.bank_fee_tolerance);
        if (!tolerance) return SaveRefusal{Tone::Warning, tolerance.error().message};
        policy = SalesPolicyValues{credit_control_mode_from_text(credit_control_mode), *margin, *discount, *hours,
                                   *tolerance};
    }

    std::string account_no;
    std::string tax_code;
    std::string holder;
    if (perms.edit_company_identity) {
        // The tax code and the account print on every document and QR code.
        auto tax = read_tax_code_field(inputs.tax_code, "Mã số thuế");
        if (!tax) return SaveRefusal{Tone::Warning, tax.error().message};
        tax_code = std::move(*tax);
        // The phone, fax and e-mail head every document as the tax code does.
        if (auto read = read_phone_field(inputs.phone, "Số điện thoại"); !read)
            return SaveRefusal{Tone::Warning, read.error().message};
        if (auto read = read_phone_field(inputs.fax, "Số FAX"); !read)
            return SaveRefusal{Tone::Warning, read.error().message};
        if (auto read = read_email_field(inputs.email, "Email"); !read)
            return SaveRefusal{Tone::Warning, read.error().message};
        // The one account reader: grouped by any blank or a dash between
        // groups, never "-5" kept as the one-digit account "5".
        auto account = read_bank_account_form_field(inputs.bank_account_no, "Số tài khoản ngân hàng");
        if (!account) return SaveRefusal{Tone::Warning, account.error().message};
        account_no = std::move(*account);
        inputs.bank_account_no = account_no;
        // Banks print the holder in capitals without accents, and so do our
        // documents: what is stored is already in that form.
        holder = bank_account_holder_text(inputs.bank_account_holder);
        inputs.bank_account_holder = holder;
    }

    const std::string quote_prefix = prefix_input_or_default(inputs.quote_prefix, "BG-");
    const std::string so_prefix = prefix_input_or_default(inputs.so_prefix, "SO-");
    const std::string po_prefix = prefix_input_or_default(inputs.po_prefix, "PO-");
    const std::string dn_prefix = prefix_input_or_default(inputs.dn_prefix, "DN-");
    const std::string rma_prefix = prefix_input_or_default(inputs.rma_prefix, "RMA-");

    if (!is_valid_hex_color(inputs.accent_color))
        return SaveRefusal{Tone::Warning,
                           "Mã màu hex chưa hợp lệ (cần 6 ký tự hex, vd: #0f172a). Vui lòng sửa hoặc bấm "
                           "\"Màu mặc định\"."};

    // The boxes show what is stored; `dirty` keeps its value.
    const std::string color = normalize_hex_color(inputs.accent_color);
    inputs.accent_color = color;
    inputs.quote_prefix = quote_prefix;
    inputs.so_prefix = so_prefix;
    inputs.po_prefix = po_prefix;
    inputs.dn_prefix = dn_prefix;
    inputs.rma_prefix = rma_prefix;

    CompanySettingsSaveRequest r;
    r.actor.role = role;
    r.actor.email = actor_email;
    r.quote_prefix = quote_prefix;
    r.so_prefix = so_prefix;
    r.po_prefix = po_prefix;
    r.dn_prefix = dn_prefix;
    r.rma_prefix = rma_prefix;
    r.default_terms = inputs.default_terms;
    r.default_custom_columns = default_custom_columns;
    r.export_accent_color = color;
    r.export_font_family = trimmed_or_default(export_font_family, kDefaultExportFontFamily);
    r.quote_qr_include_amount = quote_qr_include_amount;
    if (perms.edit_company_identity) {
        CompanySettings full;
        full.id = 1;
        full.name = name;
        full.tax_code = tax_code;
        full.address = trim_text(inputs.address);
        full.phone = trim_text(inputs.phone);
        full.fax = trim_text(inputs.fax);
        full.email = trim_text(inputs.email);
        full.bank_account = trim_text(inputs.bank_account);
        full.bank_bin = trim_text(bank_bin);
        full.bank_account_no = account_no;
        full.bank_account_holder = holder;
        full.logo_path = logo_path;
        full.quote_prefix = r.quote_prefix;
        full.so_prefix = r.so_prefix;
        full.po_prefix = r.po_prefix;
        full.dn_prefix = r.dn_prefix;
        full.rma_prefix = r.rma_prefix;
        full.default_terms = r.default_terms;
        full.default_custom_columns = r.default_custom_columns;
        full.export_accent_color = r.export_accent_color;
        full.export_font_family = r.export_font_family;
        // The policy has a value here, because the identity right entered the parsing block and a
        // bad box would already have returned.
        const SalesPolicyValues p = policy.value_or(SalesPolicyValues{});
        full.credit_control_mode = p.credit_control_mode;
        full.min_margin_pct = p.min_margin_pct;
        full.sales_max_discount_pct = p.sales_max_discount_pct;
        full.default_reservation_hours = p.default_reservation_hours;
        full.bank_fee_tolerance_vnd = p.bank_fee_tolerance_vnd;
        full.quote_qr_include_amount = quote_qr_include_amount;
        full.updated_at.clear();
        r.full_settings = std::move(full);
    }
    // The store accepts the policy from whoever may edit it; the identity
    // editor's policy travels inside the full record.
    if (perms.edit_sales_policy) r.sales_policy = policy;
    r.access = OnlineAccess{online(), cloud_signed_in};
    r.expected_database_path = db::current_database_path(database.path);
    r.database = database;
    // Raised before the request leaves, so a second call is refused until finish_save runs.
    // Whoever receives a SaveStart has to reach finish_save after a failure too, or the form stays
    // locked.
    busy = true;
    return SaveStart{std::move(r), storage_mode};
}

bool SettingsModel::finish_save(bool succeeded, std::uint8_t asked_in_mode) {
    // Lowered first, so that a failed save unlocks the form as well. The dirty flag survives a
    // failure, and also a mode change during the save: a save asked in mode 0 that ends in mode 1
    // says nothing about the form now on screen.
    busy = false;
    if (!succeeded || storage_mode != asked_in_mode) return false;
    dirty = false;
    return true;
}

}  // namespace zarem::ui::settings
