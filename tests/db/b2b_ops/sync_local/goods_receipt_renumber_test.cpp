// A local goods receipt given a new code: what is refused (nothing written)
// and what the chooser is shown.
#include "db/b2b_ops/sync_local/goods_receipt_renumber.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

// The renumbering calls back with the order's code and the receipt codes in use, then checks the
// code the callback returns. Each case fixes that answer and compares both receipts afterwards, so
// a refusal that still wrote something would show.
TEST(GoodsReceiptRenumber, WritesTheChosenCodeOrNothing) {
    struct Case {
        const char* name;
        std::int64_t receipt;
        const char* chosen;
        bool refused;
    };
    // Receipt 2 has cloud id 77, and receipt 9 does not exist. The "unchanged" case returns the
    // code without the blanks stored around it, so the comparison must use the trimmed code.
    const Case cases[] = {
        {"chosen", 1, "GRN-PO-1-04", false},
        {"linked to the cloud", 2, "GRN-PO-1-04", true},
        {"blank", 1, "  ", true},
        {"unchanged", 1, "GRN-PO-1-01", true},
        {"another local receipt's", 1, "GRN-PO-1-02", true},
        {"missing", 9, "GRN-PO-1-04", true},
    };
    for (const Case& c : cases) {
        // A new database for each case, since a successful renumbering would change what the later
        // cases start from.
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared,
             "INSERT INTO purchase_orders (id, po_code) VALUES (1, 'PO-1');"
             "INSERT INTO goods_receipts (id, cloud_id, grn_code, po_id, po_code, updated_at) VALUES "
             "(1, NULL, ' GRN-PO-1-01 ', 1, ' PO-1 ', 'cũ'), (2, 77, 'GRN-PO-1-02', 1, 'PO-1', 'cũ')");
        // Filled by the callback through references. They are checked only after a success,
        // because a refusal need not have called it.
        std::string seen_po;
        std::vector<std::string> seen_codes;
        auto r = renumber_local_goods_receipt(shared, c.receipt,
                                              [&](std::string_view po, const std::vector<std::string>& codes) {
                                                  seen_po = std::string(po);
                                                  seen_codes = codes;
                                                  return std::string(c.chosen);
                                              });
        EXPECT_EQ(!r, c.refused) << c.name;
        // The inner ORDER BY gives group_concat its rows by id, so receipt 1 comes first.
        const std::string after =
            text_of(shared, "SELECT group_concat(grn_code || '@' || updated_at, '|') FROM "
                            "(SELECT * FROM goods_receipts ORDER BY id)");
        if (c.refused) {
            EXPECT_EQ(after, " GRN-PO-1-01 @cũ|GRN-PO-1-02@cũ") << c.name;
            continue;
        }
        ASSERT_TRUE(r) << r.error().full_text();
        EXPECT_EQ(r->old_code, "GRN-PO-1-01");
        EXPECT_EQ(r->new_code, "GRN-PO-1-04");
        // The returned updated_at must be the stored one, while receipt 2 keeps both its code and
        // its old stamp.
        EXPECT_EQ(after, "GRN-PO-1-04@" + r->updated_at + "|GRN-PO-1-02@cũ");
        EXPECT_EQ(seen_po, "PO-1");
        // The list includes the receipt's own code and that of the cloud-linked receipt, trimmed.
        EXPECT_EQ(seen_codes, (std::vector<std::string>{"GRN-PO-1-01", "GRN-PO-1-02"}));
    }
}

}  // namespace
}  // namespace zarem::db
