/*
 * Checks how document codes are numbered: a prefix, the local date and a sequence one above the
 * highest already used for that prefix and day. Tests insert codes straight into the tables,
 * including ones the generator would not produce, and then ask for the next code under a fixed
 * clock. Reading the next code and inserting its row belong in one immediate transaction, as the
 * test with two threads does.
 */
#include "db/document_codes.h"

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::db {
namespace {

class DocumentCodes : public ::testing::Test {
protected:
    test::TempDataDir dir;
    // Supplies the 20250307 part of the expected codes; a test that needs another day moves this
    // clock.
    test::TestClock clock{"2025-03-07 10:00:00"};
    SharedDatabase shared = test::open_test_database(dir);

    void add_sales_order(const std::string& code) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto r = (*db)->execute("INSERT INTO sales_orders (so_code) VALUES (?1)", code);
        ASSERT_TRUE(r) << r.error().message;
    }
    // The version lets one quote code be stored in several rows.
    void add_quote(const std::string& code, int version = 1) {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        auto r = (*db)->execute(
            "INSERT INTO quotes (quote_code, version, issue_date) VALUES (?1, ?2, '2025-03-07')",
            code, version);
        ASSERT_TRUE(r) << r.error().message;
    }
    // Uses EXPECT because gtest's ASSERT macros need a function that returns void.
    std::string next_so(std::string_view prefix = "SO-") {
        auto db = lock_database(shared);
        EXPECT_TRUE(db);
        auto code = next_document_code(**db, DocumentKind::SalesOrder, prefix);
        EXPECT_TRUE(code) << code.error().message;
        return code.value_or("");
    }
};

TEST(DocumentCodeSequence, ParsesDigitsAfterExactBase) {
    struct Case {
        const char* code;
        std::optional<std::int64_t> expected;
    };
    const std::string base = "DN-20250307-";
    // Outer blanks are trimmed and digits are read up to the first other character, so "
    // DN-20250307-010b " gives 10. Twenty nines exceed a 64-bit integer and give no value, not a
    // wrapped number.
    const Case cases[] = {
        {"DN-20250307-001", 1},
        {"  DN-20250307-010b ", 10},
        {"DN-20250307-x", std::nullopt},
        {"dn-20250307-005", std::nullopt},
        {"DN-20250307-", std::nullopt},
        {"DN-20250307-99999999999999999999", std::nullopt},
        {"DN-20250306-001", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_code_sequence_after_prefix(c.code, base), c.expected) << c.code;
}

TEST_F(DocumentCodes, FirstOfTheDayIs001AndNumbersGrowPastThreeDigits) {
    EXPECT_EQ(next_so(), "SO-20250307-001");
    add_sales_order("SO-20250307-999");
    // Three digits are a minimum width, not a limit: 999 + 1 is written as 1000.
    EXPECT_EQ(next_so(), "SO-20250307-1000");
}

TEST_F(DocumentCodes, HighestNumberWinsOverGapsSuffixesAndOtherCase) {
    add_sales_order("SO-20250307-001");
    add_sales_order("SO-20250307-009");
    add_sales_order("SO-20250307-010b");  // a suffix added by hand counts by its digits
    add_sales_order("SO-20250307-x");     // letters right after the base do not count
    add_sales_order("so-20250307-500");   // found by LIKE, but another case
    add_sales_order("SO-20250306-777");   // yesterday
    // The numbers that count are 1, 9 and 10, so the next is 11; the gap from 2 to 8 is not
    // filled.
    EXPECT_EQ(next_so(), "SO-20250307-011");
}

TEST_F(DocumentCodes, NumbersRestartEachDayAndForEachPrefix) {
    add_sales_order("SO-20250307-004");
    clock.set_local("2025-03-08 08:00:00");
    EXPECT_EQ(next_so(), "SO-20250308-001");
    EXPECT_EQ(next_so("DH-"), "DH-20250308-001");
}

TEST_F(DocumentCodes, WildcardsInThePrefixMatchNothingElse) {
    add_sales_order("SOX20250307-050");
    // In LIKE the underscore matches any character, so an unescaped SO_ would also find
    // SOX20250307-050 and give 051.
    EXPECT_EQ(next_so("SO_"), "SO_20250307-001");
}

TEST_F(DocumentCodes, PrefixSettingFallsBackWhenBlank) {
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->execute("UPDATE company_settings SET dn_prefix = '   ', "
                                   "so_prefix = '  DH- ' WHERE id = 1"));
        // A setting of blanks only counts as unset and yields the fallback, while a real value is
        // trimmed, so "  DH- " becomes "DH-".
        EXPECT_EQ(read_company_setting_text(**db, CompanyTextSetting::DnPrefix, "DN-"), "DN-");
        EXPECT_EQ(read_company_setting_text(**db, CompanyTextSetting::SoPrefix, "SO-"), "DH-");
        // Without a prefix argument the code uses the stored setting, which is blank here, so the
        // default DN- applies.
        auto code = next_document_code(**db, DocumentKind::DeliveryNote);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, "DN-20250307-001");
        // A missing settings row must lead to the fallback as well, not to an error.
        ASSERT_TRUE((*db)->execute("DELETE FROM company_settings"));
        EXPECT_EQ(read_company_setting_text(**db, CompanyTextSetting::RmaPrefix, "RMA-"), "RMA-");
    }
}

TEST_F(DocumentCodes, QuoteCodesCountTombstonesAndAcceptABlankPrefix) {
    add_quote("BG-20250307-002", 1);
    add_quote("BG-20250307-002", 2);
    {
        auto db = lock_database(shared);
        ASSERT_TRUE(db);
        // The tombstone key is the quote code followed by a colon and the version. Number 5 stays
        // used after the quote is deleted, so the next code is 006 although the highest stored
        // quote is 002.
        ASSERT_TRUE((*db)->execute(
            "INSERT INTO deleted_records (entity_type, entity_key, deleted_at) "
            "VALUES ('quote', 'BG-20250307-005:1', '2025-03-07T01:00:00Z')"));
    }
    auto code = next_quote_code(shared, "BG-");
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, "BG-20250307-006");

    // With a blank prefix the base is just the date and dash, so the BG- codes do not count and
    // 003 leads to 004.
    add_quote("20250307-003");
    auto blank = next_quote_code(shared, "");
    ASSERT_TRUE(blank);
    EXPECT_EQ(*blank, "20250307-004");
}

TEST_F(DocumentCodes, TwoThreadsTakingCodesInTheirTransactionsNeverShareOne) {
    constexpr int kPerThread = 25;
    std::vector<std::string> errors;
    std::mutex errors_mutex;
    auto worker = [&] {
        for (int i = 0; i < kPerThread; ++i) {
            // A separate lambda returning Status gives ZTRY a function to leave early, so one
            // failed round is recorded and the loop goes on.
            auto step = [&]() -> Status {
                auto db = ZTRY(lock_database(shared));
                // An immediate transaction takes the write lock before the highest number is read.
                // Reading first would let two writers see the same maximum and build the same
                // code.
                auto tx = ZTRY(Transaction::immediate(*db));
                std::string code = ZTRY(next_document_code(*db, DocumentKind::SalesOrder));
                ZTRY(db->execute("INSERT INTO sales_orders (so_code) VALUES (?1)", code));
                return tx.commit();
            };
            if (auto st = step(); !st) {
                // Both threads append to the same vector, so each push needs the mutex.
                std::lock_guard lock(errors_mutex);
                errors.push_back(st.error().message);
            }
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    // The streamed text is evaluated only on failure, when the list has at least one entry for
    // front() to return.
    EXPECT_TRUE(errors.empty()) << errors.front();

    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    auto codes = (*db)->query_list<std::string>(
        "SELECT so_code FROM sales_orders", [](const Statement& s) { return s.get_text(0); });
    ASSERT_TRUE(codes);
    std::set<std::string> unique(codes->begin(), codes->end());
    // The set drops duplicates, so a shared code would leave fewer than the 2 * 25 = 50 entries;
    // ending at 050 shows the numbering ran on without skipping.
    EXPECT_EQ(unique.size(), 2u * kPerThread);
    EXPECT_TRUE(unique.contains("SO-20250307-050"));
}

}  // namespace
}  // namespace zarem::db
