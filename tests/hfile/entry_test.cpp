// SPDX-License-Identifier: GPL-3.0-or-later
#include "hfile/entry.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

// The call sign is padded to twelve, so the parts add up: 12 for the call field, 18 for the name,
// one blank and a six-digit stamp give 37 bytes.
TEST(EntryLine, CallFieldIsTwelveWideAndTailCarriesTheStamp) {
  EXPECT_EQ(entry_line("N0XYZ", ".#REGION.ST.USA.NA", "", "940512"), "N0XYZ       .#REGION.ST.USA.NA 940512");
  EXPECT_EQ(entry_line("N0XYZ", ".#REGION.ST.USA.NA", "", "940512").size(), 37u);
  EXPECT_EQ(call_field("N0XYZAB"), "N0XYZAB     ");
  EXPECT_EQ(call_field("K1A"), "K1A         ");
  EXPECT_EQ(entry_line("N0XYZ", ".#R.MA", "BOSTON MA 02101", "941231"),
            "N0XYZ       .#R.MA { BOSTON MA 02101 } 941231");
  // With no location the tail still opens with a blank, which line_is_dated needs before it takes
  // the six digits as a stamp.
  EXPECT_EQ(entry_tail("", "000101"), " 000101");
}

// Years 80 to 99 fall in the 1900s and 00 to 79 in the 2000s, so 800101 is 1980 and 791231 is
// 2079. The calendar is checked after that: 000229 passes because 2000 is a leap year, 990229 does
// not.
TEST(StampDate, TwoDigitYearWindowAndCalendar) {
  struct Case {
    const char* six;
    int date;  // 0: not a date
  } cases[] = {
      {"940512", 19940512}, {"800101", 19800101}, {"791231", 20791231}, {"000101", 20000101},
      {"261223", 20261223}, {"000229", 20000229}, {"990229", 0},        {"240229", 20240229},
      {"810100", 0},        {"811301", 0},        {"810132", 0},        {"12345", 0},
      {" 12345", 0},        {"9405a2", 0},        {"940431", 0},        {"941231", 19941231},
  };
  for (const auto& c : cases) {
    auto d = stamp_date(c.six);
    EXPECT_EQ(d.value_or(0), c.date) << c.six;
  }
}

// A number has lost its leading zeros, so 512 stands for 000512 and gives 20000512. Zero has no
// month, and seven digits are refused, not cut down to six.
TEST(StampDate, NumericValueReadsAsItsSixDigits) {
  const struct {
    long long value;
    int date;  // 0: not a date
  } cases[] = {
      {940512, 19940512}, {512, 20000512}, {810101, 19810101}, {101, 20000101}, {0, 0},
      {810100, 0},        {999999, 0},     {-940512, 0},       {1940512, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(full_date_of(c.value).value_or(0), c.date) << c.value;
}

TEST(LineIsDated, NeedsABlankBeforeSixValidDigits) {
  EXPECT_TRUE(line_is_dated("N0XYZ       .#ABC.XX.USA.NA 940512"));
  EXPECT_TRUE(line_is_dated("N0XYZ       .#ABC.XX.USA.NA { BOSTON MA } 261223"));
  EXPECT_FALSE(line_is_dated("N0XYZ       .#ABC.XX.USA.NA"));
  EXPECT_FALSE(line_is_dated("N0XYZ       .#ABC.XX.USA.NA 12345"));
  EXPECT_FALSE(line_is_dated("N0XYZ       .#ABC.XX.USA.NA1940512"));
  EXPECT_FALSE(line_is_dated("N0XYZ       .#ABC.XX.USA.NA 941332"));
}

// The location an entry carries, read back as entry_tail writes it.
TEST(LocationInLine, BetweenTheFirstOpeningAndTheLastClosingBrace) {
  // A closing brace ahead of the opening one, or a missing blank inside either brace, gives no
  // location. A control byte such as CR or 0x7F voids the whole location, while bytes above 0x7F
  // pass through unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"N0ABC       .#A { BOSTON MA } 940101", "BOSTON MA"},
      {"N0ABC       .#A { A } B } 940101", "A } B"},
      {"N0ABC       .#A { A { B } 940101", "A { B"},
      {"N0ABC       .#A } B { 940101", ""},
      {"N0ABC       .#A {NO BLANKS} 940101", ""},
      {"N0ABC       .#A { } 940101", ""},
      {"N0ABC       .#A {  } 940101", ""},
      {"N0ABC       .#A 940101", ""},
      {"N0ABC       .#A { BOS\rTON } 940101", ""},
      {"N0ABC       .#A { BOS\x7fTON } 940101", ""},
      {"N0ABC       .#A { M\x81NCHEN } 940101", "M\x81NCHEN"},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(location_in_line(line), want) << line;
  for (const char* location : {"BOSTON MA", "A } B", "M\x81NCHEN"})
    EXPECT_EQ(location_in_line(entry_line("N0ABC", ".#A", location, "940101")), location) << location;
}

}  // namespace
}  // namespace hl
