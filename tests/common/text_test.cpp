// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

// Pins the helpers of common/text.h to literal results: decimal formatting, reading a whole number
// from text, and changing case, trimming and padding. The tests share no state, so they can run in
// any order.
TEST(SignedDecimal, ZeroAndPositiveGetOneLeadingBlankNegativeItsSign) {
  EXPECT_EQ(signed_decimal(0), " 0");
  EXPECT_EQ(signed_decimal(1234), " 1234");
  EXPECT_EQ(signed_decimal(-12), "-12");
  EXPECT_EQ(spaced_decimal(12), " 12 ");
}

TEST(NumericValue, ReadsTheLongestLeadingNumber) {
  struct Case {
    const char* text;
    long long whole;
  } cases[] = {
      {"1500", 1500},
      {" UD 20 O", 0},
      {"20 O", 20},
      {"", 0},
      {"abc", 0},
      {"94 05 12", 940512},
      {"940512XYZ", 940512},
      {"-7", -7},
      {"+8", 8},
      {"2.5", 3},
      {"2.4", 2},
      {"&H99", 153},
      {"&h1f", 31},
      {"&H", 0},
      {"\t1\n2", 12},
      {"1.", 1},
      {".7", 1},
      {"12.MSG", 12},
      {"99999999999999999999999", 9223372036854775807LL},
      {"-", 0},
      {"1E5", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_value(c.text), c.whole) << "text: \"" << c.text << "\"";
}

TEST(NumericValue, FlagsValuesBeyondThirtyTwoBits) {
  EXPECT_FALSE(whole_value_exceeds_32_bits("2147483647"));
  EXPECT_TRUE(whole_value_exceeds_32_bits("2147483648"));
  EXPECT_TRUE(whole_value_exceeds_32_bits("-2147483649"));
  EXPECT_TRUE(whole_value_exceeds_32_bits("999999999999999999999999999"));
}

TEST(TextHelpers, CaseTrimAndPad) {
  EXPECT_EQ(to_upper("msg_dir = c:\\mail\\ \xe9"), "MSG_DIR = C:\\MAIL\\ \xe9");
  EXPECT_EQ(trim_blanks("  a b  "), "a b");
  EXPECT_EQ(trim_blanks("   "), "");
  EXPECT_EQ(trim_left_blanks("  a "), "a ");
  EXPECT_EQ(trim_right_blanks("  a "), "  a");
  EXPECT_EQ(pad_to("QX1234.MSG", 11), "QX1234.MSG ");
  // Longer text is cut as well: these 15 characters come back as their first 11.
  EXPECT_EQ(pad_to("QX123456789.MSG", 11), "QX123456789");
  EXPECT_TRUE(equals_ignoring_case("qx12.msg", "QX12.MSG"));
  EXPECT_FALSE(equals_ignoring_case("qx12.msg", "QX012.MSG"));
}

}  // namespace
}  // namespace hl
