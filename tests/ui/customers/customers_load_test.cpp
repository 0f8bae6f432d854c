/*
 * Checks the plain rules behind the customer screens, calling the list, table, form and
 * spreadsheet functions directly, with no window and no database. Two small builders make the
 * customers and credit summaries, and most tests walk a table of cases, feeding one row at a time
 * to a function and comparing the result. The list test sends one request object through several
 * filters, so role, user, filter and search text carry over from step to step until they are set
 * again. Vietnamese messages are compared in full, so a change of wording in the form functions
 * must be made here as well.
 */
#include "ui/customers/customers_load.h"

#include <gtest/gtest.h>

#include "models/json_columns.h"
#include "ui/customers/customer_dialogs.h"
#include "ui/customers/customer_excel.h"
#include "ui/customers/customers_table.h"

namespace zarem::ui::customers {
namespace {

// Starts from new_empty_customer(), so a test sets only the fields it is about and the rest keep
// the usual defaults. Leaving out the last two arguments gives a customer that nobody owns.
Customer customer(std::int64_t id, std::string name, std::string owner_id = {}, std::string owner_name = {}) {
    Customer c = new_empty_customer();
    c.id = id;
    c.name = std::move(name);
    c.owner_sales_id = std::move(owner_id);
    c.owner_sales_name = std::move(owner_name);
    return c;
}

// The amounts go by position: outstanding, overdue, advance, backlog. summary(3, 0, 0, 40) is
// therefore a customer who owes nothing and has paid 40 ahead.
b2b::CustomerCreditSummary summary(std::int64_t id, std::int64_t outstanding, std::int64_t overdue = 0,
                                   std::int64_t advance = 0, std::int64_t backlog = 0) {
    b2b::CustomerCreditSummary s;
    s.customer_id = id;
    s.outstanding_ar = outstanding;
    s.overdue_ar = overdue;
    s.customer_advance_credit = advance;
    s.undelivered_so_backlog = backlog;
    return s;
}

// Ownership is decided by id when both sides have one, and by name or e-mail only when either id
// is blank. That is why "u-2"/"Lan" does not belong to user "u-1" named "Lan", while an ownerless
// id with the name "Lan" does.
TEST(CustomersLoad, MineRule) {
    struct Case {
        const char* owner_id;
        const char* owner_name;
        CustomerSessionUser user;
        bool mine;
    };
    const Case cases[] = {
        {"u-1", "Lan", {"U-1 ", "", "", false}, true},          // ids, case and blanks ignored
        {"u-2", "Lan", {"u-1", "Lan", "", false}, false},      // both ids: the name never counts
        {"", "Lan", {"u-1", " lan ", "", false}, true},        // no owner id: by name
        {"", "lan@x.vn", {"", "", "LAN@x.vn", false}, true},   // or by e-mail
        {"", "  ", {"", "", "", false}, false},                // blank owner name is nobody's
        {"", "Lan", {"", "", "", false}, false},               // blank user texts match nothing
        {"u-1", "Lan", {"", "Lan", "", false}, true},          // user without id: by name
        {"", "Lan", {"", "Lan", "", true}, false},             // signed out: nothing is mine
    };
    for (const Case& c : cases) {
        EXPECT_EQ(customer_is_mine(customer(1, "A", c.owner_id, c.owner_name), c.user), c.mine)
            << c.owner_id << "/" << c.owner_name << " vs " << c.user.id << "/" << c.user.name;
    }
}

// The list runs from id 5 down to 1, and the expected ids keep that order, so filtering must not
// reorder the rows it keeps.
TEST(CustomersLoad, CountsFiltersSearchAndOwners) {
    std::vector<Customer> list = {customer(5, "Anh Tuấn", "u-1", "Lan"), customer(4, "Chị Hoa", "", "lan"),
                                  customer(3, "Ông Ba", "", "Hùng"), customer(2, "Cô Tư"), customer(1, "Bé Năm")};
    // Customer 5 owes 200 against this limit of 100 and is the one customer counted as over the
    // limit.
    list[0].credit_limit = 100;
    // Customer 4 owes 900, more than customer 5, yet a limit of 0 means no ceiling and keeps it
    // out of the over-limit count.
    list[1].credit_limit = 0;  // never over its limit
    // Only the contact of customer 2 holds this text. The search "ke toan vy" must find it, which
    // takes both reading the stored JSON and ignoring accents.
    list[3].extra_contacts = serialize_customer_contacts_json({{"Kế toán Vy", "Kế toán", "0909", "vy@x.vn"}});
    // Customers 2 and 1 get no entry at all, which must count as owing nothing. Customer 3 has an
    // entry with only an advance, so it is no debtor either, and two customers with receivables
    // remain.
    auto map = std::make_shared<CreditSummaryMap>();
    map->emplace(5, summary(5, 200, 50));
    map->emplace(4, summary(4, 900));
    map->emplace(3, summary(3, 0, 0, 40));

    CustomerListRequest r;
    r.role = UserRole::Admin;
    r.user = {"u-1", "Lan", "", false};
    auto all = filter_customer_list(list, map, r);
    EXPECT_EQ(all.total_count, 5u);
    EXPECT_EQ(all.rows.size(), 5u);
    EXPECT_EQ(all.count_has_ar, 2u);
    EXPECT_EQ(all.count_overdue, 1u);
    EXPECT_EQ(all.count_over_limit, 1u);
    EXPECT_EQ(all.count_mine, 2u);  // by id, and "lan" by name
    ASSERT_EQ(all.owner_options.size(), 2u);  // "Lan" once (first seen), then "Hùng"
    EXPECT_EQ(all.owner_options[0], (SalesOwnerPair{"u-1", "Lan"}));
    EXPECT_EQ(all.owner_options[1], (SalesOwnerPair{"", "Hùng"}));

    struct Case {
        CustomerListFilter filter;
        std::string search;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {CustomerListFilter::HasAr, "", {5, 4}},
        {CustomerListFilter::Overdue, "", {5}},
        {CustomerListFilter::OverLimit, "", {5}},
        {CustomerListFilter::Mine, "", {5, 4}},
        {CustomerListFilter::All, "   ", {5, 4, 3, 2, 1}},
        {CustomerListFilter::All, "tuan", {5}},
        {CustomerListFilter::All, "ke toan vy", {2}},  // the extra contact's parsed fields
        {CustomerListFilter::All, "role_title", {}},   // never the JSON keys
        {CustomerListFilter::All, "email", {}},
        {CustomerListFilter::HasAr, "hoa", {4}},
    };
    // Role and user stay as set above, so each row of the table changes the filter and the search
    // text alone.
    for (const Case& c : cases) {
        r.filter = c.filter;
        r.search = c.search;
        auto got = filter_customer_list(list, map, r);
        std::vector<std::int64_t> ids;
        for (const auto& x : got.rows) ids.push_back(x.id);
        EXPECT_EQ(ids, c.ids) << static_cast<int>(c.filter) << " '" << c.search << "'";
        // The total describes the whole list whatever the filter or search keeps. The view needs
        // both numbers for texts such as "1 / 45".
        EXPECT_EQ(got.total_count, 5u);
    }

    // Purchasing sees no figures: chips count 0 and the receivable filters keep nothing.
    r.role = UserRole::Purchasing;
    // The last case left "hoa" in the request. Clearing it makes sure the empty result below comes
    // from the role and not from the search.
    r.search.clear();
    r.filter = CustomerListFilter::HasAr;
    auto purchasing = filter_customer_list(list, map, r);
    EXPECT_EQ(purchasing.count_has_ar, 0u);
    EXPECT_TRUE(purchasing.rows.empty());
    // The summaries pointer must be set even when the figures are withheld, because callers read
    // through it without a check, as this line does.
    EXPECT_TRUE(purchasing.summaries->empty());
}

// The last argument of the cell functions tells whether the reader may see receivables. With a
// null summary, true gives a plain zero balance and false hides the figure.
TEST(CustomersTable, CreditTermsAndBalancePill) {
    struct Terms {
        std::int64_t limit;
        std::int32_t days;
        const char* shown;
    };
    const Terms terms[] = {
        {50000000, 30, "50.000.000 (30n)"},
        {0, 30, "—"},  // payment terms alone are no credit limit
        {50000000, 0, "50.000.000 đ"},
        {0, 0, "—"},
    };
    for (const Terms& t : terms)
        EXPECT_EQ(customer_credit_terms_text(t.limit, t.days), t.shown) << t.limit << " / " << t.days;
    // The same rule seen through the table cell: 30 days without a limit must still show the dash,
    // so the cell and the text function agree.
    Customer terms_only = customer(1, "A");
    terms_only.payment_terms_days = 30;
    EXPECT_EQ(customer_cell_look(terms_only, nullptr, "credit_limit", true).text, "—");

    struct Case {
        std::int64_t limit;
        b2b::CustomerCreditSummary s;
        bool has_summary;
        std::string text;
        BadgeTone tone;
        bool pill;
    };
    // The order of precedence shows in the first two rows. Both owe 500 against a limit of 100,
    // but 10 overdue turns the mark from "VHM" into "QH". An advance or a backlog appears only in
    // rows where nothing is outstanding.
    const Case cases[] = {
        {100, summary(1, 500, 10), true, "500 đ · QH", BadgeTone::Danger, true},  // overdue before over-limit
        {100, summary(1, 500), true, "500 đ · VHM", BadgeTone::Danger, true},
        {0, summary(1, 500), true, "500 đ", BadgeTone::Warning, true},  // limit 0 is never over
        {1000, summary(1, 500), true, "500 đ", BadgeTone::Warning, true},
        {0, summary(1, 0, 0, 70000), true, "Ứng 70.000 đ", BadgeTone::Success, true},
        {0, summary(1, 0, 0, 0, 9), true, "0 đ (Chờ giao)", BadgeTone::Neutral, false},
        {0, {}, false, "0 đ", BadgeTone::Neutral, false},
    };
    for (const Case& c : cases) {
        Customer x = customer(1, "A");
        x.credit_limit = c.limit;
        // A row marked as having no summary passes null instead of a zeroed summary, the way a
        // customer without an entry in the map reaches this function.
        const CustomerCellLook look = customer_cell_look(x, c.has_summary ? &c.s : nullptr, "ar_balance", true);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.pill, c.pill) << c.text;
        // The tone is compared only for cells drawn as a pill; the Neutral in the other rows just
        // fills the field.
        if (c.pill) {
            EXPECT_EQ(look.tone, c.tone) << c.text;
        }
    }
    // A hidden balance is a dash on the painted cell but an empty string in the plain cell text,
    // so the two functions differ here on purpose of the caller.
    EXPECT_EQ(customer_cell_look(customer(1, "A"), nullptr, "ar_balance", false).text, "—");
    EXPECT_EQ(customer_table_cell_text(customer(1, "A"), nullptr, "ar_balance", false), "");

    // The pill counts the extra contacts alone, without the customer itself: two contacts give
    // "+2".
    Customer named = customer(1, "A");
    named.extra_contacts = serialize_customer_contacts_json({{"B", "", "", ""}, {"C", "", "", ""}});
    EXPECT_EQ(customer_cell_look(named, nullptr, "name", true).extra_pill, "+2");
    // Contacts that cannot be parsed count as none, so a damaged record still gets a normal name
    // cell.
    named.extra_contacts = "not json";
    EXPECT_EQ(customer_cell_look(named, nullptr, "name", true).extra_pill, "");
}

// Only the Sales role can be locked out. A customer without an owner stays open to Sales, ids are
// compared without regard to case and outer blanks, and a Sales user with no id is locked out of
// every owned customer.
TEST(CustomersTable, LockedForSalesAndCloneRecord) {
    struct Case {
        UserRole role;
        const char* owner;
        const char* me;
        bool locked;
    };
    const Case cases[] = {
        {UserRole::Sales, "", "u-1", false},     {UserRole::Sales, "u-1", " U-1", false},
        {UserRole::Sales, "u-2", "u-1", true},   {UserRole::Sales, "u-2", "", true},
        {UserRole::Manager, "u-2", "u-1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(customer_locked_for_sales(c.role, c.owner, c.me), c.locked) << c.owner << "/" << c.me;

    // Every group of fields gets a value here, so that a field the clone should drop cannot pass
    // by having been empty from the start.
    Customer src = customer(9, "  Anh Tuấn ", "u-1", "Lan");
    src.cloud_id = 4;
    src.company_name = "Minh Long";
    src.tax_code = "0312";
    src.phone = "0901";
    src.email = "a@b.vn";
    src.address = "Q1";
    src.note = "n";
    src.credit_limit = 5;
    src.payment_terms_days = 7;
    src.extra_contacts = R"([{"name":"B"}])";
    // The clone keeps the descriptive fields but starts as a new record: no local or cloud id, no
    // owner, no credit limit and no extra contacts. Keeping an id would tie the copy to the record
    // it was taken from.
    const Customer c = clone_customer_for_form(src);
    EXPECT_EQ(c.id, 0);
    EXPECT_FALSE(c.cloud_id);
    // The name is trimmed before the suffix is added, so the blanks around "  Anh Tuấn " do not
    // end up inside the new name.
    EXPECT_EQ(c.name, "Anh Tuấn (Bản sao)");
    EXPECT_EQ(c.company_name, "Minh Long");
    EXPECT_EQ(c.tax_code, "0312");
    EXPECT_EQ(c.note, "n");
    EXPECT_EQ(c.owner_sales_name, "");
    EXPECT_EQ(c.credit_limit, 0);
    EXPECT_EQ(c.extra_contacts, "[]");
    // A blank name gets no suffix, which leaves the field empty instead of showing a lone "(Bản
    // sao)".
    src.name = "   ";
    EXPECT_EQ(clone_customer_for_form(src).name, "");
}

// The hint functions return a value only when there is something to say, so false means the input
// is acceptable. Empty and blank tax codes are acceptable too, since the field may be left out.
TEST(CustomerForm, HintsChipAndCreditInputs) {
    for (const char* ok : {"0101234567-001", "0101234567 001", "010123456789", "", "  "})
        EXPECT_FALSE(customer_tax_code_hint(ok)) << ok;
    for (const char* bad : {"0101-234", "01012345A7", "01234"}) EXPECT_TRUE(customer_tax_code_hint(bad)) << bad;
    // Spaces do not count: this number has 10 digits. The two below fail on either side of the
    // range, with 7 and with 16 digits.
    EXPECT_FALSE(customer_phone_hint("090 123 4567"));
    EXPECT_TRUE(customer_phone_hint("1234567"));
    EXPECT_TRUE(customer_phone_hint("1234567890123456"));

    // An empty box and "0" mean the same thing, no ceiling, and must read the same. Text that is
    // no whole amount gets its own label, so it cannot be taken for "no ceiling".
    EXPECT_EQ(customer_limit_chip_text(""), "Không áp trần");
    EXPECT_EQ(customer_limit_chip_text("0"), "Không áp trần");
    EXPECT_EQ(customer_limit_chip_text("50000000"), "50.000.000 đ");
    EXPECT_EQ(customer_limit_chip_text("abc"), "Không hợp lệ");
    EXPECT_EQ(customer_limit_chip_text("4,5"), "Không hợp lệ");  // never "5 đ"

    struct Case {
        const char* limit;
        const char* terms;
        // Holds the limit and the days expected on success; nullopt means the input must be
        // refused with exactly the message in error.
        std::optional<std::pair<std::int64_t, int>> ok;
        const char* error;
    };
    const char* negative = "Hạn mức nợ không được âm (nhập 0 = không áp trần hạn mức).";
    const char* nan = "Hạn mức nợ phải là số nguyên không âm (VNĐ, 0 = không áp trần hạn mức).";
    const char* days = "Số ngày công nợ phải là số nguyên từ 0 đến 3650.";
    // A well-formed minus is judged on the text, not the value, so "-0" is refused as negative.
    // Dots group thousands in the limit, and the ceiling itself is allowed: 1.000.000.000.000
    // passes and one more fails. Days accept a single plus sign, as in "+30", but no dot, and run
    // from 0 to 3650 inclusive.
    const Case cases[] = {
        {"", "", std::pair<std::int64_t, int>{0, 0}, ""},
        {"50000000", "+30", std::pair<std::int64_t, int>{50000000, 30}, ""},
        {"0", "3650", std::pair<std::int64_t, int>{0, 3650}, ""},
        {"-0", "", std::nullopt, negative},
        {"abc", "", std::nullopt, nan},
        // A minus inside a text that does not read is no negative number.
        {"abc-5000000", "", std::nullopt, nan},
        {"5tr", "", std::nullopt, nan},
        {"-5000000", "", std::nullopt, negative},
        {"1.000.000.000.000", "", std::pair<std::int64_t, int>{1'000'000'000'000, 0}, ""},
        {"1.000.000.000.001", "", std::nullopt, "Hạn mức nợ vượt quá 1.000.000.000.000 đ."},
        // Whole đồng: "4,5" was stored as a limit of 5 đ.
        {"4,5", "", std::nullopt, "Hạn mức nợ không hợp lệ: \"4,5\" có phần lẻ; tiền là số đồng nguyên (vd: 1.500.000)."},
        {"50.000.000,5", "", std::nullopt,
         "Hạn mức nợ không hợp lệ: \"50.000.000,5\" có phần lẻ; tiền là số đồng nguyên (vd: 1.500.000)."},
        {"", "3651", std::nullopt, days},
        {"", "-1", std::nullopt, days},
        {"", "1.5", std::nullopt, days},
        {"", "+-3", std::nullopt, days},
    };
    // The ASSERT lines end the test before the value or the error is read, because each of them
    // exists only on its own side of the result.
    for (const Case& c : cases) {
        auto got = parse_customer_credit_inputs(c.limit, c.terms);
        if (c.ok) {
            ASSERT_TRUE(got) << c.limit << "|" << c.terms << ": " << got.error().message;
            EXPECT_EQ(got->credit_limit, c.ok->first);
            EXPECT_EQ(got->payment_terms_days, c.ok->second);
        } else {
            ASSERT_FALSE(got) << c.limit << "|" << c.terms;
            EXPECT_EQ(got.error().message, c.error);
        }
    }
}

// The form shows a name but stores an id, so the typed name is looked up in the last choice, the
// stored owner and the staff list, ignoring case. A name found nowhere gives an empty id, even if
// an earlier choice had one.
TEST(CustomerForm, OwnerIdResolutionAndStaffMerge) {
    Customer base = customer(3, "A", "u-base", "Bình");
    const std::vector<SalesOwnerOption> staff = {{"", "Hùng", ""}, {"u-lan", "Lan", "Sales"}};
    struct Case {
        const char* typed;
        const char* chosen_id;
        const char* chosen_name;
        const char* id;
    };
    const Case cases[] = {
        {"", "u-x", "X", ""},            // cleared owner
        {"x", "u-x", "X", "u-x"},        // the last chosen one
        {"bình", "", "", "u-base"},      // the stored one
        {"LAN", "u-x", "X", "u-lan"},    // a staff option of that name
        {"Hùng", "", "", ""},            // an option without id gives none
        {"Người lạ", "u-x", "X", ""},    // typed by hand
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_customer_owner_id(c.typed, c.chosen_id, c.chosen_name, base, staff), c.id) << c.typed;

    // Names that differ only in case and outer blanks collapse into the first one seen, and blank
    // names are dropped. Four pairs leave two options, "Hùng" still without an id and "Lan" with
    // hers.
    std::vector<SalesOwnerOption> options =
        staff_options_from_owners({{"", "Hùng"}, {"u-9", " hùng "}, {"", "  "}, {"u-lan", "Lan"}});
    ASSERT_EQ(options.size(), 2u);
    // Profiles are matched to options by name. Hùng gains the missing id and a role, the inactive
    // profile is skipped, a blank name falls back to the trimmed e-mail, and "lan" only adds a
    // role to Lan. Two options plus one new one make three.
    merge_staff_profiles(options, {{"u-hung", "hung@x.vn", "Hùng", UserRole::Manager, true},
                                   {"u-off", "off@x.vn", "Tắt", UserRole::Sales, false},
                                   {"u-mail", " mail@x.vn ", "  ", UserRole::Sales, true},
                                   {"u-other", "", "lan", UserRole::Accountant, true}});
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0], (SalesOwnerOption{"u-hung", "Hùng", std::string(user_role_label(UserRole::Manager))}));
    EXPECT_EQ(options[1].id, "u-lan");  // an id already known stays
    EXPECT_EQ(options[1].role_label, std::string(user_role_label(UserRole::Accountant)));
    EXPECT_EQ(options[2], (SalesOwnerOption{"u-mail", "mail@x.vn", std::string(user_role_label(UserRole::Sales))}));

    // The mode picks the sentence, not the id: Clone and Add both pass 0 below and still get
    // different texts.
    EXPECT_EQ(customer_save_success_text(CustomerFormMode::CreditOnly, 3, "A"), "Đã cập nhật hạn mức công nợ cho \"A\".");
    EXPECT_EQ(customer_save_success_text(CustomerFormMode::Edit, 3, "A"), "Đã cập nhật khách hàng \"A\".");
    EXPECT_EQ(customer_save_success_text(CustomerFormMode::Clone, 0, "A (Bản sao)"),
              "Đã nhân bản khách hàng \"A (Bản sao)\".");
    EXPECT_EQ(customer_save_success_text(CustomerFormMode::Add, 0, "A"), "Đã thêm khách hàng \"A\".");
}

TEST(CustomerExcel, ExportScopeRowsAndTemplate) {
    std::vector<Customer> list = {customer(2, "Của tôi", "u-1", "Lan"), customer(1, "Khác", "u-2", "Hùng")};
    // Negative stored figures are exported as "0" in columns 8 and 9.
    list[0].credit_limit = -5;
    list[0].payment_terms_days = -1;
    // An empty contact array, even with blanks around it, becomes an empty cell, while a filled
    // one is exported as the JSON text it was stored as.
    list[0].extra_contacts = " [] ";
    list[1].extra_contacts = R"([{"name":"B"}])";
    auto all = customer_export_table(list, customer_export_scope(UserRole::Admin, {}));
    ASSERT_EQ(all.rows.size(), 2u);
    EXPECT_EQ(all.headers.size(), 11u);
    EXPECT_EQ(all.rows[0][8], "0");
    EXPECT_EQ(all.rows[0][9], "0");
    EXPECT_EQ(all.rows[0][10], "");
    EXPECT_EQ(all.rows[1][10], R"([{"name":"B"}])");
    // The scope turns role and user into a row filter: Sales gets only the customers owned by its
    // id, here one of two. Admin above needs no user at all.
    auto own = customer_export_table(list, customer_export_scope(UserRole::Sales, {"u-1", "", "", false}));
    ASSERT_EQ(own.rows.size(), 1u);
    EXPECT_EQ(own.rows[0][0], "Của tôi");
    // A Sales session without a user id exports nothing.
    EXPECT_TRUE(customer_export_table(list, customer_export_scope(UserRole::Sales, {"", "Lan", "", false})).rows.empty());

    // The last sample row leaves column 2 empty and has "0" in both credit columns, so the
    // template also shows how a customer without these details is entered.
    const CustomerExcelTable t = customer_template_table();
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0][5], "KCN Tân Bình, TP. Hồ Chí Minh");
    EXPECT_EQ(t.rows[1][5], "KCN VSIP 1, Bình Dương");
    EXPECT_EQ(t.rows[2][2], "");
    EXPECT_EQ(t.rows[2][8], "0");
    EXPECT_EQ(t.rows[2][9], "0");
}

}  // namespace
}  // namespace zarem::ui::customers
