// The code base the cloud is asked about, and one renumbering per document
// in a run's summary.
#include "cloud/sync/taken_codes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarem::cloud {
namespace {

TEST(TakenCodes, TheBaseIsTheCodeWithoutItsClosingNumber) {
    struct Case {
        const char* code;
        const char* base;
    };
    const Case cases[] = {
        {"BG-20270102-003", "BG-20270102-"},
        {" SO-20270102-12 ", "SO-20270102-"},
        {"GRN-PO-20270102-001-02", "GRN-PO-20270102-001-"},
        {"BG-TAY", "BG-TAY"},  // no closing number: the code itself
        {"2027", "2027"},      // nothing but digits: the code itself
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(taken_code_base(c.code), c.base) << c.code;
}

TEST(TakenCodes, ADocumentRenumberedTwiceInARunIsNamedOnceFromFirstToLast) {
    std::vector<RenumberedDocumentCode> out;
    note_renumbering(out, "BG-1", "BG-2");
    note_renumbering(out, "SO-1", "SO-2");
    note_renumbering(out, "BG-2", "BG-5");
    note_renumbering(out, "BG-5", "BG-6");
    EXPECT_EQ(out, (std::vector<RenumberedDocumentCode>{{"BG-1", "BG-6"}, {"SO-1", "SO-2"}}));
}

}  // namespace
}  // namespace zarem::cloud
