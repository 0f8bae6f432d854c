#pragma once
// The card of default custom columns of new quotations: preset chips from
// the catalog's built-in fields, a free "add column" row, and per-column
// export visibility, moves and deletion with an undo in the notification.
// It edits the view's copy of the list only; the save stores it.
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "models/json_columns.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zarem::ui::settings {

class SettingsView;

class CustomColumnsCard : public QWidget {
    Q_OBJECT
public:
    explicit CustomColumnsCard(SettingsView& view, QWidget* parent = nullptr);

    void render();

    void add_default_custom_column();
    void toggle_column_preset(std::size_t preset_index);
    void toggle_column_export(std::size_t index, bool visible);
    void move_column_up(std::size_t index);
    void move_column_down(std::size_t index);
    void remove_column(std::size_t index);

private:
    bool read_only() const;
    void changed();
    void rebuild_rows();

    SettingsView& view_;
    std::vector<ColumnDef> presets_;
    QLabel* count_ = nullptr;
    std::vector<QPushButton*> chips_;
    QPushButton* add_button_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPointer<QWidget> rows_host_;
    // What the rows were last built from.
    std::vector<ColumnDef> shown_;
    bool shown_read_only_ = false;
    bool built_ = false;
};

}  // namespace zarem::ui::settings
