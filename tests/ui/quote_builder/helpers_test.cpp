/*
 * Pins down the small rules behind the quotation builder: reading percents and dates, edit rights,
 * turning requests and catalog items into lines, stock and sourcing checks, deposits and warning
 * texts. Most tests run a table of inputs and expected results through one function and name the
 * failing case in the message. Rules about time take the day or instant as an argument; the two
 * tests that read the current time put a TestClock in place first. Prices are whole numbers, while
 * quantities are doubles, so several cases sit right beside a limit to fix where it lies.
 */
#include "ui/quote_builder/helpers.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem::ui::quote_builder {
namespace {

// A line that passes the order checks unless a test changes it: cost 50,000 at a price of 100,000
// leaves a 50 % margin, well above the 10 % minimum used below. line_total is not set. An item_id
// of 0 is stored as 0, which is not the same as having no catalog id.
QuoteItem catalog_line(std::int64_t item_id, double qty, std::int64_t price = 100'000) {
    QuoteItem l;
    l.catalog_item_id = item_id;
    l.item_name = "Máy bơm";
    l.quantity = qty;
    l.unit_price = price;
    l.cost_price = 50'000;
    l.vat_percent = 10;
    return l;
}

TEST(QuoteBuilderHelpers, ParsePercentClamped) {
    struct Case {
        const char* text;
        std::int32_t fallback;
        std::int32_t expected;
    };
    // A readable number is clamped to 0..100, and so is the fallback: "abc" with -4 gives 0. A
    // fraction such as "12.5" is not cut to 12 but takes the fallback, and so does a number too
    // large to read, which gives 5 here and not 100.
    const Case cases[] = {
        {"150 %", 7, 100}, {"abc", 7, 7},   {"-5", 7, 0},     {"", 7, 7},      {"  42%% ", 0, 42},
        {"+8", 0, 8},      {"+-8", 3, 3},   {"12.5", 3, 3},   {"%", 9, 9},     {"200", 300, 100},
        {"abc", -4, 0},    {"99999999999", 5, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_percent_clamped(c.text, c.fallback), c.expected) << "text: \"" << c.text << "\"";
}

TEST(QuoteBuilderHelpers, ParseOptionalDateInput) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;  // none: refused
    };
    // Blank input is accepted and gives an empty string, meaning no date, which callers must keep
    // apart from a refusal. Accepted dates come out as YYYY-MM-DD whichever form was typed. 31/02
    // is refused although its shape is right, and a two-digit year is refused too.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"05/03/2026", "2026-03-05"},
        {"5/3/2026", "2026-03-05"},
        {"2026-03-05", "2026-03-05"},
        {"05-03-2026", "2026-03-05"},
        {"05.03.2026", "2026-03-05"},
        {"31/02/2026", std::nullopt},
        {"hôm nay", std::nullopt},
        {"2026/13/01", std::nullopt},
        {"05/03/26", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = parse_optional_date_input(c.text);
        if (c.expected) {
            // Fatal, because the next line reads the value.
            ASSERT_TRUE(got.has_value()) << c.text;
            EXPECT_EQ(*got, *c.expected) << c.text;
        } else {
            ASSERT_FALSE(got.has_value()) << c.text;
            EXPECT_EQ(got.error().message, "Ngày không hợp lệ (hỗ trợ DD/MM/YYYY hoặc YYYY-MM-DD).");
        }
    }
}

TEST(QuoteBuilderHelpers, DateTextIsBeforeDay) {
    struct Case {
        const char* date;
        const char* day;
        bool expected;
    };
    // A blank or unreadable date is never before the day. The dates must be parsed, not compared
    // as text: "07/03/2025" sorts before "2025-03-07" yet is the same day. The day counts by its
    // first ten bytes, so a time after it does no harm, while "2025-3-7" is too short and gives
    // false.
    const Case cases[] = {
        {"06/03/2025", "2025-03-07", true},
        {"07/03/2025", "2025-03-07", false},
        {"2025-03-08", "2025-03-07", false},
        {"2025-03-06T23:59:59Z", "2025-03-07", true},
        {"2025-03-06abc", "2025-03-07", true},  // first ten characters form a date
        {"", "2025-03-07", false},
        {"   ", "2025-03-07", false},
        {"không rõ", "2025-03-07", false},
        {"2025-02-30", "2025-03-07", false},
        {"2025-03-06", "2025-3-7", false},  // a day shorter than ten bytes
        {"2024-12-31", "2025-01-01 08:00", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(date_text_is_before_day(c.date, c.day), c.expected)
            << "date \"" << c.date << "\" day \"" << c.day << "\"";
}

TEST(QuoteBuilderHelpers, DateTextIsBeforeTodayReadsTheClock) {
    // Half an hour after midnight the 6th already counts as past, and the 7th does not.
    test::TestClock clock("2025-03-07 00:30:00");
    EXPECT_TRUE(date_text_is_before_today("06/03/2025"));
    EXPECT_FALSE(date_text_is_before_today("07/03/2025"));
}

TEST(QuoteBuilderHelpers, FormatTimestampVnClasses) {
    // now = 2025-03-07 03:00:00Z (10:00 in Vietnam)
    const Instant now = *parse_timestamp_text("2025-03-07T03:00:00Z");
    struct Case {
        const char* text;
        std::optional<TimestampVn> expected;
    };
    // A moment up to and including now is Due, one up to exactly 24 hours ahead is WithinDay, and
    // one second more is Later. Those last two show the same text, as seconds are not displayed.
    // Shown times are moved to +07:00, so 17:05Z on 31 December becomes 00:05 on 1 January. Text
    // without a zone is not converted and text that cannot be read is shown as it is; both count
    // as Later.
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"2025-03-07T13:00:00Z", TimestampVn{"07/03/2025 20:00 (+07:00)", TimeUrgency::WithinDay}},
        {"2025-03-07T02:59:59Z", TimestampVn{"07/03/2025 09:59 (+07:00)", TimeUrgency::Due}},
        {"2025-03-07T03:00:00Z", TimestampVn{"07/03/2025 10:00 (+07:00)", TimeUrgency::Due}},
        {"2025-03-08T03:00:00Z", TimestampVn{"08/03/2025 10:00 (+07:00)", TimeUrgency::WithinDay}},
        {"2025-03-08T03:00:01Z", TimestampVn{"08/03/2025 10:00 (+07:00)", TimeUrgency::Later}},
        {"2025-03-07T20:30:00+07:00", TimestampVn{"07/03/2025 20:30 (+07:00)", TimeUrgency::WithinDay}},
        {"2025-12-31T17:05:00Z", TimestampVn{"01/01/2026 00:05 (+07:00)", TimeUrgency::Later}},
        {"2025-03-07T10:00:00", TimestampVn{"2025-03-07 10:00:00", TimeUrgency::Later}},
        {"giờ nào đó", TimestampVn{"giờ nào đó", TimeUrgency::Later}},
    };
    for (const auto& c : cases) EXPECT_EQ(format_timestamp_vn_at(c.text, now), c.expected) << c.text;
}

TEST(QuoteBuilderHelpers, FormatTimestampVnUsesTheInstalledClock) {
    test::TestClock clock("2025-03-07 10:00:00");
    auto shown = format_timestamp_vn("2025-03-07T13:00:00Z");
    ASSERT_TRUE(shown);
    // Only the urgency is checked, since it is the part that depends on the clock.
    EXPECT_EQ(shown->urgency, TimeUrgency::WithinDay);
}

TEST(QuoteBuilderHelpers, SmallTexts) {
    EXPECT_EQ(quote_document_reference("BG-20250307-001", 2), "BG-20250307-001.2");
    Customer c;
    c.name = "  Anh Tuấn ";
    // A company name of blanks counts as missing, so the person's name is shown; once a real
    // company name is set, it wins. Both come out trimmed.
    c.company_name = "   ";
    EXPECT_EQ(customer_display_name(c), "Anh Tuấn");
    c.company_name = " Công ty Hòa Bình ";
    EXPECT_EQ(customer_display_name(c), "Công ty Hòa Bình");
    EXPECT_EQ(row_label_or_dash("  ", "\t"), "—");
    EXPECT_EQ(row_label_or_dash(" ", " SKU-1 "), "SKU-1");
    EXPECT_EQ(row_label_or_dash("Tên", "SKU-1"), "Tên");
}

// The role is decisive first: purchasing is refused even a new quotation. Then the status lock
// applies to saved quotations only, so Sent blocks an admin at id 5 but not at id 0. Ownership
// matters to sales alone, and a quotation without an owner is open to them.
TEST(QuoteBuilderHelpers, EditRightsMatrix) {
    using S = QuoteStatus;
    struct Case {
        UserRole role;
        std::int64_t id;
        std::optional<S> saved;
        const char* owner;
        const char* user;
        bool expected;
        const char* why;
    };
    // Pending approval is the one status here whose answer depends on the role: a manager may
    // edit, while sales may not, even as the owner.
    const Case cases[] = {
        {UserRole::Sales, 0, std::nullopt, "", "u1", true, "new quotation"},
        {UserRole::Sales, 5, S::Draft, " U1 ", "u1", true, "own, case and blanks ignored"},
        {UserRole::Sales, 5, S::Draft, "u2", "u1", false, "another sales user's"},
        {UserRole::Manager, 5, S::Draft, "u2", "u1", true, "manager edits anyone's"},
        {UserRole::Admin, 5, S::Sent, "", "", false, "sent is locked"},
        {UserRole::Admin, 5, S::Approved, "", "", false, "approved is locked"},
        {UserRole::Admin, 5, S::Superseded, "", "", false, "superseded is locked"},
        {UserRole::Admin, 0, S::Sent, "", "", true, "an unsaved quotation is never locked"},
        {UserRole::Manager, 5, S::PendingApproval, "", "", true, "manager may edit pending"},
        {UserRole::Sales, 5, S::PendingApproval, "u1", "u1", false, "sales waits for approval"},
        {UserRole::Purchasing, 0, std::nullopt, "", "", false, "purchasing is read-only"},
        {UserRole::Accountant, 5, S::Draft, "", "", false, "accountant is read-only"},
        {UserRole::Sales, 5, S::Negotiating, "", "u1", true, "a quotation without creator"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(can_edit_open_quote(c.role, c.id, c.saved, c.owner, c.user), c.expected) << c.why;
}

// The catalog id is tried before the SKU, and SKUs are compared trimmed and without regard to
// case. The result is a position in the list, so 0 is a valid hit and only nullopt means not
// found. A blank SKU finds nothing.
TEST(QuoteBuilderHelpers, FindBuilderLine) {
    std::vector<QuoteItem> lines(3);
    lines[0].sku = "AB-1";
    lines[1].catalog_item_id = 42;
    lines[1].sku = "X";
    lines[2].sku = " PUMP-7 ";
    EXPECT_EQ(find_builder_line(lines, 42, ""), 1u);
    EXPECT_EQ(find_builder_line(lines, 0, "  pump-7 "), 2u);
    EXPECT_EQ(find_builder_line(lines, 99, "ab-1"), 0u);  // no such item: falls back to the SKU
    EXPECT_EQ(find_builder_line(lines, std::nullopt, "   "), std::nullopt);
    EXPECT_EQ(find_builder_line(lines, 99, "nope"), std::nullopt);
}

TEST(QuoteBuilderHelpers, LineFromSourcingRequest) {
    // Nearly every field here needs a default or a clean-up: id 0 becomes no id, a blank unit
    // becomes "Cái", quantity 0 becomes 1, and the VAT of -5 passed below becomes 0.
    SourcingRequest r;
    r.catalog_item_id = 0;
    r.sku = " SKU-9 ";
    r.item_name = " Van điện từ ";
    r.unit = "  ";
    r.requested_qty = 0;
    r.floor_price = 80'000;
    r.suggested_sell_price = 0;
    r.cost_price = 60'000;
    r.lead_time = " 2 tuần ";
    r.public_note = " giao tại kho ";
    QuoteItem sales = line_from_sourcing_request(r, UserRole::Sales, -5);
    EXPECT_EQ(sales.catalog_item_id, std::nullopt);
    EXPECT_EQ(sales.sku, "SKU-9");
    EXPECT_EQ(sales.item_name, "Van điện từ");
    EXPECT_EQ(sales.unit, "Cái");
    EXPECT_EQ(sales.quantity, 1.0);
    EXPECT_EQ(sales.unit_price, 80'000);  // no quoted price: the floor price
    EXPECT_EQ(sales.cost_price, 0);       // Sales never gets the cost
    EXPECT_EQ(sales.line_total, 80'000);
    EXPECT_EQ(sales.custom_fields.at("lead_time"), "2 tuần");
    EXPECT_EQ(sales.note, "giao tại kho");
    EXPECT_EQ(sales.vat_percent, 0);
    EXPECT_EQ(sales.sourcing_status, SourcingStatus::Priced);

    // The same request with real values. The floor price is still set, so this also shows that a
    // suggested price goes before it, and that a manager receives the cost withheld from sales.
    r.catalog_item_id = 7;
    r.requested_qty = 2.5;
    r.suggested_sell_price = 100'001;
    QuoteItem manager = line_from_sourcing_request(r, UserRole::Manager, 8);
    EXPECT_EQ(manager.catalog_item_id, 7);
    EXPECT_EQ(manager.cost_price, 60'000);
    EXPECT_EQ(manager.unit_price, 100'001);
    // The exact half matters: rounding to the even neighbour would give 250,002.
    EXPECT_EQ(manager.line_total, 250'003);  // 250002.5 rounded half away from zero
    EXPECT_EQ(manager.vat_percent, 8);
}

TEST(QuoteBuilderHelpers, QuoteLineFromCatalogItem) {
    CatalogItem item;
    item.id = 3;
    item.sku = "M-1";
    item.name = "Motor";
    item.unit = "";
    item.sell_price = 1'500'000;
    // A cost of 0 means unknown, so the latest sourcing cost of 900,000 is used. Further down a
    // cost of 1 is enough to be kept. The floor price plays no part in the line's price, which is
    // the sell price.
    item.cost_price = 0;
    item.latest_sourcing_cost = 900'000;
    item.floor_price = 1'200'000;
    item.image_hash = "abc";
    item.custom_fields = {{"brand", "ABB"}};
    QuoteItem line = quote_line_from_catalog_item(item, 4, -5);
    EXPECT_EQ(line.unit, "Cái");
    EXPECT_EQ(line.cost_price, 900'000);
    EXPECT_EQ(line.vat_percent, 0);
    EXPECT_EQ(line.line_total, 1'500'000);
    EXPECT_EQ(line.sort_order, 4);
    EXPECT_EQ(line.custom_fields.at("brand"), "ABB");
    item.cost_price = 1;
    EXPECT_EQ(quote_line_from_catalog_item(item, 1, 10).cost_price, 1);
}

// Marks are kept by line position, so they must follow their lines when the list changes.
// Inserting at 2 leaves 1 alone and moves 3 to 4; removing 1 drops its mark and moves 3 to 2. A
// swap moves a mark only when one of the two positions has it, so with both marked the set looks
// unchanged.
TEST(QuoteBuilderHelpers, LinePositionMoves) {
    LinePositionSet s{1, 3};
    shift_line_indices_after_insert(s, 2);
    EXPECT_EQ(s, (LinePositionSet{1, 4}));
    s = {1, 3};
    shift_line_indices_after_remove(s, 1);
    EXPECT_EQ(s, (LinePositionSet{2}));
    s = {1, 3};
    swap_line_indices(s, 3, 4);
    EXPECT_EQ(s, (LinePositionSet{1, 4}));
    s = {1, 3};
    swap_line_indices(s, 1, 3);
    EXPECT_EQ(s, (LinePositionSet{1, 3}));

    LineTextMap t{{1, "a"}, {3, "b"}};
    swap_line_texts(t, 3, 0);
    EXPECT_EQ(t, (LineTextMap{{1, "a"}, {0, "b"}}));
    shift_line_texts_after_remove(t, 0);
    EXPECT_EQ(t, (LineTextMap{{0, "a"}}));
    // The entry at the insert position moves as well, from 0 to 1, because the new line takes its
    // place.
    shift_line_texts_after_insert(t, 0);
    EXPECT_EQ(t, (LineTextMap{{1, "a"}}));
}

TEST(QuoteBuilderHelpers, SourcingIndexKeepsTheNewestRequestOfEachLine) {
    std::vector<SourcingRequest> rows(4);
    rows[0].id = 9, rows[0].quote_item_id = 5;
    rows[1].id = 8, rows[1].quote_item_id = std::nullopt;
    rows[2].id = 7, rows[2].quote_item_id = 5;
    rows[3].id = 6, rows[3].quote_item_id = 0;
    auto index = index_latest_sourcing_by_line(rows);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.at(5).id, 9);
}

TEST(QuoteBuilderHelpers, MissingImageKeysInLineOrderOnce) {
    std::vector<QuoteItem> lines(5);
    lines[0].image_hash = "b";
    lines[1].image_hash = "";
    lines[2].image_hash = "a";
    lines[3].image_hash = "b";
    lines[4].image_hash = "c";
    // "a" is already at hand, the empty hash means no picture, and the second "b" is a repeat,
    // which leaves "b" and "c" in the order of the lines.
    EXPECT_EQ(missing_line_image_keys(lines, {"a"}), (std::vector<std::string>{"b", "c"}));
}

TEST(QuoteBuilderHelpers, RemainingQuantity) {
    OrderedQtyMap ordered{{1, 3.0}, {2, 10.0}};
    // Quantity less what was ordered, never below 0: 5 - 3 gives 2, and 5 - 10 gives 0.
    EXPECT_DOUBLE_EQ(remaining_line_qty(1, 5.0, ordered), 2.0);
    EXPECT_DOUBLE_EQ(remaining_line_qty(2, 5.0, ordered), 0.0);
    EXPECT_DOUBLE_EQ(remaining_line_qty(0, 5.0, ordered), 5.0);  // unsaved line
    EXPECT_DOUBLE_EQ(remaining_line_qty(1, 1e-10, ordered), 0.0);
    std::vector<QuoteItem> lines(2);
    lines[0].id = 2, lines[0].quantity = 10.0;
    // The excess of 0.0000005 is treated as rounding noise, so nothing remains; the excess of
    // 0.00001 further down counts as a real remainder.
    lines[1].id = 1, lines[1].quantity = 3.0000005;
    EXPECT_FALSE(any_line_has_remaining_qty(lines, ordered));
    lines[1].quantity = 3.00001;
    EXPECT_TRUE(any_line_has_remaining_qty(lines, ordered));
}

TEST(QuoteBuilderHelpers, QuoteLineNeedsSourcing) {
    const AvailableStockMap stock{{1, 5.0}};
    struct Case {
        QuoteItem line;
        bool expected;
        const char* why;
    };
    // Asks for 99 with only 5 in stock, and still needs nothing: a request already under way
    // outranks the stock check, so it is not sent twice.
    QuoteItem pending = catalog_line(1, 99);
    pending.sourcing_status = SourcingStatus::PendingSourcing;
    QuoteItem no_source = catalog_line(1, 1);
    no_source.sourcing_status = SourcingStatus::NoSource;
    QuoteItem free_text = catalog_line(1, 1);
    free_text.catalog_item_id.reset();
    // Stock is enough when it equals the quantity, but an excess of only 0.000001 is already too
    // much. An item absent from the map counts as having no stock. A price of 0 or the status
    // NoSource calls for sourcing even when the stock would do.
    const Case cases[] = {
        {catalog_line(1, 5.0), false, "exactly the available stock"},
        {catalog_line(1, 5.000001), true, "just beyond the stock"},
        {catalog_line(1, 1, 0), true, "priced 0 though in stock"},
        {pending, false, "already with purchasing"},
        {no_source, true, "no source"},
        {free_text, true, "not in the catalog"},
        {catalog_line(0, 1), true, "catalog id 0"},
        {catalog_line(2, 1), true, "item missing from the map"},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_line_needs_sourcing(c.line, stock), c.expected) << c.why;
}

// Line numbers are positions counted from 1, and a skipped line still uses its number, so the
// first report is #2. One line can give several reports, the sourcing state before the expired
// price. A line without a name is called by its number alone, and a price valid until today has
// not expired.
TEST(QuoteBuilderHelpers, ListUnreadyQuoteLines) {
    std::vector<QuoteItem> lines(4);
    lines[0].quantity = 0;  // skipped but numbered
    lines[0].sourcing_status = SourcingStatus::PendingSourcing;
    lines[1].quantity = 1;
    lines[1].item_name = " Van ";
    lines[1].sourcing_status = SourcingStatus::PendingSourcing;
    lines[1].price_valid_until = " 01/03/2025 ";
    lines[2].quantity = 2;
    lines[2].sourcing_status = SourcingStatus::NoSource;
    lines[3].quantity = 1;
    lines[3].item_name = "Bơm";
    lines[3].price_valid_until = "2025-03-07";
    EXPECT_EQ(list_unready_quote_lines(lines, "2025-03-07"),
              (std::vector<std::string>{"#2 Van: đang chờ Mua hàng báo giá",
                                        "#2 Van: giá NCC đã hết hiệu lực (01/03/2025)",
                                        "Dòng #3: Mua hàng báo Không nguồn"}));
}

TEST(QuoteBuilderHelpers, QuoteReadyForImmediateOrder) {
    const std::string today = "2025-03-07";
    Quote base;
    base.id = 10;
    base.status = QuoteStatus::Draft;
    base.valid_until = "2025-03-20";
    CompanySettings settings;
    settings.min_margin_pct = 10.0;
    const AvailableStockMap stock{{1, 5.0}, {2, 1.0}};
    // The two lines share item 1 and ask for 3 + 2, exactly the 5 available, so the ready case
    // also tests the stock limit.
    const std::vector<QuoteItem> good = {catalog_line(1, 3), catalog_line(1, 2)};

    struct Case {
        UserRole role;
        Quote quote;
        std::vector<QuoteItem> lines;
        bool dirty;
        bool expected;
        const char* why;
    };
    // Each refused case starts from the ready one and changes a single thing, so its reason text
    // names the only possible cause.
    std::vector<Case> cases;
    cases.push_back({UserRole::Manager, base, good, false, true, "ready"});
    cases.push_back({UserRole::Purchasing, base, good, false, true, "purchasing may dispatch"});
    cases.push_back({UserRole::Sales, base, good, false, false, "sales may not"});
    cases.push_back({UserRole::Manager, base, good, true, false, "unsaved edits"});
    cases.push_back({UserRole::Manager, base, {}, false, false, "no lines"});
    {
        Quote q = base;
        q.id = 0;
        cases.push_back({UserRole::Manager, q, good, false, false, "never saved"});
    }
    {
        Quote q = base;
        q.valid_until = "06/03/2025";
        cases.push_back({UserRole::Manager, q, good, false, false, "expired"});
    }
    for (QuoteStatus s : {QuoteStatus::PendingApproval, QuoteStatus::Rejected, QuoteStatus::Expired,
                          QuoteStatus::Superseded}) {
        Quote q = base;
        q.status = s;
        cases.push_back({UserRole::Manager, q, good, false, false, "status not orderable"});
    }
    {
        auto lines = good;
        lines[1].catalog_item_id.reset();
        cases.push_back({UserRole::Manager, base, lines, false, false, "a line outside the catalog"});
    }
    {
        auto lines = good;
        // Neither line is too large by itself; only the sum per item, 3 + 2 + 0.5 = 5.5, goes
        // beyond 5.
        lines.push_back(catalog_line(1, 0.5));
        cases.push_back({UserRole::Manager, base, lines, false, false, "summed beyond the stock"});
    }
    {
        auto lines = good;
        lines[0].price_valid_until = "2025-03-01";
        cases.push_back({UserRole::Manager, base, lines, false, false, "supplier price expired"});
    }
    {
        auto lines = good;
        lines[0].sourcing_status = SourcingStatus::NoSource;
        cases.push_back({UserRole::Manager, base, lines, false, false, "no source"});
    }
    {
        std::vector<QuoteItem> lines = {catalog_line(1, 0)};
        cases.push_back({UserRole::Manager, base, lines, false, false, "nothing summed"});
    }
    // Below the minimum margin: cost 50.000 of 52.000 is under 10 %.
    std::vector<QuoteItem> thin = {catalog_line(1, 1, 52'000)};
    cases.push_back({UserRole::Manager, base, thin, false, false, "pricing policy broken"});
    {
        Quote q = base;
        q.status = QuoteStatus::Approved;
        cases.push_back({UserRole::Manager, q, thin, false, true, "approved skips the policy"});
    }
    {
        Quote q = base;
        q.approved_by = "Quản lý A";
        cases.push_back({UserRole::Manager, q, thin, false, true, "approved earlier skips the policy"});
    }
    for (const auto& c : cases)
        EXPECT_EQ(quote_ready_for_immediate_order(c.role, c.quote, c.lines, stock, settings, c.dirty, today),
                  c.expected)
            << c.why;
}

TEST(QuoteBuilderHelpers, MarginApprovalErrors) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The answer rests on the wording alone, matched without regard to case, Vietnamese letters
    // included. Rewording such an error message can therefore change how it is classed.
    const Case cases[] = {
        {"CHIẾT KHẤU vượt trần", true},
        {"Cần Quản lý DUYỆT", true},
        {"Biên Lợi Nhuận thấp", true},
        {"Dưới GIÁ SÀN", true},
        {"Ngoại lệ giá chưa được phép", true},
        {"Margin too low", true},
        {"Không đủ tồn kho cho dòng #2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_margin_approval_error(c.text), c.expected) << c.text;
}

// For sales, the lines about margin and missing cost are replaced by one general sentence that
// gives away no figures, and the rest is trimmed with empty lines dropped. A manager gets the text
// untouched, and text of blanks alone is returned as it came.
TEST(QuoteBuilderHelpers, FilterTextLinesForRole) {
    const std::string text =
        "Biên lợi nhuận gộp (3.00%) thấp hơn mức tối thiểu (10.00%)\n"
        "  Không đủ tồn kho  \n\n"
        "Dòng #1 thiếu giá vốn";
    EXPECT_EQ(filter_text_lines_for_role(UserRole::Sales, text),
              "Đơn hàng cần Quản lý duyệt chính sách giá bán trước khi xác nhận.\nKhông đủ tồn kho");
    EXPECT_EQ(filter_text_lines_for_role(UserRole::Manager, text), text);
    EXPECT_EQ(filter_text_lines_for_role(UserRole::Sales, " \n "), " \n ");
}

TEST(QuoteBuilderHelpers, DepositAmountForPercent) {
    struct Case {
        std::int64_t total;
        std::int64_t percent;
        std::int64_t expected;
    };
    // Rounded to the nearest whole amount, halves upwards: 50 % of 101 is 50.5 and gives 51.
    // Percents above 100 act as 100, and a total of 0 or less gives 0. The INT64_MAX case shows
    // that total × percent must not be computed in 64 bits, where it would overflow.
    const Case cases[] = {
        {1'234'567, 30, 370'370}, {1'234'567, 100, 1'234'567}, {1'234'567, 0, 0},
        {1'234'567, 150, 1'234'567}, {0, 50, 0},           {-100, 50, 0},
        {101, 50, 51},             {INT64_MAX, 50, INT64_MAX / 2 + 1}, {1'234'567, 99, 1'222'221},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deposit_amount_for_percent(c.total, c.percent), c.expected)
            << c.total << " at " << c.percent << "%";
}

TEST(QuoteBuilderHelpers, ReceiptTransferNote) {
    // A second argument above 0 gives the COC prefix and 0 gives TT; the order number is trimmed.
    EXPECT_EQ(format_receipt_transfer_note(" SO-0001 ", 500), "COC SO-0001");
    EXPECT_EQ(format_receipt_transfer_note("SO-0001", 0), "TT SO-0001");
}

TEST(QuoteBuilderHelpers, CreditWarningText) {
    auto summary = [](std::int64_t limit, std::int64_t overdue, std::int64_t outstanding,
                      std::int64_t advance) {
        b2b::CustomerCreditSummary s;
        s.credit_limit = limit;
        s.overdue_ar = overdue;
        s.outstanding_ar = outstanding;
        s.customer_advance_credit = advance;
        return std::optional(s);
    };
    const std::string head = "Cảnh báo công nợ / tín dụng: Khách hàng đang có ";
    const std::string tail =
        ". Đơn hàng có thể bị Cổng Tín dụng chặn xuất kho nếu chưa thu hồi nợ, đặt cọc hoặc được "
        "Quản lý duyệt ngoại lệ.";
    struct Case {
        std::uint8_t mode;
        std::optional<b2b::CustomerCreditSummary> s;
        std::int64_t amount;
        std::optional<std::string> expected;
        const char* why;
    };
    // An overdue debt warns by itself. The limit part adds the order to the outstanding debt and
    // warns only above the limit: 4,000,000 + 2,000,000 exceeds 5,000,000 but not 6,000,000. A
    // limit of 0 means none is set, so the first case speaks of the overdue debt alone. The
    // customer's advance is taken off first, which leaves 500 + 2,000 - 10,000 below any limit.
    const Case cases[] = {
        {0, summary(0, 2'000'000, 2'000'000, 0), 0, head + "nợ quá hạn 2.000.000 đ" + tail,
         "overdue, no limit"},
        {0, summary(5'000'000, 1'000, 4'000'000, 0), 2'000'000,
         head + "nợ quá hạn 1.000 đ và công nợ dự kiến 6.000.000 đ vượt hạn mức 5.000.000 đ" + tail,
         "both parts, overdue first"},
        {0, summary(6'000'000, 0, 4'000'000, 0), 2'000'000, std::nullopt, "limit equal to the debt"},
        {0, summary(1'000, 0, 500, 10'000), 2'000, std::nullopt, "credit balance covers everything"},
        {0, summary(1'000, 0, 900, 0), -5'000, std::nullopt, "a negative order counts as 0"},
        {3, summary(0, 2'000'000, 0, 0), 0, std::nullopt, "mode 3 turns it off"},
        {0, std::nullopt, 1'000, std::nullopt, "no summary"},
    };
    for (const auto& c : cases) EXPECT_EQ(build_credit_warning_text(c.mode, c.s, c.amount), c.expected) << c.why;
}

TEST(QuoteBuilderHelpers, LineMarksMoveTogether) {
    LineMarks m;
    m.mark_qty(3, "0");
    m.mark_price(1, "abc");
    m.shift_after_remove(1);
    EXPECT_TRUE(m.invalid_price_lines.empty());
    EXPECT_EQ(m.invalid_qty_texts, (LineTextMap{{2, "0"}}));
    m.swap(2, 0);
    EXPECT_EQ(m.invalid_qty_lines, (LinePositionSet{0}));
    m.shift_after_insert(0);
    EXPECT_EQ(m.invalid_qty_texts, (LineTextMap{{1, "0"}}));
    m.forget(1);
    EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace zarem::ui::quote_builder
