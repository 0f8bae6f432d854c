// How the document pull folds the status texts of pulled rows.
#include <gtest/gtest.h>

#include <string>

#include "cloud/pull/documents.h"

namespace zarem::cloud {
namespace {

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
    for (const auto& c : cases) {
        EXPECT_EQ(fold_cloud_payment_direction(c.ledger, c.own), c.expected) << "direction / " << c.name;
        EXPECT_EQ(fold_cloud_payment_ref_type(c.ledger, c.own), c.expected) << "ref type / " << c.name;
    }
    // The two are separate columns: each reads its own pair.
    EXPECT_EQ(fold_cloud_payment_ref_type("SO", "po"), "so");
    EXPECT_EQ(fold_cloud_payment_ref_type("", "PO"), "po");
}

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
        EXPECT_EQ(delivery_note_status_from_cloud(sent.status, sent.dispatch_state), c.back) << c.name;
    }
}

}  // namespace
}  // namespace zarem::cloud
