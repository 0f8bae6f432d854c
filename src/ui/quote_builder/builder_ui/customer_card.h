#pragma once
// The upper side panel of the quotation editor: who the quotation is for
// and what shapes the exported document. The customer (pick, clear, its
// receivables), the addressee line of the document chosen among the
// customer's extra contacts, where product pictures go in the export, the
// document facts (code, response deadline, issue date, validity with quick
// day chips, author, version) and the sender block.
//
// Every setting lives in the open quotation of the view and reaches the
// database with the next save. The addressee line is the first line of the
// notes when it begins with "Kính gửi (Attn):".
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/codes.h"
#include "models/json_columns.h"
#include "models/records.h"

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr std::string_view kAttnPrefix = "Kính gửi (Attn):";
inline constexpr std::array<std::int64_t, 3> kValidityChipDays = {7, 15, 30};

// "Kính gửi (Attn): Tên (Chức danh) — ĐT: 09... — Email: ..." of the parts present.
std::string attn_line_for_contact(const CustomerContact& contact);
// "Tên (Chức danh)", or the name alone without a role title; without a
// name the role, the phone, the e-mail or "(Chưa ghi tên)".
std::string attn_contact_chip_label(const CustomerContact& contact);
// The first line of the trimmed notes starts with the addressee prefix.
bool notes_have_attn_line(std::string_view notes);
// The notes with `attn_line` as their addressee line (replacing one that is there).
std::string notes_with_attn(std::string_view notes, std::string_view attn_line);
// The notes without their addressee line.
std::string notes_without_attn(std::string_view notes);

// (base, base + days) as "YYYY-MM-DD": the base is the typed date, else the
// trimmed text as an ISO date, else today.
std::pair<std::string, std::string> date_plus_days_iso(std::string_view text, std::int64_t days);

// Handlers (each only while the quotation may be edited).
void clear_builder_customer(QuotesView& view);
void apply_attn_contact(QuotesView& view, const std::string& attn_line);
void remove_attn_line(QuotesView& view);
void set_quote_image_mode(QuotesView& view, QuoteImageMode mode);
void apply_validity_days(QuotesView& view, std::int64_t days);
void fill_sender_from_profile(QuotesView& view);
void open_customer_receivables(QuotesView& view);

struct CustomerCardModel {
    bool editable = false;
    bool show_open_ar = false;
    bool show_pick = false;
    bool show_clear = false;
    bool walk_in = true;
    std::string name;
    std::string contact_line;    // "Liên hệ: ...", empty when not shown
    std::string tax_phone_line;  // "MST: ...  •  SĐT: ...", empty without customer
    std::vector<std::pair<std::string, std::string>> attn_chips;  // (label, addressee line)
    bool show_attn_row = false;
    QuoteImageMode image_mode = QuoteImageMode::InTable;
    std::string author_line;   // "Người lập: ..."
    std::string version_line;  // "Phiên bản .2"
    std::array<bool, 3> validity_selected{};
    bool show_fill_sender = false;
    bool operator==(const CustomerCardModel&) const = default;
};
CustomerCardModel build_customer_card_model(const QuotesView& view);

class BuilderCustomerCard : public QWidget {
    Q_OBJECT
public:
    BuilderCustomerCard(QuotesView& view, QWidget* parent = nullptr);
    void refresh();
    void invalidate() { valid_ = false; }
    const CustomerCardModel& model() const { return shown_; }

private:
    void rebuild_dynamic(const CustomerCardModel& m);
    QuotesView& view_;
    QWidget* header_buttons_ = nullptr;
    QWidget* info_ = nullptr;
    QWidget* attn_row_ = nullptr;
    std::array<QPushButton*, 3> image_chips_{};
    QLabel* author_ = nullptr;
    QLabel* version_ = nullptr;
    QWidget* validity_chip_row_ = nullptr;
    std::array<QPushButton*, 3> validity_chips_{};
    QPushButton* fill_sender_ = nullptr;
    CustomerCardModel shown_;
    bool valid_ = false;
};

BuilderCustomerCard* render_builder_customer_card(QuotesView& view, QWidget* parent = nullptr);

}  // namespace zarem::ui::quote_builder
