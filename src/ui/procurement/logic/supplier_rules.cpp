#include "ui/procurement/logic/supplier_rules.h"

#include "utils/search.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {

bool supplier_matches_search(const Supplier& s, std::string_view query) {
    return search_text_matches({std::string_view(s.name), std::string_view(s.company_name),
                                std::string_view(s.tax_code), std::string_view(s.phone),
                                std::string_view(s.brands_note)},
                               query);
}

std::optional<Supplier> next_supplier_matching_search(std::span<const Supplier> suppliers, std::size_t& pos,
                                                      std::string_view query) {
    while (pos < suppliers.size()) {
        const Supplier& s = suppliers[pos++];
        if (supplier_matches_search(s, query)) return s;
    }
    return std::nullopt;
}

Supplier default_supplier_record() {
    Supplier s;
    s.id = 0;
    s.cloud_id.reset();
    s.default_vat_percent = 10;
    return s;
}

std::string supplier_cell_text(const Supplier& s, const ApBySupplier& ap, std::string_view key) {
    if (key == "name") return s.name;
    if (key == "company") return s.company_name;
    if (key == "tax_code") return s.tax_code;
    if (key == "phone") return s.phone;
    if (key == "payment_terms") return s.payment_terms;
    if (key == "brands_note") return s.brands_note;
    if (key == "ap_outstanding") {
        const auto it = ap.find(s.id);
        return format_thousands_dot(it == ap.end() ? 0 : it->second.outstanding_ap) + " đ";
    }
    return {};
}

}  // namespace zarem::ui::procurement
