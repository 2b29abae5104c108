#include "common/folding.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

struct FoldCase {
  const char* name;
  std::string raw;
  std::string folded;
};

TEST(FoldText, EveryRuleFoldsToPrintableUpperCaseAscii) {
  const FoldCase cases[] = {
      {"lower case raised", "boston", "BOSTON"},
      {"UTF-8 E acute", "\xC3\x89vry", "EVRY"},
      {"Latin-1 E acute", "\xC9vry", "EVRY"},
      {"UTF-8 c cedilla", "Fran\xC3\xA7ois", "FRANCOIS"},
      {"Latin-1 c cedilla", "Fran\xE7ois", "FRANCOIS"},
      {"sharp s", "Stra\xC3\x9F""e", "STRASSE"},
      {"ligature ae", "\xC3\x86r\xC3\xB8", "AERO"},
      {"thorn", "\xC3\xBEorn", "THORN"},
      {"y diaeresis", "\xC3\xBF", "Y"},
      {"Latin Extended-A", "\xC5\x81\xC3\xB3""d\xC5\xBA", "LODZ"},
      {"ligature oe", "C\xC5\x93ur", "COEUR"},
      {"curly apostrophe", "Coeur d\xE2\x80\x99""Alene", "COEUR D'ALENE"},
      {"no-break space", "Saint\xC2\xA0John", "SAINT JOHN"},
      {"comma becomes blank", "Fairview,Heights", "FAIRVIEW HEIGHTS"},
      {"comma and blank become one blank", "Washington, DC", "WASHINGTON DC"},
      {"tab, CR and LF removed", "Ab\tc\r\nd", "ABCD"},
      {"DEL and C1 controls removed", "A\x7F""B\xC2\x85""C", "ABC"},
      {"Latin-1 C1 byte removed", "A\x85""B", "AB"},
      {"characters without ASCII form dropped", "Tokyo \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x93\xA1", "TOKYO"},
      {"division and multiplication signs dropped", "4\xC3\x97""4\xC3\xB7", "44"},
      {"blanks at the ends removed, runs made one", "  New    York  ", "NEW YORK"},
      {"truncated UTF-8 read as Latin-1", "Caf\xC3", "CAFA"},
      {"overlong UTF-8 read as Latin-1", "\xC0\xAF", "A"},
      {"braces and other printable ASCII kept", "A{B}|C;D\"E", "A{B}|C;D\"E"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_text(c.raw), c.folded) << c.name;
}

TEST(FoldText, FieldsAreCutToTheirWidths) {
  const FoldCase places[] = {
      {"short place kept", "Boston", "BOSTON"},
      {"twenty characters kept", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {"longer place cut to twenty", "Lake Havasu City Station", "LAKE HAVASU CITY STA"},
      {"cut ending in a blank loses it", "Rancho Santa Margar Ita", "RANCHO SANTA MARGAR"},
      {"folding before the cut", "\xC3\x89""a\xC3\x9F,b\xC3\x9F,c\xC3\x9F,dddddddddd", "EASS BSS CSS DDDDDDD"},
  };
  for (const auto& c : places) EXPECT_EQ(fold_place(c.raw), c.folded) << c.name;
  EXPECT_EQ(fold_region("ma"), "MA");
  EXPECT_EQ(fold_region("Ontario"), "ON");
  EXPECT_EQ(fold_zip("021011234"), "02101");
  EXPECT_EQ(fold_zip("02101-1234"), "02101");
  EXPECT_EQ(fold_zip("0210"), "0210");
  EXPECT_EQ(fold_canadian_postal("k1a 0b1"), "K1A0B1");
  EXPECT_EQ(fold_canadian_postal("K1A0B1 extra"), "K1A0B1");
  EXPECT_EQ(fold_call_sign(" k1 abc "), "K1ABC");
}

}  // namespace
}  // namespace hl
