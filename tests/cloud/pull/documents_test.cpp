// How the document pull folds the status texts of pulled rows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cloud/pull/documents.h"

namespace zarem::cloud {
namespace {

// Both folds take the first text that is not blank after trimming, ledger before own, and return
// it trimmed and lower-cased. A text outside the familiar set passes through instead of being
// refused, and two blank inputs give an empty string, not a default.
TEST(DocumentsPull, PaymentDirectionAndReferenceTypePreferTheLedger) {
    struct Case {
        const char* name;
        std::string ledger;
        std::string own;
        std::string expected;
    };
    const Case cases[] = {
        {"ledger in capitals wins", "AR", "ap", "ar"},
        {"ledger padded", "  Ar_Refund\t", "expense", "ar_refund"},
        {"blank ledger falls back", "   ", " AP ", "ap"},
        {"empty ledger falls back", "", "Expense", "expense"},
        {"both blank", " ", "", ""},
        {"unknown text passes lower-cased", "", " Other_Kind ", "other_kind"},
        {"non-ASCII letters kept as they are", "", " Thu TIỀN ", "thu tiỀn"},
    };
    // One table serves both functions, so a rule changed for direction alone or reference type
    // alone fails here. The prefix in the message tells which of the two broke.
    for (const auto& c : cases) {
        EXPECT_EQ(fold_cloud_payment_direction(c.ledger, c.own), c.expected) << "direction / " << c.name;
        EXPECT_EQ(fold_cloud_payment_ref_type(c.ledger, c.own), c.expected) << "ref type / " << c.name;
    }
    // The two are separate columns: each reads its own pair.
    EXPECT_EQ(fold_cloud_payment_ref_type("SO", "po"), "so");
    EXPECT_EQ(fold_cloud_payment_ref_type("", "PO"), "po");
}

// Unlike direction and reference type, a blank status has a default: "   " and "" both become
// "posted". A text that is present is only trimmed and lower-cased, so " Pending " comes out as
// "pending".
TEST(DocumentsPull, PaymentStatus) {
    struct Case {
        const char* name;
        std::string status;
        std::string expected;
    };
    const Case cases[] = {
        {"blank is posted", "   ", "posted"},
        {"empty is posted", "", "posted"},
        {"padded mixed case voided", "Voided ", "voided"},
        {"tab and capitals", "\tPOSTED", "posted"},
        {"unknown passes", " Pending ", "pending"},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_cloud_payment_status(c.status), c.expected) << c.name;
}

// The fallback has two steps: the workflow status if it is not blank, then the plain status, then
// the fixed "received". Blank is judged after trimming, so " " with "\t" reaches the last step
// just as two empty strings do.
TEST(DocumentsPull, RmaStatusFromWorkflowStatus) {
    struct Case {
        const char* name;
        std::string workflow;
        std::string status;
        std::string expected;
    };
    const Case cases[] = {
        {"workflow status wins", " Vendor_Sent ", "received", "vendor_sent"},
        {"blank workflow takes status", "  ", "Received", "received"},
        {"empty workflow takes status", "", " CLOSED ", "closed"},
        {"neither", " ", "\t", "received"},
        {"both empty", "", "", "received"},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_cloud_rma_status(c.workflow, c.status), c.expected) << c.name;
}

// A draft is the one status whose result depends on the dispatch state. With that state blank,
// "draft" or "pending_dispatch" it becomes "pending_dispatch", while with "delivered" it stays
// "draft". Other statuses that are present win outright, a blank status takes the dispatch state,
// and "delivered" is used when both are blank.
TEST(DocumentsPull, DeliveryNoteStatusRule) {
    struct Case {
        const char* name;
        std::string status;
        std::string dispatch;
        std::string expected;
    };
    const Case cases[] = {
        {"draft without dispatch state waits", "draft", "", "pending_dispatch"},
        {"draft waiting", " Draft ", "Pending_Dispatch", "pending_dispatch"},
        {"draft twice", "DRAFT", " draft ", "pending_dispatch"},
        {"draft already delivered stays draft", "draft", "delivered", "draft"},
        {"status wins over dispatch state", "Invoiced", "delivered", "invoiced"},
        {"cancelled", " cancelled ", "cancelled", "cancelled"},
        {"blank status takes dispatch state", "  ", "Invoiced", "invoiced"},
        {"both blank is delivered", " ", "\t", "delivered"},
        {"both empty is delivered", "", "", "delivered"},
        {"unknown status passes", "On_Hold", "", "on_hold"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(delivery_note_status_from_cloud(c.status, c.dispatch), c.expected) << c.name;
}

TEST(DocumentsPull, DeliveryNoteStatusForCloudRoundTrips) {
    struct Case {
        const char* name;
        std::string local;
        CloudDeliveryNoteStatus sent;
        std::string back;  // the local status the pulled pair gives again
    };
    // The round trip does not always return the text that went in. "  Draft " comes back as
    // "pending_dispatch", and "on_hold" is sent as delivered and stays so, although the pull
    // direction alone would let "on_hold" through.
    const Case cases[] = {
        {"pending dispatch", "pending_dispatch", {"draft", "pending_dispatch"}, "pending_dispatch"},
        {"padded draft", "  Draft ", {"draft", "pending_dispatch"}, "pending_dispatch"},
        {"delivered", "delivered", {"delivered", "delivered"}, "delivered"},
        {"invoiced", "Invoiced", {"invoiced", "invoiced"}, "invoiced"},
        {"cancelled", "cancelled", {"cancelled", "cancelled"}, "cancelled"},
        {"empty", "", {"delivered", "delivered"}, "delivered"},
        {"unknown", "on_hold", {"delivered", "delivered"}, "delivered"},
    };
    for (const auto& c : cases) {
        const auto sent = delivery_note_status_for_cloud(c.local);
        EXPECT_EQ(sent, c.sent) << c.name << ": (" << sent.status << ", " << sent.dispatch_state << ")";
        // The pair just computed is fed back, not the one from the table, so the push and pull
        // rules are checked against each other.
        EXPECT_EQ(delivery_note_status_from_cloud(sent.status, sent.dispatch_state), c.back) << c.name;
    }
}

TEST(DocumentsPull, RowRulesOfReceiptsAllocationsAndTicketLines) {
    struct Case {
        const char* name;
        bool (*parse)(std::string_view);
        std::string body;
        const char* error;  // part of the message; nullptr: the read succeeds
    };
    // The unary plus turns each captureless lambda into a plain function pointer, and has_value()
    // reduces the different row types to a bool, so three parsers fit one table.
    const auto grn = +[](std::string_view b) { return parse_cloud_goods_receipt_rows_json(b).has_value(); };
    const auto alloc = +[](std::string_view b) { return parse_cloud_payment_allocation_rows_json(b).has_value(); };
    const auto line = +[](std::string_view b) { return parse_cloud_rma_ticket_item_rows_json(b).has_value(); };
    // A missing key, a null and a wrong type are separate cases. Null is accepted for the two
    // optional links but refused for lines_json, a whole number is accepted as a quantity, and 1e3
    // is refused as a link even though its value is a whole number. Unknown keys do not fail the
    // row.
    const Case cases[] = {
        {"receipt: id and order only", grn, R"([{"id":1,"po_id":2}])", nullptr},
        {"receipt: no purchase order", grn, R"([{"id":1,"grn_code":"GRN-1"}])", "po_id"},
        {"receipt: null lines", grn, R"([{"id":1,"po_id":2,"lines_json":null}])", "lines_json"},
        {"receipt: lines as an array", grn, R"([{"id":1,"po_id":2,"lines_json":[]}])", "lines_json"},
        {"receipt: integer quantity", grn, R"([{"id":1,"po_id":2,"total_received_qty":4}])", nullptr},
        {"receipt: fractional value", grn, R"([{"id":1,"po_id":2,"landed_cost":1.5}])", "landed_cost"},
        {"allocation: no payment", alloc, R"([{"id":1,"ref_type":"so"}])", "payment_id"},
        {"allocation: amount as text", alloc, R"([{"id":1,"payment_id":2,"allocated_amount":"5"}])", "allocated_amount"},
        {"allocation: repeated key", alloc, R"([{"id":1,"payment_id":2,"ref_id":3,"ref_id":4}])", "ref_id"},
        {"ticket line: no ticket", line, R"([{"id":1}])", "rma_id"},
        {"ticket line: null links", line, R"([{"id":1,"rma_id":2,"dn_item_id":null,"catalog_item_id":null}])", nullptr},
        {"ticket line: link as exponent", line, R"([{"id":1,"rma_id":2,"dn_item_id":1e3}])", "dn_item_id"},
        {"ticket line: unknown key", line, R"([{"id":1,"rma_id":2,"warranty_months":12}])", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.parse(c.body), c.error == nullptr) << c.name;
    }
    // The failing cases name their field.
    auto missing = parse_cloud_goods_receipt_rows_json(R"([{"id":1}])");
    // ASSERT ends the test here if the read succeeded, since the next line needs an error to look
    // at.
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("po_id"), std::string::npos) << missing.error().message;

    auto receipt = parse_cloud_goods_receipt_rows_json(R"([{"id":1,"po_id":2}])");
    ASSERT_TRUE(receipt);
    // An absent lines_json gives the text "[]", whereas an explicit null is refused in the table
    // above.
    EXPECT_EQ((*receipt)[0].lines_json, "[]");
    auto ticket_line = parse_cloud_rma_ticket_item_rows_json(R"([{"id":1,"rma_id":2,"dn_item_id":7,"qty":2}])");
    ASSERT_TRUE(ticket_line);
    EXPECT_EQ((*ticket_line)[0].dn_item_id, std::optional<std::int64_t>(7));
    // An absent link stays an empty optional, so it can be told apart from a link with a number in
    // it.
    EXPECT_FALSE((*ticket_line)[0].catalog_item_id);
    EXPECT_EQ((*ticket_line)[0].qty, 2.0);
    EXPECT_EQ((*ticket_line)[0].condition, "");
}

Customer customer(std::int64_t id, std::optional<std::int64_t> cloud_id, std::string name) {
    Customer c;
    c.id = id;
    c.cloud_id = cloud_id;
    c.name = std::move(name);
    return c;
}

// Only the nested quote's id, code and version are set; everything else in the bundle keeps its
// default.
QuoteBundle quote(std::int64_t id, std::string code, std::int32_t version) {
    QuoteBundle b;
    b.quote.id = id;
    b.quote.quote_code = std::move(code);
    b.quote.version = version;
    return b;
}

TEST(DocumentsPull, LookupMapsFromKnownMapsThenRecords) {
    // The order matters: customers 1 and 5 fold to the same name key, and the later cloud id, 105,
    // must replace 101. Names need a positive local id and ids by name need a positive cloud id,
    // so customer 0 appears only in the second map and customer 3 only in the first.
    const std::vector<Customer> customers{
        customer(1, 101, "  Công ty Ánh Dương "),
        customer(2, std::nullopt, "Khách chưa đồng bộ"),
        customer(0, 103, "Chưa lưu"),         // no local id: no name entry
        customer(3, 0, "Mã cloud 0"),         // cloud id below 1: no id by name
        customer(4, 104, "   "),              // blank name: nowhere
        customer(5, 105, "CÔNG TY ÁNH DƯƠNG"),  // same key as customer 1: the later wins
    };
    // Id 1 is also in the records, whose name replaces "Tên cũ". Id 7 has no record, so its known
    // name survives, trimmed; id 0 and the blank name are dropped.
    const KnownCustomerNames known_names{{1, "Tên cũ"}, {7, " Bảy "}, {0, "không"}, {8, "  "}};
    const std::vector<QuoteBundle> quotes{quote(10, " BG-1 ", 0), quote(11, "BG-2", 3), quote(12, " ", 2),
                                          quote(-1, "BG-9", 1)};
    // Quote 10 shows that a record replaces the whole known entry: {"BG-cũ", 5} becomes {"BG-1",
    // 1}, not the higher version. Versions below 1 are raised to 1, as with 0 on quote 10 and -4
    // on quote 20, and entries with a blank code or an id below 1 are left out.
    const KnownQuoteRefs known_refs{{10, {"BG-cũ", 5}}, {20, {" BG-20 ", -4}}, {21, {"", 2}}, {0, {"BG-0", 1}}};

    CloudDocumentTables admin;
    fill_document_lookup_maps(UserRole::Admin, customers, quotes, known_names, known_refs, admin);
    EXPECT_EQ(admin.customer_names, (std::unordered_map<std::int64_t, std::string>{
                                        {1, "Công ty Ánh Dương"},
                                        {2, "Khách chưa đồng bộ"},
                                        {3, "Mã cloud 0"},
                                        {5, "CÔNG TY ÁNH DƯƠNG"},
                                        {7, "Bảy"},
                                    }));
    EXPECT_EQ(admin.quote_refs, (std::unordered_map<std::int64_t, CloudQuoteRef>{
                                    {10, {"BG-1", 1}},
                                    {11, {"BG-2", 3}},
                                    {20, {"BG-20", 1}},
                                }));
    // Full Unicode lower-casing: the capital Ư and Ơ of two spellings meet.
    EXPECT_EQ(admin.customer_ids_by_name, (std::unordered_map<std::string, std::int64_t>{
                                              {"công ty ánh dương", 105},
                                              {"chưa lưu", 103},
                                          }));

    // The same inputs under the Sales role give equal name and quote maps, but the map from name
    // to cloud id stays empty. A separate table keeps the admin entries from hiding that.
    CloudDocumentTables sales;
    fill_document_lookup_maps(UserRole::Sales, customers, quotes, known_names, known_refs, sales);
    EXPECT_EQ(sales.customer_names, admin.customer_names);
    EXPECT_EQ(sales.quote_refs, admin.quote_refs);
    EXPECT_TRUE(sales.customer_ids_by_name.empty());
}

}  // namespace
}  // namespace zarem::cloud
