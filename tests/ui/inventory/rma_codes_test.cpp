// Labels, tones, the accounting badge, visibility and search of return and
// warranty tickets, each with its own comparison rule.
#include <gtest/gtest.h>

#include "ui/inventory/rma_codes.h"

namespace zarem::ui::inventory {
namespace {

// Sets the type and status and leaves the other fields at their defaults. Tests that are not about
// the status can omit it and get "received"; those that need amounts, codes or an outcome fill
// them in afterwards.
RmaTicket ticket(const char* type, const char* status = "received") {
    RmaTicket t;
    t.ticket_type = type;
    t.status = status;
    return t;
}

TEST(RmaCodes, TypeAndOutcomeLabels) {
    struct Case {
        const char* type;
        const char* label;
    };
    // The type is compared exactly: "rtv" has its label, while " RTV " falls through to "Khác", as
    // does an empty type. Lowercasing or trimming here would change what such tickets show.
    const Case types[] = {{"sales_return_good", "Trả hàng thương mại — Hàng nguyên vẹn"},
                          {"sales_return_defective", "Trả hàng thương mại — Hàng lỗi"},
                          {"warranty_repair", "Bảo hành sửa chữa (0đ)"},
                          {"hot_swap", "Đổi nóng bảo hành (0đ)"},
                          {"rtv", "Trả hàng NCC (RTV)"},
                          {" RTV ", "Khác"},
                          {"", "Khác"}};
    for (const Case& c : types) EXPECT_EQ(rma_ticket_type_label(c.type), c.label) << c.type;
    // Outcomes follow the looser rule: " Vendor_AP_Credit " is found despite padding and capitals.
    // An unknown outcome gives an empty text, not the "Khác" that an unknown type gets.
    const Case outcomes[] = {{" Vendor_AP_Credit ", "Hãng đối trừ công nợ AP"},
                             {"return_repaired_to_customer", "Trả máy đã sửa cho khách"},
                             {"vendor_replace_to_stock", "Hãng đổi mới nhập kho"},
                             {"scrap_writeoff", "Thanh lý / Hủy"},
                             {"other", ""}};
    for (const Case& c : outcomes) EXPECT_EQ(rma_resolution_label(c.type), c.label) << c.type;
}

TEST(RmaCodes, StatusLabelVersusTone) {
    struct Case {
        const char* type;
        const char* status;
        bool released;
        const char* label;
        BadgeTone tone;
    };
    // Label and tone come from separate rules, and several rows exist to keep them apart. An empty
    // status is labelled like "received" but stays Neutral. "repairing" shares the label of
    // "inspecting" without its tone, while "sent_to_vendor" and "rejected" get the general label
    // "Đang xử lý" with a tone of their own. Deriving one from the other would break these rows.
    const Case cases[] = {
        {"warranty_repair", "", false, "Đã tiếp nhận", BadgeTone::Neutral},
        {"warranty_repair", " Received ", false, "Đã tiếp nhận", BadgeTone::Warning},
        {"warranty_repair", "inspecting", false, "Đang kiểm tra / Sửa chữa", BadgeTone::Info},
        {"warranty_repair", "repairing", false, "Đang kiểm tra / Sửa chữa", BadgeTone::Neutral},
        {"warranty_repair", "sent_vendor", false, "Đã gửi NCC/Hãng", BadgeTone::Accent},
        {"warranty_repair", "sent_to_vendor", false, "Đang xử lý", BadgeTone::Accent},
        {"warranty_repair", "rejected", false, "Đang xử lý", BadgeTone::Danger},
        {"warranty_repair", "closed", false, "Đã hoàn tất", BadgeTone::Success},
        {"warranty_repair", "cancelled", false, "Đã hủy", BadgeTone::Danger},
        {"hot_swap", "resolved", false, "Đã đổi / Chờ gửi hãng", BadgeTone::Warning},
        {" HOT_SWAP", "Resolved", false, "Đã đổi / Chờ gửi hãng", BadgeTone::Warning},
        {"hot_swap", "resolved", true, "Đã hoàn tất", BadgeTone::Success},
    };
    for (const Case& c : cases) {
        RmaTicket t = ticket(c.type, c.status);
        // The flag is stored as a number. It decides between the two outcomes of a resolved hot
        // swap: with 0 the unit still waits to go to the vendor and the tone is Warning, with 1
        // the same status reads as completed with Success.
        t.hold_released = c.released ? 1 : 0;
        const RmaStatusLabel s = rma_status_label_and_tone(t);
        EXPECT_EQ(s.label, c.label) << c.type << "/" << c.status;
        EXPECT_EQ(s.tone, c.tone) << c.type << "/" << c.status;
    }
    // Final means closed or cancelled, compared after trimming and ignoring case. A resolved
    // ticket can still move on.
    EXPECT_TRUE(rma_status_is_final(" Closed "));
    EXPECT_TRUE(rma_status_is_final("cancelled"));
    EXPECT_FALSE(rma_status_is_final("resolved"));
}

TEST(RmaCodes, ClosureOutcomeNeeded) {
    struct Case {
        const char* type;
        const char* target;
        bool needed;
    };
    // The answer needs both arguments. A good return closes without an outcome, a defective one
    // does not, and a warranty repair sent to the vendor is not yet asked for one. Padding and
    // capitals do not matter for type or target, as " RTV " with "Resolved" shows.
    const Case cases[] = {{"sales_return_good", "closed", false}, {"hot_swap", "closed", true},
                          {" RTV ", "Resolved", true},            {"warranty_repair", "sent_vendor", false},
                          {"sales_return_defective", "resolved", true}};
    for (const Case& c : cases) EXPECT_EQ(rma_needs_closure_outcome(c.type, c.target), c.needed) << c.type << c.target;
}

TEST(RmaCodes, AccountingBadgePerFlagTypeAndAmounts) {
    struct Case {
        const char* name;
        const char* type;
        const char* outcome;
        std::int64_t credit, vendor_credit;
        bool unmasked;
        const char* text;
        const char* color;
    };
    // An rtv ticket with no vendor credit falls back on the credit note, so 2500000 and 0 read "AP
    // -2.500.000 đ". A return with both amounts shows AR and AP together, but a masked reader gets
    // the AR part alone; a masked rtv or warranty ticket shows no amount at all. The last row pins
    // an exact comparison: " hot_swap" misses the warranty text, although " RTV " is still taken
    // as rtv.
    const Case cases[] = {
        {"rtv to sales", "rtv", "", 2500000, 100, false, "Đổi trả nội bộ", "neutral"},
        {"rtv from the credit note", " RTV ", "", 2500000, 0, true, "AP -2.500.000 đ", "green"},
        {"rtv nothing", "rtv", "", 0, 0, true, "AP: 0 đ", "neutral"},
        {"return with both", "sales_return_good", "", 1500000, 300000, true, "AR -1.500.000 · AP -300.000", "green"},
        {"return to sales", "sales_return_good", "", 1500000, 300000, false, "AR -1.500.000 đ", "green"},
        {"return without credit", "sales_return_defective", "", 0, 0, true, "CN: 0 đ", "neutral"},
        {"return settled by vendor", "sales_return_defective", "vendor_ap_credit", 0, 400000, true, "AP -400.000 đ",
         "green"},
        {"warranty settled by vendor", "warranty_repair", "vendor_ap_credit", 800000, 0, true, "AP -800.000 đ", "green"},
        {"warranty to sales", "warranty_repair", "vendor_ap_credit", 800000, 0, false, "Bảo hành 0đ", "blue"},
        {"hot swap plain", "hot_swap", "", 0, 0, true, "Bảo hành 0đ", "blue"},
        {"warranty test is exact", " hot_swap", "", 0, 0, true, "CN: 0 đ", "neutral"},
    };
    for (const Case& c : cases) {
        RmaTicket t = ticket(c.type);
        t.closure_outcome = c.outcome;
        t.credit_note_amount = c.credit;
        t.vendor_ap_credit_amount = c.vendor_credit;
        const RmaAccountingBadge b = rma_accounting_badge(t, c.unmasked);
        EXPECT_EQ(b.text, c.text) << c.name;
        EXPECT_EQ(b.color, c.color) << c.name;
    }
}

TEST(RmaCodes, VisibilityAndSearch) {
    EXPECT_TRUE(rma_ticket_visible_for_role("rtv", true));
    // Padding and capitals must not let an rtv ticket through to a reader without the right.
    EXPECT_FALSE(rma_ticket_visible_for_role(" Rtv ", false));
    EXPECT_TRUE(rma_ticket_visible_for_role("warranty_repair", false));

    RmaTicket t = ticket("warranty_repair");
    t.rma_code = "RMA-0009";
    t.dn_code = "DN-20250307-004";
    t.customer_name = "Công ty Ánh Dương";
    t.serial_no = "SN-1";
    RmaTicketItem line;
    line.item_name = "Bộ điều khiển PLC";
    line.sku = "PLC-7";
    const std::vector<RmaTicketItem> lines{line};
    struct Case {
        const char* query;
        bool found;
    };
    // The words of a query may stand in any order and come from different fields: "duong dn-2025"
    // takes one from the customer and one from the delivery note's code. Each word has to be found
    // somewhere, so "ánh minh" fails on "minh". An empty query matches.
    const Case cases[] = {{"dn-20250307 duong", true}, {"duong dn-2025", true}, {"plc dieu khien", true},
                          {"sn-1", true},              {"", true},              {"ánh minh", false}};
    for (const Case& c : cases) EXPECT_EQ(rma_ticket_matches_search(t, lines, c.query), c.found) << c.query;
    // The same ticket without its lines no longer answers to "plc", which shows that the earlier
    // match came from the item line and not from the ticket's own fields.
    EXPECT_FALSE(rma_ticket_matches_search(t, {}, "plc"));
}

}  // namespace
}  // namespace zarem::ui::inventory
