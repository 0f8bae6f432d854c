/*
 * Checks the fixed texts behind the model enums: stored codes, display labels, badge tones and the
 * readers that turn stored text back into a value. The readers fall into two groups. Most give a
 * default for text they do not know, while the user role reader returns an error that lists what
 * it accepts. The tests also pin which readers trim blanks and ignore case and which compare
 * exactly, since a change there would alter how rows already stored are read.
 */
#include "models/codes.h"

#include <gtest/gtest.h>

#include <string>

namespace zarem {
namespace {

// Walks each enum from 0 up to its count, so the enumerators must stay contiguous from zero and
// the count must follow them. The tolerant parsers never report failure: a code missing from its
// parser shows up here as the default value differing from the one written, except for the default
// itself.
TEST(Codes, CodesReadBackThroughTheirParsers) {
    for (std::size_t i = 0; i < kQuoteStatusCount; ++i) {
        auto s = static_cast<QuoteStatus>(i);
        EXPECT_EQ(parse_quote_status(quote_status_code(s)), s) << quote_status_code(s);
    }
    for (std::size_t i = 0; i < kSourcingStatusCount; ++i) {
        auto s = static_cast<SourcingStatus>(i);
        EXPECT_EQ(parse_sourcing_status(sourcing_status_code(s)), s) << sourcing_status_code(s);
    }
    for (std::size_t i = 0; i < kMovementKindCount; ++i) {
        auto k = static_cast<MovementKind>(i);
        EXPECT_EQ(parse_movement_kind(movement_kind_code(k)), k) << movement_kind_code(k);
    }
    for (std::size_t i = 0; i < kQuoteImageModeCount; ++i) {
        auto m = static_cast<QuoteImageMode>(i);
        EXPECT_EQ(parse_quote_image_mode(quote_image_mode_code(m)), m) << quote_image_mode_code(m);
    }
    for (std::size_t i = 0; i < kUserRoleCount; ++i) {
        auto r = static_cast<UserRole>(i);
        auto parsed = parse_user_role(user_role_code(r));
        // Unlike the parsers above, this one returns a result that may hold an error, so it has to
        // be checked before it is dereferenced.
        ASSERT_TRUE(parsed.has_value()) << user_role_code(r);
        EXPECT_EQ(*parsed, r);
    }
}

TEST(Codes, LabelsAndTones) {
    EXPECT_EQ(user_role_label(UserRole::Admin), "Quản trị viên (Admin)");
    EXPECT_EQ(user_role_label(UserRole::Accountant), "Kế toán & Công nợ");
    EXPECT_EQ(quote_status_label(QuoteStatus::PendingApproval), "Chờ duyệt giá");
    EXPECT_EQ(quote_status_label(QuoteStatus::Superseded), "Đã thay thế");
    EXPECT_EQ(quote_status_badge_tone(QuoteStatus::PendingApproval), BadgeTone::Accent);
    EXPECT_EQ(quote_status_badge_tone(QuoteStatus::Expired), BadgeTone::Danger);
    EXPECT_EQ(sourcing_status_label(SourcingStatus::PendingSourcing), "Chờ Mua hàng");
    EXPECT_EQ(movement_kind_label(MovementKind::RmaSwapOut), "Xuất đổi nóng BH 0đ");
    EXPECT_EQ(quote_image_mode_label(QuoteImageMode::Appendix), "Phụ lục cuối trang");
    EXPECT_EQ(ledger_filter_label(LedgerTypeFilter::Rma), "RMA");
    EXPECT_EQ(payment_method_filter_label(PaymentMethodFilter::Offset), "Bù trừ (lịch sử)");
    EXPECT_EQ(bom_column_role_label(BomColumnRole::Note), "Ghi chú / Hãng");
    // All stands for no restriction and so has no stored code; the other value checked here gives
    // the text to compare with.
    EXPECT_EQ(payment_method_filter_code(PaymentMethodFilter::All), std::nullopt);
    EXPECT_EQ(payment_method_filter_code(PaymentMethodFilter::BankTransfer), "bank_transfer");
    // A value that can only come from a bad cast must not read past the table.
    EXPECT_EQ(quote_status_code(static_cast<QuoteStatus>(200)), "draft");
}

TEST(Codes, TolerantParsersOfStoredText) {
    EXPECT_EQ(parse_movement_kind("  Po_Receipt \t"), MovementKind::PoReceipt);
    // An unknown movement kind reads as In, so a misspelt code counts as stock coming in rather
    // than being refused.
    EXPECT_EQ(parse_movement_kind("transfer"), MovementKind::In);
    EXPECT_EQ(parse_quote_status(" sent "), QuoteStatus::Sent);
    EXPECT_EQ(parse_quote_status("\u00A0SENT\u3000"), QuoteStatus::Sent);  // Unicode blanks
    EXPECT_EQ(parse_quote_status(""), QuoteStatus::Draft);
    EXPECT_EQ(parse_quote_status("archived"), QuoteStatus::Draft);
    EXPECT_EQ(parse_sourcing_status("PRICED"), SourcingStatus::Priced);
    // The fallback is Ready, not PendingSourcing, so an unreadable status does not put a line back
    // into the purchasing queue's state.
    EXPECT_EQ(parse_sourcing_status("?"), SourcingStatus::Ready);
    // The image mode is compared exactly, unlike the statuses above: another case or a leading
    // blank is enough to miss the match and give the InTable default.
    EXPECT_EQ(parse_quote_image_mode("NONE"), QuoteImageMode::InTable);
    EXPECT_EQ(parse_quote_image_mode("Appendix"), QuoteImageMode::InTable);
    EXPECT_EQ(parse_quote_image_mode(" none"), QuoteImageMode::InTable);
    EXPECT_EQ(parse_quote_image_mode("none"), QuoteImageMode::None);
}

TEST(Codes, UserRoleReaderIsExact) {
    EXPECT_EQ(parse_user_role("Purchasing").value(), UserRole::Purchasing);
    EXPECT_EQ(parse_user_role("ACCOUNTANT").value(), UserRole::Accountant);
    // The role reader neither trims nor folds case freely. It takes listed spellings such as
    // `ADMIN`, `Admin` and `admin`, so "aDmin" fails although it differs only in case, and
    // "PURCHASING " fails for its trailing blank.
    for (const char* bad : {"aDmin", "PURCHASING ", " admin", "", "owner"}) {
        auto r = parse_user_role(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        // The error lists the accepted texts, first and last included.
        EXPECT_NE(r.error().message.find("`ADMIN`, `Admin`, `admin`, `MANAGER`"), std::string::npos);
        EXPECT_NE(r.error().message.find("`accountant`"), std::string::npos);
    }
}

// Two families share this table. The discount and warranty ticket checks compare the text as it
// stands, while the voided, dark and strict checks trim blanks and ignore case first. " hot_swap"
// is therefore refused while "  VOIDED " is accepted.
TEST(Codes, Predicates) {
    struct Case {
        bool (*predicate)(std::string_view);
        const char* name;
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {is_amount_discount_type, "discount", "amount", true},
        {is_amount_discount_type, "discount", "Amount", false},
        {is_amount_discount_type, "discount", " amount", false},
        {is_amount_discount_type, "discount", "percent", false},
        {is_voided_status, "voided", "  VOIDED ", true},
        {is_voided_status, "voided", "posted", false},
        {is_dark_theme_mode, "dark", " Dark ", true},
        {is_dark_theme_mode, "dark", "darker", false},
        {is_strict_credit_control, "strict", "\tSTRICT ", true},
        {is_strict_credit_control, "strict", "soft", false},
        {is_warranty_claim_ticket_type, "warranty", "hot_swap", true},
        {is_warranty_claim_ticket_type, "warranty", "warranty_repair", true},
        {is_warranty_claim_ticket_type, "warranty", " hot_swap", false},
        {is_warranty_claim_ticket_type, "warranty", "HOT_SWAP", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.predicate(c.text), c.expected) << c.name << " '" << c.text << "'";
}

TEST(Codes, LedgerFilters) {
    EXPECT_TRUE(movement_kind_matches_filter(LedgerTypeFilter::Rma, MovementKind::ReturnDefective));
    EXPECT_TRUE(movement_kind_matches_filter(LedgerTypeFilter::In, MovementKind::PoReceipt));
    EXPECT_TRUE(movement_kind_matches_filter(LedgerTypeFilter::Out, MovementKind::DeliveryOut));
    // A warranty swap leaves the stock too, but it is not matched by the Out filter.
    EXPECT_FALSE(movement_kind_matches_filter(LedgerTypeFilter::Out, MovementKind::RmaSwapOut));
    for (auto f : {LedgerTypeFilter::In, LedgerTypeFilter::Out, LedgerTypeFilter::Adjust, LedgerTypeFilter::Rma}) {
        // Reserving and releasing for a quote match none of the four filters, so such rows are not
        // shown under any of them.
        EXPECT_FALSE(movement_kind_matches_filter(f, MovementKind::QuoteReserve));
        EXPECT_FALSE(movement_kind_matches_filter(f, MovementKind::QuoteRelease));
    }
    // A filter outside In..Rma behaves as In.
    EXPECT_TRUE(movement_kind_matches_filter(static_cast<LedgerTypeFilter>(9), MovementKind::In));
    EXPECT_FALSE(movement_kind_matches_filter(static_cast<LedgerTypeFilter>(9), MovementKind::Out));
}

TEST(Codes, UiPrefsNormalisation) {
    // A type local to the test is enough because normalized_ui_prefs works on whatever struct has
    // these four members and returns the same type.
    struct Prefs {
        std::string theme_mode, default_sender_name, default_sender_email, default_sender_phone;
    };
    Prefs p = normalized_ui_prefs(Prefs{" Dark ", "  An ", " a@b.vn", "090 "});
    EXPECT_EQ(p.theme_mode, "dark");
    EXPECT_EQ(p.default_sender_name, "An");
    EXPECT_EQ(p.default_sender_email, "a@b.vn");
    EXPECT_EQ(p.default_sender_phone, "090");
    // Only a dark mode survives as such here; "system" falls back to "light", so the stored mode
    // ends up as one of two texts.
    EXPECT_EQ(normalized_ui_prefs(Prefs{"system", "", "", ""}).theme_mode, "light");
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

TEST(Codes, UnknownRoleIsQuotedShortAndValid) {
    // The invalid byte sits at the very end, far behind the cut. The message must show 64 of the
    // 10,000 letters, then an ellipsis (E2 80 A6) inside the closing quote.
    const std::string long_role = std::string(10'000, 'R') + "\xFF";
    auto r = parse_user_role(long_role);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Vai trò không hợp lệ: `" + std::string(64, 'R') + "\xE2\x80\xA6`"))
        << r.error().message.substr(0, 100);
    // The bound leaves room for the list of accepted roles but not for the rejected text, so the
    // size does not grow with the input.
    EXPECT_LT(r.error().message.size(), 400u);
    EXPECT_EQ(r.error().message.find("unknown variant"), std::string::npos);
    EXPECT_EQ(r.error().message.find("expected"), std::string::npos);

    // Here the text is short enough to be shown whole, so its broken end matters: C3 opens a
    // two-byte character that never comes, and U+FFFD (EF BF BD) takes its place.
    auto bad_bytes = parse_user_role("adm\xC3");
    ASSERT_FALSE(bad_bytes);
    EXPECT_NE(bad_bytes.error().message.find("`adm\xEF\xBF\xBD`"), std::string::npos);
}

}  // namespace
}  // namespace zarem
