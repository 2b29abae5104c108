// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/harvest.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl {
namespace {

// Feeds routing lines to a Harvester one at a time and checks both the LineResult it returns and
// the row it leaves in the station table. begin_message opens a message and renews its allowance
// of other lines, while the table, the header count and the memory of call signs met run on across
// messages. The later tests take the steps around that: routing_place reads a place name from the
// text after an address, message_number reads the number in a file name, and search_messages lists
// the waiting files by that number.
constexpr const char* kNoExclusions = "??????? ";

// What one line yields on its own, in a fresh harvest.
struct LineCase {
  const char* name;
  // A std::string and not a C string, because some cases hold a NUL inside the line.
  std::string line;
  LineResult result;
  // Stored calls are filled with blanks to seven characters, so N0ABC is expected as "N0ABC  ".
  std::string call;  // "" when no entry is stored
  std::string address;
};

// The call part runs from after the first @ up to the dot, and a colon counts towards its length,
// which must be 3 to 7. So ":A1" (3) passes and ":1" (2) fails, while "N0XYZAB" passes bare but
// makes 8 with its colon. The address starts at the dot itself and runs to the next blank: ".A"
// has two characters and ends the message, ".AB" has three and is stored.
TEST(HarvestLine, RoutingLineRules) {
  const LineCase cases[] = {
      {"at-colon form", "R:940215/1200 @:N0XYZ.#NCA.CA.USA.NA #:1234", LineResult::next_line, "N0XYZ  ",
       ".#NCA.CA.USA.NA"},
      {"at form", "R:940215/1200 5678@N0ABC.#SFLA.FL.USA.NA", LineResult::next_line, "N0ABC  ", ".#SFLA.FL.USA.NA"},
      {"seven characters with colon rejected", "R:940215/1200 @:N0XYZAB.#X.Y", LineResult::next_line, "", ""},
      {"seven characters without colon accepted", "R:940215/1200 @N0XYZAB.#X.Y", LineResult::next_line, "N0XYZAB",
       ".#X.Y"},
      {"no digit rejected", "R:940215/1200 @:ABCDEF.#NCA.CA", LineResult::next_line, "", ""},
      {"too short with colon rejected", "R:940215 @:1.#X.Y", LineResult::next_line, "", ""},
      {"three characters with colon accepted", "R:940215 @:A1.#X.Y", LineResult::next_line, "A1     ", ".#X.Y"},
      {"blank in call rejected", "R:940215 @N0 X.#X.Y", LineResult::next_line, "", ""},
      {"no dot after the at", "R:940215/1200 @:N0XYZ", LineResult::next_line, "", ""},
      {"dot too far", "R:940215/1200 @N0XYZABC.#X.Y", LineResult::next_line, "", ""},
      {"address of a dot alone ends the message", "R:940215/1200 @:N0XYZ. #:1", LineResult::message_ends, "", ""},
      {"address of two characters ends the message", "R:940215/1200 @:N0XYZ.A", LineResult::message_ends, "", ""},
      {"address of three characters kept", "R:940215/1200 @:N0XYZ.AB", LineResult::next_line, "N0XYZ  ", ".AB"},
      {"lower case stored upper", "R:940215/1200 @:n0xyz.#nca.ca", LineResult::next_line, "N0XYZ  ", ".#NCA.CA"},
      {"no at: the whole line is used", "R:K6ABC.#NCA.CA", LineResult::next_line, "R:K6ABC", ".#NCA.CA"},
      {"no at, call part with digit", "R:1.#NCA.CA", LineResult::next_line, "R:1    ", ".#NCA.CA"},
      {"only the first at counts", "R:940215 12@N0ABC.#A.B @:W1AW.#C.D", LineResult::next_line, "N0ABC  ", ".#A.B"},
      {"lower r is not a routing line", "r:940215 @:N0XYZ.#NCA.CA", LineResult::next_line, "", ""},
      {"address ends at a blank; a tab in it is not harvested", "R:1 @:N0XYZ.#A\tB C", LineResult::next_line, "", ""},
      // An H-lookup line holds at most 9999 bytes with its CR LF.
      {"address as long as an entry can hold", "R:1 @:N0XYZ." + std::string(kLongestAddress - 1, 'A') + " #:1",
       LineResult::next_line, "N0XYZ  ", "." + std::string(kLongestAddress - 1, 'A')},
      {"address longer than an entry can hold", "R:1 @:N0XYZ." + std::string(kLongestAddress, 'A') + " #:1",
       LineResult::next_line, "", ""},
  };
  for (const LineCase& c : cases) {
    // A fresh Harvester per case keeps the cases apart: N0XYZ recurs in many of them and would
    // otherwise be dropped as a duplicate.
    Harvester h(kNoExclusions, 1000, false);
    h.begin_message();
    EXPECT_EQ(h.take_line(c.line), c.result) << c.name;
    if (c.call.empty()) {
      EXPECT_TRUE(h.table().empty()) << c.name;
    } else {
      // ASSERT rather than EXPECT, since the next lines index row 0 and must not run on an empty
      // table.
      ASSERT_EQ(h.table().size(), 1u) << c.name;
      EXPECT_EQ(h.table()[0].call, c.call) << c.name;
      EXPECT_EQ(h.table()[0].address, c.address) << c.name;
    }
  }
}

// Bytes that no call sign or address holds, and call parts that cannot be a
// call sign, are passed over like any other rejected line; an address too
// short still ends the message whatever it holds.
TEST(HarvestLine, ForeignBytesAndImpossibleCallSignsAreNotHarvested) {
  using namespace std::string_literals;
  // The cases also fix the order of the tests on a line. The call part is judged first, so
  // "/1AB.X" is passed over despite its short address. The address length comes next, so ".\r"
  // ends the message although it holds a bad byte. Foreign bytes in a long enough address are
  // looked at last and cost just that line. The s suffix keeps the text after a NUL, and the
  // literal is split after \xD8 because the 0 that follows would be read as part of the hex
  // escape.
  const LineCase cases[] = {
      {"CR-only message read as one line", "R:941230/2215Z @:N0CR.#CR.ST.USA.NA\rR:941230/2215Z @:N0XYZ.#X.Y\r",
       LineResult::next_line, "", ""},
      {"NUL in the address", "R:1 @:N0XYZ.#NCA\0.CA"s, LineResult::next_line, "", ""},
      {"NUL in the call part", "R:1 @:N0\0YZ.#NCA.CA"s, LineResult::next_line, "", ""},
      {"Ctrl-Z in the address", "R:1 @:N0XYZ.#NCA.CA\x1A", LineResult::next_line, "", ""},
      {"Ctrl-Z in the call part", "R:1 @:N0X\x1A.#NCA.CA", LineResult::next_line, "", ""},
      {"8-bit byte in the address", "R:1 @:N0XYZ.#M\xDCNCHEN.DEU.EU", LineResult::next_line, "", ""},
      {"8-bit byte in the call part",
       "R:1 @:N\xD8"
       "0XY.#NCA.CA",
       LineResult::next_line, "", ""},
      {"DEL in the address", "R:1 @:N0XYZ.#NCA\x7F.CA", LineResult::next_line, "", ""},
      {"CR at the end of the address", "R:1 @:N0XYZ.#NCA.CA\r", LineResult::next_line, "", ""},
      {"tilde is printable and kept", "R:1 @:N0XYZ.#A~B.CA", LineResult::next_line, "N0XYZ  ", ".#A~B.CA"},
      {"bad byte after the blank is not part of the address", "R:1 @:N0XYZ.#NCA.CA \x01\xFF", LineResult::next_line,
       "N0XYZ  ", ".#NCA.CA"},
      {"short address with a bad byte still ends the message", "R:1 @:N0XYZ.\r", LineResult::message_ends, "", ""},
      {"slash first after the colon", "R:1 @:/1AB.#X.ST.USA.NA", LineResult::next_line, "", ""},
      {"slash first without a colon", "R:1 @/1AB.#X.ST.USA.NA", LineResult::next_line, "", ""},
      {"second colon first after the colon", "R:1 @::N0X.#X.Y", LineResult::next_line, "", ""},
      {"hyphen first", "R:1 @:-N0XY.#X.Y", LineResult::next_line, "", ""},
      {"slash first, short address: not a call, the message goes on", "R:1 @:/1AB.X", LineResult::next_line, "", ""},
      {"digit first is a call sign", "R:1 @:9A1AA.#ZG.HRV.EU", LineResult::next_line, "9A1AA  ", ".#ZG.HRV.EU"},
      {"slash later is kept", "R:1 @:K/N0XY.#X.Y", LineResult::next_line, "K/N0XY ", ".#X.Y"},
  };
  for (const LineCase& c : cases) {
    Harvester h(kNoExclusions, 1000, false);
    h.begin_message();
    EXPECT_EQ(h.take_line(c.line), c.result) << c.name;
    // A rejected line still counts as one header. The CR-only case counts one as well, though it
    // holds two R: texts, because it arrives as a single line.
    EXPECT_EQ(h.headers_read(), 1) << c.name;
    if (c.call.empty()) {
      EXPECT_TRUE(h.table().empty()) << c.name;
    } else {
      ASSERT_EQ(h.table().size(), 1u) << c.name;
      EXPECT_EQ(h.table()[0].call, c.call) << c.name;
      EXPECT_EQ(h.table()[0].address, c.address) << c.name;
    }
  }
}

TEST(HarvestLine, RejectedForeignLineLeavesTheSeenListAlone) {
  // A rejected line is not "met": the same call sign, cleanly written
  // later, still gives its row.
  Harvester h(kNoExclusions, 1000, false);
  h.begin_message();
  h.take_line("R:1 @:N0XYZ.#NCA.CA\r");
  h.take_line("R:2 @:N0XYZ.#NCA.CA");
  // One row proves the second line was taken; had the first been remembered as met, the table
  // would be empty.
  ASSERT_EQ(h.table().size(), 1u);
  EXPECT_EQ(h.table()[0].address, ".#NCA.CA");
}

// The header count depends on the line beginning with R: and not on whether it yields a row. Two
// of the three lines here qualify.
TEST(HarvestLine, CountsEveryRoutingLineAsAHeader) {
  Harvester h(kNoExclusions, 1000, false);
  h.begin_message();
  h.take_line("R:940215 @:ABCDEF.#NCA.CA");  // rejected, still a header
  h.take_line("R:940215 @:N0XYZ.#NCA.CA");
  h.take_line("From: N0XYZ");
  EXPECT_EQ(h.headers_read(), 2);
}

// Both the exclusion and the duplicate test see the call sign as it was written, and upper-casing
// comes after them. That is why w1aw gets past the W1AW in the list and is then stored as W1AW.
// The exclusion list is one string searched for the call sign as a substring, which is how N0XY is
// caught by N0XYZ.
TEST(HarvestLine, DuplicatesAndExclusions) {
  Harvester h("??????? N0XYZ W1AW ", 1000, false);
  h.begin_message();
  h.take_line("R:1 @:K6ABC.#NCA.CA");
  h.take_line("R:2 @:K6ABC.#OTHER.CA");  // duplicate: the first one met stays
  h.take_line("R:3 @:N0XYZ.#NCA.CA");    // excluded
  h.take_line("R:4 @:N0XY.#NCA.CA");     // plain substring of N0XYZ: excluded too
  h.take_line("R:5 @:w1aw.#WMA.MA");     // lower case is not excluded
  h.take_line("R:6 @:k6abc.#NCA.CA");    // duplicate test keeps case: a second row
  // A new message does not clear the call signs already met, so K6ABC below adds nothing.
  h.begin_message();
  h.take_line("R:7 @:K6ABC.#NCA.CA");  // duplicates across messages too
  ASSERT_EQ(h.table().size(), 3u);
  EXPECT_EQ(h.table()[0].call, "K6ABC  ");
  EXPECT_EQ(h.table()[0].address, ".#NCA.CA");
  EXPECT_EQ(h.table()[1].call, "W1AW   ");
  // The table can therefore hold two rows that read alike: this one came from k6abc, the first
  // from K6ABC.
  EXPECT_EQ(h.table()[2].call, "K6ABC  ");
}

// Lines other than routing lines are counted over the whole message, and a routing line between
// them does not reset the count. Here From, To and the empty line are the three allowed, and Body
// is the fourth.
TEST(HarvestLine, FourthNonRoutingLineEndsTheMessage) {
  Harvester h(kNoExclusions, 1000, false);
  h.begin_message();
  EXPECT_EQ(h.take_line("From: A"), LineResult::next_line);
  EXPECT_EQ(h.take_line("R:1 @:K6ABC.#NCA.CA"), LineResult::next_line);
  EXPECT_EQ(h.take_line("To: B"), LineResult::next_line);
  EXPECT_EQ(h.take_line(""), LineResult::next_line);
  EXPECT_EQ(h.take_line("Body"), LineResult::message_ends);
  // The next message has its own allowance.
  h.begin_message();
  EXPECT_EQ(h.take_line("a"), LineResult::next_line);
  EXPECT_EQ(h.take_line("b"), LineResult::next_line);
  EXPECT_EQ(h.take_line("c"), LineResult::next_line);
  // With the allowance used up, a routing line is still harvested; it would take another plain
  // line to end the message.
  EXPECT_EQ(h.take_line("R:1 @:N0XYZ.#NCA.CA"), LineResult::next_line);
  EXPECT_EQ(h.table().size(), 2u);
}

// Two separate limits end the harvest. The header limit of 10000 is set far out of reach in the
// first half, so that the table size is what stops it.
TEST(HarvestLine, TableFullOrHeaderLimitEndsTheHarvest) {
  Harvester full(kNoExclusions, 10000, false);
  full.begin_message();
  for (int i = 0; i < 799; ++i)
    ASSERT_EQ(full.take_line("R:1 @:K" + std::to_string(10000 + i) + ".#A.B"), LineResult::next_line) << i;
  // The loop stored K10000 to K10798, which is 799 rows. This line fills the last place, so the
  // row is kept and the end is reported in the same call.
  EXPECT_EQ(full.take_line("R:1 @:N0XYZ.#A.B"), LineResult::harvest_ends);
  EXPECT_EQ(full.table().size(), kStationTableSize);

  // The limit is tested only when an entry is stored.
  Harvester limited(kNoExclusions, 3, false);
  limited.begin_message();
  EXPECT_EQ(limited.take_line("R:1 @:K6ABC.#A.B"), LineResult::next_line);
  EXPECT_EQ(limited.take_line("R:1 @:K6ABC.#A.B"), LineResult::next_line);
  EXPECT_EQ(limited.take_line("R:1 @:K6ABC.#A.B"), LineResult::next_line);  // 3 headers, no new entry
  // The fourth header is the first to store a row since the limit of 3 was reached, so the limit
  // shows here and not one line earlier. A harvest can thus read more headers than its limit.
  EXPECT_EQ(limited.take_line("R:1 @:W1AW.#A.B"), LineResult::harvest_ends);
  EXPECT_EQ(limited.headers_read(), 4);
}

// Text in brackets counts as a place only when it reads like one. Digits, a bar, angle brackets or
// the words of a mailbox banner reject the whole text instead of being cut out of it: "Kempsey,
// QF68JX" gives nothing, not KEMPSEY. What passes is folded to plain upper case, with runs of
// blanks made one, and cut at 20 characters.
TEST(RoutingPlace, BracketedTextThatReadsAsAPlaceName) {
  struct Case {
    const char* after_address;
    const char* place;  // "" when passed over
  };
  const Case cases[] = {
      {" #:33044 [Joure] $:37_PA2SNK", "JOURE"},
      {" [Racine, WI] FBB7.00i", "RACINE WI"},  // the comma becomes a blank, one blank kept
      {" [St. John's]", "ST. JOHN'S"},
      {" [Muenchen-Nord]", "MUENCHEN-NORD"},
      {" [T\xC3\xBC"
       "bingen]",
       "TUBINGEN"},  // UTF-8, folded as the callbook folds
      {" [T\xFC"
       "bingen]",
       "TUBINGEN"},                                           // Latin-1 alike
      {" [Castelnaudary Nord Est]", "CASTELNAUDARY NORD E"},  // cut to the place's width
      {" [Jou\x01re]", "JOURE"},                              // control characters never reach an entry
      {" [] #:2215 XrLin504a", ""},
      {" [   ]", ""},
      {" [A]", ""},  // one letter is no name
      {" [164113] FBB7.01.35 alpha", ""},
      {" [Kempsey, QF68JX]", ""},  // a locator is no place name
      {" [E|JO31MK]", ""},
      {" [NORD><LINK PEINE]", ""},
      {" [Pactor-Belgium WFBB]", ""},  // program banners
      {" [OpenBCM]", ""},
      {" [The Basel Area BBS]", ""},
      {" [Mailbox Salzwedel]", ""},
      {" [RotBOX Bad Herrenalb]", ""},
      {" [Pactor-Bruxelles]", ""},
      {" [Sysop.Joure]", ""},
      {" [Joure", ""},  // not closed
      {" #:1234 $:1234_N0SYS", ""},
      {" [164113] [Joure]", ""},  // only the first brackets count
  };
  for (const Case& c : cases) EXPECT_EQ(routing_place(c.after_address), c.place) << c.after_address;
}

// The place is sought in what follows the address on the same line, and a line without one leaves
// its row's place empty instead of inheriting TOKYO from the row before.
TEST(RoutingPlace, EachRowCarriesThePlaceOfItsOwnLine) {
  Harvester h(kNoExclusions, 1000, false);
  h.begin_message();
  h.take_line("R:090209/0127Z @:7M3TJZ.13.JNET1.JPN.AS #:46823 [Tokyo] $:53824_VK2TV");
  h.take_line("R:090209/0128Z 33040@N4JOA.#WPBFL.FL.USA.NOAM [164113] FBB7.01.35 alpha");
  h.take_line("R:090209/0128Z [Salto] 33040@N4JOB.#WPBFL.FL.USA.NOAM");  // brackets before the station
  h.take_line("R:241118/2129Z @:PD0LPM.FRL.EURO.NLD[Joure]");            // the address takes the brackets
  ASSERT_EQ(h.table().size(), 4u);
  EXPECT_EQ(h.table()[0].place, "TOKYO");
  EXPECT_EQ(h.table()[1].place, "");
  EXPECT_EQ(h.table()[2].place, "");
  // With no blank before the bracket the address simply runs on to the end of the line, so nothing
  // is left over to search for a place.
  EXPECT_EQ(h.table()[3].address, ".FRL.EURO.NLD[JOURE]");
  EXPECT_EQ(h.table()[3].place, "");
}

// Digits are read from the third character on and stop at the first other character. Zero stands
// for no number, as for QXABC or a bare QX, and &H10 is not taken as hexadecimal.
TEST(MessageNumber, LeadingNumberAfterTwoCharacters) {
  EXPECT_EQ(message_number("QX1234.MSG"), 1234);
  EXPECT_EQ(message_number("QX0012.MSG"), 12);
  EXPECT_EQ(message_number("QXABC.MSG"), 0);
  EXPECT_EQ(message_number("QX"), 0);
  EXPECT_EQ(message_number("QX&H10.MSG"), 0);
  EXPECT_EQ(message_number("qx999999999.msg"), 999999999);
}

// Number 9 equals the last one handled and is left out, and QX14.TXT fails on its extension.
TEST(SearchMessages, ListsTheLowestNumbersAboveTheLastInOrder) {
  test::Station s;
  for (int n : {13, 9, 10, 11}) s.write("MAIL/QX" + std::to_string(n) + ".MSG", "x");
  s.write("MAIL/qx0012.msg", "x");
  s.write("MAIL/QX14.TXT", "x");
  PosixFileSystem fs;
  test::VirtualScreen screen;
  // The path is given with backslashes although the files were written with forward slashes; the
  // search has to find the same folder.
  auto listed = search_messages(fs, s.dir() + "\\MAIL\\", 9, screen);
  std::vector<std::string> names;
  for (const auto& f : listed) names.push_back(f.name);
  // Order follows the number and not the text, so qx0012.msg stands as 12 between 11 and 13, and
  // its name comes back in its own case.
  EXPECT_EQ(names, (std::vector<std::string>{"QX10.MSG", "QX11.MSG", "qx0012.msg", "QX13.MSG"}));
  EXPECT_EQ(listed.back().number, 13);
}

TEST(SearchMessages, MoreThanFiveHundredKeepsTheLowest) {
  test::Station s;
  // Written in a scrambled order, so directory order says nothing.
  for (int i = 0; i < 600; ++i) s.write("QX" + std::to_string(1000 + (i * 7919) % 600) + ".MSG", "x");
  // The 600 files above carry 1000 to 1599 once each, since 7919 and 600 share no factor. This one
  // lies far beyond them and must not take a place in the list.
  s.write("QX999999999.MSG", "x");
  PosixFileSystem fs;
  test::VirtualScreen screen;
  auto listed = search_messages(fs, s.dir() + "/", 2, screen);
  ASSERT_EQ(listed.size(), kPendingListSize);
  EXPECT_EQ(listed.front().number, 1000);
  EXPECT_EQ(listed.back().number, 1499);
  // Strictly rising numbers, together with 500 entries from 1000 to 1499, leave no room for a gap
  // or a repeat.
  for (std::size_t i = 0; i + 1 < listed.size(); ++i) ASSERT_LT(listed[i].number, listed[i + 1].number);
}

TEST(SearchMessages, MissingDirectoryIsPathNotFound) {
  test::Station s;
  PosixFileSystem fs;
  test::VirtualScreen screen;
  try {
    search_messages(fs, s.dir() + "/NOPE/", 2, screen);
    // Without this line the test would pass when nothing is thrown.
    FAIL() << "no error";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number(), 76);
  }
}

}  // namespace
}  // namespace hl
