/*
 * Checks the rules that sales operations share: repairing stored settings, reading dates, finding
 * the catalog item behind a line, and turning quantities into text and money. Tests that touch the
 * database go through the fixture, while the others call plain functions and need no setup. The
 * larger ones loop over a table of cases and print the case's name or input when one fails.
 */
#include "db/b2b_ops/common.h"

#include <cmath>

#include <gtest/gtest.h>

#include "b2b_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;

class OperationCommon : public B2bTest {
protected:
    // Loads the policy under its own lock. A failed load is recorded and replaced by an empty
    // policy, so the caller's comparisons still run.
    SalesPolicy policy() {
        auto db = db::lock_database(shared);
        EXPECT_TRUE(db);
        auto p = load_sales_policy(**db);
        EXPECT_TRUE(p) << p.error().message;
        return p.value_or(SalesPolicy{});
    }
};

TEST_F(OperationCommon, SalesPolicyNormalisesStoredValues) {
    struct Case {
        const char* name;
        const char* update;  // applied to the default row
        double margin, discount;
        std::int64_t hours;
        const char* mode;
        std::int64_t tolerance;
        bool qr;
    };
    // Bad values are not all repaired alike. Zero or negative hours go back to 72, while 900 is
    // kept. A negative tolerance becomes 0, but an unreadable one goes back to 50000. The mode is
    // trimmed and lowercased before it is compared, so '  STRICT ' is strict and 'hard' falls back
    // to soft. Texts such as 'abc' can be stored at all because SQLite keeps unconvertible text in
    // a numeric column.
    const Case cases[] = {
        {"defaults", "", 0, 0, 72, "soft", 50000, false},
        {"hours 0", "default_reservation_hours = 0", 0, 0, 72, "soft", 50000, false},
        {"hours negative", "default_reservation_hours = -4", 0, 0, 72, "soft", 50000, false},
        {"hours kept", "default_reservation_hours = 900", 0, 0, 900, "soft", 50000, false},
        {"tolerance -5", "bank_fee_tolerance_vnd = -5", 0, 0, 72, "soft", 0, false},
        {"strict padded", "credit_control_mode = '  STRICT '", 0, 0, 72, "strict", 50000, false},
        {"unknown mode", "credit_control_mode = 'hard'", 0, 0, 72, "soft", 50000, false},
        {"margins", "min_margin_pct = 12.5, sales_max_discount_pct = -3", 12.5, 0, 72, "soft", 50000,
         false},
        {"unreadable margin", "min_margin_pct = 'abc'", 0, 0, 72, "soft", 50000, false},
        {"qr flag", "quote_qr_include_amount = 7", 0, 0, 72, "soft", 50000, true},
        {"unreadable tolerance", "bank_fee_tolerance_vnd = 'x'", 0, 0, 72, "soft", 50000, false},
    };
    for (const auto& c : cases) {
        // A new row of column defaults for each case keeps one case's update from reaching the
        // next.
        exec("DELETE FROM company_settings");
        exec("INSERT INTO company_settings (id) VALUES (1)");
        // The defaults case has no update; running it would leave a SET with nothing after it, a
        // syntax error.
        if (*c.update) exec(std::string("UPDATE company_settings SET ") + c.update);
        SalesPolicy p = policy();
        EXPECT_DOUBLE_EQ(p.min_margin_pct, c.margin) << c.name;
        EXPECT_DOUBLE_EQ(p.sales_max_discount_pct, c.discount) << c.name;
        EXPECT_EQ(p.default_reservation_hours, c.hours) << c.name;
        EXPECT_EQ(p.credit_control_mode, c.mode) << c.name;
        EXPECT_EQ(p.bank_fee_tolerance_vnd, c.tolerance) << c.name;
        EXPECT_EQ(p.quote_qr_include_amount, c.qr) << c.name;
    }
}

// A missing settings row is not an error: loading succeeds and gives the default company settings.
TEST_F(OperationCommon, SalesPolicyWithoutSettingsRowIsTheDefault) {
    exec("DELETE FROM company_settings");
    SalesPolicy p = policy();
    EXPECT_EQ(p.default_reservation_hours, 72);
    EXPECT_EQ(p.credit_control_mode, "soft");
    EXPECT_EQ(p.bank_fee_tolerance_vnd, 50000);
    EXPECT_EQ(p.name, default_company_settings().name);
}

TEST(OperationDates, DaysBetweenDateTexts) {
    struct Case {
        const char* from;
        const char* to;
        std::optional<std::int64_t> days;
    };
    // From 31 January to 1 March 2025 is 28 days to the end of February plus one, so 29; swapping
    // the dates turns the sign. The time of day is ignored, so 10:00 to 23:59 on one day is 0. One
    // unreadable side is enough for no answer.
    const Case cases[] = {
        {"2025-01-31", "2025-03-01", 29},
        {"2025-03-01", "2025-01-31", -29},
        {"2024-02-28", "2024-03-01", 2},
        {" 2025-03-07T10:00:00Z ", "2025-03-07 23:59:59", 0},
        {"31/01/2025", "2025-03-01", std::nullopt},
        {"2025-03-01", "31/01/2025", std::nullopt},
        {"2025-3-1", "2025-03-01", std::nullopt},
        {"2025-02-30", "2025-03-01", std::nullopt},
        {"", "2025-03-01", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(days_between_date_texts(c.from, c.to), c.days) << c.from << " -> " << c.to;
}

TEST(OperationDates, CalendarDateText) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Stricter than days_between_date_texts: a trailing space or a time part is refused here,
    // though accepted there. The day must also exist, so 29 February passes for 2024 and fails for
    // 2025.
    const Case cases[] = {{"2025-03-07", true},  {"2024-02-29", true},  {"2025-02-29", false},
                          {"2025-13-01", false}, {"2025-3-7", false},   {"07/03/2025", false},
                          {"2025-03-07 ", false}, {"2025-03-07T00:00", false}, {"", false},
                          {"abcd-ef-gh", false}};
    for (const auto& c : cases) EXPECT_EQ(is_calendar_date_text(c.text), c.ok) << c.text;
}

TEST_F(OperationCommon, ResolvesCatalogItemByIdThenSkuThenName) {
    std::int64_t ab1 = add_catalog_item("AB-1", "Van điện từ", 1);
    std::int64_t other = add_catalog_item("ZZ-9", "Relay Omron", 1);
    struct Case {
        const char* name;
        std::optional<std::int64_t> id;
        const char* sku;
        const char* item;
        std::optional<std::int64_t> expected;
    };
    // An id wins only if it exists: 0 and 9999 both fall through to the SKU. SKU and name are
    // compared without outer spaces or ASCII case. A line that matches nothing gives success with
    // no id, not an error.
    const Case cases[] = {
        {"existing id wins", other, "AB-1", "", other},
        {"id 0 falls to trimmed sku", 0, "  ab-1 ", "", ab1},
        {"missing id falls to sku", 9999, "ab-1", "", ab1},
        {"name ignoring ascii case", std::nullopt, "", " relay OMRON", other},
        {"unknown line", std::nullopt, "NOPE", "Không có", std::nullopt},
        {"blank everything", std::nullopt, "  ", "", std::nullopt},
    };
    // Locked only after the items are added, since add_catalog_item takes the lock itself.
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    for (const auto& c : cases) {
        auto r = resolve_catalog_item_id(**db, c.id, c.sku, c.item);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        EXPECT_EQ(*r, c.expected) << c.name;
    }
}

TEST(OperationText, KeepsAsciiDigits) {
    // The plus sign goes as well, but the 84 after it stays.
    EXPECT_EQ(keep_ascii_digits("+84 (28) 3822-1234"), "842838221234");
    EXPECT_EQ(keep_ascii_digits("MST: 0312-345-678"), "0312345678");
    EXPECT_EQ(keep_ascii_digits("không số"), "");
}

TEST(OperationText, QuantityTextIsShortestRoundTrip) {
    struct Case {
        double value;
        const char* text;
    };
    // Text never has an exponent, negative zero loses its sign and NaN reads as 0. A third needs
    // sixteen digits to read back as the same double.
    const Case cases[] = {{5, "5"},         {2.5, "2.5"},         {0.1, "0.1"},  {1.01, "1.01"},
                          {-0.0, "0"},      {1e-7, "0.0000001"},  {1e20, "100000000000000000000"},
                          {NAN, "0"},       {1.0 / 3, "0.3333333333333333"}};
    for (const auto& c : cases) EXPECT_EQ(quantity_message_text(c.value), c.text) << c.text;
}

TEST(OperationValues, LineValueFollowsTheOrderLineRule) {
    // ordered 4, line total 1000: all of it for 4, a share for part.
    EXPECT_EQ(line_value_for_qty(4, 1000, 300, 400, 4, false), 1000);
    // One of four takes 1000 / 4 = 250. At the net price it would be 300, so the line total comes
    // first. With the last argument true, the same part is worth 0.
    EXPECT_EQ(line_value_for_qty(4, 1000, 300, 400, 1, false), 250);
    EXPECT_EQ(line_value_for_qty(4, 1000, 300, 400, 1, true), 0);
    // No line total: net price, then list price.
    EXPECT_EQ(line_value_for_qty(4, 0, 300, 400, 2, false), 600);
    // With no line total, 2 x 300 gives 600; with the net price also 0, the list price gives 2 x
    // 400 = 800.
    EXPECT_EQ(line_value_for_qty(4, 0, 0, 400, 2, false), 800);
    EXPECT_EQ(line_value_for_qty(4, 0, 300, 400, 0, false), 0);
}

}  // namespace
}  // namespace zarem::b2b
