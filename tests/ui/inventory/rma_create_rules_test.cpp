// The ticket creation dialog's confirm for both tracks, as tables: each
// refusal with its text in order, the 1e-6 boundary, the unit refund with
// and without an order line, the request field by field; and the source
// options of the warranty track.
#include <gtest/gtest.h>

#include "ui/inventory/rma_create_rules.h"

namespace zarem::ui::inventory {
namespace {

// Builds a return line with no order line attached, so its refund is the fixed 110. The unit "Cái"
// is what makes a fractional quantity a refusal, and the delivery line id 4 is checked again in
// the request.
CommercialReturnLine line(const char* name, double max_qty, const char* typed) {
    CommercialReturnLine l;
    l.item_name = name;
    l.sku = "SKU";
    l.unit = "Cái";
    l.max_qty = max_qty;
    l.qty_text = typed;
    l.dn_item_id = 4;
    l.catalog_item_id = 9;
    l.vat_percent = 10;
    l.unit_gross_refund = 110;
    return l;
}

TEST(RmaCreateRules, CommercialChecksInOrder) {
    ReturnableDeliveryNote dn;
    dn.dn_id = 1;
    dn.so_id = 2;
    dn.customer_id = 3;
    // A single note, so index 0 is valid and index 1 in the "note gone" row points past the end.
    // That must give the same refusal as choosing no note.
    const std::vector<ReturnableDeliveryNote> notes = {dn};
    struct Case {
        const char* name;
        std::optional<std::size_t> selected;
        std::vector<CommercialReturnLine> lines;
        std::string error;  // empty: passes
        std::size_t taken = 0;
    };
    // Most rows use a line that may return 2. The upper bound has a tolerance of 1e-6: 2.0000005
    // is 5e-7 above and passes, while 2.000002 is refused earlier, as a number with too many
    // decimals. Blank and zero lines are skipped without an error, so of Van, Bơm and Ốc just Ốc
    // is taken; when no line remains, that is itself a refusal.
    const std::vector<Case> cases = {
        {"no note", std::nullopt, {line("Van", 2, "1")}, "Vui lòng chọn Phiếu xuất kho (DN) để lập phiếu trả hàng thương mại."},
        {"note gone", 1, {line("Van", 2, "1")}, "Vui lòng chọn Phiếu xuất kho (DN) để lập phiếu trả hàng thương mại."},
        {"not a number", 0, {line("Van", 2, "abc")}, "Số lượng trả không hợp lệ cho \"Van\"."},
        {"negative", 0, {line("Van", 2, "-1")}, "Số lượng trả không được âm cho \"Van\"."},
        {"above", 0, {line("Van", 2, "3")}, "\"Van\" vượt SL còn có thể trả trên DN (3 > 2)."},
        // Half a counted piece would be credited as if it came back.
        {"half a piece", 0, {line("Van", 2, "1,5")}, "Số lượng trả của \"Van\" phải là số nguyên với đơn vị \"Cái\" (vd: 5)."},
        {"more decimals than kept", 0, {line("Van", 2, "2.000002")}, "Số lượng trả không hợp lệ cho \"Van\"."},
        {"within 1e-6", 0, {line("Van", 2, "2.0000005")}, "", 1},
        {"blank and zero skipped", 0, {line("Van", 2, " "), line("Bơm", 1, "0"), line("Ốc", 3, "1")}, "", 1},
        {"all empty", 0, {line("Van", 2, ""), line("Bơm", 1, "0")},
         "Vui lòng nhập SL trả > 0 cho ít nhất 1 dòng hàng trên phiếu DN."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = check_commercial_return(c.selected, notes, c.lines, "  Khách trả  ");
        if (!c.error.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, c.error);
            // A refused result holds no request, so the checks below must not run for it.
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->lines.size(), c.taken);
        EXPECT_EQ(r->dn_id, std::optional<std::int64_t>(1));
        EXPECT_EQ(r->so_id, std::optional<std::int64_t>(2));
        EXPECT_EQ(r->customer_id, std::optional<std::int64_t>(3));
        EXPECT_EQ(r->note, "Khách trả");
        // Index 0 means the first line that was kept, not the first one passed in. In the row with
        // skipped lines that is the third.
        EXPECT_EQ(r->lines[0].dn_item_id, std::optional<std::int64_t>(4));
        EXPECT_EQ(r->lines[0].serial_text, "");
    }
    // The unit refund: the line's own price without an order line; from the order line with it.
    CommercialReturnLine free = line("Van", 3, "2");
    // Without an order line the result is simply the line's unit_gross_refund, whatever its own
    // quantity text says.
    EXPECT_EQ(commercial_return_unit_refund(free, 2), 110);
    CommercialReturnLine priced = line("Van", 3, "3");
    SalesOrderItem so;
    so.ordered_qty = 3;
    so.unit_price = 100;
    so.net_unit_price = 100;
    so.line_total = 301;  // the order line's total is what is refunded
    priced.so_item = so;
    // (301 × 3/3 + 10 %) / 3 = 331.1 / 3 → 110.37 → 110
    EXPECT_EQ(commercial_return_unit_refund(priced, 3), 110);
    // The whole check has to hand on the same unit price as the direct call above. It also shows
    // that a quantity equal to max_qty, 3 of 3, is allowed.
    auto r = check_commercial_return(0, notes, std::vector<CommercialReturnLine>{priced}, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lines[0].unit_refund_price, 110);
    EXPECT_EQ(r->lines[0].qty, 3);
}

TEST(RmaCreateRules, WarrantyChecksAndTheSourceLink) {
    ReturnableDeliveryNote dn;
    dn.dn_id = 11;
    dn.so_id = 12;
    dn.customer_id = 13;
    dn.dn_code = "DN-11";
    dn.customer_name = "Công ty Ánh Dương";
    DeliveryNoteItem d;
    d.sku = "VAN-01";
    d.item_name = "Van bướm";
    // Leaves 3 − 1 = 2 to claim, which becomes both the number in the label and the source's upper
    // limit.
    d.delivered_qty = 3;
    d.returned_qty = 1;
    d.catalog_item_id = 5;
    d.serial_numbers = R"(["SN-9","SN-10"])";
    // A copy of the line with all 3 pieces returned. Nothing is left of it, so it must give no
    // source: two delivery lines and two catalogue items make three entries.
    DeliveryNoteItem done = d;
    done.returned_qty = 3;
    dn.items = {d, done};
    CatalogItem held;
    held.id = 6;
    held.sku = "BOM-02";
    held.name = "Máy bơm";
    // Below one piece on purpose: the suggested quantity is 1 for the other sources, but here it
    // must drop to the 0.5 that is held.
    held.warranty_hold_qty = 0.5;
    CatalogItem plain;
    plain.id = 7;
    plain.sku = "OC-1";
    plain.name = "Ốc";
    // The plain item is passed before the held one, yet the result puts delivery lines first, then
    // quarantined stock, then the plain catalogue. The cases below address sources by these
    // positions, 0 and 1.
    const std::vector<RmaSourceEntry> src = rma_source_options(std::vector<ReturnableDeliveryNote>{dn}, std::vector<CatalogItem>{plain, held});
    ASSERT_EQ(src.size(), 3u);
    EXPECT_EQ(src[0].label, "DN-11 · Công ty Ánh Dương · VAN-01 Van bướm (2)");
    EXPECT_EQ(src[0].max_qty, std::optional<double>(2));
    EXPECT_EQ(src[0].default_qty, 1);
    // The first serial of the JSON list is offered.
    EXPECT_EQ(src[0].serial, "SN-9");
    EXPECT_EQ(src[1].label, "Kho cách ly BH · BOM-02 · Máy bơm (Cách ly: 0,5)");
    EXPECT_TRUE(src[1].quarantined);
    EXPECT_EQ(src[1].default_qty, 0.5);
    EXPECT_EQ(src[2].label, "Danh mục · OC-1 · Ốc");
    // A plain catalogue item has no quantity to be held to.
    EXPECT_FALSE(src[2].max_qty);
    EXPECT_EQ(src[2].default_qty, 1);

    struct Case {
        const char* name;
        WarrantyTicketInput in;
        std::string error;
        std::optional<std::int64_t> catalog_item = std::nullopt;
        std::optional<std::int64_t> dn = std::nullopt;
    };
    // Each input carries padded serials and a padded note, so each passing case also checks the
    // trimming. The supplier and the swap serial are filled in for each type, which lets the later
    // checks see for which types they are dropped.
    auto input = [](const char* type, const char* sku, const char* name, const char* qty, std::optional<std::size_t> source) {
        WarrantyTicketInput in;
        in.ticket_type = type;
        in.sku = sku;
        in.item_name = name;
        in.qty_text = qty;
        in.source_index = source;
        in.serial = " SN-9 ";
        in.swap_serial = " SN-NEW ";
        in.supplier_id = 3;
        in.note = " lỗi nguồn ";
        return in;
    };
    // A source binds the ticket while the typed SKU and name still match it. Once the name is
    // edited, the entry is free and the source's limit goes with it: "rtv edited" asks for 5
    // against a hold of 0.5 and passes. With the link intact, 0.6 is refused and 0.5000005 falls
    // within the tolerance.
    const std::vector<Case> cases = {
        {"nothing typed", input("warranty_repair", " ", "", "1", std::nullopt), "Vui lòng chọn dòng DN hoặc nhập Tên hàng / SKU."},
        {"bad quantity", input("warranty_repair", "X", "", "abc", std::nullopt), "Số lượng RMA không hợp lệ."},
        {"zero", input("warranty_repair", "X", "", "0", std::nullopt), "Số lượng RMA phải lớn hơn 0."},
        {"rtv above the hold", input("rtv", "BOM-02", "Máy bơm", "0.6", 1),
         "Số lượng trả NCC (0,6) vượt quá SL đang cách ly bảo hành (0,5)."},
        {"rtv within 1e-6", input("rtv", "BOM-02", "Máy bơm", "0.5000005", 1), "", 6},
        {"delivery-note source", input("hot_swap", "van-01", "VAN BƯỚM", "1", 0), "", std::nullopt},
        {"above the delivery line", input("warranty_repair", "van-01", "van bướm", "4,5", 0),
         "Số lượng RMA vượt SL còn trên DN (4,5 > 2)."},
        {"shorthand quantity", input("warranty_repair", "X", "", "5tr", std::nullopt), "Số lượng RMA không hợp lệ."},
        {"more decimals than kept", input("warranty_repair", "X", "", "0,001", std::nullopt),
         "Số lượng RMA không hợp lệ."},
        {"edited name: free entry", input("warranty_repair", "VAN-01", "Van bướm 2", "1", 0), "", std::nullopt},
        {"rtv edited: no hold limit", input("rtv", "BOM-02", "Máy bơm mới", "5", 1), "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = check_warranty_ticket(c.in, src);
        if (!c.error.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, c.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->serial_no, "SN-9");
        EXPECT_EQ(r->note, "lỗi nguồn");
        // Selected by the case's name, so renaming that row in the table means renaming it here as
        // well, or these checks no longer run.
        if (std::string(c.name) == "rtv within 1e-6") {
            EXPECT_EQ(r->catalog_item_id, c.catalog_item);
            EXPECT_EQ(r->supplier_id, std::optional<std::int64_t>(3));
            // The input did carry a swap serial; an rtv ticket does not hand it on.
            EXPECT_EQ(r->swap_serial_no, "");
        }
    }
    // ASCII case only differs: the delivery-note line stays the source.
    auto linked = check_warranty_ticket(input("hot_swap", "van-01", "VAN BƯỚM", "1", 0), src);
    ASSERT_TRUE(linked);
    // "VAN BƯỚM" differs from "Van bướm" beyond ASCII case (ƯỚ): a free entry.
    EXPECT_FALSE(linked->dn_id);
    // This spelling differs from "Van bướm" in the V alone, so the link holds and the ids of note,
    // order, customer and item come from the source.
    auto same = check_warranty_ticket(input("hot_swap", "van-01", "van bướm", "1", 0), src);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->dn_id, std::optional<std::int64_t>(11));
    EXPECT_EQ(same->so_id, std::optional<std::int64_t>(12));
    EXPECT_EQ(same->customer_id, std::optional<std::int64_t>(13));
    EXPECT_EQ(same->catalog_item_id, std::optional<std::int64_t>(5));
    EXPECT_EQ(same->swap_serial_no, "SN-NEW");
    EXPECT_FALSE(same->supplier_id);  // only an rtv ticket names its supplier
    // Source index 0 is still passed, but the edited name cuts the link: the ticket is accepted
    // without a catalogue id.
    auto edited = check_warranty_ticket(input("warranty_repair", "VAN-01", "Van bướm 2", "1", 0), src);
    ASSERT_TRUE(edited);
    EXPECT_FALSE(edited->catalog_item_id);
}

TEST(RmaCreateRules, ProgressAmountIsRefusedRatherThanSentAsZero) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> amount;  // none: refused, naming the box
    };
    // A blank box means 0 and is accepted, but a text that cannot be read must never turn into 0.
    // Dots group thousands, so "1.500.000" is 1500000, while shorthand such as "5tr" or "1e9" is
    // refused.
    for (const Case& c : std::vector<Case>{{"", 0},
                                           {"   ", 0},
                                           {"0", 0},
                                           {"1.500.000", 1500000},
                                           {" 250000 ", 250000},
                                           {"abc", std::nullopt},
                                           {"-5000", std::nullopt},
                                           {"5tr", std::nullopt},
                                           {"1e9", std::nullopt},
                                           {"999999999999999", std::nullopt},
                                           {"999.999.999.999.999", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        const auto got = rma_amount_to_hand_on(c.text);
        // Tests whether an amount is expected, not whether it is nonzero: the rows expecting 0
        // take this branch too.
        if (c.amount) {
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(*got, *c.amount);
        } else {
            ASSERT_FALSE(got);
            EXPECT_NE(got.error().message.find(kRmaAmountLabel), std::string::npos) << got.error().message;
        }
    }
}

}  // namespace
}  // namespace zarem::ui::inventory
