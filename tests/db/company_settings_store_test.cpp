/*
 * Exercises the loading and saving of the one company_settings row, plus the size texts shown for
 * a database file, against a real database in a temporary folder. Tests put raw values into the
 * row with SQL and read them back through the loader, or send a save request and then look at the
 * row. Loader and save each normalise values on their own, so the save tests that concern cleaning
 * query the columns directly; the loader would hide a bad stored value. The helpers take the
 * connection lock themselves, so a test calls them before it takes its own lock.
 */
#include "db/company_settings_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "support/test_support.h"
#include "utils/byte_size.h"

namespace zarem {
namespace {

// Gives each test a fresh temporary folder and a migrated database in it, so no row survives from
// one test to the next.
class CompanySettingsDb : public ::testing::Test {
protected:
    test::TempDataDir dir;
    // Declared after dir because it is opened inside that folder. Members are destroyed in reverse
    // order, so this handle is let go before the folder object.
    db::SharedDatabase shared = test::open_test_database(dir);

    // Locks for the length of one call and accepts several statements in one string. A failed
    // ASSERT here returns from the helper alone; the calling test is marked failed but runs on.
    void exec(const char* sql) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db.has_value());
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st.has_value()) << sql << ": " << st.error().full_text();
    }
};

// Two different ways to the defaults: a new file gives exactly default_company_settings(), and a
// table without any row is a successful load too, not an error.
TEST_F(CompanySettingsDb, NewFileAndEmptyTableGiveTheDefaults) {
    auto seeded = load_company_settings(shared);
    ASSERT_TRUE(seeded.has_value()) << seeded.error().full_text();
    EXPECT_EQ(*seeded, default_company_settings());

    exec("DELETE FROM company_settings");
    auto empty = load_company_settings(shared);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->name, "CÔNG TY TNHH GIẢI PHÁP CÔNG NGHỆ");
    EXPECT_EQ(empty->quote_prefix, "BG-");
}

// Each case writes one odd value straight into the row, past the save, and states what the loader
// makes of it. This covers rows written by something other than the current save.
TEST_F(CompanySettingsDb, StoredValuesAreNormalisedOnLoad) {
    struct Case {
        const char* name;
        const char* update;
        std::function<void(const CompanySettings&)> check;
    };
    // The rules differ by column. Blank order prefixes fall back to their default, while the
    // quotation prefix keeps even its blanks. Hours of 0 become 72, but 5000 passes, so the load
    // sets no upper limit there. A tolerance of -1 is clamped to 0, whereas the unreadable 'x'
    // gives the default 50000.
    const Case cases[] = {
        {"blank so_prefix", "UPDATE company_settings SET so_prefix = '   '",
         [](const CompanySettings& s) { EXPECT_EQ(s.so_prefix, "SO-"); }},
        {"padded prefixes trimmed",
         "UPDATE company_settings SET so_prefix = ' SX- ', po_prefix = ' P ', dn_prefix = '', rma_prefix = ' R-'",
         [](const CompanySettings& s) {
             EXPECT_EQ(s.so_prefix, "SX-");
             EXPECT_EQ(s.po_prefix, "P");
             // An empty string counts as blank just as spaces do, so the default prefix returns;
             // its padded neighbours in the same UPDATE are merely trimmed.
             EXPECT_EQ(s.dn_prefix, "DN-");
             EXPECT_EQ(s.rma_prefix, "R-");
         }},
        {"quote prefix kept as stored", "UPDATE company_settings SET quote_prefix = ' BG- '",
         [](const CompanySettings& s) { EXPECT_EQ(s.quote_prefix, " BG- "); }},
        {"upper-case colour", "UPDATE company_settings SET export_accent_color = '#ABCDEF'",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_accent_color, "#abcdef"); }},
        {"colour without #", "UPDATE company_settings SET export_accent_color = ' 12aB9f '",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_accent_color, "#12ab9f"); }},
        {"three-digit colour", "UPDATE company_settings SET export_accent_color = '#abc'",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_accent_color, "#0f172a"); }},
        {"padded font kept", "UPDATE company_settings SET export_font_family = '  Arial '",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_font_family, "  Arial "); }},
        {"blank font", "UPDATE company_settings SET export_font_family = '   '",
         [](const CompanySettings& s) { EXPECT_EQ(s.export_font_family, "Segoe UI"); }},
        {"strict in capitals", "UPDATE company_settings SET credit_control_mode = '  STRICT '",
         [](const CompanySettings& s) { EXPECT_EQ(s.credit_control_mode, "strict"); }},
        {"other mode word", "UPDATE company_settings SET credit_control_mode = 'hard'",
         [](const CompanySettings& s) { EXPECT_EQ(s.credit_control_mode, "soft"); }},
        {"reservation hours 0", "UPDATE company_settings SET default_reservation_hours = 0",
         [](const CompanySettings& s) { EXPECT_EQ(s.default_reservation_hours, 72); }},
        {"reservation hours 5000", "UPDATE company_settings SET default_reservation_hours = 5000",
         [](const CompanySettings& s) { EXPECT_EQ(s.default_reservation_hours, 5000); }},
        {"unreadable hours", "UPDATE company_settings SET default_reservation_hours = 'x'",
         [](const CompanySettings& s) { EXPECT_EQ(s.default_reservation_hours, 72); }},
        {"negative tolerance", "UPDATE company_settings SET bank_fee_tolerance_vnd = -1",
         [](const CompanySettings& s) { EXPECT_EQ(s.bank_fee_tolerance_vnd, 0); }},
        {"unreadable tolerance", "UPDATE company_settings SET bank_fee_tolerance_vnd = 'x'",
         [](const CompanySettings& s) { EXPECT_EQ(s.bank_fee_tolerance_vnd, 50000); }},
        {"negative margin", "UPDATE company_settings SET min_margin_pct = -5, sales_max_discount_pct = 12.5",
         [](const CompanySettings& s) {
             // A negative percentage becomes zero without touching the other percentage set by the
             // same statement. Both expected numbers are exact in binary, so comparing with
             // EXPECT_EQ is sound.
             EXPECT_EQ(s.min_margin_pct, 0.0);
             EXPECT_EQ(s.sales_max_discount_pct, 12.5);
         }},
        {"unreadable discount cap", "UPDATE company_settings SET sales_max_discount_pct = 'abc'",
         [](const CompanySettings& s) { EXPECT_EQ(s.sales_max_discount_pct, 0.0); }},
        {"QR flag", "UPDATE company_settings SET quote_qr_include_amount = 2",
         [](const CompanySettings& s) { EXPECT_TRUE(s.quote_qr_include_amount); }},
        {"damaged columns JSON", "UPDATE company_settings SET default_custom_columns = '[{\"key\":1}]'",
         [](const CompanySettings& s) { EXPECT_TRUE(s.default_custom_columns.empty()); }},
        {"stored columns",
         "UPDATE company_settings SET default_custom_columns = "
         "'[{\"key\":\"lead_time\",\"label\":\"Giao hàng\",\"visible_in_export\":false}]'",
         [](const CompanySettings& s) {
             // The extra parentheses keep the commas inside the braces from being taken as further
             // macro arguments.
             EXPECT_EQ(s.default_custom_columns, (std::vector<ColumnDef>{{"lead_time", "Giao hàng", false}}));
         }},
        {"texts unchanged", "UPDATE company_settings SET name = '', tax_code = ' 0101 ', updated_at = 'x'",
         [](const CompanySettings& s) {
             // The default name belongs to a missing row only: a stored empty name stays empty,
             // and the blanks around the tax code survive the load.
             EXPECT_EQ(s.name, "");
             EXPECT_EQ(s.tax_code, " 0101 ");
             EXPECT_EQ(s.updated_at, "x");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Recreating the row with nothing but its id sets all other columns back to the table's
        // own defaults, so one case's UPDATE cannot colour the next.
        exec("DELETE FROM company_settings; INSERT INTO company_settings (id) VALUES (1)");
        exec(c.update);
        auto s = load_company_settings(shared);
        ASSERT_TRUE(s.has_value()) << s.error().full_text();
        c.check(*s);
    }
}

// Separates two kinds of column: a value of the wrong type in name or export_font_family fails the
// whole load, while in so_prefix it only brings back the default.
TEST_F(CompanySettingsDb, UnreadableProfileColumnFailsTheLoad) {
    // A BLOB is no text: the profile columns are required reads.
    exec("UPDATE company_settings SET name = X'00FF'");
    EXPECT_FALSE(load_company_settings(shared).has_value());
    // The name is made readable again in the same statement, so this second failure can come from
    // the font alone.
    exec("UPDATE company_settings SET name = 'A', export_font_family = X'01'");
    EXPECT_FALSE(load_company_settings(shared).has_value());
    // With the font repaired as well, the unreadable prefix is the one bad value left, and the
    // load must succeed in spite of it.
    exec("UPDATE company_settings SET export_font_family = 'Arial', so_prefix = X'01'");
    auto s = load_company_settings(shared);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->so_prefix, "SO-");
}

// Code that already holds the lock and has a transaction open passes the connection itself instead
// of the shared handle. The result must be normalised in the same way, hence the padded prefix.
TEST_F(CompanySettingsDb, LockedVariantServesOpenTransactions) {
    exec("UPDATE company_settings SET po_prefix = ' PX- '");
    // Taken only after exec() has returned, since that helper locks for itself. The value is a
    // guard inside a result, so **db is the connection.
    auto db = lock_database(shared);
    ASSERT_TRUE(db.has_value());
    auto tx = db::Transaction::deferred(**db);
    ASSERT_TRUE(tx.has_value());
    auto s = load_company_settings_locked(**db);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->po_prefix, "PX-");
}

// ---------------------------------------------------------------------------
// The save

class CompanySettingsSave : public CompanySettingsDb {
protected:
    // Fixes the time of the save so that updated_at can be compared exactly. The stamp is written
    // in UTC: 10:00 on this clock is stored as 03:00Z, seven hours earlier.
    test::TestClock clock{"2025-03-07 10:00:00"};

    // Builds a request that would be accepted for an Admin or a Manager and that changes nothing
    // from the defaults. It leaves full_settings and sales_policy unset, which makes it a partial
    // save; tests add these or spoil single fields afterwards.
    CompanySettingsSaveRequest request(UserRole role) const {
        CompanySettingsSaveRequest r;
        r.actor.role = role;
        const CompanySettings d = default_company_settings();
        r.quote_prefix = d.quote_prefix;
        r.so_prefix = d.so_prefix;
        r.po_prefix = d.po_prefix;
        r.dn_prefix = d.dn_prefix;
        r.rma_prefix = d.rma_prefix;
        r.default_terms = d.default_terms;
        r.default_custom_columns = d.default_custom_columns;
        r.export_accent_color = d.export_accent_color;
        r.export_font_family = d.export_font_family;
        // The save compares this path with the file attached when it runs. Reading it from the
        // shared handle here makes the two agree until a test overwrites it.
        r.expected_database_path = db::current_database_path(shared.path);
        r.database = shared;
        return r;
    }
    // Reads through the loader, so the result is already normalised; use count() to prove what a
    // column really holds. The function returns a value, which rules out ASSERT, so a failed load
    // is recorded by EXPECT and the defaults stand in.
    CompanySettings stored() {
        auto s = load_company_settings(shared);
        EXPECT_TRUE(s.has_value());
        if (!s) return default_company_settings();
        return *s;
    }
    // Gives -1 when the query fails or yields NULL. No COUNT(*) can return that, so a broken query
    // is not mistaken for zero rows.
    std::int64_t count(const char* sql) {
        auto db = lock_database(shared);
        auto v = (*db)->query_i64(sql);
        return v && *v ? **v : -1;
    }
};

// The save must insert the row when there is none to update. It also checks the stamp and the
// exact text of the stored column list.
TEST_F(CompanySettingsSave, MissingRowIsCreatedAndTheTimeStamped) {
    exec("DELETE FROM company_settings");
    auto r = request(UserRole::Admin);
    CompanySettings full = default_company_settings();
    full.name = "Công ty Ánh Dương";
    r.full_settings = full;
    auto out = save_company_settings_task(r);
    ASSERT_TRUE(out.has_value()) << out.error().full_text();
    // The request keeps its default access, which is not the Online one, so no push is asked for.
    // RefusalsWriteNothing ends with the opposite case.
    EXPECT_FALSE(out->sync_requested);
    EXPECT_EQ(count("SELECT COUNT(*) FROM company_settings WHERE id = 1"), 1);
    // Both stored() and count() lock on their own, so they run before the test takes the lock for
    // the raw read below.
    const CompanySettings s = stored();
    EXPECT_EQ(s.name, "Công ty Ánh Dương");
    EXPECT_EQ(s.updated_at, "2025-03-07T03:00:00Z");
    // The column list is stored as its compact JSON text.
    auto db = lock_database(shared);
    auto json = (*db)->query_text("SELECT default_custom_columns FROM company_settings");
    ASSERT_TRUE(json && *json);
    // The two raw literals join into one array holding both default columns. The comparison is on
    // text, so the order of the keys and the absence of blanks matter as well.
    EXPECT_EQ(**json, R"([{"key":"brand","label":"Hãng SX","visible_in_export":true},)"
                      R"({"key":"warranty","label":"Bảo hành","visible_in_export":true}])");
}

// A request without full_settings or sales_policy must leave what it does not carry as it was. The
// row is first filled with values unlike the defaults, so a save that reset them would show.
TEST_F(CompanySettingsSave, ManagersPartialSaveKeepsIdentityBankLogoAndPolicy) {
    exec("UPDATE company_settings SET name = 'Tên lưu', tax_code = '0101', address = 'Hà Nội', phone = '024', "
         "fax = '025', email = 'a@b.vn', bank_account = 'CN HN', bank_bin = '970436', bank_account_no = '123', "
         "bank_account_holder = 'NGUYEN VAN A', logo_path = '/tmp/logo.png', min_margin_pct = 12.5, "
         "credit_control_mode = 'strict', bank_fee_tolerance_vnd = 20000");
    auto r = request(UserRole::Manager);
    r.so_prefix = "DH-";
    r.default_terms = "Điều khoản mới";
    r.default_custom_columns = {{"origin", "Xuất xứ", false}};
    r.export_accent_color = "#ABCDEF";
    r.quote_qr_include_amount = true;
    ASSERT_TRUE(save_company_settings_task(r).has_value());
    const CompanySettings s = stored();
    // Identity, bank fields, logo and policy are not part of this request, so the values from the
    // UPDATE above must come back, down to the 20000 tolerance.
    EXPECT_EQ(s.name, "Tên lưu");
    EXPECT_EQ(s.tax_code, "0101");
    EXPECT_EQ(s.address, "Hà Nội");
    EXPECT_EQ(s.phone, "024");
    EXPECT_EQ(s.fax, "025");
    EXPECT_EQ(s.email, "a@b.vn");
    EXPECT_EQ(s.bank_account, "CN HN");
    EXPECT_EQ(s.bank_bin, "970436");
    EXPECT_EQ(s.bank_account_no, "123");
    EXPECT_EQ(s.bank_account_holder, "NGUYEN VAN A");
    EXPECT_EQ(s.logo_path, "/tmp/logo.png");
    EXPECT_EQ(s.min_margin_pct, 12.5);
    EXPECT_EQ(s.credit_control_mode, "strict");
    EXPECT_EQ(s.bank_fee_tolerance_vnd, 20000);
    // These fields travel in the request itself and do change. The colour sent as #ABCDEF returns
    // in lower case.
    EXPECT_EQ(s.so_prefix, "DH-");
    EXPECT_EQ(s.default_terms, "Điều khoản mới");
    EXPECT_EQ(s.default_custom_columns, (std::vector<ColumnDef>{{"origin", "Xuất xứ", false}}));
    EXPECT_EQ(s.export_accent_color, "#abcdef");
    EXPECT_TRUE(s.quote_qr_include_amount);
}

// Runs the save with one untidy value per case and counts rows by the column's raw value, so the
// cleaning is proved to happen before the write and not at the next load.
TEST_F(CompanySettingsSave, EveryColumnIsNormalisedOnTheWay) {
    struct Case {
        const char* name;
        std::function<void(CompanySettings&)> edit;
        const char* sql;  // must count one row
    };
    // Numbers out of range are pulled to the nearest bound, so 120 percent is stored as 100 and a
    // tolerance of -7 as 0; a margin that is not a number becomes 0. Where no bound makes sense
    // the default is taken: -3 hours gives 72 and five colour digits give #0f172a. Repeated #
    // signs are all dropped, so ##A1B2C3 is still a valid colour.
    const Case cases[] = {
        {"upper-case colour", [](CompanySettings& s) { s.export_accent_color = "#1E3A8A"; },
         "SELECT COUNT(*) FROM company_settings WHERE export_accent_color = '#1e3a8a'"},
        {"colour of five digits", [](CompanySettings& s) { s.export_accent_color = "12345"; },
         "SELECT COUNT(*) FROM company_settings WHERE export_accent_color = '#0f172a'"},
        {"two leading #", [](CompanySettings& s) { s.export_accent_color = "##A1B2C3"; },
         "SELECT COUNT(*) FROM company_settings WHERE export_accent_color = '#a1b2c3'"},
        {"discount above 100", [](CompanySettings& s) { s.sales_max_discount_pct = 120; },
         "SELECT COUNT(*) FROM company_settings WHERE sales_max_discount_pct = 100"},
        {"margin not a number", [](CompanySettings& s) { s.min_margin_pct = std::nan(""); },
         "SELECT COUNT(*) FROM company_settings WHERE min_margin_pct = 0"},
        {"negative margin", [](CompanySettings& s) { s.min_margin_pct = -4; },
         "SELECT COUNT(*) FROM company_settings WHERE min_margin_pct = 0"},
        {"reservation of -3 hours", [](CompanySettings& s) { s.default_reservation_hours = -3; },
         "SELECT COUNT(*) FROM company_settings WHERE default_reservation_hours = 72"},
        {"tolerance of -7", [](CompanySettings& s) { s.bank_fee_tolerance_vnd = -7; },
         "SELECT COUNT(*) FROM company_settings WHERE bank_fee_tolerance_vnd = 0"},
        {"padded strict", [](CompanySettings& s) { s.credit_control_mode = " Strict"; },
         "SELECT COUNT(*) FROM company_settings WHERE credit_control_mode = 'strict'"},
        {"other mode", [](CompanySettings& s) { s.credit_control_mode = "hard"; },
         "SELECT COUNT(*) FROM company_settings WHERE credit_control_mode = 'soft'"},
        {"blank PO prefix", [](CompanySettings& s) { s.po_prefix = "  "; },
         "SELECT COUNT(*) FROM company_settings WHERE po_prefix = 'PO-'"},
        {"padded RMA prefix", [](CompanySettings& s) { s.rma_prefix = " BH- "; },
         "SELECT COUNT(*) FROM company_settings WHERE rma_prefix = 'BH-'"},
        {"blank quotation prefix stays blank", [](CompanySettings& s) { s.quote_prefix = ""; },
         "SELECT COUNT(*) FROM company_settings WHERE quote_prefix = ''"},
        {"blank font", [](CompanySettings& s) { s.export_font_family = " "; },
         "SELECT COUNT(*) FROM company_settings WHERE export_font_family = 'Segoe UI'"},
        {"bank fields trimmed",
         [](CompanySettings& s) {
             s.bank_bin = " 970436 ";
             s.bank_account_no = " 0071000123 ";
             s.bank_account_holder = " A ";
             s.fax = " 028 3822 1234 ";  // a fax the phone reader takes
         },
         "SELECT COUNT(*) FROM company_settings WHERE bank_bin = '970436' AND bank_account_no = '0071000123' AND "
         "bank_account_holder = 'A' AND fax = '028 3822 1234'"},
        {"own updated_at ignored", [](CompanySettings& s) { s.updated_at = "1999"; },
         "SELECT COUNT(*) FROM company_settings WHERE updated_at = '2025-03-07T03:00:00Z'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the defaults for each case, so the full set sent to the save
        // overwrites what the case before it changed.
        CompanySettings full = default_company_settings();
        c.edit(full);
        auto r = request(UserRole::Admin);
        r.full_settings = full;
        // These fields exist both in the full set and in the request, and the request's copy is
        // the one stored. Without copying the edited values across, the defaults put in by
        // request() would win.
        r.quote_prefix = full.quote_prefix;
        r.po_prefix = full.po_prefix;
        r.rma_prefix = full.rma_prefix;
        r.export_accent_color = full.export_accent_color;
        r.export_font_family = full.export_font_family;
        auto out = save_company_settings_task(r);
        ASSERT_TRUE(out.has_value()) << out.error().full_text();
        // One means that the row exists and holds the cleaned value. A wrong value counts 0 and a
        // failed query -1.
        EXPECT_EQ(count(c.sql), 1);
    }
}

// Each refusal must give its own message and leave the row untouched. The marker prefix set first
// tells an unwritten row from a written one.
TEST_F(CompanySettingsSave, RefusalsWriteNothing) {
    exec("UPDATE company_settings SET so_prefix = 'KEEP-'");
    struct Case {
        const char* name;
        std::function<void(CompanySettingsSaveRequest&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"sales user", [](CompanySettingsSaveRequest& r) { r.actor.role = UserRole::Sales; },
         kSettingsNotAllowedMessage},
        {"accountant", [](CompanySettingsSaveRequest& r) { r.actor.role = UserRole::Accountant; },
         kSettingsNotAllowedMessage},
        {"manager sending the identity",
         [](CompanySettingsSaveRequest& r) {
             r.actor.role = UserRole::Manager;
             // The presence of the full set is what a manager is refused for; these are plain
             // defaults, so the values themselves hold nothing unusual.
             r.full_settings = default_company_settings();
         },
         kSettingsNotAllowedMessage},
        {"manager sending the policy",
         [](CompanySettingsSaveRequest& r) {
             r.actor.role = UserRole::Manager;
             // The same holds for the policy: an object with nothing filled in is enough for the
             // refusal.
             r.sales_policy = SalesPolicyValues{};
         },
         kSettingsNotAllowedMessage},
        {"Online without a sign-in", [](CompanySettingsSaveRequest& r) { r.access = {true, false}; },
         kSettingsOnlineSignedOutMessage},
        {"another file attached meanwhile",
         [](CompanySettingsSaveRequest& r) { r.expected_database_path = "/elsewhere/cloud_online.db"; },
         kDatabaseFileChangedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = request(UserRole::Admin);
        // Every request carries a real change, so a write that went through before the refusal
        // would replace KEEP- and be noticed.
        r.so_prefix = "NEW-";
        c.edit(r);
        auto out = save_company_settings_task(r);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().message, c.message);
        EXPECT_EQ(stored().so_prefix, "KEEP-");
    }
    // Online and signed in: written, and a push is asked for.
    auto r = request(UserRole::Admin);
    r.so_prefix = "NEW-";
    r.access = {true, true};
    auto out = save_company_settings_task(r);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->sync_requested);
    EXPECT_EQ(stored().so_prefix, "NEW-");
}

// The identity's coded fields are read by their kinds when they change; an
// old file whose stored values would not read still saves its other
// settings.
TEST_F(CompanySettingsSave, ChangedCodedIdentityFieldsMustRead) {
    // The stored phone would be refused if it were newly entered. It stays in the row through all
    // cases to show that only changed fields are read.
    exec("UPDATE company_settings SET so_prefix = 'KEEP-', phone = 'abc', tax_code = '0101'");
    struct Case {
        const char* name;
        std::function<void(CompanySettings&)> edit;
        const char* message_start;  // nullptr: saved
    };
    const Case cases[] = {
        {"phone changed to letters", [](CompanySettings& s) { s.phone = "xyz"; }, "Số điện thoại không hợp lệ"},
        {"fax of one digit", [](CompanySettings& s) { s.fax = "1"; }, "Số FAX không hợp lệ"},
        {"e-mail abc", [](CompanySettings& s) { s.email = "abc"; }, "Email không hợp lệ"},
        {"tax code abc", [](CompanySettings& s) { s.tax_code = "abc"; }, "Mã số thuế không hợp lệ"},
        {"BIN of five digits", [](CompanySettings& s) { s.bank_bin = "97043"; }, "Mã ngân hàng (BIN) không hợp lệ"},
        {"account of 24 digits", [](CompanySettings& s) { s.bank_account_no = "123456789012345678901234"; },
         "Số tài khoản ngân hàng không hợp lệ"},
        {"old values kept as they are", [](CompanySettings&) {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full set is a copy of the stored row, so just the edited field differs from it. In
        // the fax case the message must therefore name the fax, although the old phone would not
        // read either.
        auto stored_now = load_company_settings(shared);
        ASSERT_TRUE(stored_now);
        CompanySettings full = *stored_now;
        c.edit(full);
        auto r = request(UserRole::Admin);
        r.full_settings = full;
        r.so_prefix = "NEW-";
        auto out = save_company_settings_task(r);
        // The saved case stands last in the table because it replaces KEEP-, the marker on which
        // the refused cases rely.
        if (!c.message_start) {
            ASSERT_TRUE(out.has_value()) << out.error().message;
            // The full set still carries KEEP- here, so finding NEW- shows that the request's own
            // prefix takes precedence.
            EXPECT_EQ(stored().so_prefix, "NEW-");
            EXPECT_EQ(stored().phone, "abc");
            continue;
        }
        ASSERT_FALSE(out.has_value());
        EXPECT_TRUE(out.error().message.starts_with(c.message_start)) << out.error().message;
        EXPECT_EQ(stored().so_prefix, "KEEP-");
    }
}

// The snapshot reports whether the logo file exists on disk, not whether a path is stored: both
// halves have a path, and only the first one leads to a file.
TEST_F(CompanySettingsSave, SnapshotCarriesFileSizeAndLogoPresence) {
    const auto logo = dir.root() / "logo.png";
    { std::ofstream(logo) << "png"; }
    exec(("UPDATE company_settings SET logo_path = '" + logo.string() + "'").c_str());
    auto snap = load_settings_snapshot_task(shared);
    ASSERT_TRUE(snap.has_value());
    EXPECT_TRUE(snap->logo_file_found);
    EXPECT_TRUE(snap->database_file_info.has_value());
    exec("UPDATE company_settings SET logo_path = '/no/such/logo.png'");
    snap = load_settings_snapshot_task(shared);
    ASSERT_TRUE(snap.has_value());
    EXPECT_FALSE(snap->logo_file_found);
}

// Covers the bare number formatting first, then the text for a file together with its log
// companions.
TEST(DatabaseFileInfo, SizesAndTheWriteAheadLog) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit is chosen before rounding: 1048575 bytes are one short of a megabyte, so they stay
    // in KB and print as 1024.0. GB is the largest unit, so the greatest 64-bit value, 2^64 /
    // 2^30, prints as 17179869184.00 GB.
    for (const Case& c : std::vector<Case>{{0, "0 B"},
                                           {700, "700 B"},
                                           {1023, "1023 B"},
                                           {1536, "1.5 KB"},
                                           {1048575, "1024.0 KB"},
                                           {5ull << 20, "5.0 MB"},
                                           {3ull << 30, "3.00 GB"},
                                           {std::numeric_limits<std::uint64_t>::max(), "17179869184.00 GB"}})
        EXPECT_EQ(format_byte_size(c.bytes), c.text) << c.bytes;

    test::TempDataDir dir;
    const auto path = dir.root() / "x.db";
    EXPECT_FALSE(database_file_info_text(path).has_value());
    // The stream is a temporary that closes at the end of its statement, so the full size is on
    // disk before the next line asks for it.
    auto write = [](const std::filesystem::path& p, std::size_t n) { std::ofstream(p) << std::string(n, 'x'); };
    write(path, 4096);
    EXPECT_EQ(database_file_info_text(path), "4.0 KB");
    write(dir.root() / "x.db-wal", 2048);
    // The first figure is the total, 4096 + 2048 = 6144 bytes or 6.0 KB, and the log's share is
    // repeated in brackets.
    EXPECT_EQ(database_file_info_text(path), "6.0 KB (kèm -wal 2.0 KB)");
    write(dir.root() / "x.db-shm", 1024);
    // The -shm file adds its 1024 bytes to the total, making 7.0 KB, but is not named; the
    // bracketed figure remains that of the log.
    EXPECT_EQ(database_file_info_text(path), "7.0 KB (kèm -wal 2.0 KB)");
}

}  // namespace
}  // namespace zarem
