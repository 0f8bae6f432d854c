#pragma once
// The state of the quotation view's builder tab, behind its own operations:
// the header inputs, the page of lines shown with the quantity and price
// inputs of its rows, the generations that keep an overtaken catalog or
// credit load from landing, what the builder knows beside the quotation
// (credit, sourcing, ordered quantities, pictures, free stock, totals), and
// the flags of the open quotation (unsaved
// changes, a save under way, inputs to write at the next frame). The quotation view owns one beside its three
// list tabs; the builder's panels, jobs and dialogs read it and change it
// only through these operations. UI thread only.
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "models/company_settings.h"
#include "models/money.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "ui/quote_builder/helpers.h"
#include "utils/media_pins.h"
#include "utils/search.h"

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace zarem::ui::quote_builder {

inline constexpr std::size_t kLinePageSize = 50;

// The two inputs of one visible line. They belong to the view and go away
// with the row.
struct LineRow {
    QPointer<QLineEdit> qty_input;
    QPointer<QLineEdit> price_input;
};

using LineRowMap = std::map<std::size_t, LineRow>;

// Image key to the cached file of its picture.
using ThumbnailMap = std::unordered_map<std::string, std::filesystem::path>;

// A named input with its placeholder, inside `holder`.
QLineEdit* make_named_line_input(QWidget* holder, const char* name, const char* placeholder);

class QuoteBuilder {
public:
    // Makes the header inputs inside `input_holder`, which outlives the builder.
    explicit QuoteBuilder(QWidget* input_holder);
    QuoteBuilder(const QuoteBuilder&) = delete;
    QuoteBuilder& operator=(const QuoteBuilder&) = delete;

    // Header inputs ("quote-code-input", "quote-issue-date-input", ...).
    QLineEdit* code_input() const { return code_input_; }
    QLineEdit* issue_date_input() const { return issue_date_input_; }
    QLineEdit* valid_until_input() const { return valid_until_input_; }
    QLineEdit* response_deadline_input() const { return response_deadline_input_; }
    QLineEdit* discount_input() const { return discount_input_; }
    QLineEdit* sender_name_input() const { return sender_name_input_; }
    QLineEdit* sender_phone_input() const { return sender_phone_input_; }
    QLineEdit* sender_email_input() const { return sender_email_input_; }
    QPlainTextEdit* notes_input() const { return notes_input_; }
    QPlainTextEdit* terms_input() const { return terms_input_; }

    // The page of lines shown.
    const Pager& line_pager() const { return line_pager_; }
    void set_line_page(std::size_t page, std::size_t page_size) { line_pager_ = Pager{page, page_size}; }
    void set_line_page(std::size_t page) { line_pager_.page = page; }
    // The first page at the default size.
    void reset_line_pager() { line_pager_ = Pager{0, kLinePageSize}; }
    // The page that holds line `index`.
    void show_line_page_of(std::size_t index);
    // The page within `line_count` lines.
    void clamp_line_page(std::size_t line_count) { clamp_page_index(line_pager_, line_count); }

    // The inputs of the shown rows, and the window of lines they were made for.
    const LineRowMap& line_rows() const { return line_rows_; }
    std::pair<std::size_t, std::size_t> line_rows_window() const { return line_rows_window_; }
    // The rows of a new window.
    void install_line_rows(LineRowMap rows, std::pair<std::size_t, std::size_t> window);
    // The rows out of the builder for their owner to dispose of; none are left.
    LineRowMap take_line_rows();

    // A new catalog or credit load: the number it must still hold when it lands.
    std::uint64_t start_catalog_load() { return ++catalog_generation_; }
    bool is_newest_catalog_load(std::uint64_t generation) const { return catalog_generation_ == generation; }
    std::uint64_t start_credit_load() { return ++credit_generation_; }
    bool is_newest_credit_load(std::uint64_t generation) const { return credit_generation_ == generation; }
    std::uint64_t credit_generation() const { return credit_generation_; }
    // Loads under way are dropped.
    void drop_catalog_loads() { ++catalog_generation_; }
    void drop_credit_loads() { ++credit_generation_; }

    // The open quotation holds changes not yet saved.
    bool dirty() const { return dirty_; }
    void set_dirty(bool dirty) { dirty_ = dirty; }
    // A save is under way: the inputs are read-only and edits are refused,
    // since the stored quotation is about to replace the open one.
    bool saving() const { return saving_; }
    void set_saving(bool saving) { saving_ = saving; }
    // The line rows are made again at the next frame.
    bool lines_changed() const { return lines_changed_; }
    void set_lines_changed(bool changed) { lines_changed_ = changed; }
    // The header inputs (or only the sender's) are written from the
    // quotation at the next frame.
    bool sync_header_inputs() const { return sync_header_inputs_; }
    void set_sync_header_inputs(bool sync) { sync_header_inputs_ = sync; }
    bool sync_sender_inputs() const { return sync_sender_inputs_; }
    void set_sync_sender_inputs(bool sync) { sync_sender_inputs_ = sync; }

    // While one lives the program, not the user, writes the inputs: their
    // change handlers leave the quotation alone. A nested one restores what
    // the outer one set.
    class ProgramWrite {
    public:
        explicit ProgramWrite(QuoteBuilder& builder)
            : builder_(builder), was_(std::exchange(builder.syncing_inputs_, true)) {}
        ~ProgramWrite() { builder_.syncing_inputs_ = was_; }
        ProgramWrite(const ProgramWrite&) = delete;
        ProgramWrite& operator=(const ProgramWrite&) = delete;

    private:
        QuoteBuilder& builder_;
        bool was_;
    };
    bool syncing_inputs() const { return syncing_inputs_; }

    // The open quotation: its header and its lines. Reads go through the
    // const views; a change goes through an operation that names it (or
    // replaces the whole with `set_quote` / `set_lines`). None of them sets
    // the flags: the caller says whether the change is unsaved, whether the
    // rows are made again and which inputs are written.
    const Quote& quote() const { return quote_; }
    void set_quote(Quote quote) { quote_ = std::move(quote); }
    const std::vector<QuoteItem>& lines() const { return lines_; }
    void set_lines(std::vector<QuoteItem> lines) { lines_ = std::move(lines); }
    // The lines out of the builder, for a merge that gives them back.
    std::vector<QuoteItem> take_lines() { return std::exchange(lines_, {}); }

    // The header fields the user types, as read from the header inputs.
    struct HeaderFields {
        std::string quote_code;
        std::string issue_date;
        std::string valid_until;
        std::string response_deadline;
        std::int64_t discount_value = 0;
        std::string sender_name;
        std::string sender_phone;
        std::string sender_email;
        std::string notes;
        std::string terms;
    };
    // The typed fields into the quotation, with the customer it holds now.
    void set_header_fields(HeaderFields fields);
    void set_quote_code(std::string code) { quote_.quote_code = std::move(code); }
    void set_terms(std::string terms) { quote_.terms = std::move(terms); }
    void set_notes(std::string notes) { quote_.notes = std::move(notes); }
    void set_image_mode(QuoteImageMode mode) { quote_.image_mode = mode; }
    void set_validity(std::string issue_date, std::string valid_until) {
        quote_.issue_date = std::move(issue_date);
        quote_.valid_until = std::move(valid_until);
    }
    // The discount in whole đồng (or whole percent), and its kind.
    void set_discount(bool is_amount, std::int64_t value) {
        quote_.discount_is_amount = is_amount;
        quote_.discount_value = value;
        committed_discount_ = value;
    }
    void set_discount_value(std::int64_t value) { quote_.discount_value = value; }
    // The discount last taken for good: as loaded or saved, or read when the
    // user left the box. While the box holds a text that does not read, the
    // quotation, its totals and its banners keep this one, never a value
    // half-typed on the way ("12" of "12,5", "5" of "5tr").
    std::int64_t committed_discount() const { return committed_discount_; }
    void set_committed_discount(std::int64_t value) { committed_discount_ = value; }
    // The quotation's VAT rate; `apply_vat_to_all_lines` gives every line the
    // rate too.
    void set_vat_percent(std::int32_t rate) { quote_.vat_percent = rate; }
    void apply_vat_to_all_lines(std::int32_t rate);
    // The columns the lines show.
    void set_columns(std::vector<ColumnDef> columns) { quote_.column_config = std::move(columns); }
    // The status the user picked; `mark_stored_status` is one the database
    // now holds, so it is the saved status too.
    void set_status(QuoteStatus status) { quote_.status = status; }
    void mark_stored_status(QuoteStatus status) {
        quote_.status = status;
        saved_status_ = status;
    }
    // Rejected with the reason the customer gave.
    void mark_rejected(std::string reason) {
        quote_.status = QuoteStatus::Rejected;
        quote_.lost_reason = std::move(reason);
    }
    // The stored row's stamp, so the next save is not taken for another's change.
    void set_updated_at(std::string stamp) { quote_.updated_at = std::move(stamp); }

    // The customer and the quotation's customer fields together.
    void attach_customer(const Customer& customer);
    // Back to a walk-in customer: no customer, no credit figures, and a credit
    // load still running for the one removed is dropped.
    void detach_customer();
    // The sender's fields take each non-empty value that differs; whether
    // any did.
    bool take_sender(const std::string& name, const std::string& phone, const std::string& email);
    // The signed-in user as owner and sender: each field takes its value
    // when `overwrite` or when blank. Whether any changed.
    bool fill_session_user(const std::string& user_id, const std::string& user_name,
                           const std::string& email, const std::string& phone, bool overwrite);
    // A quotation without an owner takes the user (and his name when it has none).
    void ensure_sales_owner(std::string_view user_id, std::string_view user_name);

    // Changes of one existing line (`index` names one); a new quantity or
    // price brings the line total with it.
    void set_line_quantity(std::size_t index, double qty);
    void set_line_unit_price(std::size_t index, std::int64_t price);
    void set_line_quantity_and_price(std::size_t index, double qty, std::int64_t price);
    void set_line_vat(std::size_t index, std::int32_t rate) { lines_[index].vat_percent = rate; }
    void replace_line(std::size_t index, QuoteItem line) { lines_[index] = std::move(line); }
    // A line after the last, as given (its number included).
    void append_line(QuoteItem line) { lines_.push_back(std::move(line)); }
    void clear_lines() { lines_.clear(); }
    // Edits of the line order that carry the marks with their lines,
    // renumber the lines, keep the page within them, have the rows made
    // again and leave the quotation with unsaved changes. `index`, `a` and
    // `b` name existing lines; `at` is held to the end.
    QuoteItem take_line(std::size_t index);
    void insert_line(std::size_t at, QuoteItem line);
    void swap_lines(std::size_t a, std::size_t b);

    // The open quotation's customer, the status it was stored with (none
    // while it was never saved), and the company settings it was opened or
    // made under.
    const std::optional<Customer>& customer() const { return customer_; }
    void set_customer(std::optional<Customer> customer) { customer_ = std::move(customer); }
    const std::optional<QuoteStatus>& saved_status() const { return saved_status_; }
    void set_saved_status(std::optional<QuoteStatus> status) { saved_status_ = status; }
    const CompanySettings& settings() const { return settings_; }
    void set_settings(CompanySettings settings) { settings_ = std::move(settings); }

    // What the builder knows beside the quotation: the price warnings of the
    // last save, the customer's credit figures, the newest sourcing request
    // and the ordered quantity of each line, the line pictures, the free
    // stock of catalog items, and the totals of the last frame.
    const std::vector<std::string>& price_notice() const { return price_notice_; }
    void set_price_notice(std::vector<std::string> notice) { price_notice_ = std::move(notice); }
    const std::optional<b2b::CustomerCreditSummary>& customer_credit() const { return customer_credit_; }
    void set_customer_credit(std::optional<b2b::CustomerCreditSummary> credit) {
        customer_credit_ = std::move(credit);
    }
    const SourcingByLine& sourcing_by_line() const { return sourcing_by_line_; }
    // The newest request of each line among `requests`.
    void set_sourcing(const std::vector<SourcingRequest>& requests) {
        sourcing_by_line_ = index_latest_sourcing_by_line(requests);
    }
    void set_line_sourcing(std::int64_t line_id, SourcingRequest request) {
        sourcing_by_line_.insert_or_assign(line_id, std::move(request));
    }
    const OrderedQtyMap& ordered_qty_by_line() const { return ordered_qty_by_line_; }
    void set_ordered_qty_by_line(OrderedQtyMap ordered) { ordered_qty_by_line_ = std::move(ordered); }
    void set_ordered_qty(std::int64_t line_id, double qty) {
        ordered_qty_by_line_.insert_or_assign(line_id, qty);
    }
    const ThumbnailMap& thumbnails() const { return thumbnails_; }
    void add_thumbnail(const std::string& key, std::filesystem::path file) {
        thumbnails_.insert_or_assign(key, std::move(file));
    }
    void clear_thumbnails() { thumbnails_.clear(); }
    const AvailableStockMap& builder_catalog() const { return builder_catalog_; }
    void set_builder_catalog(AvailableStockMap catalog) { builder_catalog_ = std::move(catalog); }
    void set_catalog_available(std::int64_t item_id, double qty) {
        builder_catalog_.insert_or_assign(item_id, qty);
    }
    // The map out of the builder, for a merge that gives it back.
    AvailableStockMap take_builder_catalog() { return std::exchange(builder_catalog_, {}); }
    const QuoteTotals& totals() const { return totals_; }
    void set_totals(QuoteTotals totals) { totals_ = totals; }
    // Pictures picked for lines the database does not hold yet: kept from a
    // media clean-up until a save of the quotation refers to them.
    void hold_image_pin(MediaPin pin) { unsaved_image_pins_.push_back(std::move(pin)); }
    void release_image_pins() { unsaved_image_pins_.clear(); }
    // The rejected quantity and price texts of the lines, which move with
    // their lines.
    const LineMarks& marks() const { return marks_; }
    void mark_qty(std::size_t index, std::string text) { marks_.mark_qty(index, std::move(text)); }
    void mark_price(std::size_t index, std::string text) { marks_.mark_price(index, std::move(text)); }
    // Whether the line's quantity (or price) was marked; the mark goes.
    bool unmark_qty(std::size_t index);
    bool unmark_price(std::size_t index);
    void forget_marks(std::size_t index) { marks_.forget(index); }
    void clear_marks() { marks_.clear(); }

    // What belongs to one quotation goes: notices, credit, ordered
    // quantities, sourcing and pictures.
    void forget_quote_side_data();

private:
    QLineEdit* code_input_ = nullptr;
    QLineEdit* issue_date_input_ = nullptr;
    QLineEdit* valid_until_input_ = nullptr;
    QLineEdit* response_deadline_input_ = nullptr;
    QLineEdit* discount_input_ = nullptr;
    QLineEdit* sender_name_input_ = nullptr;
    QLineEdit* sender_phone_input_ = nullptr;
    QLineEdit* sender_email_input_ = nullptr;
    QPlainTextEdit* notes_input_ = nullptr;
    QPlainTextEdit* terms_input_ = nullptr;

    Pager line_pager_{0, kLinePageSize};
    LineRowMap line_rows_;
    std::pair<std::size_t, std::size_t> line_rows_window_{0, 0};

    std::uint64_t catalog_generation_ = 0;
    std::uint64_t credit_generation_ = 0;

    Quote quote_;
    std::vector<QuoteItem> lines_;
    std::optional<Customer> customer_;
    std::optional<QuoteStatus> saved_status_;
    CompanySettings settings_ = default_company_settings();

    std::vector<std::string> price_notice_;
    std::optional<b2b::CustomerCreditSummary> customer_credit_;
    SourcingByLine sourcing_by_line_;
    OrderedQtyMap ordered_qty_by_line_;
    ThumbnailMap thumbnails_;
    std::vector<MediaPin> unsaved_image_pins_;
    AvailableStockMap builder_catalog_;
    QuoteTotals totals_;
    LineMarks marks_;

    bool dirty_ = false;
    bool syncing_inputs_ = false;
    bool saving_ = false;
    bool lines_changed_ = false;
    bool sync_header_inputs_ = false;
    std::int64_t committed_discount_ = 0;
    bool sync_sender_inputs_ = false;
};

}  // namespace zarem::ui::quote_builder
