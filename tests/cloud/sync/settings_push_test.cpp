/*
 * Checks how a local CompanySettings turns into two cloud records, the settings push and the
 * operations patch. One test runs a table of raw values and compares each sent field exactly; the
 * other covers the change time. Both hand the current time in as text, so no result depends on the
 * real clock.
 */
#include "cloud/sync/settings_push.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zarem::cloud {
namespace {

TEST(SettingsPush, AdminRecordHoldsThePolicyToItsRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double margin, discount;
        std::int64_t hours, tolerance;
        const char* mode;
        double sent_margin, sent_discount;
        std::int64_t sent_hours, sent_tolerance;
        const char* sent_mode;
    };
    // Percentages are held to 0 to 100, but NaN and both infinities go out as 0, so inf is not cut
    // to 100. Hours differ by side: 0 and -5 fall back to 72, while 721 is cut to 720.
    const Case cases[] = {
        {"out of range both ways", 150, -5, 0, -1, "soft", 100, 0, 72, 0, "soft"},
        {"inside the ranges", 12.5, 100, 720, 0, "strict", 12.5, 100, 720, 0, "strict"},
        {"not finite", nan, inf, 721, 50000, " STRICT ", 0, 0, 720, 50000, "strict"},
        {"one hour, minus infinity", -inf, 0.5, 1, 1, "", 0, 0.5, 1, 1, "soft"},
        {"another word", 0, 0, -5, 0, "strictly", 0, 0, 72, 0, "soft"},
    };
    for (const Case& c : cases) {
        CompanySettings local;
        local.min_margin_pct = c.margin;
        local.sales_max_discount_pct = c.discount;
        local.default_reservation_hours = c.hours;
        local.bank_fee_tolerance_vnd = c.tolerance;
        local.credit_control_mode = c.mode;
        local.updated_at = "2026-03-01T10:00:00Z";
        const CloudCompanySettingsPush r = company_settings_push_record(local, "2027-01-01T00:00:00Z");
        EXPECT_EQ(r.min_margin_pct, c.sent_margin) << c.name;
        EXPECT_EQ(r.sales_max_discount_pct, c.sent_discount) << c.name;
        EXPECT_EQ(r.default_reservation_hours, c.sent_hours) << c.name;
        EXPECT_EQ(r.bank_fee_tolerance_vnd, c.sent_tolerance) << c.name;
        EXPECT_EQ(r.credit_control_mode, c.sent_mode) << c.name;
        EXPECT_EQ(r.id, 1) << c.name;
        // The local change time wins over the later time passed in.
        EXPECT_EQ(r.updated_at, "2026-03-01T10:00:00Z") << c.name;
    }
}

TEST(SettingsPush, ABlankChangeTimeIsNow) {
    CompanySettings local;
    // Two spaces, not an empty string, so the blank check has to ignore whitespace.
    local.updated_at = "  ";
    local.so_prefix = "DH-";
    EXPECT_EQ(company_settings_push_record(local, "2027-01-01T00:00:00Z").updated_at, "2027-01-01T00:00:00Z");
    const CloudCompanySettingsOpsPatch ops = company_settings_ops_patch_record(local, "2027-01-01T00:00:00Z");
    EXPECT_EQ(ops.updated_at, "2027-01-01T00:00:00Z");
    EXPECT_EQ(ops.so_prefix, "DH-");
}

}  // namespace
}  // namespace zarem::cloud
