// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/folding.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/callbook/uls_generator.h"
#include "callbook/database.h"
#include "callbook/service.h"
#include "common/callsign_service.h"
#include "common/text.h"
#include "tests/callbook/licence_records.h"
#include "tests/support/environment.h"
#include "tests/support/scripted_service.h"
#include "tests/support/station.h"

namespace hl {
namespace {

// One row of the unit tables that follow. raw is a plain byte string, so a row may hold UTF-8,
// Latin-1 or broken sequences. The struct of the same name further down lives in hl::test's own
// unnamed namespace, so the two don't clash.
struct FoldCase {
  const char* name;
  std::string raw;
  std::string folded;
};

TEST(FoldText, EveryRuleFoldsToPrintableUpperCaseAscii) {
  // Some literals are split in two because a \x escape takes in every hex digit after it: "\x9F"
  // followed directly by "e" would be read as one escape, \x9Fe. Keep the split when the next
  // character is 0-9 or a-f.
  const FoldCase cases[] = {
      {"lower case raised", "boston", "BOSTON"},
      {"UTF-8 E acute", "\xC3\x89vry", "EVRY"},
      {"Latin-1 E acute", "\xC9vry", "EVRY"},
      {"UTF-8 c cedilla", "Fran\xC3\xA7ois", "FRANCOIS"},
      {"Latin-1 c cedilla", "Fran\xE7ois", "FRANCOIS"},
      {"sharp s",
       "Stra\xC3\x9F"
       "e",
       "STRASSE"},
      {"ligature ae", "\xC3\x86r\xC3\xB8", "AERO"},
      {"thorn", "\xC3\xBEorn", "THORN"},
      {"y diaeresis", "\xC3\xBF", "Y"},
      {"Latin Extended-A",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "LODZ"},
      {"ligature oe", "C\xC5\x93ur", "COEUR"},
      {"curly apostrophe",
       "Coeur d\xE2\x80\x99"
       "Alene",
       "COEUR D'ALENE"},
      {"no-break space", "Saint\xC2\xA0John", "SAINT JOHN"},
      {"comma becomes blank", "Fairview,Heights", "FAIRVIEW HEIGHTS"},
      {"comma and blank become one blank", "Washington, DC", "WASHINGTON DC"},
      {"tab, CR and LF removed", "Ab\tc\r\nd", "ABCD"},
      {"DEL and C1 controls removed",
       "A\x7F"
       "B\xC2\x85"
       "C",
       "ABC"},
      {"Latin-1 C1 byte removed",
       "A\x85"
       "B",
       "AB"},
      {"characters without ASCII form dropped", "Tokyo \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x93\xA1", "TOKYO"},
      {"division and multiplication signs dropped",
       "4\xC3\x97"
       "4\xC3\xB7",
       "44"},
      {"blanks at the ends removed, runs made one", "  New    York  ", "NEW YORK"},
      {"truncated UTF-8 read as Latin-1", "Caf\xC3", "CAFA"},
      {"overlong UTF-8 read as Latin-1", "\xC0\xAF", "A"},
      {"braces and other printable ASCII kept", "A{B}|C;D\"E", "A{B}|C;D\"E"},
  };
  // EXPECT lets the loop run on after a mismatch, so one run reports every broken rule, and c.name
  // tells which row it was.
  for (const auto& c : cases) EXPECT_EQ(fold_text(c.raw), c.folded) << c.name;
}

TEST(FoldText, FieldsAreCutToTheirWidths) {
  // The last row shows why folding comes before the cut. Folded, the text is 23 characters, and
  // the first 20 end in seven Ds. Cutting the raw bytes at 20 first would leave only six, since
  // each accented letter takes two bytes.
  const FoldCase places[] = {
      {"short place kept", "Boston", "BOSTON"},
      {"twenty characters kept", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {"longer place cut to twenty", "Lake Havasu City Station", "LAKE HAVASU CITY STA"},
      {"cut ending in a blank loses it", "Rancho Santa Margar Ita", "RANCHO SANTA MARGAR"},
      {"folding before the cut",
       "\xC3\x89"
       "a\xC3\x9F,b\xC3\x9F,c\xC3\x9F,dddddddddd",
       "EASS BSS CSS DDDDDDD"},
  };
  for (const auto& c : places) EXPECT_EQ(fold_place(c.raw), c.folded) << c.name;
  EXPECT_EQ(fold_region("ma"), "MA");
  // The region is cut, not looked up: the result is the first two letters, which for this name
  // happen to be its postal code too.
  EXPECT_EQ(fold_region("Ontario"), "ON");
  EXPECT_EQ(fold_zip("021011234"), "02101");
  EXPECT_EQ(fold_zip("02101-1234"), "02101");
  // A short ZIP is kept as it stands, neither padded to five digits nor dropped.
  EXPECT_EQ(fold_zip("0210"), "0210");
  // The blank has to go before the cut to six. Cut first, "k1a 0b1" would become "k1a 0b" and lose
  // its last digit.
  EXPECT_EQ(fold_canadian_postal("k1a 0b1"), "K1A0B1");
  EXPECT_EQ(fold_canadian_postal("K1A0B1 extra"), "K1A0B1");
  // A call sign loses its inner blanks as well as those at its ends, unlike a place, where a run
  // of blanks becomes one.
  EXPECT_EQ(fold_call_sign(" k1 abc "), "K1ABC");
}

}  // namespace
}  // namespace hl

// Through the real binaries on station folders.
namespace hl::test {
namespace {

using hl::test::today_stamp;

// Folding into what an H-lookup line can carry.

struct FoldCase {
  const char* name;
  // Raw field values as they go into the EN record, before any folding.
  std::string city, state, zip;
  // The expected text after the import: place, region and ZIP joined by single blanks.
  std::string location;
};

TEST(FoldingInTheDatabase, StoredTextIsPrintableUpperCaseAsciiCutToItsWidths) {
  // In the "folded before it is cut" row, 19 letters and a two-byte accent must give 19 As and an
  // E. A cut at 20 bytes before folding would split the accent, and the lone \xC3 left over would
  // fold to A as Latin-1.
  const FoldCase cases[] = {
      {"lower case", "lower case town", "st", "12345", "LOWER CASE TOWN ST 12345"},
      {"UTF-8 accent", "Saint-R\xC3\xA9mi", "ST", "12345", "SAINT-REMI ST 12345"},
      {"Latin-1 accent", "Espa\xF1ola", "NM", "87532", "ESPANOLA NM 87532"},
      {"sharp s and ligature", "Gro\xC3\x9F \xC3\x86r\xC3\xB8", "ST", "12345", "GROSS AERO ST 12345"},
      {"more accents", "\xC3\x87\xC3\xBC\xC3\xB4\xC3\x85\xC3\xBF\xC3\x91", "ST", "12345", "CUOAYN ST 12345"},
      {"no ASCII form: dropped", "Z\xC3\xBCrich \xE2\x82\xAC", "ST", "12345", "ZURICH ST 12345"},
      {"CJK dropped",
       "\xE6\x9D\xB1\xE4\xBA\xAC"
       "City",
       "ST", "12345", "CITY ST 12345"},
      {"comma becomes a blank", "Paris,Texas", "TX", "75460", "PARIS TEXAS TX 75460"},
      {"tab removed", "Tab\tTown", "ST", "12345", "TABTOWN ST 12345"},
      {"bell and DEL removed", "Bell\x07ville\x7F", "ST", "12345", "BELLVILLE ST 12345"},
      {"bare CR removed", "Cr\rTown", "ST", "12345", "CRTOWN ST 12345"},
      {"place cut to 20", "Twenty Nine Palms Junction", "CA", "92277", "TWENTY NINE PALMS JU CA 92277"},
      {"place of exactly 20", "Exactly Twenty Chars", "ST", "12345", "EXACTLY TWENTY CHARS ST 12345"},
      {"folded before it is cut", std::string(19, 'a') + "\xC3\xA9xyz", "ST", "12345",
       std::string(19, 'A') + "E ST 12345"},
      {"no blank left at the cut", "ABCDEFGHIJKLMNOPQRS TUV", "ST", "12345", "ABCDEFGHIJKLMNOPQRS ST 12345"},
      {"region cut to 2", "Region Town", "Mass", "01002", "REGION TOWN MA 01002"},
      {"ZIP cut to 5", "Zip Town", "ST", "1234567", "ZIP TOWN ST 12345"},
      {"comma in the region", "Comma Town", "S,", "12345", "COMMA TOWN S 12345"},
      {"letters with a stroke",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "ST", "12345", "LODZ ST 12345"},
      {"ligature beyond Latin-1", "\xC5\x92uvre", "ST", "12345", "OEUVRE ST 12345"},
  };
  // The EN and HD lists are built in step: records at the same index share one id and one call
  // sign.
  std::vector<std::string> en, hd;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Each row gets its own call sign from its index, so no row overwrites another: 0 gives N1FAA,
    // 19 gives N1FAT, and 26 would give N1FBA.
    std::string call =
        "N1F" + std::string(1, static_cast<char>('A' + i / 26)) + std::string(1, static_cast<char>('A' + i % 26));
    en.push_back(en_record(std::to_string(300 + i), call, cases[i].city, cases[i].state, cases[i].zip));
    hd.push_back(hd_record(std::to_string(300 + i), call, "A", "01/01/2020"));
  }
  Station st;
  write_uls(st, en, hd);
  RunResult r = run_callbook(st, {"import-fcc", "uls"});
  // All rows go through a single import, so if it fails there is nothing to look up and the test
  // stops here with the program's output.
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // This must build the same call sign as the loop above, or the lookup would ask for a station
    // that was not imported.
    std::string call =
        "N1F" + std::string(1, static_cast<char>('A' + i / 26)) + std::string(1, static_cast<char>('A' + i % 26));
    std::string got = tovrin_location(st.path("CALLBOOK.DB"), call);
    EXPECT_EQ(got, cases[i].location) << cases[i].name;
    // Checks the rule itself apart from the expected text, so a mistaken row can't let a comma or
    // control byte through. ch is unsigned so that bytes from 0x80 up compare as large numbers and
    // fail the upper bound. An empty result would pass this loop, but the comparison above catches
    // it.
    for (unsigned char ch : got) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F && ch != ',') << cases[i].name;
  }
}

}  // namespace
}  // namespace hl::test
