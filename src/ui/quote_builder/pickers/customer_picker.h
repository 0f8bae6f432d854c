#pragma once
// The customer picker of the quote builder: a live search over the local
// customers and a short form that creates a customer and picks it at once.
// Searches run in the background ~150 ms after the last key stroke; each
// takes a generation number and only the newest result is applied, so the
// rows always belong to the text in the box. At most 30 rows are built.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "db/connection.h"
#include "models/actor.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/common/background_task.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace zarem::ui::quote_builder {

inline constexpr std::size_t kPickerVisibleRows = 30;
inline constexpr int kPickerDebounceMs = 150;

// One clickable row of a picker. Its text wraps at words within the row
// (a plain button keeps each line whole and pushes the list sideways); the
// row grows in height instead. The text sits in the row's child label
// "picker-row-text".
QPushButton* new_picker_row(const QString& text, QWidget* parent);

struct CustomerPickerStorage {
    std::function<Result<std::vector<Customer>>(const db::SharedDatabase&)> list;
    std::function<Result<std::vector<Customer>>(const db::SharedDatabase&, const std::string&)> search;
    std::function<Result<std::int64_t>(const db::SharedDatabase&, const Customer&)> save;
};
// The local database's own list, search and save; the save runs as `actor`,
// whose role it checks when it runs (with the Online sign-in of that moment).
CustomerPickerStorage default_customer_picker_storage(Actor actor);

// "MST: {} | ĐT: {} | {}", an empty tax code or phone shown as "-".
std::string customer_picker_second_line(const Customer& customer);
// The record the quick-create form saves: trimmed texts, owned by the user when one is signed in.
Customer quick_customer_from_form(const std::string& name, const std::string& phone, const std::string& company,
                                  const std::string& tax_code, const std::string& address,
                                  const std::string& user_id, const std::string& user_name);

class CustomerPickerDialog : public QDialog {
    Q_OBJECT
public:
    // `on_pick` hands the chosen or created customer to the builder, which
    // checks its own epoch and edit right; the dialog closes either way.
    CustomerPickerDialog(db::SharedDatabase shared, std::string user_id, std::string user_name,
                         std::function<void(const Customer&)> on_pick,
                         CustomerPickerStorage storage = default_customer_picker_storage(Actor{}),
                         QWidget* parent = nullptr);

    const std::vector<Customer>& results() const { return results_; }
    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    const std::string& error() const { return error_; }
    // Runs the pending debounced search now (tests and the Enter key).
    void flush_search();

Q_SIGNALS:
    // The success notice of a quick create, for the view's toasts.
    void customer_created(const QString& message);

private:
    void start_initial_load();
    void on_search_text_changed();
    void run_search();
    void render_list();
    void show_form(bool form);
    void save_quick_customer();
    void render_form_state();

    db::SharedDatabase shared_;
    std::string user_id_;
    std::string user_name_;
    std::function<void(const Customer&)> on_pick_;
    CustomerPickerStorage storage_;

    std::vector<Customer> results_;
    std::string error_;
    bool loading_ = true;
    bool saving_ = false;

public:
    LoadGeneration search_generation;

private:
    QStackedWidget* stack_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* rows_host_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    QTimer* debounce_ = nullptr;
    QLabel* form_error_ = nullptr;
    QLineEdit* contact_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* company_ = nullptr;
    QLineEdit* tax_code_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* back_ = nullptr;
};

}  // namespace zarem::ui::quote_builder
