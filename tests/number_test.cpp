/*
 * Checks how text becomes a 32-bit integer: ReadIntegerText falls back to a given default, and
 * ParseInteger returns no value instead.
 */
#include <gtest/gtest.h>

#include "NumberText.h"

namespace {

// No row has this number as a true result, so getting it back shows that the text was refused.
constexpr int32_t kDefault = 0x1234;

struct NumberCase {
  const char* text;
  int32_t expected;  // kDefault when the text is no number
};

class IntegerReadingTest : public testing::TestWithParam<NumberCase> {};

TEST_P(IntegerReadingTest, Value) {
  EXPECT_EQ(ReadIntegerText(GetParam().text, kDefault), GetParam().expected)
      << "'" << GetParam().text << "'";
}

// Hex digits fill 32 bits and are then read as signed: $80000002 is 2147483650, less 4294967296
// gives -2147483646. A minus is applied after that, so -$FFFFFFFF is 1. Decimal text does not
// wrap, and 2147483648 is refused. Leading zeros do not count towards the width, but $100000000
// needs 33 bits. Blanks may lead, though not a tab, and nothing may follow the digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerReadingTest,
    testing::Values(NumberCase{"$80000002", -2147483646}, NumberCase{"0x80000002", -2147483646},
                    NumberCase{"x80000002", -2147483646}, NumberCase{"X80000002", -2147483646},
                    NumberCase{"0X80000002", -2147483646}, NumberCase{"-2147483646", -2147483646},
                    NumberCase{"80000002", 80000002}, NumberCase{"-$10", -16},
                    NumberCase{"-0x10", -16}, NumberCase{"$80000001", -2147483647},
                    NumberCase{"$FFFFFFFF", -1}, NumberCase{"$ffffffff", -1},
                    NumberCase{"$000000000001", 1}, NumberCase{"-$80000000", INT32_MIN},
                    NumberCase{"-$FFFFFFFF", 1}, NumberCase{"2147483647", INT32_MAX},
                    NumberCase{"-2147483648", INT32_MIN}, NumberCase{"+5", 5}, NumberCase{"  7", 7},
                    NumberCase{"0", 0}, NumberCase{"-0", 0}, NumberCase{"007", 7},
                    // No number: the default.
                    NumberCase{"2147483648", kDefault}, NumberCase{"-2147483649", kDefault},
                    NumberCase{"4294967295", kDefault}, NumberCase{"$100000000", kDefault},
                    NumberCase{"12 a", kDefault}, NumberCase{"12 ", kDefault},
                    NumberCase{"TRUE", kDefault}, NumberCase{"$", kDefault},
                    NumberCase{"-", kDefault}, NumberCase{"", kDefault}, NumberCase{"0x", kDefault},
                    NumberCase{"-0x", kDefault}, NumberCase{"$G", kDefault},
                    NumberCase{"1.5", kDefault}, NumberCase{"+-1", kDefault},
                    NumberCase{"\t5", kDefault}, NumberCase{"HKLM", kDefault},
                    NumberCase{"99999999999999999999", kDefault}));

TEST(ParseInteger, TellsNoNumberApart) {
  EXPECT_EQ(ParseInteger("0x10"), 16);
  EXPECT_EQ(ParseInteger("x"), std::nullopt);
  EXPECT_EQ(ParseInteger("1e3"), std::nullopt);
}

}  // namespace
