#pragma once
// What each role may see and do, area by area. Each set is a plain record of
// booleans (flag 0 first, in the order below) computed from the role alone;
// screens recompute it at every render and before every action, and a few
// dialogs keep the flags they took when they opened. The navigation tables of
// the main window and the navigation decision with its refusal texts live
// here too, free of any widget.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "models/codes.h"

namespace zarem {

// Navigation of the main window: sections 0 to 8 and the tab gates.
struct ShellPermissions {
    bool can_view_dashboard = false;         // 0: section 0
    bool can_view_sales = false;             // 1: section 1 (quote and order tabs)
    bool can_view_procurement = false;       // 2: section 2
    bool can_view_finance = false;           // 3: section 3
    bool can_view_catalog = false;           // 4: section 4
    bool can_view_inventory = false;         // 5: section 5
    bool can_view_customers = false;         // 6: section 6
    bool can_manage_settings = false;        // 7: section 8, the full settings
    bool can_view_company_profile = false;   // 8: read-only company profile; tab 20 may open
    bool can_quick_new_quote = false;        // 9: "Tạo báo giá mới" in the quick-jump list
    bool can_create_quote = false;           // 10: creating a new quote
    bool can_request_sourcing = false;       // 11: tab 4, the sales-side price requests
    bool can_process_sourcing = false;       // 12: tab 5, the buyers' price requests
    bool can_view_backorders = false;        // 13: tab 6, shortages to buy
    bool can_view_stock_ledger = false;      // 14: tab 10, the stock ledger
    std::array<bool, 15> flags() const;
    bool operator==(const ShellPermissions&) const = default;
};

struct ProcurementPermissions {
    bool can_access = false;                 // 0: the procurement view at all
    bool ap_only_badge = false;              // 1: the accountant's view-only badge
    bool can_view_finance = false;           // 2: money and AP figures, PO and backorder tables
    bool can_price_sourcing = false;         // 3: answering sourcing requests, RFQ export
    bool can_manage_po = false;              // 4: create, edit, confirm, close short, cancel POs
    bool can_receive_goods = false;          // 5: goods receipts
    bool can_export_documents = false;       // 6: PO and goods-receipt documents
    bool can_approve_exception = false;      // 7: ordering exception of the deposit gate
    bool can_record_ap = false;              // 8: vendor invoice and AP payment
    bool can_edit_suppliers = false;         // 9: add and edit suppliers, supplier import
    bool can_edit_supplier_finance = false;  // 10: supplier payment terms and bank fields
    bool can_delete_suppliers = false;       // 11
    std::array<bool, 12> flags() const;
    bool operator==(const ProcurementPermissions&) const = default;
};

struct CatalogPermissions {
    bool show_floor_price = false;  // 0: the floor price column and cells
    bool show_available = false;    // 1: the available quantity column
    bool show_cost = false;         // 2: supplier and cost information
    bool check_cost_age = false;    // 3: cost columns and the cost filter mode
    bool edit_items = false;        // 4: add, clone, edit, import items
    bool edit_cost = false;         // 5: the floor price and cost fields of the item form
    bool delete_items = false;      // 6
    bool read_only = false;         // 7: read-only mode of the catalog view
    std::array<bool, 8> flags() const;
    bool operator==(const CatalogPermissions&) const = default;
};

struct CustomerPermissions {
    bool can_edit_customers = false;     // 0: add and edit (Sales only own customers)
    bool can_import_and_clone = false;   // 1: clone, Excel import and its template
    bool can_export_list = false;        // 2: customer list to Excel (flag 5 allows it too)
    bool can_reassign_owner = false;     // 3: responsible sales field, portfolio hand-over
    bool can_edit_credit_terms = false;  // 4: credit limit and payment terms
    bool can_view_receivables = false;   // 5: AR columns, filter, AR dialog, list export
    bool can_record_receipts = false;    // 6: receipts in the AR dialog
    bool can_delete_customers = false;   // 7
    bool read_only = false;              // 8: read-only mode
    std::array<bool, 9> flags() const;
    bool operator==(const CustomerPermissions&) const = default;
};

struct QuoteBuilderPermissions {
    bool can_edit_quote = false;               // 0: create and edit quotes, status, lost reasons
    bool read_only = false;                    // 1: view-only badge of quote and order screens
    bool can_delete_quote = false;             // 2
    bool can_view_internal_cost = false;       // 3: costs and internal pricing lines
    bool can_request_sourcing = false;         // 4: send quotes and new products for sourcing
    bool can_approve_price_exception = false;  // 5: price exceptions, return to draft
    bool can_view_accounting = false;          // 6: admin, manager, accountant
    bool can_view_purchasing = false;          // 7: admin, manager, purchasing
    bool can_create_sales_order = false;       // 8: convert, direct orders, dispatch requests
    bool can_express_deliver = false;          // 9: convert with immediate delivery
    bool can_release_reservation = false;      // 10: release; with 8, cancel and extend
    bool can_override_credit = false;          // 11: credit override of a sales order
    bool can_show_deposit_qr = false;          // 12: always granted
    bool can_record_receipt = false;           // 13: receipts in the sales-order detail
    UserRole role = UserRole::Admin;           // 14: the role itself
    std::array<bool, 14> flags() const;
    bool operator==(const QuoteBuilderPermissions&) const = default;
};

struct SettingsPermissions {
    bool manage_settings = false;        // 0: the full settings screen
    bool view_settings_summary = false;  // 1: opening the settings screen at all
    bool save_settings = false;          // 2
    bool edit_company_identity = false;  // 3: identity, logo, bank account
    bool edit_sales_policy = false;      // 4: credit control mode and policy
    bool edit_document_format = false;   // 5: the other settings fields
    bool can_maintain_database = false;  // 6: backup and optimisation
    bool can_replace_database = false;   // 7: merge and restore
    std::array<bool, 8> flags() const;
    bool operator==(const SettingsPermissions&) const = default;
};

struct FinancePermissions {
    bool can_view = false;             // 0: seeing and loading finance data
    bool can_record = false;           // 1: vendor invoices, e-invoice numbers, vouchers, credit terms
    bool can_void_vouchers = false;    // 2
    bool can_unlock_einvoice = false;  // 3
    bool can_export = false;           // 4: vouchers, cash book, AR reconciliation, e-invoice workbook
    std::array<bool, 5> flags() const;
    bool operator==(const FinancePermissions&) const = default;
};

struct InventoryPermissions {
    // Read-only banner of the view: Sales and Accountant only.
    std::optional<std::string_view> read_only_banner;
    bool can_view_delivery_notes = false;    // 0: delivery-note list and its chips
    bool can_view_stock_costs = false;       // 1: stock list columns, manual movement dialog
    bool can_view_ledger_costs = false;      // 2: ledger columns, ledger export, stock card
    bool can_open_delivery_note = false;     // 3: the delivery-note dialog
    bool can_view_full_ledger = false;       // 4: the stock ledger unmasked
    bool can_stocktake = false;              // 5: manual receipt, issue and stocktake
    bool can_dispatch = false;               // 6: create, dispatch, cancel delivery notes
    bool can_print_delivery_note = false;    // 7: handover PDF without prices
    bool can_export_delivery_note = false;   // 8: delivery-note workbook
    bool can_view_einvoices = false;         // 9: e-invoice shortcut (either of 9 and 10)
    bool can_record_einvoices = false;       // 10: e-invoice shortcut; sales returns and RTV
    bool can_create_rma = false;             // 11: creating and working on RMA tickets
    bool can_export_rma_voucher = false;     // 12
    bool shows_read_only_banner = false;     // 13
    std::array<bool, 14> flags() const;
    bool operator==(const InventoryPermissions&) const = default;
};

ShellPermissions shell_permissions_for_role(UserRole role);
ProcurementPermissions procurement_permissions_for_role(UserRole role);
CatalogPermissions catalog_permissions_for_role(UserRole role);
CustomerPermissions customer_permissions_for_role(UserRole role);
QuoteBuilderPermissions quote_builder_permissions_for_role(UserRole role);
SettingsPermissions settings_permissions_for_role(UserRole role);
FinancePermissions finance_permissions_for_role(UserRole role);
InventoryPermissions inventory_permissions_for_role(UserRole role);

// Mode labels of the read-only screens.
std::optional<std::string_view> catalog_read_only_label(UserRole role);
std::optional<std::string_view> customers_mode_label(UserRole role);
std::optional<std::string_view> quote_read_only_badge(UserRole role);
std::optional<std::string_view> procurement_badge_label(UserRole role);

// ---------------------------------------------------------------------------
// Navigation of the main window

// Tabs 0 to 20 of the main window.
using ShellTab = std::uint8_t;
inline constexpr ShellTab kShellTabCount = 21;
inline constexpr ShellTab kCloudPanelTab = 19;
inline constexpr ShellTab kSettingsTab = 20;

struct ShellTabInfo {
    std::string_view nav_id;  // sidebar element id; empty for tabs without one
    std::string_view label;
    std::uint8_t section = 0;
    bool child_of_group = false;
    std::uint8_t group = 0;
};

// Table row of a tab; a tab outside 0..20 reads as the dashboard.
const ShellTabInfo& shell_tab_info(ShellTab tab);
// Permission section 0 to 8 of a tab.
std::uint8_t shell_tab_section(ShellTab tab);
// (is a child item of a sidebar group, group index).
std::pair<bool, std::uint8_t> shell_tab_group(ShellTab tab);
bool shell_section_allowed(const ShellPermissions& perms, std::uint8_t section);
bool shell_tab_allowed(const ShellPermissions& perms, ShellTab tab);

inline constexpr std::size_t kSidebarGroupCount = 5;
struct SidebarGroupInfo {
    std::string_view nav_id;
    std::string_view label;
};
const SidebarGroupInfo& sidebar_group_info(std::uint8_t group);

inline constexpr const char* kSignInBeforeNavigationMessage =
    "Vui lòng đăng nhập Zarem Cloud hoặc chuyển sang Chế độ Offline trước khi mở phân hệ khác.";

// Outcome of a request to open a tab.
struct TabNavigation {
    enum class Kind : std::uint8_t {
        Switch,      // switch to `tab` (the shell confirms unsaved settings first)
        SignInFirst, // warn with `message`; move to the cloud panel when `tab` says so
        Refused,     // warn with `message`; stay
    };
    Kind kind = Kind::Refused;
    std::optional<ShellTab> tab;  // Switch: the target; SignInFirst: 19 unless already there
    std::string message;
    bool operator==(const TabNavigation&) const = default;
};

// The navigation decision for `requested` under `role`. `sign_in_required`
// is true in Online mode without a signed-in user; `active_tab` is the tab
// the window shows now.
TabNavigation decide_tab_navigation(UserRole role, ShellTab requested, bool sign_in_required,
                                    ShellTab active_tab);

}  // namespace zarem
