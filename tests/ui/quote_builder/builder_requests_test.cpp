/*
 * Drives the requests that replace what the quote builder holds: opening a stored quotation,
 * starting a new one, starting one for a customer and merging sourcing answers. A clean builder
 * runs a request at once, while a dirty one hands it to the confirmation dialog, which the fixture
 * replaces with a recorder. Loaders are swapped per test for the real function or a stub, and
 * their results arrive later, so the tests wait for builder state before they compare. The last
 * test covers the race between late defaults and the user's typing.
 */
#include "ui/quote_builder/builder_requests.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <latch>

#include <gtest/gtest.h>

#include "quote_task_support.h"
#include "quote_view_support.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteSeed;
using testing::QuoteViewTest;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// Keeps the order of the columns, so comparisons also catch a column in the wrong place.
std::vector<std::string> column_keys(const Quote& q) {
    std::vector<std::string> keys;
    for (const auto& c : q.column_config) keys.push_back(c.key);
    return keys;
}

class BuilderRequestsTest : public QuoteViewTest {
protected:
    void SetUp() override {
        QuoteViewTest::SetUp();
        seed = QuoteSeed(database);
        view->dialogs.confirm_unsaved_changes = [this](QuotesView&, const std::string& label,
                                                       const QuoteBuilderRequest& request) {
            asked_labels.push_back(label);
            pending = request;
        };
        set_quotes_view_role(*view, UserRole::Sales);
        set_quotes_view_current_user(*view, "sales-1", "Lan", "lan@zarem.vn", "0901");
        settle();
    }
    QuoteSeed seed;  // on the view's database, from SetUp
    std::vector<std::string> asked_labels;
    // Holds the latest request that was asked about and is empty until then, so it may be
    // dereferenced only after a dirty builder has asked.
    std::optional<QuoteBuilderRequest> pending;
};

TEST_F(BuilderRequestsTest, ACleanBuilderOpensAtOnceADirtyOneAsksFirst) {
    view->loaders.open_quote = load_quote_for_builder;
    Quote first = seed.store_quote("BG-A", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)});
    Quote second = seed.store_quote("BG-B", 2, {QuoteSeed::line_of({}, "Lắp đặt", 1, 200)});
    open_quote_in_builder(*view, first.id);
    // Waits for the id and for busy to drop, so that the edit below is not made while the opening
    // is still under way.
    ASSERT_TRUE(wait_until([&] { return view->builder().quote().id == first.id && !view->busy; }));
    EXPECT_TRUE(asked_labels.empty());
    EXPECT_EQ(view->tab, kBuilderTab);
    EXPECT_EQ(view->builder().saved_status(), QuoteStatus::Draft);
    EXPECT_EQ(view->builder().code_input()->text().toStdString(), "BG-A");

    view->builder().notes_input()->setPlainText("Chưa lưu");
    // Makes sure the edit counted; with a clean builder the next request would open at once and
    // ask nothing.
    ASSERT_TRUE(view->builder().dirty());
    open_quote_in_builder(*view, second.id);
    settle();
    // The label joins code and version, "BG-A" and 1 giving "BG-A.1", while the input shows the
    // code alone.
    ASSERT_EQ(asked_labels, (std::vector<std::string>{"BG-A.1"}));
    // "Ở lại": nothing happens to the edits.
    EXPECT_EQ(view->builder().quote().id, first.id);
    EXPECT_EQ(view->builder().notes_input()->toPlainText().toStdString(), "Chưa lưu");
    // "Bỏ qua & Tiếp tục": the kept request runs.
    apply_quote_builder_request(*view, *pending);
    ASSERT_TRUE(wait_until([&] { return view->builder().quote().id == second.id && !view->busy; }));
    EXPECT_FALSE(view->builder().dirty());
    EXPECT_EQ(view->builder().notes_input()->toPlainText().toStdString(), "");
    EXPECT_EQ(view->builder().lines().at(0).item_name, "Lắp đặt");
}

TEST_F(BuilderRequestsTest, ANeverSavedQuotationWithoutCodeIsCalledCurrent) {
    view->builder().code_input()->setText("");
    // The label is made from the quote and not from the input, so the emptied code has to be read
    // into it first.
    read_builder_inputs_into_quote(*view);
    ASSERT_TRUE(view->builder().dirty());
    start_new_quote(*view);
    EXPECT_EQ(asked_labels, (std::vector<std::string>{"hiện tại"}));
    EXPECT_EQ(unsaved_quote_label(view->builder().quote()), "hiện tại");
}

TEST_F(BuilderRequestsTest, WithoutAConfirmationDialogUnsavedEditsAreNeverDropped) {
    // With no dialog to ask, the request is dropped and not run, because running it would lose the
    // note.
    view->dialogs.confirm_unsaved_changes = nullptr;
    view->builder().notes_input()->setPlainText("Chưa lưu");
    start_new_quote(*view);
    settle();
    EXPECT_EQ(view->builder().notes_input()->toPlainText().toStdString(), "Chưa lưu");
    EXPECT_TRUE(view->builder().dirty());
}

TEST_F(BuilderRequestsTest, AnotherSalesUsersQuotationIsNotOpened) {
    view->loaders.open_quote = load_quote_for_builder;
    // The owner is "sales-2", while the fixture signs in as "sales-1".
    Quote theirs = seed.store_quote("BG-C", 1, {QuoteSeed::line_of({}, "Dịch vụ", 1, 100)}, QuoteStatus::Draft,
                                    "sales-2");
    const std::string code_before = view->builder().quote().quote_code;
    open_quote_in_builder(*view, theirs.id);
    ASSERT_TRUE(wait_until([&] { return !toast_texts(view.get()).empty(); }));
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Bạn không có quyền mở hoặc xuất báo giá của nhân viên Kinh doanh khác."}));
    // Id 0 together with the old code shows that the builder still holds its unsaved quotation,
    // with nothing taken over from the refused one.
    EXPECT_EQ(view->builder().quote().id, 0);
    EXPECT_EQ(view->builder().quote().quote_code, code_before);
    EXPECT_FALSE(view->busy);
}

TEST_F(BuilderRequestsTest, OpeningAMissingQuotationWarns) {
    view->loaders.open_quote = load_quote_for_builder;
    open_quote_in_builder(*view, 404);
    ASSERT_TRUE(wait_until([&] { return !view->busy; }));
    settle();
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Không tìm thấy báo giá được chọn."}));
}

TEST_F(BuilderRequestsTest, RolesWithoutTheEditRightOnlyView) {
    set_quotes_view_role(*view, UserRole::Purchasing);
    settle();
    start_new_quote(*view);
    request_new_version(*view, 3);
    request_quote_copy(*view, 3);
    settle();
    // Three requests are refused but one toast is expected, so the same message must not pile up.
    EXPECT_EQ(toast_texts(view.get()),
              (std::vector<std::string>{"Vai trò Mua hàng & Kho, chỉ có quyền xem và xuất báo giá."}));
    EXPECT_FALSE(view->busy);
}

TEST_F(BuilderRequestsTest, ANewQuotationForACustomerTakesItWithoutBecomingDirty) {
    view->loaders.customer_for_new_quote = [](const db::SharedDatabase&, std::int64_t id) {
        Customer c;
        c.id = id;
        c.name = "Anh Tuấn";
        // The company name has blanks around it and stands beside a personal name. The quotation
        // must take the company name, trimmed.
        c.company_name = " Công ty Sao Mai ";
        return std::optional<Customer>(c);
    };
    start_new_quote_for_customer(*view, 12);
    ASSERT_TRUE(wait_until([&] { return view->builder().customer().has_value(); }));
    EXPECT_EQ(view->builder().quote().customer_id, 12);
    EXPECT_EQ(view->builder().quote().customer_name, "Công ty Sao Mai");
    // If filling in the customer counted as an edit, leaving this untouched quotation would bring
    // up the question about unsaved changes.
    EXPECT_FALSE(view->builder().dirty());
    EXPECT_EQ(view->tab, kBuilderTab);
}

TEST_F(BuilderRequestsTest, MergingSourcingAnswersNumbersTheLinesAndAddsTheLeadTimeColumn) {
    std::vector<SourcingRequest> requests(3);
    const char* names[] = {"Cảm biến", "Bộ nguồn", "Cáp tín hiệu"};
    for (int i = 0; i < 3; ++i) {
        requests[i].id = 10 + i;
        requests[i].item_name = names[i];
        requests[i].requested_qty = 2;
        requests[i].suggested_sell_price = 1000 * (i + 1);
        requests[i].status = SourcingStatus::Priced;
    }
    // Only the second request has a lead time. That is enough to add the column for the whole
    // quotation, and the value is stored trimmed.
    requests[1].lead_time = " 2 tuần ";
    // The same ids as the requests, so that the empty selection checked below is the work of the
    // merge.
    for (std::int64_t id : {10, 11, 12}) view->sourcing_requests().set_selected(id, true);
    request_quote_builder_open(*view, builder_request::FromSourcingRequests{requests});
    settle();
    ASSERT_EQ(view->builder().lines().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view->builder().lines()[i].sort_order, i + 1);
    EXPECT_EQ(view->builder().lines()[1].custom_fields.at("lead_time"), "2 tuần");
    const auto keys = column_keys(view->builder().quote());
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), "lead_time");
    EXPECT_EQ(view->builder().quote().column_config.back().label, "Tiến độ");
    EXPECT_TRUE(view->sourcing_requests().selected_ids().empty());
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_EQ(view->tab, kBuilderTab);
    EXPECT_EQ(toast_texts(view.get()), (std::vector<std::string>{"Đã gộp 3 mục hỏi giá vào 1 báo giá mới."}));

    request_quote_builder_open(*view, builder_request::FromSourcingRequests{});  // empty: nothing
    EXPECT_EQ(view->builder().lines().size(), 3u);
}

// The defaults of a new quotation arrive after the user may have started typing.
TEST_F(BuilderRequestsTest, DefaultsMergeKeepsWhatTheUserTyped) {
    CompanySettings fresh = default_company_settings();
    fresh.default_terms = "Điều khoản mới";
    fresh.default_custom_columns = {{"origin", "Xuất xứ", true}};
    // Taken before any case runs, because the cases replace the builder's settings.
    const std::string old_terms = view->builder().settings().default_terms;
    struct Case {
        const char* name;
        std::function<void(QuotesView&)> edit;
        std::string code;
        std::string terms;
        std::vector<std::string> columns;
    };
    // A typed code keeps the whole starting quotation, with its old terms and columns. Typed notes
    // protect only themselves, and typed terms only the terms.
    const Case cases[] = {
        {"untouched", [](QuotesView&) {}, "BG-20250307-007", "Điều khoản mới", {"origin"}},
        {"typed code",
         [](QuotesView& v) { v.builder().code_input()->setText("BG-RIÊNG"); },
         "BG-RIÊNG",
         old_terms,
         {"brand", "warranty"}},
        {"notes only",
         [](QuotesView& v) { v.builder().notes_input()->setPlainText("Giao gấp"); },
         "BG-20250307-007",
         "Điều khoản mới",
         {"origin"}},
        {"own terms",
         [](QuotesView& v) {
             // Field and builder are given the same terms, so they agree when the defaults arrive.
             v.builder().terms_input()->setPlainText("Của tôi");
             v.builder().set_terms("Của tôi");
         },
         "BG-20250307-007",
         "Của tôi",
         {"origin"}},
        {"lead time column kept, dirty",
         [](QuotesView& v) {
             // A lead time column is not taken as the user's own choice of columns: the defaults
             // still replace the rest, and it is put back behind them, giving origin, lead_time.
             change_open_quote(v.builder(), [&](Quote& q) {
                 q.column_config.push_back({"lead_time", "Tiến độ", true});
             });
             v.builder().notes_input()->setPlainText("x");
         },
         "BG-20250307-007",
         "Điều khoản mới",
         {"origin", "lead_time"}},
        {"lead time column kept, clean",
         [](QuotesView& v) {
             change_open_quote(v.builder(), [&](Quote& q) {
                 q.column_config.push_back({"lead_time", "Tiến độ", true});
             });
         },
         "BG-20250307-007",
         "Điều khoản mới",
         {"origin", "lead_time"}},
        {"own column keeps the user's set",
         [](QuotesView& v) {
             // Any other added column, here color, does count as the user's choice, so brand and
             // warranty stay and origin is not brought in.
             change_open_quote(v.builder(), [&](Quote& q) {
                 q.column_config.push_back({"color", "Màu", true});
             });
             v.builder().notes_input()->setPlainText("x");
         },
         "BG-20250307-007",
         "Điều khoản mới",
         {"brand", "warranty", "color"}},
    };
    const std::vector<std::string> default_keys = column_keys(view->builder().quote());
    for (const Case& c : cases) {
        // The cases share one view. Without this reset the terms from the previous case would
        // still be there and the wait below would end before the new defaults came.
        view->builder().set_settings(default_company_settings());
        // Holds the loader back until the edit is done, which fixes the order of the race. The
        // loader must run on another thread, since this one releases the latch only after the
        // reset has returned. Shared ownership keeps the latch alive for as long as the loader
        // needs it.
        auto release = std::make_shared<std::latch>(1);
        view->loaders.new_quote_defaults = [release, fresh](const db::SharedDatabase&) {
            release->wait();
            return NewQuoteDefaults{fresh, "BG-20250307-007"};
        };
        reset_builder_to_new_quote(*view);
        ASSERT_EQ(column_keys(view->builder().quote()), default_keys) << c.name;
        c.edit(*view);
        release->count_down();
        // The settings take the new terms in every case, even where the quotation keeps its old
        // ones, so they are a usable sign of arrival.
        ASSERT_TRUE(wait_until([&] { return view->builder().settings().default_terms == "Điều khoản mới"; }))
            << c.name;
        settle(20);
        // Reads the fields back into the quote: a field left with an old value would now overwrite
        // the merged one and fail the checks.
        read_builder_inputs_into_quote(*view);
        EXPECT_EQ(view->builder().quote().quote_code, c.code) << c.name;
        EXPECT_EQ(view->builder().code_input()->text().toStdString(), c.code) << c.name;
        EXPECT_EQ(view->builder().quote().terms, c.terms) << c.name;
        EXPECT_EQ(column_keys(view->builder().quote()), c.columns) << c.name;
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
