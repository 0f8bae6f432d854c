#include "ui/finance/cash_book_tab.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/business_records.h"

namespace zarem::ui::finance {
namespace {

// The list's "Chứng từ gốc" names the document a voucher settled: an
// advance settled none, so it reads "—" as its printed voucher does, not
// the placeholder it is stored under.
TEST(CashBookModel, SourceDocumentOfAnAdvanceIsADash) {
    struct Case {
        std::string stored, shown;
    };
    const std::vector<Case> cases = {
        {"TAM-UNG", "—"}, {" tam-ung ", "—"}, {"", "—"}, {"  ", "—"}, {" SO-20260318-027 ", "SO-20260318-027"},
        {"TAM-UNG-2", "TAM-UNG-2"},
    };
    std::vector<PaymentRecord> rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        PaymentRecord r;
        r.id = static_cast<std::int64_t>(i + 1);
        r.direction = "ar";
        r.amount = 1'000'000;
        r.ref_code = cases[i].stored;
        rows.push_back(r);
    }
    CashBookModel model;
    model.set_rows(rows, 0);
    const int col = model.column_of("ref");
    ASSERT_GE(col, 0);
    ASSERT_EQ(model.rowCount(), static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(model.data(model.index(static_cast<int>(i), col), Qt::DisplayRole).toString().toStdString(),
                  cases[i].shown)
            << "\"" << cases[i].stored << "\"";
}

}  // namespace
}  // namespace zarem::ui::finance
