/*
 * Maps a user role to sets of yes/no permissions and decides from them whether the main window may
 * open a tab. The role functions read the marks through one lookup, with no stored state, so equal
 * roles give equal records. Navigation combines two constant tables with the shell permissions: a
 * tab number yields its row, the row yields a section, the section is checked against a flag, and
 * a few tabs then have a further flag of their own. The final decision runs the sign-in check
 * first, then the section refusals that have their own wording, then a redirect, then the general
 * tab check.
 */
#include "models/permissions.h"

#include <array>

namespace zarem {
namespace {

// Each flag is written as five marks in the role order Admin, Manager,
// Sales, Purchasing, Accountant ('1' = granted), so every table below reads
// like the permission matrix the business agreed on.
constexpr bool grant(const char (&marks)[6], UserRole role) {
    // The role's numeric value is the index into the marks, so the enum order has to stay Admin =
    // 0 to Accountant = 4. For "11011", Sales (2) reads '0' and Accountant (4) reads '1'. The
    // array has a sixth element for the terminating null, and the bound of 5 keeps it out of
    // reach; a role value outside the five gets no grant at all.
    auto i = static_cast<std::size_t>(role);
    return i < 5 && marks[i] == '1';
}

// The row position is the tab number, so rows can't be reordered or inserted without changing the
// tab numbers used in the switches below and in kCloudPanelTab and kSettingsTab. After the id and
// label come section, child-of-group and group. Section and group are separate numberings: stock
// is section 5 but group 2, while catalog and customers are sections 4 and 6 sharing group 4.
// Where child-of-group is false, the 0 in the last column is only a filler.
constexpr std::array<ShellTabInfo, kShellTabCount> kShellTabs{{
    {"nav-dashboard", "Tổng quan", 0, false, 0},
    {"nav-sales-quotes", "Danh sách Báo giá", 1, true, 0},
    {"", "", 1, true, 0},  // the quote builder, opened by the new-quote action
    {"nav-sales-orders", "Đơn hàng bán (SO)", 1, true, 0},
    {"nav-sales-sourcing", "Hỏi giá sản phẩm", 1, true, 0},
    {"nav-proc-sourcing", "Xử lý Hỏi giá", 2, true, 1},
    {"nav-proc-backorders", "Hàng thiếu cần mua", 2, true, 1},
    {"nav-proc-po", "Đơn mua hàng (PO)", 2, true, 1},
    {"nav-proc-suppliers", "Nhà cung cấp", 2, true, 1},
    {"nav-inv-stock", "Tồn kho vật tư", 5, true, 2},
    {"nav-inv-ledger", "Sổ cái Xuất – Nhập – Tồn", 5, true, 2},
    {"nav-inv-dn", "Phiếu xuất & Bàn giao (DN)", 5, true, 2},
    {"nav-inv-rma", "Bảo hành & Đổi trả (RMA)", 5, true, 2},
    {"nav-fin-cashbook", "Sổ quỹ Thu – Chi", 3, true, 3},
    {"nav-fin-ar", "Công nợ Phải thu (AR)", 3, true, 3},
    {"nav-fin-ap", "Công nợ Phải trả (AP)", 3, true, 3},
    {"nav-fin-einvoice", "Bảng kê HĐĐT & Lãi gộp", 3, true, 3},
    {"nav-catalog", "Vật tư & Hàng hóa", 4, true, 4},
    {"nav-customers", "Khách hàng", 6, true, 4},
    {"", "", 7, false, 0},  // the cloud account and permissions panel
    {"nav-settings", "Cài đặt", 8, false, 0},
}};

// Indexed by the last column of kShellTabs, so the order here must follow that numbering.
constexpr std::array<SidebarGroupInfo, kSidebarGroupCount> kSidebarGroups{{
    {"nav-group-sales", "Kinh doanh"},
    {"nav-group-procurement", "Mua hàng"},
    {"nav-group-inventory", "Kho vận"},
    {"nav-group-finance", "Tài chính & Kế toán"},
    {"nav-group-directory", "Danh mục"},
}};

}  // namespace

// The position in the result is the flag number given in the header, so a new member must be added
// here at its number too. A list that is too short still compiles and leaves the last entries
// false. The same holds for the other flags() methods.
std::array<bool, 15> ShellPermissions::flags() const {
    return {can_view_dashboard,   can_view_sales,       can_view_procurement,     can_view_finance,
            can_view_catalog,     can_view_inventory,   can_view_customers,       can_manage_settings,
            can_view_company_profile, can_quick_new_quote, can_create_quote,      can_request_sourcing,
            can_process_sourcing, can_view_backorders,  can_view_stock_ledger};
}

std::array<bool, 12> ProcurementPermissions::flags() const {
    return {can_access,           ap_only_badge,         can_view_finance,     can_price_sourcing,
            can_manage_po,        can_receive_goods,     can_export_documents, can_approve_exception,
            can_record_ap,        can_edit_suppliers,    can_edit_supplier_finance, can_delete_suppliers};
}

std::array<bool, 8> CatalogPermissions::flags() const {
    return {show_floor_price, show_available, show_cost,    check_cost_age,
            edit_items,       edit_cost,      delete_items, read_only};
}

std::array<bool, 9> CustomerPermissions::flags() const {
    return {can_edit_customers,   can_import_and_clone, can_export_list,
            can_reassign_owner,   can_edit_credit_terms, can_view_receivables,
            can_record_receipts,  can_delete_customers, read_only};
}

// Returns the 14 booleans only; the role member, numbered 14 in the header, is left out. The
// defaulted equality does compare it, so two records with identical flags but different roles are
// unequal.
std::array<bool, 14> QuoteBuilderPermissions::flags() const {
    return {can_edit_quote,          read_only,           can_delete_quote,
            can_view_internal_cost,  can_request_sourcing, can_approve_price_exception,
            can_view_accounting,     can_view_purchasing, can_create_sales_order,
            can_express_deliver,     can_release_reservation, can_override_credit,
            can_show_deposit_qr,     can_record_receipt};
}

std::array<bool, 8> SettingsPermissions::flags() const {
    return {manage_settings,   view_settings_summary, save_settings,         edit_company_identity,
            edit_sales_policy, edit_document_format,  can_maintain_database, can_replace_database};
}

std::array<bool, 5> FinancePermissions::flags() const {
    return {can_view, can_record, can_void_vouchers, can_unlock_einvoice, can_export};
}

// The banner text is not part of the array; only the flag saying whether a banner is shown is, as
// the last entry.
std::array<bool, 14> InventoryPermissions::flags() const {
    return {can_view_delivery_notes, can_view_stock_costs,    can_view_ledger_costs,
            can_open_delivery_note,  can_view_full_ledger,    can_stocktake,
            can_dispatch,            can_print_delivery_note, can_export_delivery_note,
            can_view_einvoices,      can_record_einvoices,    can_create_rma,
            can_export_rma_voucher,  shows_read_only_banner};
}

//                                                      A M S P Ac
ShellPermissions shell_permissions_for_role(UserRole r) {
    // The company-profile flag is the Accountant's alone and lets that role into the settings tab
    // without can_manage_settings. Requesting sourcing is granted to Sales only, while Admin,
    // Manager and Purchasing process it; the tab 4 redirect in decide_tab_navigation relies on
    // this split.
    ShellPermissions p;
    p.can_view_dashboard = grant("11111", r);
    p.can_view_sales = grant("11111", r);
    p.can_view_procurement = grant("11011", r);
    p.can_view_finance = grant("11001", r);
    p.can_view_catalog = grant("11111", r);
    p.can_view_inventory = grant("11111", r);
    p.can_view_customers = grant("11111", r);
    p.can_manage_settings = grant("11000", r);
    p.can_view_company_profile = grant("00001", r);
    p.can_quick_new_quote = grant("11100", r);
    p.can_create_quote = grant("11100", r);
    p.can_request_sourcing = grant("00100", r);
    p.can_process_sourcing = grant("11010", r);
    p.can_view_backorders = grant("11010", r);
    p.can_view_stock_ledger = grant("11011", r);
    return p;
}

ProcurementPermissions procurement_permissions_for_role(UserRole r) {
    // The Accountant gets in here, but with view, export, AP and supplier finance rights only:
    // pricing, PO handling and goods receipts stay with Admin, Manager and Purchasing.
    ProcurementPermissions p;
    p.can_access = grant("11011", r);
    p.ap_only_badge = grant("00001", r);
    p.can_view_finance = grant("11011", r);
    p.can_price_sourcing = grant("11010", r);
    p.can_manage_po = grant("11010", r);
    p.can_receive_goods = grant("11010", r);
    p.can_export_documents = grant("11011", r);
    p.can_approve_exception = grant("11000", r);
    p.can_record_ap = grant("11001", r);
    p.can_edit_suppliers = grant("11010", r);
    p.can_edit_supplier_finance = grant("11011", r);
    p.can_delete_suppliers = grant("11000", r);
    return p;
}

CatalogPermissions catalog_permissions_for_role(UserRole r) {
    // read_only is the exact complement of edit_items for the five roles, so a change to one
    // string needs the matching change in the other.
    CatalogPermissions p;
    p.show_floor_price = grant("11111", r);
    p.show_available = grant("11111", r);
    p.show_cost = grant("11011", r);
    p.check_cost_age = grant("11011", r);
    p.edit_items = grant("11010", r);
    p.edit_cost = grant("11010", r);
    p.delete_items = grant("11000", r);
    p.read_only = grant("00101", r);
    return p;
}

CustomerPermissions customer_permissions_for_role(UserRole r) {
    // read_only covers Purchasing alone. The Accountant can't edit customers either, but isn't
    // read-only because credit terms, receipts and import remain open to that role.
    CustomerPermissions p;
    p.can_edit_customers = grant("11100", r);
    p.can_import_and_clone = grant("11001", r);
    p.can_export_list = grant("11100", r);
    p.can_reassign_owner = grant("11000", r);
    p.can_edit_credit_terms = grant("11001", r);
    p.can_view_receivables = grant("11101", r);
    p.can_record_receipts = grant("11001", r);
    p.can_delete_customers = grant("11000", r);
    p.read_only = grant("00010", r);
    return p;
}

QuoteBuilderPermissions quote_builder_permissions_for_role(UserRole r) {
    // Sourcing requests are granted to Admin and Manager here as well as Sales, unlike the shell
    // flag of the same name, which gates a tab and is for Sales only.
    QuoteBuilderPermissions p;
    p.can_edit_quote = grant("11100", r);
    p.read_only = grant("00011", r);
    p.can_delete_quote = grant("11000", r);
    p.can_view_internal_cost = grant("11011", r);
    p.can_request_sourcing = grant("11100", r);
    p.can_approve_price_exception = grant("11000", r);
    p.can_view_accounting = grant("11001", r);
    p.can_view_purchasing = grant("11010", r);
    p.can_create_sales_order = grant("11100", r);
    p.can_express_deliver = grant("11010", r);
    p.can_release_reservation = grant("11010", r);
    p.can_override_credit = grant("11000", r);
    p.can_show_deposit_qr = grant("11111", r);
    p.can_record_receipt = grant("11001", r);
    // Kept beside the flags because the member defaults to Admin; without this line every record
    // would carry that role.
    p.role = r;
    return p;
}

SettingsPermissions settings_permissions_for_role(UserRole r) {
    // view_settings_summary adds the Accountant to the two roles that manage settings, which
    // matches who can reach the settings tab. Company identity, sales policy and database
    // replacement are for Admin only, so a Manager can save settings without holding those rights.
    SettingsPermissions p;
    p.manage_settings = grant("11000", r);
    p.view_settings_summary = grant("11001", r);
    p.save_settings = grant("11000", r);
    p.edit_company_identity = grant("10000", r);
    p.edit_sales_policy = grant("10000", r);
    p.edit_document_format = grant("11000", r);
    p.can_maintain_database = grant("11000", r);
    p.can_replace_database = grant("10000", r);
    return p;
}

FinancePermissions finance_permissions_for_role(UserRole r) {
    // Voiding vouchers and unlocking e-invoices go to Admin and Accountant but not Manager, so
    // these rights don't simply widen with rank.
    FinancePermissions p;
    p.can_view = grant("11001", r);
    p.can_record = grant("11001", r);
    p.can_void_vouchers = grant("10001", r);
    p.can_unlock_einvoice = grant("10001", r);
    p.can_export = grant("11001", r);
    return p;
}

InventoryPermissions inventory_permissions_for_role(UserRole r) {
    InventoryPermissions p;
    // The roles given a text here must be the ones marked in shows_read_only_banner below; for the
    // others the optional stays empty. The view points at a string literal, so it remains valid
    // after the record is copied.
    if (r == UserRole::Sales) p.read_only_banner = "Chế độ chỉ xem (Kinh doanh)";
    if (r == UserRole::Accountant) p.read_only_banner = "Chỉ xem kho · Kế toán HĐĐT";
    p.can_view_delivery_notes = grant("11011", r);
    p.can_view_stock_costs = grant("11011", r);
    p.can_view_ledger_costs = grant("11011", r);
    p.can_open_delivery_note = grant("11011", r);
    p.can_view_full_ledger = grant("11011", r);
    p.can_stocktake = grant("11010", r);
    p.can_dispatch = grant("11010", r);
    p.can_print_delivery_note = grant("11111", r);
    p.can_export_delivery_note = grant("11111", r);
    p.can_view_einvoices = grant("11001", r);
    p.can_record_einvoices = grant("11001", r);
    p.can_create_rma = grant("11010", r);
    p.can_export_rma_voucher = grant("11111", r);
    p.shows_read_only_banner = grant("00101", r);
    return p;
}

std::optional<std::string_view> catalog_read_only_label(UserRole role) {
    if (role == UserRole::Sales) return "Chế độ chỉ xem (Kinh doanh)";
    if (role == UserRole::Accountant) return "Chế độ chỉ xem (Kế toán)";
    return std::nullopt;
}

std::optional<std::string_view> customers_mode_label(UserRole role) {
    // The Accountant gets a label here although the customer permissions don't mark that role
    // read-only, so a label doesn't by itself mean view-only.
    if (role == UserRole::Purchasing) return "Chế độ chỉ xem (Mua hàng)";
    if (role == UserRole::Accountant) return "Kế toán (Công nợ & Hạn mức)";
    return std::nullopt;
}

std::optional<std::string_view> quote_read_only_badge(UserRole role) {
    if (role == UserRole::Purchasing) return "Chế độ chỉ xem (Mua hàng & Kho)";
    if (role == UserRole::Accountant) return "Chế độ chỉ xem (Kế toán & Công nợ)";
    return std::nullopt;
}

std::optional<std::string_view> procurement_badge_label(UserRole role) {
    // Asks the permission set instead of naming the role, so the label follows the ap_only_badge
    // marks if they change.
    if (procurement_permissions_for_role(role).ap_only_badge)
        return "Chỉ xem Mua hàng · Quyền AP (Kế toán)";
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Navigation

const ShellTabInfo& shell_tab_info(ShellTab tab) { return kShellTabs[tab < kShellTabCount ? tab : 0]; }

std::uint8_t shell_tab_section(ShellTab tab) { return shell_tab_info(tab).section; }

// Callers need to test the bool before using the index: the dashboard returns {false, 0}, and 0 is
// also the real index of the sales group.
std::pair<bool, std::uint8_t> shell_tab_group(ShellTab tab) {
    const auto& info = shell_tab_info(tab);
    return {info.child_of_group, info.group};
}

const SidebarGroupInfo& sidebar_group_info(std::uint8_t group) {
    // An index outside the table falls back to the first group, so the returned reference is
    // always to an existing row.
    return kSidebarGroups[group < kSidebarGroupCount ? group : 0];
}

bool shell_section_allowed(const ShellPermissions& perms, std::uint8_t section) {
    switch (section) {
        case 0: return perms.can_view_dashboard;
        case 1: return perms.can_view_sales;
        case 2: return perms.can_view_procurement;
        case 3: return perms.can_view_finance;
        case 4: return perms.can_view_catalog;
        case 5: return perms.can_view_inventory;
        case 6: return perms.can_view_customers;
        case 7: return true;  // the cloud panel must stay reachable to sign in
        case 8: return perms.can_manage_settings;
        default: return perms.can_view_dashboard;
    }
}

bool shell_tab_allowed(const ShellPermissions& perms, ShellTab tab) {
    // The section gate comes first and the tab flags can only narrow it. The Accountant passes
    // section 2 but is stopped at tabs 5 and 6, leaving 7 and 8 open. For settings this returns
    // false to the Accountant, since section 8 needs can_manage_settings; the navigation decision
    // adds that exception itself.
    if (!shell_section_allowed(perms, shell_tab_section(tab))) return false;
    switch (tab) {
        case 4: return perms.can_request_sourcing;
        case 5: return perms.can_process_sourcing;
        case 6: return perms.can_view_backorders;
        case 10: return perms.can_view_stock_ledger;
        default: return true;
    }
}

TabNavigation decide_tab_navigation(UserRole role, ShellTab requested, bool sign_in_required,
                                    ShellTab active_tab) {
    using Kind = TabNavigation::Kind;
    // The cloud panel is exempt, otherwise a signed-out user could never reach the place to sign
    // in. This runs before any role check, so the role has no influence while sign-in is pending.
    if (requested != kCloudPanelTab && sign_in_required) {
        TabNavigation out{Kind::SignInFirst, std::nullopt, kSignInBeforeNavigationMessage};
        // From tab 7 the result carries tab 19 to move to; when the panel is already showing, the
        // tab stays empty and only the message remains.
        if (active_tab != kCloudPanelTab) out.tab = kCloudPanelTab;
        return out;
    }
    const ShellPermissions perms = shell_permissions_for_role(role);
    const std::uint8_t section = shell_tab_section(requested);
    // Section refusals come before the general check so that they keep their own wording. Sales
    // asking for tab 5 stops here, and therefore never gets the Accountant's text further down.
    if (section == 2 && !perms.can_view_procurement)
        return {Kind::Refused, std::nullopt,
                "Vai trò Kinh doanh không có quyền truy cập phân hệ Mua hàng."};
    if (section == 3 && !perms.can_view_finance)
        return {Kind::Refused, std::nullopt,
                "Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền truy cập phân hệ Tài chính & "
                "Công nợ."};
    // Both flags must be missing to refuse, because the Accountant holds only the company-profile
    // one.
    if (section == 8 && !perms.can_view_company_profile && !perms.can_manage_settings)
        return {Kind::Refused, std::nullopt,
                "Chỉ tài khoản Admin, Quản lý hoặc Kế toán mới có quyền truy cập Cài đặt hệ thống."};

    // Buyers asking for the sales-side price requests get their own inbox.
    ShellTab target = requested;
    // Admin, Manager and Purchasing asking for tab 4 are sent to 5. The Accountant has neither
    // sourcing flag, so the target stays 4 and is refused below.
    if (target == 4 && perms.can_process_sourcing && !perms.can_request_sourcing) target = 5;

    // The target is checked, not the requested tab, so a redirected request has to pass the gates
    // of tab 5. The second condition opens settings to the Accountant, whom shell_tab_allowed
    // turns away.
    if (shell_tab_allowed(perms, target) ||
        (target == kSettingsTab && perms.can_view_company_profile))
        return {Kind::Switch, target, {}};

    // With the present marks, tabs 4, 5 and 6 get here only for the Accountant and tab 10 only for
    // Sales, which is why the texts can name a role. The default serves a role value outside the
    // five, which has no grants. If the marks change, these texts need checking against them.
    switch (target) {
        case 4:
            return {Kind::Refused, std::nullopt,
                    "Màn hình Hỏi giá sản phẩm chỉ dành cho vai trò Kinh doanh."};
        case 5:
        case 6:
            return {Kind::Refused, std::nullopt,
                    "Vai trò Kế toán chỉ xem Đơn mua hàng (PO) và Nhà cung cấp."};
        case 10:
            return {Kind::Refused, std::nullopt,
                    "Vai trò Kinh doanh không có quyền xem Sổ cái Xuất – Nhập – Tồn."};
        default:
            return {Kind::Refused, std::nullopt,
                    "Tài khoản hiện tại không có quyền truy cập màn hình này."};
    }
}

}  // namespace zarem
