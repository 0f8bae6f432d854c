/*
 * Drives the catalog dialogs as a user would: opens one, types and presses by object name, then
 * reads labels, toasts and stored rows. The fixture gives its tests a temporary data folder with a
 * database, a visible window holding a CatalogView, and a scripted file chooser in place of a real
 * one. Loads, saves and Excel jobs finish through the event loop, so results are awaited with
 * wait_until() or settle() before they are checked. The last test does without the fixture and
 * checks the Excel tables and import notices directly.
 */
#include "ui/catalog/catalog_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <QScreen>
#include <gtest/gtest.h>

#include <fstream>

#include "db/catalog.h"
#include "db/b2b_ops/database_tools.h"
#include "support/test_support.h"
#include "ui/catalog/catalog_excel.h"
#include "ui/catalog/catalog_import_dialog.h"
#include "ui/catalog/catalog_test_support.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "utils/import_files.h"
#include "utils/media_pins.h"

#include <QImage>

namespace zarem::ui::catalog {
namespace {
namespace fs = std::filesystem;

// Pumps the event loop until done() holds or the time is up, then asks done() once more, so a
// condition met in the last round still counts. The test body runs on the UI thread, so sleeping
// alone would hold back the very deliveries it waits for.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// Answers save, open and folder requests alike with the path set in `answer`, or with nullopt when
// none is set, and counts how often it was asked.
class ScriptedChooser : public FileChooser {
public:
    std::optional<fs::path> answer;
    std::function<void()> while_open;  // runs while the "dialog" is open
    int asked = 0;
    std::optional<fs::path> choose_save_path(QWidget*, const FileDialogRequest&) override { return ask(); }
    std::optional<fs::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return ask(); }
    std::optional<fs::path> choose_folder(QWidget*, const FileDialogRequest&) override { return ask(); }

private:
    std::optional<fs::path> ask() {
        ++asked;
        // Runs before the answer is returned, while the caller is still inside its request, so a
        // test can try a second action at that very moment.
        if (while_open) while_open();
        return answer;
    }
};

class CatalogDialogs : public ::testing::Test {
protected:
    // The chooser is in place before the view exists. The role comes last because use_role() also
    // waits for the list, so a test body starts as Admin with an idle view.
    void SetUp() override {
        set_file_chooser(chooser);
        window.resize(1200, 800);
        view = new CatalogView(database, &window);
        window.show();
        use_role(UserRole::Admin);
    }
    // The chooser is set through a free function, not on this window, so it is cleared here to
    // keep this test's script out of tests that follow.
    void TearDown() override { set_file_chooser(nullptr); }
    void use_role(UserRole role) {
        view->apply_catalog_user_role(role);
        settle();
    }
    // Idle takes both conditions: the list has loaded and no further load is under way. An ASSERT
    // in a void helper returns from the helper only, so after a timeout the failure is recorded
    // but the calling test goes on with its next line.
    void settle() { ASSERT_TRUE(wait_until([&] { return view->loaded() && !view->load_running(); })); }
    // Searches below the view's open dialog and returns null when no dialog is open or no child of
    // type W has that object name. Tests use the null as a result too: it shows that a role was
    // not given a section.
    template <class W = QWidget>
    W* in_dialog(const char* id) {
        QWidget* d = view->open_dialog();
        return d ? d->findChild<W*>(QString::fromLatin1(id)) : nullptr;
    }
    void type(const char* id, const QString& text) {
        auto* e = in_dialog<QLineEdit>(id);
        ASSERT_NE(e, nullptr) << id;
        e->setText(text);
    }
    // Insists on an enabled button because click() does nothing on a disabled one, and the test
    // would then wait for an effect that cannot come.
    void press(const char* id) {
        auto* b = in_dialog<QAbstractButton>(id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        b->click();
    }
    // A missing label, a hidden one and one without text all come back as an empty string. Tests
    // can so wait for a warning to appear or go away without knowing how the dialog hides it.
    QString label(const char* id) {
        auto* l = in_dialog<QLabel>(id);
        return l && l->isVisible() ? l->text() : QString();
    }
    // Reads the database rather than the view, so it shows what was really stored. The SKU must
    // match exactly, spaces and case included. When nothing matches, a failure is recorded and a
    // default item returned, so the caller runs on.
    CatalogItem row_of(const std::string& sku) {
        const auto rows = db::list_catalog_items(database);
        EXPECT_TRUE(rows);
        for (const auto& r : rows.value_or(std::vector<CatalogItem>{}))
            if (r.sku == sku) return r;
        ADD_FAILURE() << sku;
        return {};
    }
    QStringList toasts() {
        QStringList out;
        for (auto* t : ToastHost::for_window(&window)->toasts()) out << t->message();
        return out;
    }

    // The order of these members matters. The database is opened inside the folder, so the folder
    // comes first; destruction runs backwards, so the window goes, with the widgets parented to
    // it, while the database and its folder still exist.
    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "catalog.db", StorageMode::Offline);
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    QWidget window;
    CatalogView* view = nullptr;
};

// Most cases have several bad fields at once, so the expected message also fixes the order of the
// checks: name, stock, minimum stock, cost. In the first case all four are wrong and the name
// alone is reported.
TEST_F(CatalogDialogs, FormValidationInOrderThenAddSaves) {
    view->open_item_form(CatalogFormMode::Add, std::nullopt);
    ASSERT_NE(view->open_dialog(), nullptr);
    EXPECT_EQ(view->open_dialog()->windowTitle(), QStringLiteral("Thêm vật tư mới"));
    struct Case {
        const char* name;
        const char* stock;
        const char* min_stock;
        const char* cost;
        const char* expected;
    };
    const Case cases[] = {
        {"   ", "-1", "-2", "abc", "Vui lòng nhập tên hàng hóa / dịch vụ trước khi lưu."},
        // Each refusal in the field reader's words (once one bare "(vui lòng
        // nhập số không âm)" for "1e9", 10^15 and "0,001" alike, and prices
        // refused with no reason).
        {"Van bi", "-1", "-2", "abc", "Số lượng tồn kho không được âm."},
        {"Van bi", "abc", "0", "0",
         "Số lượng tồn kho không hợp lệ: \"abc\" không phải số lượng (vd: 5 hoặc 4,5)."},
        {"Van bi", "1e9", "0", "0",
         "Số lượng tồn kho không hợp lệ: \"1e9\" không phải số lượng (vd: 5 hoặc 4,5)."},
        {"Van bi", "1000000000000000", "0", "0", "Số lượng tồn kho vượt quá 1.000.000.000.000."},
        {"Van bi", "0,001", "0", "0",
         "Số lượng tồn kho chỉ nhận tối đa 2 chữ số thập phân: \"0,001\" (vd: 4,5 hoặc 0,25)."},
        {"Van bi", "", "-2", "abc", "Định mức tối thiểu không được âm."},
        {"Van bi", "", "2.5", "5tr", "Giá vốn không hợp lệ: \"5tr\" không phải số tiền"},
    };
    for (const Case& c : cases) {
        type("cat-form-name", QString::fromUtf8(c.name));
        type("cat-form-stock", QString::fromUtf8(c.stock));
        type("cat-form-min-stock", QString::fromUtf8(c.min_stock));
        type("cat-form-cost", QString::fromUtf8(c.cost));
        press("cat-dlg-ok");
        // A prefix is compared, which lets a case give just the beginning of a longer message.
        EXPECT_TRUE(label("cat-form-error").startsWith(QString::fromUtf8(c.expected)))
            << c.name << c.stock << ": " << label("cat-form-error").toStdString();
    }
    // The form still holds the last case's entries, so the name "Van bi" and the minimum of 2.5
    // are what gets saved below. A selling price of 90000 under a cost of 120000 raises a warning
    // but does not stop the save.
    type("cat-form-cost", "120000");
    type("cat-form-sell", "90000");
    EXPECT_TRUE(label("cat-form-warnings").contains(QStringLiteral("Cảnh báo: Giá bán đang thấp hơn giá vốn.")));
    type("cat-form-stock", "");
    type("cat-form-quick-attrs", QStringLiteral("Xuất xứ: Đức, Điện áp: 24V"));
    // A QPointer turns null when the dialog is deleted. Waiting for that is waiting for an
    // accepted save, since a refused one leaves the form open, as the cases above show.
    QPointer<QWidget> form = view->open_dialog();
    press("cat-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return form.isNull(); }));
    settle();
    ASSERT_EQ(view->rows().size(), 1u);
    const CatalogItem saved = view->rows()[0];
    EXPECT_EQ(saved.name, "Van bi");
    EXPECT_EQ(saved.min_stock_qty, 2.5);
    EXPECT_EQ(saved.stock_qty, 0);
    // "Xuất xứ" is stored under the key origin, while "Điện áp" gets a key made from its own
    // letters, dien_ap. It was typed second but comes first here: the text does not keep the order
    // of typing.
    EXPECT_EQ(serialize_custom_field_values_json(saved.custom_fields), R"({"dien_ap":"24V","origin":"Đức"})");
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã thêm vật tư \"Van bi\".")));
}

// The error is a band above the scrolling form that keeps its room: pressing
// save shows it with the field at fault in view where it was, focused with
// its text selected, and neither the field nor the button moves.
TEST_F(CatalogDialogs, RefusedSaveShowsItsErrorAndFocusesTheField) {
    window.resize(1280, 820);
    view->open_item_form(CatalogFormMode::Add, std::nullopt);
    QWidget* d = view->open_dialog();
    ASSERT_NE(d, nullptr);
    auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
    ASSERT_NE(body, nullptr);
    // Past the sizing and placing that follow the opening.
    QTest::qWait(700);
    settle();
    struct Case {
        const char* field;
        const char* text;
    };
    const Case cases[] = {{"cat-form-name", ""},
                          {"cat-form-cost", "abc"},
                          {"cat-form-stock", "abc"},
                          {"cat-form-min-stock", "abc"}};
    // Measured in the dialog: the window may still place the dialog itself.
    auto global = [d](const QWidget* w) { return QRect(w->mapTo(d, QPoint(0, 0)), w->size()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // All four fields get good values in every round before one is spoiled, so a fault left
        // from the round before cannot be reported in place of the one under test.
        type("cat-form-name", QStringLiteral("Van bi"));
        type("cat-form-cost", QStringLiteral("0"));
        type("cat-form-stock", QStringLiteral("0"));
        type("cat-form-min-stock", QStringLiteral("0"));
        type(c.field, QString::fromUtf8(c.text));
        settle();
        auto* field = in_dialog<QLineEdit>(c.field);
        ASSERT_NE(field, nullptr);
        // Scrolls the field into view, with 8 pixels to spare above and below, before its position
        // is noted. Any shift found afterwards is then due to the refused save and not to this
        // scrolling.
        body->ensureWidgetVisible(field, 0, 8);
        settle();
        const QRect field_at = global(field);
        const QRect press_at = global(in_dialog<QWidget>("cat-dlg-ok"));
        press("cat-dlg-ok");
        auto* error = in_dialog<QLabel>("cat-form-error");
        ASSERT_NE(error, nullptr);
        // Asks the dialog for its focus widget instead of asking the field for hasFocus(), which
        // would also need the window to be the active one and could fail on a desktop that gives
        // it no activation.
        ASSERT_TRUE(wait_until([&] { return error->isVisible() && d->focusWidget() == field; }));
        settle();
        EXPECT_FALSE(body->isAncestorOf(error)) << "the error scrolls with the form";
        EXPECT_TRUE(d->rect().contains(QRect(error->mapTo(d, QPoint(0, 0)), error->size())));
        EXPECT_TRUE(global(body->viewport()).contains(global(field))) << "the field is out of view";
        EXPECT_EQ(global(field), field_at) << "the field moved";
        EXPECT_EQ(global(in_dialog<QWidget>("cat-dlg-ok")), press_at) << "the button moved";
        EXPECT_EQ(field->selectedText(), field->text());
    }
}

TEST_F(CatalogDialogs, SkuWarningRolesAndCostConfirmation) {
    CatalogItem a;
    a.sku = "AB-1";
    a.name = "Đầu tiên";
    test::insert_catalog_row(database, a);
    // Equal to "AB-1" once trimmed and with case ignored, which is the clash the warning has to
    // find. The row keeps its spaces, so it is looked up as " ab-1 " further down.
    a.sku = " ab-1 ";
    a.name = "Thứ hai";
    a.cost_price = 5000;
    a.cost_updated_at = "2024-01-01";
    test::insert_catalog_row(database, a);
    view->reload_catalog_items();
    settle();
    // The newest item comes first in the list, so row 0 is the second insert, and the warning must
    // name the other one, #1.
    const CatalogItem second = view->rows()[0];
    view->open_item_form(CatalogFormMode::Edit, second);
    // The duplicate check answers some time after the form opens or the SKU changes, so both the
    // warning and its disappearance are awaited.
    ASSERT_TRUE(wait_until([&] { return !label("cat-sku-warning").isEmpty(); }));
    EXPECT_EQ(label("cat-sku-warning"), QStringLiteral("Cảnh báo trùng mã SKU \"ab-1\": đã tồn tại trên vật tư \"Đầu tiên\" (#1)."));
    type("cat-form-sku", "AB-2");
    ASSERT_TRUE(wait_until([&] { return label("cat-sku-warning").isEmpty(); }));
    // The fixture's clock is set to 2025-03-07, 431 days after this cost date and far past the 30
    // days named in the line.
    EXPECT_TRUE(label("cat-cost-line").startsWith(QStringLiteral("Giá vốn đã quá 30 ngày (cập nhật: 01/01/2024)")));
    press("cat-confirm-cost-fresh");
    auto* form = qobject_cast<CatalogItemForm*>(view->open_dialog());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(wait_until([&] { return !form->busy(); }));
    EXPECT_NE(form->cost_updated_at(), "2024-01-01");
    // Confirming the cost is stored at once, without saving the form. The row already has the new
    // date, the same one the form shows, yet it is still found under its old SKU because the typed
    // "AB-2" has not been saved.
    EXPECT_EQ(row_of(" ab-1 ").cost_updated_at, form->cost_updated_at());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã xác nhận giá vốn còn hiệu lực hôm nay.")));
    form->close();
    QCoreApplication::processEvents();

    // Sales and Accountant never get the form; Purchasing edits the cost.
    for (UserRole role : {UserRole::Sales, UserRole::Accountant}) {
        use_role(role);
        view->open_item_form(CatalogFormMode::Add, std::nullopt);
        // The earlier form was closed before the loop, so a null here means the request was
        // refused and not that some other dialog is in the way.
        EXPECT_EQ(view->open_dialog(), nullptr);
    }
    use_role(UserRole::Purchasing);
    view->open_item_form(CatalogFormMode::Add, std::nullopt);
    ASSERT_NE(in_dialog<QLineEdit>("cat-form-cost"), nullptr);
    EXPECT_TRUE(in_dialog<QLineEdit>("cat-form-cost")->isEnabled());
}

TEST_F(CatalogDialogs, UnreadablePictureShowsTheImageError) {
    const fs::path junk = dir.root() / "junk.png";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the form reads it.
    std::ofstream(junk, std::ios::binary) << "not a picture";
    chooser->answer = junk;
    view->open_item_form(CatalogFormMode::Add, std::nullopt);
    press("cat-pick-img");
    auto* form = qobject_cast<CatalogItemForm*>(view->open_dialog());
    ASSERT_TRUE(wait_until([&] { return form->image_error().has_value(); }));
    EXPECT_TRUE(form->image_error()->starts_with("Lỗi ảnh: "));
    // A picture that fails to load must leave no hash behind, or the item could be saved pointing
    // at an image that does not exist.
    EXPECT_TRUE(form->image_hash().empty());
}

// A form pins the hash of the picture it holds, and the optimise spares cache files that are
// pinned. The pin count is 1 after picking and 0 once the form is gone, whether it was saved or
// cancelled.
TEST_F(CatalogDialogs, APictureOfAnOpenFormSurvivesAnOptimiseUntilTheFormLetsGo) {
    Actor admin;
    admin.role = UserRole::Admin;
    auto picture = [&](const char* name, Qt::GlobalColor colour) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const fs::path path = dir.root() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "JPG"));
        return path;
    };
    // The picture is processed after the press returns, so this waits for a form that is idle and
    // has a hash. It is called once per form: a hash from an earlier pick would satisfy the wait
    // too soon.
    auto pick = [&](const fs::path& path) -> std::string {
        chooser->answer = path;
        press("cat-pick-img");
        auto* form = qobject_cast<CatalogItemForm*>(view->open_dialog());
        EXPECT_TRUE(wait_until([&] { return form && !form->busy() && !form->image_hash().empty(); }));
        return form ? form->image_hash() : std::string();
    };
    const fs::path cache = dir.data_dir() / "cache" / "media";

    // Picked and saved: the optimise in between leaves the cache file, the save stores the row.
    view->open_item_form(CatalogFormMode::Add, std::nullopt);
    const std::string kept = pick(picture("red.jpg", Qt::red));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(media_pin_count(kept), 1u);
    // The form is open and unsaved, so no catalog row refers to the picture yet and the pin alone
    // keeps its file.
    auto run = db::optimize_database_and_clean_media(database, admin);
    ASSERT_TRUE(run.has_value()) << run.error().full_text();
    EXPECT_TRUE(fs::exists(cache / (kept + ".jpg")));
    type("cat-form-name", QStringLiteral("Van có ảnh"));
    QPointer<QWidget> form = view->open_dialog();
    press("cat-dlg-ok");
    ASSERT_TRUE(wait_until([&] { return form.isNull(); }));
    settle();
    EXPECT_EQ(media_pin_count(kept), 0u);
    EXPECT_EQ(row_of("").image_hash, kept);

    // Picked and cancelled: the next optimise removes it; the saved one stays.
    view->open_item_form(CatalogFormMode::Add, std::nullopt);
    const std::string dropped = pick(picture("blue.jpg", Qt::blue));
    ASSERT_FALSE(dropped.empty());
    ASSERT_NE(dropped, kept);
    view->open_dialog()->close();
    // No events are processed between the closing and this check, so the pin has to be released by
    // the time close() returns.
    EXPECT_EQ(media_pin_count(dropped), 0u);
    run = db::optimize_database_and_clean_media(database, admin);
    ASSERT_TRUE(run.has_value());
    // Exactly one file goes: the blue picture is neither pinned nor used by a row, while the red
    // one has lost its pin but is now held by its saved item. No stored asset is deleted, as the
    // cancelled picture did not get that far.
    EXPECT_EQ(run->cache_files_deleted, 1u);
    EXPECT_EQ(run->media_assets_deleted, 0u);
    EXPECT_FALSE(fs::exists(cache / (dropped + ".jpg")));
    EXPECT_TRUE(fs::exists(cache / (kept + ".jpg")));
}

TEST_F(CatalogDialogs, DetailPerRole) {
    CatalogItem a;
    a.sku = "P-1";
    a.name = "Nguồn 24V";
    a.sell_price = 100;
    a.cost_price = 50;
    a.stock_qty = 3;
    a.reserved_qty = 5;
    a.custom_fields = {{"brand", "Ostral"}};
    test::insert_catalog_row(database, a);
    struct Case {
        UserRole role;
        bool ledger, po, history;
    };
    for (const Case& c : {Case{UserRole::Sales, false, false, false}, Case{UserRole::Accountant, true, false, true},
                          Case{UserRole::Purchasing, true, true, true}}) {
        // The item was inserted after the fixture's first load and no reload is requested here, so
        // rows()[0] relies on the change of role to load the list again.
        use_role(c.role);
        view->open_item_detail(view->rows()[0]);
        ASSERT_NE(view->open_dialog(), nullptr);
        EXPECT_EQ(view->open_dialog()->windowTitle(), QStringLiteral("Chi tiết vật tư — Nguồn 24V"));
        // Compares existence, not visibility: a section the role may not see must not be created
        // at all, since findChild() would also return a hidden or disabled widget.
        EXPECT_EQ(in_dialog("cat-detail-open-ledger") != nullptr, c.ledger) << int(c.role);
        EXPECT_EQ(in_dialog("cat-detail-create-po") != nullptr, c.po) << int(c.role);
        EXPECT_EQ(in_dialog("cat-detail-history-title") != nullptr, c.history) << int(c.role);
        EXPECT_EQ(label("cat-detail-attr-0"), QStringLiteral("Ostral"));
        if (c.history) {
            auto* d = qobject_cast<CatalogDetailDialog*>(view->open_dialog());
            // The history arrives after the dialog has opened, so its status is read once loading
            // is over. Sales has no history section and skips this.
            ASSERT_TRUE(wait_until([&] { return !d->loading(); }));
            EXPECT_EQ(label("cat-detail-history-status"),
                      QStringLiteral("Chưa có lịch sử PO hoặc phản hồi hỏi giá NCC cho vật tư này."));
        }
        view->open_dialog()->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(CatalogDialogs, DetailIsAsTallAsItsContentForEveryRole) {
    CatalogItem a;
    a.sku = "P-1";
    a.name = "Nguồn 24V";
    a.sell_price = 100;
    a.cost_price = 50;
    a.custom_fields = {{"brand", "Ostral"}};
    test::insert_catalog_row(database, a);
    // Sales sees no cost sections: the dialog is shorter, never padded out.
    for (UserRole role : {UserRole::Sales, UserRole::Admin}) {
        use_role(role);
        view->open_item_detail(view->rows()[0]);
        auto* d = qobject_cast<CatalogDetailDialog*>(view->open_dialog());
        ASSERT_NE(d, nullptr);
        d->show();
        ASSERT_TRUE(wait_until([&] { return !d->loading(); }));
        QTest::qWait(50);
        auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
        ASSERT_NE(body, nullptr);
        // The height left over once the content has what it asks for: a 500 px viewport around 480
        // px of content leaves 20, within the 24 allowed. A negative value means content taller
        // than the viewport, which passes here and is left to the scroll bar check.
        const int blank = body->viewport()->height() - body->widget()->sizeHint().height();
        EXPECT_LE(blank, 24) << int(role) << ": " << blank << " px blank in a " << d->height() << " px dialog";
        const QRect room = d->screen()->availableGeometry();
        // A scroll bar counts as a failure only while the dialog could still grow; one that
        // already fills the available screen height may scroll.
        if (d->frameGeometry().height() < room.height())
            EXPECT_EQ(body->verticalScrollBar()->maximum(), 0) << int(role) << ": scrolls with room on the screen";
        d->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(CatalogDialogs, DeleteBlockedThenConfirmed) {
    CatalogItem a;
    a.sku = "P-1";
    a.name = "Ống";
    // The smallest quantity that two decimals can express, and it is still enough to block the
    // deletion.
    a.stock_qty = 0.01;
    test::insert_catalog_row(database, a);
    view->reload_catalog_items();
    settle();
    view->open_delete_confirmation(1, "Ống");
    auto* d = qobject_cast<CatalogDeleteDialog*>(view->open_dialog());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(wait_until([&] { return !d->loading(); }));
    EXPECT_EQ(label("cat-del-block"),
              QStringLiteral("Không thể xóa vật tư vì còn tồn kho hoặc chứng từ phát sinh: Tồn kho: 0,01."));
    EXPECT_FALSE(in_dialog<QAbstractButton>("cat-del-ok")->isEnabled());
    // Called directly because the button is disabled and a click would not get through: the dialog
    // itself has to refuse as well.
    d->confirm();  // blocked: nothing happens
    EXPECT_EQ(view->open_dialog(), d);
    d->close();
    QCoreApplication::processEvents();

    {
        // The braces release the database lock before the view works with the database again. The
        // list is not reloaded after this change, so the next dialog can unblock only by checking
        // the stored stock itself.
        auto g = db::lock_database(database);
        ASSERT_TRUE((*g)->exec("UPDATE catalog_items SET stock_qty = 0"));
    }
    view->open_delete_confirmation(1, "Ống");
    d = qobject_cast<CatalogDeleteDialog*>(view->open_dialog());
    ASSERT_TRUE(wait_until([&] { return !d->loading(); }));
    EXPECT_EQ(label("cat-del-question"), QStringLiteral("Bạn có chắc chắn muốn xóa vật tư \"Ống\"?"));
    press("cat-del-ok");
    ASSERT_TRUE(wait_until([&] { return toasts().contains(QStringLiteral("Đã xóa vật tư \"Ống\".")); }));
    settle();
    EXPECT_TRUE(view->rows().empty());

    use_role(UserRole::Purchasing);
    view->open_delete_confirmation(1, "Ống");
    EXPECT_EQ(view->open_dialog(), nullptr);
}

TEST_F(CatalogDialogs, ExcelExportImportRoundTripAndBusy) {
    test::insert_generated_catalog(database, 3);
    {
        auto g = db::lock_database(database);
        ASSERT_TRUE((*g)->exec("UPDATE catalog_items SET custom_fields = '{\"brand\":\"Velkor\",\"warranty\":\"12 tháng\"}', "
                               "min_stock_qty = 2.5 WHERE id = 1"));
    }
    view->reload_catalog_items();
    settle();
    const fs::path out = dir.root() / "danh_muc";
    // Given without an extension: the export has to add ".xlsx" itself, and the file is read back
    // under that name.
    chooser->answer = out;
    // A second job asked while the first one's dialog is open does nothing.
    chooser->while_open = [&] { view->start_excel_template(); };
    view->start_excel_export();
    // Can be checked at once because the path is asked for inside start_excel_export(). A template
    // job that got through from while_open would have raised the count above 1.
    EXPECT_EQ(chooser->asked, 1);
    ASSERT_TRUE(wait_until([&] { return !view->excel_busy(); }));
    // Removed because the import below asks the same chooser and would start the template job
    // again.
    chooser->while_open = nullptr;
    EXPECT_TRUE(toasts().contains(QStringLiteral("Đã xuất 3 vật tư ra tệp Excel (.xlsx).")));
    auto rows = imports::read_import_rows_from_file(fs::path(out.string() + ".xlsx"));
    ASSERT_TRUE(rows) << rows.error().message;
    // One heading row and three items, so the oldest item, SP-001, is at index 3.
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ(rows->rows[0][7], "Thuộc tính mở rộng");
    EXPECT_EQ(rows->rows[3][0], "SP-001");  // newest first
    EXPECT_EQ(rows->rows[3][7], "brand: Velkor | warranty: 12 tháng");
    EXPECT_EQ(rows->rows[3][9], "2.5");

    // The export read back updates the same items and keeps their stock,
    // once its preview is confirmed.
    chooser->answer = fs::path(out.string() + ".xlsx");
    view->start_excel_import();
    ASSERT_TRUE(wait_until([&] { return qobject_cast<CatalogImportPreviewDialog*>(view->open_dialog()) != nullptr; }));
    // The preview waits for a decision with no job running, so the view must not stay busy while
    // it is open.
    EXPECT_FALSE(view->excel_busy());
    EXPECT_EQ(in_dialog<QAbstractButton>("catalog-import-prev-apply")->text(), QStringLiteral("Nhập 3 dòng hợp lệ"));
    press("catalog-import-prev-apply");
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    settle();
    EXPECT_TRUE(toasts().contains(QStringLiteral(
        "Đã nhập Excel vật tư: cập nhật 3 vật tư (chỉ ghi đè các cột có trong file Excel, giữ nguyên tồn kho & cột "
        "không có trong tệp).")));
    EXPECT_EQ(db::list_catalog_items(database)->size(), 3u);
    EXPECT_EQ(row_of("SP-001").stock_qty, 1);
    // Both attributes went out in a single text cell, "brand: Velkor | warranty: 12 tháng".
    // Reading it back has to split them into the same two keys with their values unchanged.
    EXPECT_EQ(serialize_custom_field_values_json(row_of("SP-001").custom_fields),
              R"({"brand":"Velkor","warranty":"12 tháng"})");

    // A file the reader refuses: the reader's message under the import's prefix, no reload.
    const fs::path junk = dir.root() / "hong.xlsx";
    std::ofstream(junk, std::ios::binary) << "không phải tệp Excel";
    chooser->answer = junk;
    // Noted before the import so that an unchanged count afterwards shows that no new list was
    // applied.
    const std::uint64_t loads = view->applied_loads();
    view->start_excel_import();
    ASSERT_TRUE(wait_until([&] { return !view->excel_busy(); }));
    // Gives anything queued at the end of the job a chance to run before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->applied_loads(), loads);
    bool reader_error = false;
    for (const QString& t : toasts()) reader_error = reader_error || t.startsWith(QStringLiteral("Lỗi nhập Excel vật tư: "));
    EXPECT_TRUE(reader_error);

    // Sales: costs zeroed, no template or import.
    use_role(UserRole::Sales);
    chooser->answer = dir.root() / "sales.xlsx";
    chooser->asked = 0;
    view->start_excel_template();
    view->start_excel_import();
    // Both jobs must be turned down before a path is asked for, not after the user has picked a
    // file.
    EXPECT_EQ(chooser->asked, 0);
    view->start_excel_export();
    ASSERT_TRUE(wait_until([&] { return !view->excel_busy(); }));
    rows = imports::read_import_rows_from_file(dir.root() / "sales.xlsx");
    ASSERT_TRUE(rows);
    // Starts at 1 because row 0 holds the headings.
    for (std::size_t i = 1; i < rows->size(); ++i) EXPECT_EQ(rows->rows[i][4], "0");
}

TEST_F(CatalogDialogs, ImportShowsRefusedRowsAndWritesNothingUntilConfirmed) {
    // "Nhập Excel" used to write at once: cost "abc" as 0, "5tr" as 5 đ, a
    // stock of 4,5 for "Cái", and a SKU written twice overwrote the first.
    const fs::path file = dir.root() / "nhap.csv";
    std::ofstream(file, std::ios::binary) << "Mã SKU,Tên vật tư,ĐVT,Giá vốn,Giá bán,Giá sàn,Tồn ban đầu\r\n"
                                             "N-1,Ống tốt,Cái,1000,2000,1500,3\r\n"
                                             "N-2,Ống giá chữ,Cái,abc,2000,,1\r\n"
                                             "N-3,Ống 5tr,Cái,5tr,2000,,1\r\n"
                                             "N-4,Ống lẻ,Cái,1000,2000,,\"4,5\"\r\n"
                                             "N-1,Ống tốt lần hai,Cái,1,1,,9\r\n"
                                             "N-5,Ống dưới sàn,Cái,1000,900,1200,1\r\n";
    chooser->answer = file;
    view->start_excel_import();
    ASSERT_TRUE(wait_until([&] { return qobject_cast<CatalogImportPreviewDialog*>(view->open_dialog()) != nullptr; }));
    EXPECT_EQ(db::list_catalog_items(database)->size(), 0u);  // the preview writes nothing
    auto* refused = in_dialog<QWidget>("catalog-import-prev-refused");
    ASSERT_NE(refused, nullptr);
    // Read as a Qt property, so the check works with any widget class that has a "text" property.
    const QString text = refused->property("text").toString();
    for (const char* part : {"Có 4 dòng không được nhập", "Dòng 3 · Giá vốn \"abc\"", "Dòng 4 · Giá vốn \"5tr\"",
                             "Dòng 5 · Tồn ban đầu \"4,5\": Tồn ban đầu phải là số nguyên với đơn vị \"Cái\"",
                             "Dòng 6 · Mã SKU \"N-1\": Mã SKU trùng với dòng 2 trong tệp"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_TRUE(label("catalog-import-prev-notes").contains(QStringLiteral("Dòng 7 · Giá bán \"900\"")));
    EXPECT_EQ(in_dialog<QAbstractButton>("catalog-import-prev-apply")->text(), QStringLiteral("Nhập 2 dòng hợp lệ"));
    // Optional: a picture of the preview is saved when the variable names a folder. Unset or
    // empty, the block is skipped, and the checks do not depend on it either way.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(300);
        view->open_dialog()->grab().save(QString::fromUtf8(out) + QStringLiteral("/catalog-import-preview.png"));
    }

    // Cancelling leaves the catalog as it was.
    press("catalog-import-prev-cancel");
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    EXPECT_EQ(db::list_catalog_items(database)->size(), 0u);

    // The chooser still answers with the same file, so this run also shows that the cancelled one
    // left nothing behind that changes the outcome.
    view->start_excel_import();
    ASSERT_TRUE(wait_until([&] { return qobject_cast<CatalogImportPreviewDialog*>(view->open_dialog()) != nullptr; }));
    press("catalog-import-prev-apply");
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    settle();
    EXPECT_TRUE(toasts().contains(QStringLiteral(
        "Đã nhập Excel vật tư: thêm mới 2 vật tư (kèm tồn ban đầu), không nhập 4 dòng lỗi.")));
    const auto items = db::list_catalog_items(database);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ(row_of("N-1").name, "Ống tốt");
    EXPECT_EQ(row_of("N-1").cost_price, 1000);
    EXPECT_EQ(row_of("N-1").stock_qty, 3);
    EXPECT_EQ(row_of("N-5").sell_price, 900);
}

TEST(CatalogExcel, TablesAndNotices) {
    EXPECT_EQ(catalog_export_table({}, true).rows.size(), 0u);
    // An empty catalog still gets its full heading row.
    EXPECT_EQ(catalog_export_table({}, true).headers.size(), 12u);
    const CatalogExcelTable t = catalog_template_table();
    ASSERT_EQ(t.rows.size(), 3u);
    // A row longer or shorter than the headings would put values under the wrong column.
    for (const auto& r : t.rows) EXPECT_EQ(r.size(), t.headers.size());
    EXPECT_EQ(t.headers[7], "Tồn ban đầu");
    // A tiny remainder is written as plain 0, not in exponent form such as 1e-10. The decimal mark
    // in a cell is a point, unlike the comma in on-screen messages.
    EXPECT_EQ(catalog_quantity_cell(0.0000000001), "0");
    EXPECT_EQ(catalog_quantity_cell(2.5), "2.5");

    struct Case {
        imports::CatalogImportCounts counts;
        const char* text;
        bool reload;
    };
    // A reload is asked for only where something was written: two items added lead to one, while
    // rows merely skipped or refused, 4 or 3 of them here, do not.
    const Case cases[] = {
        {{0, 0, 0, false, 0}, "Tệp Excel không có dòng vật tư hợp lệ để nhập.", false},
        {{0, 0, 4, false, 0}, "Không có vật tư nào được thêm mới hoặc cập nhật (bỏ qua 4 dòng).", false},
        {{2, 0, 1, true, 0}, "Đã nhập Excel vật tư: thêm mới 2 vật tư (kèm tồn ban đầu), bỏ qua 1 dòng.", true},
        {{0, 0, 0, false, 3}, "Không có vật tư nào được thêm mới hoặc cập nhật (bỏ qua 0 dòng, không nhập 3 dòng lỗi).",
         false},
    };
    for (const Case& c : cases) {
        const CatalogImportNotice n = catalog_import_notice(c.counts);
        EXPECT_EQ(n.text, c.text);
        EXPECT_EQ(n.reload, c.reload);
    }
}

}  // namespace
}  // namespace zarem::ui::catalog
