/*
 * Checks how the type cell of a wait-list record becomes a number and which host procedure that
 * number selects. Each row passes one cell through waitListTypeNumber and hands the result on to
 * typeModifierProcedure.
 */
#include "HostLookups.h"

#include <gtest/gtest.h>

namespace {

struct TypeCase {
    const char* name;
    const char* cell;
    int number; // -100: no number
    const char* procedure;
};

class WaitListTypeCells : public ::testing::TestWithParam<TypeCase> {};

TEST_P(WaitListTypeCells, ReadAsTheEditorsReadThem) {
    const TypeCase& c = GetParam();
    const std::optional<int> number = waitListTypeNumber(QString::fromLatin1(c.cell));
    // An empty optional becomes -100, which no cell in the table parses to; the -1 of the Negative
    // row is a real number.
    EXPECT_EQ(number.value_or(-100), c.number);
    // A cell without a number is looked up as 0, which has no procedure.
    EXPECT_EQ(typeModifierProcedure(number.value_or(0)), c.procedure);
}

// A blank before the digit is accepted, one after it is not: " 2" gives 2, "2 " gives no number.
INSTANTIATE_TEST_SUITE_P(Cells, WaitListTypeCells,
                         ::testing::Values(TypeCase{"One", "1", 1, "RQ W/L RETRIVE TEAM(#404.51)"},
                                           TypeCase{"LeadingBlank", " 2", 2, "RQ W/L RETRIVE TM POS(404.57)"},
                                           TypeCase{"Three", "3", 3, "RQ W/L RETRIVE SER/SP(409.31)"},
                                           TypeCase{"Four", "4", 4, "RQ W/L RETRIVE CLINIC(#409.32)"},
                                           TypeCase{"Zero", "0", 0, ""}, TypeCase{"Five", "5", 5, ""},
                                           TypeCase{"Negative", "-1", -1, ""},
                                           TypeCase{"Empty", "", -100, ""}, TypeCase{"Letter", "T", -100, ""},
                                           TypeCase{"TrailingBlank", "2 ", -100, ""},
                                           TypeCase{"OnlyBlanks", "  ", -100, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
