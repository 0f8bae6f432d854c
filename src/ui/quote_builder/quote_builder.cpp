/*
 * Holds the open quotation and its lines for the builder tab and keeps the data beside them in
 * step. Edits of one line recompute its total but leave the flags to the caller, while edits of
 * the line order also move the marks, renumber and set the flags themselves. Marks, like the page,
 * go by line position, so they must follow each insert, removal or swap. Line indexes are not
 * range-checked, except that `insert_line` caps its position.
 */
#include "ui/quote_builder/quote_builder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstddef>

#include "models/quote_rights.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace {

QPlainTextEdit* make_text_input(QWidget* holder, const char* name, const char* placeholder) {
    auto* input = new QPlainTextEdit(holder);
    input->setObjectName(QString::fromLatin1(name));
    // Placeholders hold Vietnamese text and need UTF-8 decoding; the object names are plain ASCII.
    input->setPlaceholderText(QString::fromUtf8(placeholder));
    return input;
}

}  // namespace

QLineEdit* make_named_line_input(QWidget* holder, const char* name, const char* placeholder) {
    auto* input = new QLineEdit(holder);
    input->setObjectName(QString::fromLatin1(name));
    input->setPlaceholderText(QString::fromUtf8(placeholder));
    return input;
}

// Each input is a Qt child of `input_holder`, which deletes it; the builder keeps plain pointers
// and frees nothing.
QuoteBuilder::QuoteBuilder(QWidget* input_holder) {
    code_input_ = make_named_line_input(input_holder, "quote-code-input", "Mã báo giá");
    issue_date_input_ = make_named_line_input(input_holder, "quote-issue-date-input", "DD/MM/YYYY");
    valid_until_input_ = make_named_line_input(input_holder, "quote-valid-until-input", "DD/MM/YYYY");
    response_deadline_input_ =
        make_named_line_input(input_holder, "quote-response-deadline-input", "DD/MM/YYYY");
    discount_input_ = make_named_line_input(input_holder, "quote-discount-input", "0");
    sender_name_input_ =
        make_named_line_input(input_holder, "quote-sender-name-input", "Họ tên người gửi báo giá");
    sender_phone_input_ = make_named_line_input(input_holder, "quote-sender-phone-input", "SĐT liên hệ");
    sender_email_input_ = make_named_line_input(input_holder, "quote-sender-email-input", "Email liên hệ");
    notes_input_ = make_text_input(input_holder, "quote-notes-input", "Ghi chú thêm cho khách hàng...");
    terms_input_ = make_text_input(input_holder, "quote-terms-input", "Điều khoản thanh toán & giao hàng...");
}

void QuoteBuilder::show_line_page_of(std::size_t index) {
    const std::size_t size = line_pager_.page_size == 0 ? 1 : line_pager_.page_size;
    line_pager_.page = index / size;
}

void QuoteBuilder::set_header_fields(HeaderFields fields) {
    quote_.quote_code = std::move(fields.quote_code);
    quote_.issue_date = std::move(fields.issue_date);
    quote_.valid_until = std::move(fields.valid_until);
    quote_.response_deadline = std::move(fields.response_deadline);
    quote_.discount_value = fields.discount_value;
    quote_.sender_name = std::move(fields.sender_name);
    quote_.sender_phone = std::move(fields.sender_phone);
    quote_.sender_email = std::move(fields.sender_email);
    quote_.notes = std::move(fields.notes);
    quote_.terms = std::move(fields.terms);
    // The id follows `customer_`, not the typed fields, so an id in the quotation with no customer
    // held here is cleared.
    if (customer_)
        quote_.customer_id = customer_->id;
    else
        quote_.customer_id.reset();
}

// Overwrites rates set on single lines: lines at 8 and 10 both become 5 when `rate` is 5.
void QuoteBuilder::apply_vat_to_all_lines(std::int32_t rate) {
    quote_.vat_percent = rate;
    for (QuoteItem& line : lines_) line.vat_percent = rate;
}

void QuoteBuilder::attach_customer(const Customer& customer) {
    quote_.customer_id = customer.id;
    quote_.customer_name = customer_display_name(customer);
    // The full record is kept too, since `set_header_fields` later derives the customer id from
    // it.
    customer_ = customer;
}

void QuoteBuilder::detach_customer() {
    customer_.reset();
    customer_credit_.reset();
    // A credit load still running now fails `is_newest_credit_load`, so it cannot bring back
    // figures for the removed customer.
    ++credit_generation_;
    quote_.customer_id.reset();
    quote_.customer_name = "Khách lẻ";
}

bool QuoteBuilder::take_sender(const std::string& name, const std::string& phone, const std::string& email) {
    bool changed = false;
    auto take = [&](const std::string& from, std::string& to) {
        // An empty value never blanks a field that is already filled.
        if (!from.empty() && from != to) {
            to = from;
            changed = true;
        }
    };
    take(name, quote_.sender_name);
    take(phone, quote_.sender_phone);
    take(email, quote_.sender_email);
    return changed;
}

bool QuoteBuilder::fill_session_user(const std::string& user_id, const std::string& user_name,
                                     const std::string& email, const std::string& phone, bool overwrite) {
    bool any = false;
    auto fill = [&](std::string& field, const std::string& value) {
        // With `overwrite` even an empty value replaces the field, unlike in `take_sender`;
        // without it only blank fields are filled.
        if ((overwrite || is_blank(field)) && field != value) {
            field = value;
            any = true;
        }
    };
    fill(quote_.created_by_id, user_id);
    fill(quote_.created_by_name, user_name);
    fill(quote_.sender_name, user_name);
    fill(quote_.sender_email, email);
    fill(quote_.sender_phone, phone);
    return any;
}

void QuoteBuilder::ensure_sales_owner(std::string_view user_id, std::string_view user_name) {
    zarem::ensure_quote_sales_owner(quote_, user_id, user_name);
}

void QuoteBuilder::set_line_quantity(std::size_t index, double qty) {
    QuoteItem& line = lines_[index];
    line.quantity = qty;
    line.line_total = line_total_for(line.unit_price, qty);
}

void QuoteBuilder::set_line_unit_price(std::size_t index, std::int64_t price) {
    QuoteItem& line = lines_[index];
    line.unit_price = price;
    line.line_total = line_total_for(price, line.quantity);
}

void QuoteBuilder::set_line_quantity_and_price(std::size_t index, double qty, std::int64_t price) {
    QuoteItem& line = lines_[index];
    line.quantity = qty;
    line.unit_price = price;
    line.line_total = line_total_for(price, qty);
}

// Rows hold `QPointer`s, which own nothing, so replacing the old map deletes no widget.
void QuoteBuilder::install_line_rows(LineRowMap rows, std::pair<std::size_t, std::size_t> window) {
    line_rows_ = std::move(rows);
    line_rows_window_ = window;
}

// The free stock, the marks and the held image pins stay; they have their own operations.
void QuoteBuilder::forget_quote_side_data() {
    price_notice_.clear();
    customer_credit_.reset();
    ordered_qty_by_line_.clear();
    sourcing_by_line_.clear();
    thumbnails_.clear();
}

QuoteItem QuoteBuilder::take_line(std::size_t index) {
    QuoteItem line = std::move(lines_[index]);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    marks_.shift_after_remove(index);
    // With 51 lines at 50 a page, removing one while page 1 is shown would otherwise leave an
    // empty page.
    clamp_page_index(line_pager_, lines_.size());
    renumber_quote_lines(lines_);
    lines_changed_ = true;
    dirty_ = true;
    return line;
}

void QuoteBuilder::insert_line(std::size_t at, QuoteItem line) {
    // Capped first so the insert and the mark shift use the same position: 9 in a list of 3
    // becomes 3, an append.
    at = std::min(at, lines_.size());
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    marks_.shift_after_insert(at);
    renumber_quote_lines(lines_);
    lines_changed_ = true;
    dirty_ = true;
}

void QuoteBuilder::swap_lines(std::size_t a, std::size_t b) {
    std::swap(lines_[a], lines_[b]);
    marks_.swap(a, b);
    renumber_quote_lines(lines_);
    lines_changed_ = true;
    dirty_ = true;
}

// Drops the rejected text as well, but the result tells only whether the line was in the marked
// set; unmarking twice gives false the second time.
bool QuoteBuilder::unmark_qty(std::size_t index) {
    marks_.invalid_qty_texts.erase(index);
    return marks_.invalid_qty_lines.erase(index) > 0;
}

bool QuoteBuilder::unmark_price(std::size_t index) {
    marks_.invalid_price_texts.erase(index);
    return marks_.invalid_price_lines.erase(index) > 0;
}

LineRowMap QuoteBuilder::take_line_rows() {
    // The window goes back to empty along with the map, so it never describes rows the builder no
    // longer holds.
    line_rows_window_ = {0, 0};
    return std::exchange(line_rows_, {});
}

}  // namespace zarem::ui::quote_builder
