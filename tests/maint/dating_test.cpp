// SPDX-License-Identifier: GPL-3.0-or-later
// The date modes that edit a line's stamp, and the purge of lines dated
// before a date the sysop types.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

class DatingTest : public PelmorTest {};

// Date modes on stamps that are not quite stamps. A line is dated only when
// it ends in a blank and a valid YYMMDD; mode U looks only at whether the
// last six characters read as the number 0.

TEST_F(DatingTest, DateModesOnUnusualTails) {
  // The edit comes before the content check. N0XYZ.#ABC has no blank and is rejected in mode R,
  // but modes T and U add a blank with the stamp and the line gets through. Mode U and mode T part
  // on .#ABC940512: U reads 940512, not 0, and leaves the line, while T misses the blank and
  // appends. A tail of .00001 counts as 0 for U, so it is stamped. Blanks after a stamp also make
  // the line undated for T, which appends behind them.
  struct Case {
    char mode;
    std::string line;
    std::string new_line;  // "" when rejected
  } cases[] = {
      {'U', "N0.A", "N0.A " + kToday},  // the added blank makes a call of it
      {'T', "N0XYZ.#ABC", "N0XYZ.#ABC " + kToday},
      {'U', "N0XYZ.#ABC", "N0XYZ.#ABC " + kToday},
      {'R', "N0XYZ.#ABC", ""},
      {'U', "N0XYZ  .#ABC 000000", "N0XYZ  .#ABC 000000 " + kToday},
      {'T', "N0XYZ  .#ABC 000000", "N0XYZ  .#ABC 000000 " + kToday},
      {'R', "N0XYZ  .#ABC 000000", "N0XYZ  .#ABC 000000"},
      {'T', "N0XYZ  .#ABC { 940512 } 940512", "N0XYZ  .#ABC { 940512 } " + kToday},
      {'R', "N0XYZ  .#ABC { 940512 } 940512", "N0XYZ  .#ABC { 940512 }"},
      {'T', "N0XYZ  .#ABC 000229", "N0XYZ  .#ABC " + kToday},
      {'T', "N0XYZ  .#ABC 010229", "N0XYZ  .#ABC 010229 " + kToday},
      {'R', "N0XYZ  .#ABC 010229", "N0XYZ  .#ABC 010229"},
      {'R', "N0XYZ  .#ABC 000512", "N0XYZ  .#ABC"},
      {'T', "N0XYZ  .#ABC940512", "N0XYZ  .#ABC940512 " + kToday},
      {'U', "N0XYZ  .#ABC940512", "N0XYZ  .#ABC940512"},
      {'R', "N0XYZ  .#ABC940512", "N0XYZ  .#ABC940512"},
      {'U', "N0XYZ  .#ABC 12 345", "N0XYZ  .#ABC 12 345"},
      {'U', "N0XYZ  .#AB X 1234", "N0XYZ  .#AB X 1234 " + kToday},
      {'U', "N0XYZ  .#A-12345", "N0XYZ  .#A-12345"},
      {'U', "N0XYZ  .#A.00001", "N0XYZ  .#A.00001 " + kToday},
      {'U', "N0XYZ  .#ABC   ", "N0XYZ  .#ABC    " + kToday},
      {'T', "N0XYZ  .#ABC 940512  ", "N0XYZ  .#ABC 940512   " + kToday},
      {'T', "N0XYZ  .#ABC " + kToday, "N0XYZ  .#ABC " + kToday},
      {'I', "N0XYZ  .#ABC 991332", "N0XYZ  .#ABC 991332"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode + " on \"" + c.line + "\"");
    // Without this a PELMOR.REJ left by an earlier case would break the check that no line was
    // rejected.
    clear_station();
    write_lookup({c.line});
    ASSERT_EQ(run_interactive(c.mode), 0);
    if (c.new_line.empty()) {
      EXPECT_EQ(station.read("HLOOKUP.NEW"), "");
      EXPECT_TRUE(station.exists("PELMOR.REJ"));
    } else {
      EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({c.new_line}));
      EXPECT_FALSE(station.exists("PELMOR.REJ"));
    }
  }
}

// The purge date as typed: its numeric value, taken as YYMMDD in the window.

TEST_F(DatingTest, PurgeDateTextsThatAreAccepted) {
  // The typed number is rounded, not cut: 940511.6 purges as 940512. Blanks between digits, a
  // leading plus or zero and trailing letters do no harm. Lines dated on the purge date itself
  // stay, and today is the latest date accepted. Stamps are compared as full dates, so 991231
  // (1999) falls before 000229 (2000) although its six digits are the larger number.
  struct Case {
    std::string typed;
    std::string purged_stamp, kept_stamp;
  } cases[] = {
      {"940512.4", "940511", "940512"},   {"940511.6", "940511", "940512"}, {"+940512", "940511", "940512"},
      {"\t94 05 12", "940511", "940512"}, {"0940512", "940511", "940512"},  {"940512XYZ", "940511", "940512"},
      {"000229", "000228", "000229"},     {"000229", "991231", "000301"},   {kToday, "261222", kToday},
      {"810101", "801231", "810101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\", stamps " + c.purged_stamp + " and " + c.kept_stamp);
    clear_station();
    // The third line written below has no stamp, and a line without a date is not purged whatever
    // date is typed.
    std::string purged = "N0AAA  .#ABC " + c.purged_stamp, kept = "N0BBB  .#ABC " + c.kept_stamp;
    write_lookup({purged, kept, "N0CCC  .#ABC"});
    ASSERT_EQ(run_purge({c.typed}, "Y"), 0);
    // The question repeats the text as it was typed, not the date it was read as.
    EXPECT_TRUE(screen.wrote(" Delete all files before " + c.typed + " <Y>es  <N>o  <Q>uit ?"));
    EXPECT_EQ(screen.bells(), 0);
    EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({kept, "N0CCC  .#ABC"}));
    EXPECT_EQ(station.read("PELMOR.REJ"), crlf({purged}));
  }
}

TEST_F(DatingTest, PurgeDateTextsThatAreRefused) {
  // 261224 is the day after the clock's date, and 801231 is refused although 810101 is accepted,
  // so the range is narrower than what a stamp may hold. A quit must be exactly Q: in lower case
  // or with a blank beside it, it is refused like any other bad text.
  const std::string refused[] = {"261224", "010229", "2612230",     "-940512", "801231", "810100",
                                 "991232", "940012", "99999999999", "",        "q",      " Q",
                                 "Q ",     "1e6",    "20000101",    "000000"};
  for (const auto& typed : refused) {
    SCOPED_TRACE("typed \"" + typed + "\"");
    clear_station();
    write_lookup({"N0AAA  .#ABC 940101"});
    // The refused text, then a quit at the next entry.
    ASSERT_EQ(run_purge({typed, "Q"}, ""), 0);
    // One bell for the one refusal; the Q that follows rings none. No question is asked, and the
    // lookup file is the only file in the folder afterwards.
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_FALSE(screen.wrote(" Delete all files before "));
    EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
  }
}

TEST_F(DatingTest, RetryCountKeepsCountingAcrossANoAtTheDeleteQuestion) {
  write_lookup({"N0AAA  .#ABC 940101"});
  // Two refused, one accepted and declined, two more refused: the fourth
  // refusal ends the run, so the last accepted date is never asked about.
  screen.push_keys("DNIYN");
  // Entries 1 and 2 ring the first two bells, 940512 is accepted and the N declines it, and 3
  // rings the third. Entry 4 is the fourth refusal and ends the run without a bell, hence three
  // bells and one line left unread. Had the N reset the count, the last date would have been read
  // as well.
  for (const char* e : {"1", "2", "940512", "3", "4", "940512"}) screen.push_line(e);
  screen.push_keys("Y");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_EQ(screen.bells(), 3);
  EXPECT_EQ(screen.lines_left(), 1u);
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
}

// A purged line goes to the reject file as read; the lines that stay are
// re-dated as the mode says.
TEST_F(DatingTest, PurgeTogetherWithTodayOrRemove) {
  // The purge judges the stamp as read, before the mode edits it. Were mode T to stamp first, each
  // line would carry today's date and none would be purged. The line dated 940101 equals the purge
  // date and stays.
  struct Case {
    char mode;
    std::string kept_dated, undated;
  } cases[] = {
      {'T', "N0BBB  .#ABC { Town } " + kToday, "N0CCC  .#ABC " + kToday},
      {'R', "N0BBB  .#ABC { Town }", "N0CCC  .#ABC"},
      {'U', "N0BBB  .#ABC { Town } 940101", "N0CCC  .#ABC " + kToday},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("mode ") + c.mode);
    clear_station();
    write_lookup({"N0CCC  .#ABC", "N0BBB  .#ABC { Town } 940101", "N0AAA  .#ABC 931231"});
    // The last key answers the delete question that follows the typed date; Enter there lets the
    // purge go ahead, as Y does in the other purge tests.
    screen.push_keys(std::string("DN") + c.mode + "Y" + "\r");
    screen.push_line("940101");
    ASSERT_EQ(run_pelmor(), 0);
    EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({c.kept_dated, c.undated}));
    EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"N0AAA  .#ABC 931231"}));
    EXPECT_TRUE(screen.wrote("Rejected because of Date"));
  }
}

// Date modes and the purge

TEST(DateEdits, DateModesEditTheStamp) {
  // Each case is checked at two stages, in the bucket and in the finished file. Mode R puts a
  // blank in place of the six digits, so "K1AB .#B 051231" is held in the bucket with two blanks
  // at its end, and they are gone from HLOOKUP.NEW. The default date suits most cases; the last
  // three set their own, to show that a stamp written in 2000 begins with 00.
  struct Case {
    const char* name;
    char mode;
    std::string line;
    std::string bucket_line;  // as the bucket holds it
    DateTime today = {2026, 12, 23};
  };
  const std::string a = "N0XYZ       .#ABC.XX.USA.NA";
  const std::string loc = a + " { Somewhere }";
  const std::vector<Case> cases = {
      {"U keeps a stamp", 'U', a + " 940512", a + " 940512"},
      {"T replaces a stamp", 'T', a + " 940512", a + " 261223"},
      {"R removes a stamp", 'R', a + " 940512", a + "  "},
      {"I keeps a stamp", 'I', a + " 940512", a + " 940512"},
      {"U keeps a stamp after a location", 'U', loc + " 940512", loc + " 940512"},
      {"T after a location", 'T', loc + " 940512", loc + " 261223"},
      {"R after a location", 'R', loc + " 940512", loc + "  "},
      {"U stamps an undated line", 'U', a, a + " 261223"},
      {"T stamps an undated line", 'T', a, a + " 261223"},
      {"R leaves an undated line", 'R', a, a},
      {"I leaves an undated line", 'I', a, a},
      {"U leaves five digits", 'U', "K1AB .#B 12345", "K1AB .#B 12345"},
      {"T appends after five digits", 'T', "K1AB .#B 12345", "K1AB .#B 12345 261223"},
      {"R leaves five digits", 'R', "K1AB .#B 12345", "K1AB .#B 12345"},
      {"T replaces a stamp of 2005", 'T', "K1AB .#B 051231", "K1AB .#B 261223"},
      {"R removes a stamp of 2005", 'R', "K1AB .#B 051231", "K1AB .#B  "},
      {"U keeps a stamp of 2005", 'U', "K1AB .#B 051231", "K1AB .#B 051231"},
      {"T on today's stamp adds no second one", 'T', "K1AB .#B 261223", "K1AB .#B 261223"},
      {"T appends after a month 13", 'T', "K1AB .#B 941301", "K1AB .#B 941301 261223"},
      {"R leaves a month 13", 'R', "K1AB .#B 941301", "K1AB .#B 941301"},
      {"U leaves a month 13", 'U', "K1AB .#B 941301", "K1AB .#B 941301"},
      {"T appends after digits with no blank before", 'T', "K1AB .#B.X940512", "K1AB .#B.X940512 261223"},
      {"R leaves digits with no blank before", 'R', "K1AB .#B.X940512", "K1AB .#B.X940512"},
      {"U stamps a zero stamp", 'U', "K1AB .#B 000000", "K1AB .#B 000000 261223"},
      {"U stamps a tail that is no number", 'U', "K1AB .#BA 1234", "K1AB .#BA 1234 261223"},
      {"T edits only the last six", 'T', "K1AB .#B { 940512 } 940512", "K1AB .#B { 940512 } 261223"},
      {"R edits only the last six", 'R', "K1AB .#B { 940512 } 940512", "K1AB .#B { 940512 }  "},
      {"T in 1994", 'T', "K1AB .#B 940101", "K1AB .#B 941231", {1994, 12, 31}},
      {"T across 2000", 'T', "K1AB .#B 991231", "K1AB .#B 000512", {2000, 5, 12}},
      {"U in 2000", 'U', "K1AB .#B", "K1AB .#B 000512", {2000, 5, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PelmorStation b{{1, 1}};
    b.clock.set(c.today);
    b.write_lookup({c.line});
    EXPECT_EQ(b.run_keys(keys_for_mode(c.mode)), 0);
    // A bucket is named after the first character of its lines, so N0XYZ is looked up under N.HLF.
    std::string bucket = std::string(1, c.line[0]) + ".HLF";
    EXPECT_EQ(b.fs.bucket_contents[bucket], crlf({c.bucket_line}));
    EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({trimmed(c.bucket_line)}));
    // These runs put their result in HLOOKUP.NEW, and the lookup file they read must stay as it
    // was.
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({c.line}));
    EXPECT_FALSE(b.station.exists("PELMOR.REJ"));
  }
}

// A line refused for its content, here a lower-case call sign, goes to the reject file after the
// edit, with its new stamp or the two blanks of mode R. That differs from a purged line, which is
// written as it was read.
TEST(DateEdits, ContentRejectKeepsTheEditedLine) {
  for (char mode : {'T', 'R'}) {
    SCOPED_TRACE(mode);
    PelmorStation b{{1, 1}};
    b.write_lookup({"n0xyz .#A 940512", kKeeper});
    EXPECT_EQ(b.run_keys(keys_for_mode(mode)), 0);
    EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({mode == 'T' ? "n0xyz .#A 261223" : "n0xyz .#A  "}));
  }
}

// Both sides are widened to full dates before they are compared. With a purge date of 050615, a
// stamp of 991231 is 1999 and goes, while 100101 is 2010 and stays. A tail that is no valid date,
// such as 891301 with its month 13 or the five digits 12345, leaves the line undated, so it is
// kept even under a later purge date.
TEST(DateEdits, PurgeRejectsLinesDatedBeforeThePurgeDate) {
  struct Case {
    const char* name;
    std::string purge;
    char mode;
    std::vector<std::string> input;
    std::vector<std::string> kept;  // as HLOOKUP.NEW holds them, sorted
    std::vector<std::string> rejected;
  };
  const std::vector<Case> cases = {
      {"1990",
       "900101",
       'I',
       {"K1AA .#B 891231", "K2AA .#B 900101", "K3AA .#B", "K4AA .#B 12345", "K5AA .#B 891301"},
       {"K2AA .#B 900101", "K3AA .#B", "K4AA .#B 12345", "K5AA .#B 891301"},
       {"K1AA .#B 891231"}},
      {"2000",
       "000101",
       'I',
       {"K1AA .#B 991231", "K2AA .#B 000101", "K3AA .#B 261223", "K4AA .#B 800101"},
       {"K2AA .#B 000101", "K3AA .#B 261223"},
       {"K1AA .#B 991231", "K4AA .#B 800101"}},
      {"2005",
       "050615",
       'I',
       {"K1AA .#B 050614", "K2AA .#B 050615", "K3AA .#B 991231", "K4AA .#B 100101"},
       {"K2AA .#B 050615", "K4AA .#B 100101"},
       {"K1AA .#B 050614", "K3AA .#B 991231"}},
      {"purged lines keep their stamp in mode T",
       "900101",
       'T',
       {"K1AA .#B 891231", "K2AA .#B 900101", "K3AA .#B"},
       {"K2AA .#B 261223", "K3AA .#B 261223"},
       {"K1AA .#B 891231"}},
      {"purged lines keep their stamp in mode R",
       "900101",
       'R',
       {"K1AA .#B 891231", "K2AA .#B 900101"},
       {"K2AA .#B"},
       {"K1AA .#B 891231"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PelmorStation b{{1, 1}};
    b.write_lookup(c.input);
    // Two Enters take the place of the D and N typed in the tests above. After the mode, the first
    // Y asks for a purge, the date is read as a line, and the second Y confirms the deletion.
    EXPECT_EQ(b.run_keys(std::string("\r\r") + c.mode + "YY", {c.purge}), 0);
    EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf(c.kept));
    EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf(c.rejected));
    EXPECT_TRUE(b.screen.wrote("Rejected because of Date"));
  }
}

}  // namespace
}  // namespace hl::maint::test
