#include "cloud/records_push_rma.h"

#include <charconv>

#include "cloud/records_push.h"

namespace zarem::cloud {
namespace {

// The keys are the records' constant field names, written as they stand.
class Obj {
public:
    explicit Obj(std::string& out) : out_(out) { out_ += '{'; }
    Obj& text(std::string_view k, std::string_view v) {
        key(k);
        append_compact_json_text(out_, v);
        return *this;
    }
    Obj& integer(std::string_view k, std::int64_t v) {
        key(k);
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
        return *this;
    }
    Obj& number(std::string_view k, double v) {
        key(k);
        append_compact_json_number(out_, v);
        return *this;
    }
    Obj& boolean(std::string_view k, bool v) {
        key(k);
        out_ += v ? "true" : "false";
        return *this;
    }
    Obj& id(std::string_view k, const std::optional<std::int64_t>& v) {
        if (v) return integer(k, *v);
        key(k);
        out_ += "null";
        return *this;
    }
    void end() { out_ += '}'; }

private:
    void key(std::string_view k) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += k;
        out_ += "\":";
    }
    std::string& out_;
    bool first_ = true;
};

}  // namespace

Result<std::string> serialize_cloud_rma_ticket_accountant_patch_json(const CloudRmaTicketAccountantPatch& r) {
    std::string out;
    Obj(out)
        .text("status", r.status)
        .text("workflow_status", r.workflow_status)
        .integer("credit_note_amount", r.credit_note_amount)
        .integer("vendor_ap_credit_amount", r.vendor_ap_credit_amount)
        .text("note", r.note)
        .boolean("hold_released", r.hold_released)
        .text("closure_outcome", r.closure_outcome)
        .text("updated_at", r.updated_at)
        .end();
    return out;
}

Result<std::string> serialize_cloud_rma_ticket_item_pushes_json(const std::vector<CloudRmaTicketItemPush>& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ',';
        const CloudRmaTicketItemPush& r = lines[i];
        Obj(out)
            .integer("rma_id", r.rma_id)
            .id("dn_item_id", r.dn_item_id)
            .id("catalog_item_id", r.catalog_item_id)
            .text("sku", r.sku)
            .text("item_name", r.item_name)
            .text("unit", r.unit)
            .number("qty", r.qty)
            .text("condition", r.condition)
            .integer("unit_refund_price", r.unit_refund_price)
            .text("serial_text", r.serial_text)
            .end();
    }
    out += ']';
    return out;
}

}  // namespace zarem::cloud
