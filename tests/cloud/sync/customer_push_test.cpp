/*
 * Checks, on plain values without database or cloud, two things a customer save gives: the JSON
 * body each role sends, and the text a user reads when his edit was not kept. One padded local
 * customer from edited() feeds the bodies and, with one field changed at a time, the texts. Bodies
 * are compared as whole strings, so a member added, dropped or moved fails a case. Texts are
 * searched for parts only.
 */
#include "cloud/sync/customer_push.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarem::cloud {
namespace {

// Every value that is cleaned on the way out is dirty here: blanks around the contact fields, a
// blank owner, a negative limit, contacts of blanks only. The expected bodies then show the
// cleaning: " 0101 " goes up as "0101", -5 as 0, and "  " as "[]".
Customer edited() {
    Customer c;
    c.id = 3;
    c.name = " Chị Lan ";
    c.company_name = " Công ty Hòa Bình ";
    c.tax_code = " 0101 ";
    c.phone = " 0909 ";
    c.email = " lan@x.vn ";
    c.address = " Hà Nội ";
    // The one text whose outer blanks are expected in the body unchanged; trimming it like the
    // others would fail all three cases.
    c.note = " như đã lưu ";
    c.owner_sales_id = " ";
    c.owner_sales_name = "";
    c.credit_limit = -5;
    c.payment_terms_days = 30;
    c.extra_contacts = "  ";
    return c;
}

TEST(CustomerPush, WhatEachRoleSends) {
    const std::string at = "2026-03-01T10:00:00Z";
    CloudSession session;
    // Padded as well, because the Sales insert takes the owner from the session: "u-9" and "Sơn"
    // must arrive without the blanks.
    session.user_id = " u-9 ";
    session.full_name = " Sơn ";
    struct Case {
        const char* name;
        Result<std::string> body;
        const char* expected;
    };
    // The bodies differ by what is left out. The Sales insert has an owner but no credit limit or
    // payment days, and the Sales patch drops the owner too, so a later edit by Sales carries no
    // ownership.
    const Case cases[] = {
        {"admin and manager", serialize_cloud_customer_push_json(customer_push_record(edited(), at)),
         R"({"name":"Chị Lan","company_name":"Công ty Hòa Bình","tax_code":"0101","phone":"0909",)"
         R"("email":"lan@x.vn","address":"Hà Nội","note":" như đã lưu ","owner_sales_id":"","owner_sales_name":"",)"
         R"("credit_limit":0,"payment_terms_days":30,"extra_contacts":"[]","updated_at":"2026-03-01T10:00:00Z"})"},
        {"sales insert names the user as owner",
         serialize_cloud_customer_sales_insert_json(customer_sales_insert_record(edited(), session, at)),
         R"({"name":"Chị Lan","company_name":"Công ty Hòa Bình","tax_code":"0101","phone":"0909",)"
         R"("email":"lan@x.vn","address":"Hà Nội","note":" như đã lưu ","owner_sales_id":"u-9",)"
         R"("owner_sales_name":"Sơn","extra_contacts":"[]","updated_at":"2026-03-01T10:00:00Z"})"},
        {"sales patch: contact data only",
         serialize_cloud_customer_sales_patch_json(customer_sales_patch_record(edited(), at)),
         R"({"name":"Chị Lan","company_name":"Công ty Hòa Bình","tax_code":"0101","phone":"0909",)"
         R"("email":"lan@x.vn","address":"Hà Nội","note":" như đã lưu ","extra_contacts":"[]",)"
         R"("updated_at":"2026-03-01T10:00:00Z"})"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.body) << c.name;
        EXPECT_EQ(*c.body, c.expected) << c.name;
    }
}

TEST(CustomerPush, TheAccountantSendsOnlyChangedCreditTerms) {
    struct Case {
        const char* name;
        std::int64_t local_limit;
        std::int32_t local_days;
        std::int64_t cloud_limit;
        std::int32_t cloud_days;
        const char* expected;  // nullptr: nothing sent
    };
    // The limit is raised to 0 before it is compared: -5 against 0 is no change, while -5 against
    // 7 sends 0. When one term differs both are sent, so 45 days against 30 also carries the
    // unchanged limit of 5000000.
    const Case cases[] = {
        {"a note edited only: terms agree", 5000000, 30, 5000000, 30, nullptr},
        {"a negative limit against 0 on the cloud", -5, 30, 0, 30, nullptr},
        {"a negative limit against another value", -5, 30, 7, 30,
         R"({"credit_limit":0,"payment_terms_days":30,"updated_at":"t"})"},
        {"the days changed", 5000000, 45, 5000000, 30,
         R"({"credit_limit":5000000,"payment_terms_days":45,"updated_at":"t"})"},
    };
    for (const Case& c : cases) {
        Customer local;
        local.credit_limit = c.local_limit;
        local.payment_terms_days = c.local_days;
        CloudCustomerRow row;
        row.credit_limit = c.cloud_limit;
        row.payment_terms_days = c.cloud_days;
        const auto patch = customer_accountant_patch_record(local, row, "t");
        // A null expectation means the record itself is absent, so the loop goes on before the
        // patch is dereferenced.
        if (!c.expected) {
            EXPECT_FALSE(patch) << c.name;
            continue;
        }
        ASSERT_TRUE(patch) << c.name;
        EXPECT_EQ(*serialize_cloud_customer_accountant_patch_json(*patch), c.expected) << c.name;
    }
}

// What a user whose save was not kept is told: the customer by the name
// and code kept, and each field his role sends where he typed something
// else; nothing when the two saves agree on those fields.
TEST(CustomerPush, AnUnkeptEditNamesWhatTheRoleTypedAndWhatWasKept) {
    // The version the cloud kept, equal to edited() once that is cleaned; its id 41 is what the
    // text shows as KH-41. The note here has no outer blanks while the local one has, and the
    // first case still expects no text, so blanks alone do not count as an edit.
    CloudCustomerRow kept;
    kept.id = 41;
    kept.name = "Chị Lan";
    kept.company_name = "Công ty Hòa Bình";
    kept.tax_code = "0101";
    kept.phone = "0909";
    kept.email = "lan@x.vn";
    kept.address = "Hà Nội";
    kept.note = "như đã lưu";
    kept.credit_limit = 5'000'000;
    kept.payment_terms_days = 30;
    // Sets the limit to the kept one before applying the change. With the -5 of edited() an Admin
    // or Manager case would also report the credit limit, and "the same fields" would no longer be
    // silent.
    const auto mine_with = [](auto&& change) {
        Customer c = edited();
        c.credit_limit = 5'000'000;
        change(c);
        return c;
    };
    struct Case {
        const char* name;
        Customer mine;
        UserRole role;
        std::vector<std::string> told;  // every part must be in the text; empty: no text
    };
    // The same edit can be told to one role and not to another: a phone typed by Sales is
    // reported, one typed by the Accountant is not. Money is shown grouped with its unit, 7500000
    // as "7.500.000 đ", and changed contacts by a fixed phrase instead of their JSON.
    const std::vector<Case> cases = {
        {"the same fields: nothing to tell", mine_with([](Customer&) {}), UserRole::Admin, {}},
        {"a note", mine_with([](Customer& c) { c.note = "của tôi"; }), UserRole::Manager,
         {"Khách hàng \"Chị Lan\" (KH-41)", "Ghi chú nội bộ: \"của tôi\" (bản được giữ: \"như đã lưu\")"}},
        {"money and days", mine_with([](Customer& c) { c.credit_limit = 7'500'000; c.payment_terms_days = 45; }),
         UserRole::Admin,
         {"Hạn mức nợ: \"7.500.000 đ\" (bản được giữ: \"5.000.000 đ\")",
          "Số ngày công nợ: \"45\" (bản được giữ: \"30\")"}},
        {"Sales sends no credit terms", mine_with([](Customer& c) { c.credit_limit = 1; }), UserRole::Sales, {}},
        {"Sales: the phone", mine_with([](Customer& c) { c.phone = "0912"; }), UserRole::Sales,
         {"Số điện thoại: \"0912\" (bản được giữ: \"0909\")"}},
        {"the Accountant sends no contact data", mine_with([](Customer& c) { c.phone = "0912"; }),
         UserRole::Accountant, {}},
        {"the Accountant: the days", mine_with([](Customer& c) { c.payment_terms_days = 60; }), UserRole::Accountant,
         {"Số ngày công nợ: \"60\""}},
        {"contacts", mine_with([](Customer& c) { c.extra_contacts = R"([{"name":"Minh"}])"; }), UserRole::Sales,
         {"danh sách người liên hệ phụ đã sửa"}},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> text = unkept_customer_edit_text(c.mine, kept, c.role);
        // An empty list demands that no text is made at all; without this branch the loop over the
        // parts would pass for whatever text came back.
        if (c.told.empty()) {
            EXPECT_FALSE(text) << c.name << ": " << text.value_or("");
            continue;
        }
        ASSERT_TRUE(text) << c.name;
        for (const std::string& part : c.told) EXPECT_NE(text->find(part), std::string::npos) << c.name << ": " << *text;
    }
}

}  // namespace
}  // namespace zarem::cloud
