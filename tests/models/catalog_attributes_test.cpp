#include "models/catalog_attributes.h"

#include <gtest/gtest.h>

namespace zarem {
namespace {

const std::vector<ColumnDef> kBuiltin = {
    {"brand", "Hãng SX", true}, {"origin", "Xuất xứ", true}, {"model", "Model", true},
    {"warranty", "Bảo hành", true}, {"lead_time", "Tiến độ", true}};

TEST(CatalogAttributes, LabelsOfKeys) {
    const CatalogLabelMap company =
        build_catalog_label_map(kBuiltin, {{"brand", "Thương hiệu", true}, {"dien_ap", "  ", true}, {"ip", "Cấp IP", true}});
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"   ", "Thuộc tính"},
        {"_-_", "Thuộc tính"},
        {"origin", "Xuất xứ"},
        {"brand", "Thương hiệu"},       // the company column replaces the built-in label
        {"hang_sx", "Hãng SX"},          // not in the map: the alias table
        {"Hãng SX", "Hãng SX"},          // normalises to hang_sx
        {" IP ", "Cấp IP"},              // a hit after normalising
        {"dien_ap", "Điện áp"},          // a blank company label falls through to the alias
        {"voltage", "Điện áp"},
        {"quy_cach", "Quy cách"},
        {"rated_voltage", "Rated voltage"},
        {"so-cuc", "So cuc"},
        {"Điện áp định mức", "Điện áp định mức"},
        {"điện_áp_định_mức", "Điện áp định mức"},
        {"dien_ap_dinh_muc", "Dien ap dinh muc"},
    };
    for (const Case& c : cases) EXPECT_EQ(catalog_attribute_label(c.key, company), c.expected) << c.key;
}

TEST(CatalogAttributes, SummaryAndExportText) {
    const CatalogLabelMap labels = build_catalog_label_map(kBuiltin, {});
    const CustomFieldValues v = {{"origin", "Đức"}, {"brand", "Siemens"}};
    EXPECT_EQ(catalog_attribute_summary(v, labels), "Hãng SX: Siemens · Xuất xứ: Đức");
    EXPECT_EQ(catalog_attribute_export_text(v), "brand: Siemens | origin: Đức");
    EXPECT_EQ(catalog_attribute_summary({}, labels), "");
    EXPECT_EQ(catalog_attribute_export_text({{" ", "x"}, {"a", "  "}, {" dien_ap ", " 220V "}}), "dien_ap: 220V");
    EXPECT_EQ(catalog_attribute_export_text({{"a", " "}}), "");
    const auto rows = catalog_attribute_detail_rows(v, labels);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Hãng SX", "Siemens"}));
}

// A note stored with raw keys (before the labels were used, or by another
// copy of the program) reads as the catalog shows it; the user's own words,
// colons included, stay as written.
TEST(CatalogAttributes, NoteKeysShownUnderTheirLabels) {
    const CatalogLabelMap labels = build_catalog_label_map(kBuiltin, {{"ip", "Cấp IP", true}});
    struct Case {
        const char* note;
        const char* expected;
    };
    const Case cases[] = {
        {"bao_hanh: 12 tháng | xuat_xu: Việt Nam", "Bảo hành: 12 tháng | Xuất xứ: Việt Nam"},
        {"warranty: 12 tháng | Gấp", "Bảo hành: 12 tháng | Gấp"},
        {"brand: Siemens | ip: 65 | rated_voltage: 24V", "Hãng SX: Siemens | Cấp IP: 65 | Rated voltage: 24V"},
        {"Bảo hành: 12 tháng | Xuất xứ: Việt Nam", "Bảo hành: 12 tháng | Xuất xứ: Việt Nam"},  // already labelled
        {"Gấp: cần trong 2 ngày", "Gấp: cần trong 2 ngày"},  // the user's words
        {"Lưu ý: giao trước 9h | brand Siemens", "Lưu ý: giao trước 9h | brand Siemens"},
        {"Brand: Siemens", "Brand: Siemens"},  // typed, not a stored key
        {"Giá: 1.000 đ | 10:30 | : trống", "Giá: 1.000 đ | 10:30 | : trống"},
        {"", ""},
        {"bao_hanh:12 tháng||xuat_xu: VN", "Bảo hành:12 tháng||xuat_xu: VN"},  // only " | " separates
    };
    for (const Case& c : cases) EXPECT_EQ(attribute_note_with_labels(c.note, labels), c.expected) << c.note;
}

TEST(CatalogAttributes, TypedEntries) {
    const std::vector<CatalogAttributeInput> inputs = {
        {"brand", "Hãng SX", " ABB "}, {"origin", "Xuất xứ", ""}, {"ip", "Cấp IP", "IP65"}};
    struct Case {
        const char* free_text;
        CustomFieldValues expected;
    };
    const Case cases[] = {
        {"", {{"brand", "ABB"}, {"ip", "IP65"}}},
        {"Xuất xứ: Đức", {{"brand", "ABB"}, {"ip", "IP65"}, {"origin", "Đức"}}},
        {"Điện áp: 220V", {{"brand", "ABB"}, {"dien_ap", "220V"}, {"ip", "IP65"}}},
        {"Điện áp định mức: 400V", {{"brand", "ABB"}, {"dien_ap_dinh_muc", "400V"}, {"ip", "IP65"}}},
        {"Model:, Ghi chú", {{"brand", "ABB"}, {"ip", "IP65"}}},
        // free text overrides an input; a later entry wins; label of an input claims the name
        {"Hãng: Siemens, Cấp IP: IP54, thuong hieu: Schneider", {{"brand", "Schneider"}, {"ip", "IP54"}}},
        // only the first ":" splits
        {"Tiến độ: 2-3 tuần: hàng order", {{"brand", "ABB"}, {"ip", "IP65"}, {"lead_time", "2-3 tuần: hàng order"}}},
        // aliases beyond the first five rows are no canonical keys
        {"voltage: 24V", {{"brand", "ABB"}, {"ip", "IP65"}, {"voltage", "24V"}}},
        {"ma model: X1", {{"brand", "ABB"}, {"ip", "IP65"}, {"model", "X1"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalog_attributes_from_entries(inputs, c.free_text), c.expected) << c.free_text;
}

}  // namespace
}  // namespace zarem
