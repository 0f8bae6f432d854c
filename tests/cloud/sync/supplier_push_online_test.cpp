// The supplier step against the loopback double: what each role sends for a
// newer local supplier and a new one, the claimed-row rule, and the project
// refusing the accountant's direct update.
#include "cloud/sync/supplier_push.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/sync/sync_online_fixture.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Adds two helpers to the step fixture: one plants a supplier in the cloud, the other reads the
// whole cloud table back as one string. Project, local database and session are the inherited
// members, so a test has to sign in before it pushes.
class SupplierPushOnline : public test_online::SyncStepOnline {
protected:
    // Writes through SQL rather than the REST API, so the role under test plays no part in it.
    // Selecting FROM k makes the set_config call part of the same statement, and its last argument
    // limits the setting to that transaction. The fixed stamp of 2026-01-01 is older than the
    // 2026-03-01 that the tests give their local edits.
    std::int64_t cloud_supplier(const std::string& name, const std::string& tax_code) {
        auto rows = project.sql("WITH k AS (SELECT set_config('app.keep_client_timestamps', 'on', true)) "
                                "INSERT INTO public.suppliers (name, tax_code, note, bank_bin, updated_at) "
                                "SELECT $1, $2, 'ghi chú cũ', '', '2026-01-01T00:00:00Z'::timestamptz FROM k "
                                "RETURNING id",
                                json::array({name, tax_code}));
        // EXPECT, not ASSERT: a fatal assertion can only be used in a function returning void. A
        // failed insert is reported here and the id becomes 0.
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().full_text());
        return rows ? (*rows)[0]["id"].get<std::int64_t>() : 0;
    }
    std::string cloud_suppliers() {
        // Ordering by id puts the seeded supplier before one the push creates. A NULL in one of
        // the four columns would make that row's text NULL, and string_agg would leave the row
        // out.
        return cloud_text("SELECT string_agg(name || ':' || note || ':' || bank_bin || ':' || payment_terms, ' | ' "
                          "ORDER BY id) AS v FROM public.suppliers");
    }
};

TEST_F(SupplierPushOnline, WhatEachRoleSendsForANewerAndANewSupplier) {
    struct Case {
        UserRole role;
        std::vector<std::string> requests;
        const char* on_cloud;
        std::uint64_t pushed;
    };
    // The cloud text reads name:note:bank_bin:payment_terms. The first three roles create the new
    // supplier and patch the linked one, whose note and bank_bin arrive trimmed. The accountant
    // moves only the two finance fields through the RPC, so the old note stays and the new
    // supplier is not created. Sales sends nothing at all.
    const std::vector<Case> cases = {
        {UserRole::Admin, {"GET /rest/v1/suppliers", "POST /rest/v1/suppliers", "PATCH /rest/v1/suppliers"},
         "NCC Đông Á:ghi chú mới:970436:30 ngày | NCC Mới:::", 2},
        {UserRole::Manager, {"GET /rest/v1/suppliers", "POST /rest/v1/suppliers", "PATCH /rest/v1/suppliers"},
         "NCC Đông Á:ghi chú mới:970436:30 ngày | NCC Mới:::", 2},
        {UserRole::Purchasing, {"GET /rest/v1/suppliers", "POST /rest/v1/suppliers", "PATCH /rest/v1/suppliers"},
         "NCC Đông Á:ghi chú mới:970436:30 ngày | NCC Mới:::", 2},
        {UserRole::Accountant, {"GET /rest/v1/suppliers", "POST /rest/v1/rpc/update_supplier_finance_fields_rpc"},
         "NCC Đông Á:ghi chú cũ:970436:30 ngày", 1},
        {UserRole::Sales, {}, "NCC Đông Á:ghi chú cũ::", 0},
    };
    for (const Case& c : cases) {
        // Each role needs an untouched project and database, since the previous role's push has
        // already changed both.
        SetUp();
        const std::string name(user_role_code(c.role));
        sign_in_as(c.role);
        const std::int64_t cloud_id = cloud_supplier("NCC Đông Á", "0101");
        // The log starts at the push, so the comparison below covers only what the supplier step
        // sends.
        clear_requests();
        // list_suppliers reads newest id first: the new supplier goes before the linked one.
        exec(database, "INSERT INTO suppliers (id, cloud_id, name, tax_code, note, bank_bin, payment_terms, updated_at) "
                       "VALUES (1, " + std::to_string(cloud_id) +
                           ", 'NCC Đông Á', '0101', ' ghi chú mới ', ' 970436 ', '30 ngày', '2026-03-01T00:00:00Z'), "
                           "(2, NULL, 'NCC Mới', '', '', '', '', '')");
        db::test_sync::mark_edited_here(database, "suppliers", "id = 1");  // the linked one edited here
        auto pushed = push_suppliers_to_cloud(session, database, c.role);
        ASSERT_TRUE(pushed) << name << ": " << pushed.error().full_text();
        EXPECT_EQ(requests(), c.requests) << name;
        EXPECT_EQ(cloud_suppliers(), c.on_cloud) << name;
        EXPECT_EQ(pushed->pushed, c.pushed) << name;
        // Sales made no GET, so there is no list of live cloud ids to hand on. That is a different
        // answer from an empty list.
        if (c.role == UserRole::Sales) {
            EXPECT_FALSE(pushed->live_ids) << name;
        } else {
            EXPECT_EQ(pushed->supplier_ids.at(1), cloud_id) << name;
            ASSERT_TRUE(pushed->live_ids) << name;
            // Where the push created a supplier, its new id counts as live beside the linked one,
            // which gives 2. The accountant has only the linked one.
            EXPECT_EQ(pushed->live_ids->size(), c.pushed == 2 ? 2u : 1u) << name;
        }
    }
}

// A shared tax code must not let the second supplier take the cloud row that the first already
// holds. Admin may create, so the second gets a row of its own; the accountant may not, so it
// stays unlinked.
TEST_F(SupplierPushOnline, TwoLocalSuppliersSharingATaxCodeOneLinked) {
    for (const UserRole role : {UserRole::Admin, UserRole::Accountant}) {
        SetUp();
        const std::string name(user_role_code(role));
        sign_in_as(role);
        const std::int64_t cloud_id = cloud_supplier("Chi nhánh A", "0101");
        exec(database, "INSERT INTO suppliers (id, cloud_id, name, tax_code, updated_at) VALUES (1, " +
                           std::to_string(cloud_id) + ", 'Chi nhánh A', '0101', ''), (2, NULL, 'Chi nhánh B', '0101', '')");
        // Runs every step and not just the push, so the pull that follows must respect the claimed
        // row as well.
        auto summary = run_cloud_sync_steps(database, session, false);
        ASSERT_TRUE(summary) << name << ": " << summary.error().full_text();
        if (role == UserRole::Admin) {
            // COUNT(DISTINCT) ignores NULL, so 2 means that both suppliers are linked and to
            // different rows.
            EXPECT_EQ(text_of(database, "SELECT CAST(COUNT(DISTINCT cloud_id) AS TEXT) FROM suppliers"), "2") << name;
            EXPECT_EQ(summary->pushed_documents, 1u) << name;
        } else {
            // group_concat skips NULL, hence the dash: it keeps the unlinked supplier visible in
            // second place.
            EXPECT_EQ(text_of(database, "SELECT group_concat(COALESCE(cloud_id, '-')) FROM (SELECT cloud_id FROM "
                                        "suppliers ORDER BY id)"),
                      std::to_string(cloud_id) + ",-")
                << name << ": the second stays unlinked";
        }
    }
}

// The role argument only chooses which requests the step sends; the token still belongs to the
// accountant, and the server decides by that.
TEST_F(SupplierPushOnline, TheProjectRefusesTheAccountantsDirectUpdate) {
    sign_in_as(UserRole::Accountant);
    const std::int64_t cloud_id = cloud_supplier("NCC Đông Á", "0101");
    exec(database, "INSERT INTO suppliers (id, cloud_id, name, tax_code, note, updated_at) VALUES (1, " +
                       std::to_string(cloud_id) + ", 'NCC Đông Á', '0101', 'đổi', '2026-03-01T00:00:00Z')");
    db::test_sync::mark_edited_here(database, "suppliers", "id = 1");
    // A session file edited to claim Purchasing sends the whole row.
    auto pushed = push_suppliers_to_cloud(session, database, UserRole::Purchasing);
    ASSERT_FALSE(pushed);
    // The label names the PATCH as the request that failed. Only the start is compared, because
    // the server's own words follow the status.
    EXPECT_TRUE(pushed.error().message.starts_with(std::string(kSupplierPatchLabel) + " (HTTP 403"))
        << pushed.error().message;
    EXPECT_EQ(cloud_suppliers(), "NCC Đông Á:ghi chú cũ::");
}

}  // namespace
}  // namespace zarem::cloud
