#include "ui/quote_builder/quote_builder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstddef>

namespace zarem::ui::quote_builder {
namespace {

QPlainTextEdit* make_text_input(QWidget* holder, const char* name, const char* placeholder) {
    auto* input = new QPlainTextEdit(holder);
    input->setObjectName(QString::fromLatin1(name));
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

void QuoteBuilder::install_line_rows(LineRowMap rows, std::pair<std::size_t, std::size_t> window) {
    line_rows_ = std::move(rows);
    line_rows_window_ = window;
}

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
    clamp_page_index(line_pager_, lines_.size());
    renumber_quote_lines(lines_);
    lines_changed_ = true;
    dirty_ = true;
    return line;
}

void QuoteBuilder::insert_line(std::size_t at, QuoteItem line) {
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

bool QuoteBuilder::unmark_qty(std::size_t index) {
    marks_.invalid_qty_texts.erase(index);
    return marks_.invalid_qty_lines.erase(index) > 0;
}

bool QuoteBuilder::unmark_price(std::size_t index) {
    marks_.invalid_price_texts.erase(index);
    return marks_.invalid_price_lines.erase(index) > 0;
}

LineRowMap QuoteBuilder::take_line_rows() {
    line_rows_window_ = {0, 0};
    return std::exchange(line_rows_, {});
}

}  // namespace zarem::ui::quote_builder
