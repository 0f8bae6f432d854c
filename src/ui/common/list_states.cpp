/*
 * Gives list screens their shared looks: table settings, a load-failure callout with a retry
 * button, and the chosen state of filter chips. The functions keep no state; they set up the
 * widget passed in or build new ones under the given parent.
 */
#include "ui/common/list_states.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/common/theme.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"

namespace zarem::ui {

void set_up_list_table(QTableView* table) {
    table->verticalHeader()->hide();
    // The default section size sets the row height even with the header hidden.
    table->verticalHeader()->setDefaultSectionSize(34);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
}

// The box comes back as a child of `parent`, in no layout and with its text label still empty.
LoadErrorCallout make_load_error_callout(QWidget* parent, const QString& id, const QString& title,
                                         const QString& retry_id, std::function<void()> retry) {
    LoadErrorCallout out;
    out.box = new QFrame(parent);
    out.box->setObjectName(id);
    auto* l = new QVBoxLayout(out.box);
    auto* t = new QLabel(title, out.box);
    t->setObjectName(id + QStringLiteral("-title"));
    l->addWidget(t);
    out.text = new QLabel(out.box);
    out.text->setObjectName(id + QStringLiteral("-text"));
    // An error text may hold characters such as <, which must show as written.
    out.text->setTextFormat(Qt::PlainText);
    out.text->setWordWrap(true);
    l->addWidget(out.text);
    auto* again = new QPushButton(QStringLiteral("Thử lại"), out.box);
    again->setObjectName(retry_id);
    set_button_style(again, "outline", "sm");
    // The box is the connection's context, so the handler goes when the box does.
    QObject::connect(again, &QPushButton::clicked, out.box, [retry = std::move(retry)] {
        if (retry) retry();
    });
    l->addWidget(again, 0, Qt::AlignLeft);
    l->addStretch(1);
    // `id` fills both %1 marks, which ties the rules to the frame of that name and the labels
    // inside it.
    bind_theme_style(out.box, [id] {
        const ToneColors c = theme_tone_colors(BadgeTone::Danger);
        return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"
                              "QFrame#%1 QLabel { color: %4; }")
            .arg(id, c.background.css(), c.border.css(), c.text.css());
    });
    return out;
}

void mark_chip_selected(QPushButton* chip, bool selected) {
    set_button_style(chip, selected ? "primary" : "outline", "sm");
    chip->setProperty("selected", selected);
    chip->setProperty("filter_chip", true);
}

// An unselected chip is ghost here, not outline as in mark_chip_selected(), and no size is set.
void mark_variant_chip_selected(QPushButton* chip, bool selected) {
    chip->setProperty("variant", selected ? QStringLiteral("primary") : QStringLiteral("ghost"));
    chip->setProperty("selected", selected);
    chip->setProperty("filter_chip", true);
}

}  // namespace zarem::ui
