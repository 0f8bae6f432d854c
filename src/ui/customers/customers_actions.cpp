// The customers view's dialogs and Excel jobs: every entry checks the role's
// flags again, file choosers open on the UI thread and the jobs get the path.
#include <fmt/format.h>

#include "db/customers.h"
#include "db/imports/customer_import.h"
#include "db/imports/import_access.h"
#include "export/excel/excel_table_export.h"
#include "ui/common/excel_jobs.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/customers/customer_ar_dialog.h"
#include "ui/customers/customer_dialogs.h"
#include "ui/customers/customer_excel.h"
#include "ui/customers/customers_table.h"
#include "ui/customers/customers_view.h"
#include "ui/customers/reassign_portfolio_dialog.h"
#include "utils/clock.h"
#include "utils/counts.h"

namespace zarem::ui::customers {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The argument picks the mode: no customer means Add with an empty record, an id of 0 or less
// means Clone with the given fields prefilled, and a stored id means Edit or CreditOnly. Every
// refusal returns before the dialog is created.
void CustomersView::open_customer_form(std::optional<Customer> customer) {
    const CustomerPermissions perms = permissions();
    CustomerFormMode mode = CustomerFormMode::Add;
    Customer base = new_empty_customer();
    if (!customer) {
        if (!perms.can_edit_customers) return;
    } else if (customer->id <= 0) {
        // A clone needs both rights, to clone and to edit. Only the lack of the first is told to
        // the user; the second ends silently, as it does for Add.
        if (!perms.can_import_and_clone) {
            push_warning_toast_static(window(), "Bạn không có quyền nhân bản hồ sơ khách hàng.");
            return;
        }
        if (!perms.can_edit_customers) return;
        mode = CustomerFormMode::Clone;
        base = std::move(*customer);
    } else {
        // The full edit right wins when a role has both; the credit terms right alone opens the
        // form in its narrower mode.
        if (perms.can_edit_customers) mode = CustomerFormMode::Edit;
        else if (perms.can_edit_credit_terms) mode = CustomerFormMode::CreditOnly;
        else return;
        // Checked after the mode is chosen, so the lock holds for Edit and CreditOnly alike. Add
        // and Clone skip it, as they do not open a stored customer.
        if (customer_locked_for_sales(role_, customer->owner_sales_id, user_.id)) {
            push_warning_toast_static(window(), "Bạn không có quyền chỉnh sửa khách hàng thuộc Sales khác phụ trách.");
            return;
        }
        base = std::move(*customer);
    }
    show_dialog(new CustomerForm(*this, mode, std::move(base), window()));
}

void CustomersView::open_customer_detail(const Customer& customer) {
    show_dialog(new CustomerDetailDialog(*this, customer, window()));
}

void CustomersView::open_customer_delete_dialog(std::int64_t id, const std::string& name) {
    if (!permissions().can_delete_customers) return;
    show_dialog(new CustomerDeleteDialog(*this, id, name, window()));
}

// When an opener is set it takes the request over and no dialog is made here. The fallback desk
// may come back null, and then nothing is shown.
void CustomersView::open_customer_ar_dialog(const Customer& customer) {
    if (!permissions().can_view_receivables) return;
    if (ar_opener_) {
        ar_opener_(customer);
        return;
    }
    if (auto* desk = open_customer_ar_desk(*this, customer)) show_dialog(desk);
}

// Opens a customer known only by id. The rows already in the view are tried first and answer at
// once; any other customer is read from the database in the background and opened when the result
// arrives.
void CustomersView::open_customer_ar_by_request(std::int64_t customer_id) {
    if (customer_id <= 0) return;
    // A role that may not see receivables gets the customer's sheet instead.
    auto open = [](CustomersView& v, const Customer& c) {
        if (v.permissions().can_view_receivables) v.open_customer_ar_dialog(c);
        else v.open_customer_detail(c);
    };
    for (const Customer& c : rows_)
        if (c.id == customer_id) {
            open(*this, c);
            return;
        }
    db::SharedDatabase shared = database_;
    // Taken before the job starts, so that the callback can tell whether the list has been loaded
    // anew in between.
    const std::uint64_t generation = load_.generation();
    // The job holds the shared database and the id by value and does not touch the view; the view
    // is reached only through the callback's argument.
    run_in_background(
        this,
        [shared, customer_id]() -> Result<Customer> {
            auto db = ZTRY(db::lock_database(shared));
            return db::query_row_customer(*db, db::kCustomerByIdSql, customer_id);
        },
        [open, generation](CustomersView& v, Result<Customer> customer) {
            // A customer gone meanwhile, or a list reloaded for another
            // request since, opens nothing.
            if (customer && v.load_generation() == generation) open(v, *customer);
        });
}

void CustomersView::open_reassign_portfolio_dialog() {
    if (!permissions().can_reassign_owner) return;
    show_dialog(new ReassignPortfolioDialog(*this, window()));
}

// One busy flag guards export, template and import, so a second Excel job cannot start while one
// is running. The right asked for is the receivables one, since the sheet carries the credit
// limits that the table hides from other roles.
void CustomersView::start_customer_export() {
    if (excel_busy_ || !permissions().can_view_receivables) return;
    start_excel_save(
        this, [this](bool busy) { set_excel_busy(busy); },
        {{QStringLiteral("Xuất danh sách khách hàng ra Excel (.xlsx)"),
          qs(fmt::format("danh_sach_khach_hang_{}.xlsx", today_compact_date_text())), xlsx_file_filter()},
         "Lỗi xuất Excel khách hàng: ",
         [this]() -> ExcelWrite {
             // The scope is fixed from the role and user when the outer lambda runs, and the job
             // owns its copies. It reads the customers from the database again, so a search or
             // chip filter on screen does not narrow the export.
             return [shared = database_, scope = customer_export_scope(role_, user_)](
                        const std::filesystem::path& path) -> Result<std::string> {
                 auto customers = ZTRY(db::list_customers(shared));
                 CustomerExcelTable table = customer_export_table(customers, scope);
                 // The table has its own copies of the texts, so the records can go before the
                 // workbook is written and the two do not sit in memory together.
                 customers.clear();
                 ZTRY(excel::export_table_xlsx(path, kCustomerSheet, table.headers, table.rows, table.kinds));
                 // Counted from the table, not from the customers read: 200 read with 40 in scope
                 // reports 40.
                 const std::size_t n = table.rows.size();
                 return scope.own_only
                            ? fmt::format("Đã xuất {} khách hàng thuộc phụ trách của bạn ra tệp Excel (.xlsx).", format_count(n))
                            : fmt::format("Đã xuất {} khách hàng ra tệp Excel (.xlsx).", format_count(n));
             };
         }});
}

// Needs no data from the view or the database: the inner job captures nothing and writes the fixed
// sample rows, whose number also goes into the message.
void CustomersView::start_customer_template_download() {
    if (excel_busy_ || !permissions().can_import_and_clone) return;
    start_excel_save(
        this, [this](bool busy) { set_excel_busy(busy); },
        {{QStringLiteral("Lưu file mẫu Excel danh sách khách hàng"), QString::fromUtf8(kCustomerTemplateFileName),
          xlsx_file_filter()},
         "Lỗi tạo file mẫu Excel khách hàng: ",
         []() -> ExcelWrite {
             return [](const std::filesystem::path& path) -> Result<std::string> {
                 const CustomerExcelTable table = customer_template_table();
                 ZTRY(excel::export_table_xlsx(path, kCustomerSheet, table.headers, table.rows, table.kinds));
                 return fmt::format("Đã tải file mẫu Excel (.xlsx) khách hàng ({} dòng ví dụ). Điền dữ liệu rồi bấm "
                                    "Nhập Excel (.xlsx).",
                                    format_count(table.rows.size()));
             };
         }});
}

// Hands over two jobs that call the same import function, one that writes and one in preview mode.
// Both therefore count the file by the same code, and only the run argument tells them apart.
void CustomersView::start_customer_import() {
    if (excel_busy_ || !permissions().can_import_and_clone) return;
    ui::start_excel_import(
        this, [this](bool busy) { set_excel_busy(busy); },
        {imports::kCustomerImportLabel,
         {QStringLiteral("Nhập danh sách khách hàng từ Excel (.xlsx)"), {}, xlsx_file_filter()},
         "Lỗi nhập Excel khách hàng: ",
         [this]() -> ExcelImport {
             // The acting user is copied into the job here, so the import runs under the user of
             // this moment and does not read the view from another thread.
             return [shared = database_, actor = acting_user()](const std::filesystem::path& path,
                                                                 const OnlineAccess& access)
                        -> Result<ExcelImportOutcome> {
                 const auto counts = ZTRY(imports::import_customers_file(shared, actor, access, path));
                 const CustomerImportNotice notice = customer_import_notice(counts);
                 // A run without any insert or update still ends as an outcome with its text. Only
                 // a failed import leaves through ZTRY as an error.
                 return ExcelImportOutcome{notice.success, notice.text, counts.sync_requested, true};
             };
         },
         [this] { reload_customer_list(); },
         [this]() -> ExcelPreview {
             return [shared = database_, actor = acting_user()](const std::filesystem::path& path,
                                                                 const OnlineAccess& access)
                        -> Result<ImportPreviewContent> {
                 const auto counts =
                     ZTRY(imports::import_customers_file(shared, actor, access, path, imports::ImportRun::Preview));
                 // The preview shows the file name without its folders: lists/customers.xlsx
                 // appears as customers.xlsx.
                 return customer_import_preview(counts, path.filename().string());
             };
         }});
}

}  // namespace zarem::ui::customers
