#pragma once
// The searchable list dialog behind the bank and font pickers: a search box,
// the match count, at most 30 rows with the truncation note, a closing note
// and the "Đóng" footer. The rows follow the search text as it is typed.
#include <QFont>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace zarem::ui::settings {

inline constexpr std::size_t kPickerRowLimit = 30;

struct PickerRow {
    QString main;
    QString sub;       // muted line under the main text (may be empty)
    QString trailing;  // right-hand text (may be empty)
    std::optional<QFont> font;  // the main text's font, when it shows one
    bool current = false;
};

struct PickerOptions {
    QString dialog_id;
    QString title;
    QString placeholder;
    QString count_format;  // "%1 ngân hàng phù hợp."
    QString empty_text;
    QString noun;
    QString note;
    QString close_id;
    QString row_prefix;  // "vietqr-bank": rows are "vietqr-bank-0", ...
    // Indexes of the matches of a trimmed, lower-cased query, in list order.
    std::function<std::vector<std::size_t>(const std::string& lower_query)> matches;
    std::function<PickerRow(std::size_t index)> row;
    // The user chose a row; the dialog closes afterwards.
    std::function<void(std::size_t index)> on_pick;
};

// Opens the dialog (640 px wide, window-modal, deleted when closed) and
// returns it.
QDialog* open_picker_dialog(QWidget* window, PickerOptions options);

}  // namespace zarem::ui::settings
