// SPDX-License-Identifier: GPL-3.0-or-later
// Which lines a run keeps and which it rejects: the form and call-sign tests
// as the line check gives them and as whole runs apply them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "maint/buckets.h"
#include "maint/run_options.h"
#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

// Checks which lookup lines are kept and which are rejected, at two levels: check_line called
// directly, and whole runs on a station folder filled for the test. One table of lines drives the
// direct check, an interactive run and an automatic run, so a difference between the three shows
// up in the row that causes it. The later tests cover what a run adds to the verdict: screen
// writes, tones, empty lines, a Ctrl-Z and a failed read. Runs are judged by the files they leave
// and what they showed, and each station serves a single run.
constexpr LineVerdict kOk = LineVerdict::accepted;
constexpr LineVerdict kForm = LineVerdict::form_reject;
constexpr LineVerdict kContent = LineVerdict::content_reject;

// The form and call-sign rules, each row seen three ways: the verdict of
// the line check itself; an interactive run (mode I) on the line alone,
// where a form reject sounds 2000 Hz and a content reject 10000 Hz; and
// an automatic run on the line and a line every run keeps, which replaces
// the lookup file and counts the reject on row 24.
TEST(LineForm, EachRuleAlikeInTheCheckAndInInteractiveAndAutomaticRuns) {
  // The name goes to SCOPED_TRACE, so a failed expectation tells its row. The line is a
  // std::string because a row can hold a NUL: that one is built with its length of 15, where a
  // plain literal would end after K1.
  struct Case {
    const char* name;
    std::string line;
    LineVerdict verdict;
  };
  // Several rows sit in pairs on either side of a limit. N0XYZ.#ABC has ten characters and gets as
  // far as the call sign; N0XYZ.#ABCD has eleven and fails on form. For the dot, the distance runs
  // from the first blank: with 19 blanks after N0XYZ the first blank is at index 5 and the dot at
  // 24, 19 places on, and the line is accepted. One more blank puts the dot at 25 and the line is
  // rejected.
  const Case cases[] = {
      // Where the address must stand, and the comma.
      {"no dot", "N0XYZ #ABC 940101", kForm},
      {"no dot in a Tovrin layout", "N0XYZ       #ABC 940101", kForm},
      {"ten characters without a blank reach the call test", "N0XYZ.#ABC", kContent},
      {"eleven characters without a blank", "N0XYZ.#ABCD", kForm},
      {"longer than ten without a blank", "N0XYZ.#ABC.XX", kForm},
      {"address not after the blank", "N0XYZ ABC.XX 940101", kForm},
      {"address not starting with a dot", "N0XYZ  X.#ABC 940101", kForm},
      {"long line, address not after the blank", "N0XYZ  X.#ABC", kForm},
      {"short line, address not after the blank", "N0X X.A", kOk},
      {"short line is not searched for its address", "1 X.Y", kOk},
      {"short line skips the address test", "K1A X.B", kOk},
      {"11 characters, address without a dot", "K1A X.BCDEF", kForm},
      {"dot 19 places after the first blank", "N0XYZ" + std::string(19, ' ') + ".#A", kOk},
      {"dot 20 places after the first blank", "N0XYZ" + std::string(20, ' ') + ".#A", kForm},
      {"dot 21 places after the first blank", "N0XYZ" + std::string(21, ' ') + ".#A", kForm},
      {"dot as the 20th character from the blank", "N0XYZ" + std::string(19, ' ') + ".#ABC 940101", kOk},
      {"dot as the 21st character from the blank", "N0XYZ" + std::string(20, ' ') + ".#ABC 940101", kForm},
      {"tab before the address counts as non-blank", "N0XYZ \t.#ABC.XX", kForm},
      {"comma anywhere", "N0XYZ .#A,B 940101", kForm},
      {"comma in the address", "N0XYZ       .#ABC,XX 940101", kForm},
      {"comma in a location", "N0XYZ .#A { X, Y } 940101", kForm},
      {"comma in the location", "N0XYZ  .#ABC { A,B } 940512", kForm},
      {"comma in the location of a Tovrin layout", "N0XYZ       .#ABC { A,B } 940101", kForm},
      {"long line starting with a blank", " N0XYZ .#ABC", kForm},
      {"leading blank", " N0XYZ .#ABC 940101", kForm},
      {"blanks only", "          ", kForm},
      // The call sign.
      {"Tovrin layout", "N0XYZ       .#ABC.XX.USA.NA 940512", kOk},
      {"dash inside", "N0XYZ-1 .#A", kOk},
      {"SSID", "N0XYZ-1 .#ABC 940101", kOk},
      {"slash", "N0XYZ/P .#A", kOk},
      {"portable", "N0XYZ/P .#ABC 940101", kOk},
      {"exclamation mark in the call", "!0 .#ABC", kOk},
      {"stroke and dot in the call", "N0/P.X .#ABC", kOk},
      {"hyphen first", "-0 .#ABC", kOk},
      {"hyphen first before a digit", "-1 .#ABC 940101", kOk},
      {"one digit is a call", "1 .#ABC", kOk},
      {"digits only", "12345 .#ABC 940101", kOk},
      {"seven-character call", "N0XYZAB .#ABC", kOk},
      {"seven characters in a Tovrin layout", "N0XYZAB     .#ABC 940101", kOk},
      {"dash at the end", "N0XYZ- .#A", kContent},
      {"hyphen last", "N0XYZ- .#ABC 940101", kContent},
      {"hyphen last of a two-character call", "0- .#ABC", kContent},
      {"lower case", "n0xyz .#A", kContent},
      {"lower case with a stamp", "n0xyz .#ABC 940101", kContent},
      {"colon", "N0XY:Z .#A", kContent},
      {"colon in a short call", "N0:Z .#ABC", kContent},
      {"colon with a stamp", "N0XY:Z .#ABC 940101", kContent},
      {"semicolon", "N0;Z .#ABC", kContent},
      {"question mark", "N0?Z .#ABC", kContent},
      {"at sign", "N0X@Z .#A", kContent},
      {"at sign in a short call", "N0@Z .#ABC", kContent},
      {"at sign with a stamp", "N0XY@Z .#ABC 940101", kContent},
      {"bracket after Z", "N0[Z .#ABC", kContent},
      {"bracket with a stamp", "N0XY[Z .#ABC 940101", kContent},
      {"caret", "N0^Z .#ABC", kContent},
      {"no digit", "ABCDE .#A", kContent},
      {"no digit with a stamp", "ABCDE .#ABC 940101", kContent},
      {"letter O for the digit zero", "NOXYZ .#ABC", kContent},
      {"four characters, no blank", "N0.A", kContent},
      {"short line starting with a blank", " N0 .A", kContent},
      {"control character", "N0\x01YZ .#A", kContent},
      {"NUL", std::string("K1\0B .#X 940101", 15), kContent},
      {"tab inside the call", "N0\tZ .#ABC", kContent},
      {"tab", "N0\tXYZ .#ABC 940101", kContent},
      {"DEL byte", "N0\x7FZ .#ABC", kContent},
      {"byte above Z", "N0XYZ\xC4 .#A", kContent},
      {"byte above 127", "N0\xC4Z .#ABC", kContent},
      {"code page byte", "N0X\xC4Z .#ABC 940101", kContent},
  };
  // These options serve all the direct checks. The date mode is the one for key I, the same key
  // the interactive run gets, so the stamps in the rows do not decide a verdict.
  RunOptions ignore_dates;
  ignore_dates.date_mode = date_mode_for_key('I');
  ignore_dates.today_stamp = kToday;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckedLine checked = check_line(c.line, ignore_dates);
    EXPECT_EQ(checked.verdict, c.verdict);
    // Purging is a flag apart from the verdict. It must stay clear for rejected rows too, so that
    // a reject in this table is owed to the form or the call sign.
    EXPECT_FALSE(checked.purged);

    PelmorStation interactive;
    interactive.write_lookup({c.line});
    // A failed ASSERT returns from the test body, so the rows after this one would not run; a
    // failed EXPECT lets the loop go on.
    ASSERT_EQ(interactive.run_interactive('I'), 0);
    if (c.verdict == kOk) {
      EXPECT_EQ(interactive.station.read("HLOOKUP.NEW"), crlf({c.line}));
      // Accepting must leave no reject file at all, not merely an empty one.
      EXPECT_FALSE(interactive.station.exists("PELMOR.REJ"));
      EXPECT_TRUE(interactive.screen.tones().empty());
    } else {
      EXPECT_EQ(interactive.station.read("HLOOKUP.NEW"), "");
      EXPECT_EQ(interactive.station.read("PELMOR.REJ"), crlf({c.line}));
      // Comparing the whole vector checks the number of tones as well as the pitch. The braces
      // make a vector of one element; parentheses would make one of 2000 or 10000 zeros.
      EXPECT_EQ(interactive.screen.tones(), std::vector<int>{c.verdict == kForm ? 2000 : 10000});
    }

    PelmorStation automatic{{1, 1}};
    automatic.write_lookup({c.line, kKeeper});
    EXPECT_EQ(automatic.run_auto(), 0);
    if (c.verdict == kOk) {
      // The row's line may sort before or after kKeeper, so the expected file is sorted rather
      // than written in input order.
      EXPECT_EQ(automatic.station.read("HLOOKUP.QX"), sorted_crlf({c.line, kKeeper}));
      EXPECT_FALSE(automatic.station.exists("PELMOR.REJ"));
      EXPECT_EQ(automatic.screen.row(24), row_with(1, kStatusLine));
    } else {
      EXPECT_EQ(automatic.station.read("HLOOKUP.QX"), crlf({kKeeper}));
      EXPECT_EQ(automatic.station.read("PELMOR.REJ"), crlf({c.line}));
      // The message is 47 characters long; with 40 blanks it makes 87, cut to 79. Columns 48 to 79
      // must therefore be blank, and the remains of a longer text on the row would fail. Column 80
      // is not compared.
      EXPECT_EQ(automatic.screen.row(24).substr(0, 79),
                first79(" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')));
    }
  }
  // An empty line is a form reject to the check; a run passes over it
  // before (EmptyLineIsNeitherRejectedNorCounted).
  EXPECT_EQ(check_line("", ignore_dates).verdict, kForm);
}

TEST(LineChecks, SortTestAndRemovalAreShownAtRow12) {
  PelmorStation b{{1, 1}};
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  std::vector<std::string> at_12_12;
  // The list of writes keeps texts that a later write covered, which a look at the finished row
  // would miss, and it keeps their order.
  for (const auto& w : b.screen.writes())
    if (w.at == Position{12, 12}) at_12_12.push_back(w.text);
  // The first text is 30 characters long and the second only 25 without its trailing blanks, which
  // are needed to wipe the end of the first.
  EXPECT_EQ(at_12_12,
            (std::vector<std::string>{"Checking for SORT capabilities", "Removing old Pelmor files           "}));
}

TEST(LineChecks, EmptyLineIsNeitherRejectedNorCounted) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"K1AB .#X 941201", "", kKeeper});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_FALSE(b.station.exists("PELMOR.REJ"));
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({"K1AB .#X 941201", kKeeper}));
  // Row 24 still holds the plain status line, where a counted reject would have put its message.
  EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
}

TEST(LineChecks, RejectsAreShownWithTheirTonesInInteractiveMode) {
  PelmorStation b{{1, 1}};
  // One line for each cause, in the order of the tones expected below: 13 characters without a
  // blank (form, 2000), the empty line (2000), a lower-case call (content, 10000), and the stamp
  // 891231, which is earlier than the 900101 given to the run (10000). Only kKeeper survives.
  b.write_lookup({"N0XYZ.#ABC.XX", "", "n0xyz .#A 940101", "K1AA .#B 891231", kKeeper});
  EXPECT_EQ(b.run_keys("\r\rIY\r", {"900101"}), 0);
  // The empty line is announced too, though neither written nor counted.
  EXPECT_EQ(b.screen.tones(), (std::vector<int>{2000, 2000, 10000, 10000}));
  EXPECT_TRUE(b.screen.wrote("Blank Line"));
  EXPECT_TRUE(b.screen.wrote("Rejected because of Date"));
  EXPECT_TRUE(b.screen.wrote("N0XYZ.#ABC.XX"));
  EXPECT_TRUE(b.screen.wrote("n0xyz .#A 940101"));
  // Three lines for four tones: rejects are written in input order and the date reject goes to the
  // same file as the others, but the empty line is left out.
  EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({"N0XYZ.#ABC.XX", "n0xyz .#A 940101", "K1AA .#B 891231"}));
  EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({kKeeper}));
}

// An editor on DOS leaves a Ctrl-Z at the end of a text file: there it ends
// the file. Anywhere else it is an ordinary line, which the rules reject,
// and the lines after it are kept (tovrin appends after it).
TEST(LineChecks, CtrlZEndsTheLookupFileOnlyWhereNothingButLineEndsFollow) {
  // The input holds raw bytes, line ends included, since what follows the Ctrl-Z decides the
  // outcome. In the row with blank lines around it, text still follows, so the Ctrl-Z is rejected
  // as a line of its own. The last line there has no line end, yet it is kept and gets one.
  struct Case {
    const char* name;
    std::string input, new_file, rejects;
  } cases[] = {
      {"at the end", "K1AB .#X 941201\r\n\x1a", crlf({"K1AB .#X 941201"}), ""},
      {"with line ends after it", "K1AB .#X 941201\r\n\x1a\r\n\r\n\n", crlf({"K1AB .#X 941201"}), ""},
      {"alone on a line in the middle", "K1AB .#X 941201\r\n\x1a\r\nN0XYZ .#A 940101\r\n",
       crlf({"K1AB .#X 941201", "N0XYZ .#A 940101"}), crlf({"\x1a"})},
      {"before a line's text", "K1AB .#X 941201\r\n\x1aN0XYZ .#A 940101\r\nW1AW .#C 940101\r\n",
       crlf({"K1AB .#X 941201", "W1AW .#C 940101"}), crlf({"\x1aN0XYZ .#A 940101"})},
      {"after blank lines", "K1AB .#X 941201\r\n\r\n\x1a\r\n\r\nN0XYZ .#A 940101",
       crlf({"K1AB .#X 941201", "N0XYZ .#A 940101"}), crlf({"\x1a"})},
      {"first in the file", "\x1a\r\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PelmorStation b{{1, 1}};
    b.station.write("HLOOKUP.QX", c.input);
    b.run_auto();
    // When no line is expected to be kept, the row looks at HLOOKUP.NEW instead of the lookup
    // file, so it says nothing about HLOOKUP.QX.
    EXPECT_EQ(b.station.read(c.new_file.empty() ? "HLOOKUP.NEW" : "HLOOKUP.QX"), c.new_file);
    // A Ctrl-Z that ends the file must not turn up among the rejects, hence the empty text in
    // those rows.
    EXPECT_EQ(b.station.read("PELMOR.REJ"), c.rejects);
  }
}

TEST(LineChecks, InputOpenFailureIsTrappedAndChangesNothing) {
  PelmorStation b(Position{24, 1});
  b.write_lookup(kSmallLookup);
  // The fault sits on the read of the lookup file, and its number 57 must come back as the exit
  // status and stand in the message on row 12.
  b.fs.fail("read_at", "HLOOKUP.QX", 57);
  EXPECT_EQ(b.run_auto(), 57);
  EXPECT_EQ(b.screen.row(12), row_with(12, "Execution Error # 57  Device I/O error"));
  EXPECT_EQ(b.screen.row(13), row_with(1, "         Possibly the error was in opening this file HLOOKUP.QX"));
  // The lookup file must hold the same lines as before the failed run.
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(kSmallLookup));
}

}  // namespace
}  // namespace hl::maint::test
