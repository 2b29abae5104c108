// SPDX-License-Identifier: GPL-3.0-or-later
// Which lines a run keeps and which it rejects: the form and call-sign tests
// seen through whole runs.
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

class ValidationTest : public PelmorTest {};

TEST_F(ValidationTest, FormAndCallSignBoundaries) {
  enum Outcome { accepted, form_reject, content_reject };
  struct Case {
    const char* name;
    std::string line;
    Outcome outcome;
  } cases[] = {
      {"dot 19 places after the first blank", "N0XYZ" + std::string(19, ' ') + ".#A", accepted},
      {"dot 20 places after the first blank", "N0XYZ" + std::string(20, ' ') + ".#A", form_reject},
      {"ten characters without a blank", "N0XYZ.#ABC", content_reject},
      {"eleven characters without a blank", "N0XYZ.#ABCD", form_reject},
      {"short line, address not after the blank", "N0X X.A", accepted},
      {"long line, address not after the blank", "N0XYZ  X.#ABC", form_reject},
      {"comma in the location", "N0XYZ  .#ABC { A,B } 940512", form_reject},
      {"tab before the address counts as non-blank", "N0XYZ \t.#ABC.XX", form_reject},
      {"exclamation mark in the call", "!0 .#ABC", accepted},
      {"stroke and dot in the call", "N0/P.X .#ABC", accepted},
      {"hyphen first", "-0 .#ABC", accepted},
      {"hyphen last of a two-character call", "0- .#ABC", content_reject},
      {"one digit is a call", "1 .#ABC", accepted},
      {"seven-character call", "N0XYZAB .#ABC", accepted},
      {"colon", "N0:Z .#ABC", content_reject},
      {"semicolon", "N0;Z .#ABC", content_reject},
      {"question mark", "N0?Z .#ABC", content_reject},
      {"at sign", "N0@Z .#ABC", content_reject},
      {"bracket after Z", "N0[Z .#ABC", content_reject},
      {"caret", "N0^Z .#ABC", content_reject},
      {"byte above 127", "N0\xC4Z .#ABC", content_reject},
      {"DEL byte", "N0\x7FZ .#ABC", content_reject},
      {"tab inside the call", "N0\tZ .#ABC", content_reject},
      {"letter O for the digit zero", "NOXYZ .#ABC", content_reject},
      {"four characters, no blank", "N0.A", content_reject},
      {"long line starting with a blank", " N0XYZ .#ABC", form_reject},
      {"short line starting with a blank", " N0 .A", content_reject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_station();
    write_lookup({c.line});
    ASSERT_EQ(run_interactive('I'), 0);
    switch (c.outcome) {
      case accepted:
        EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({c.line}));
        EXPECT_FALSE(station.exists("PELMOR.REJ"));
        EXPECT_TRUE(screen.tones().empty());
        break;
      case form_reject:
      case content_reject:
        EXPECT_EQ(station.read("HLOOKUP.NEW"), "");
        EXPECT_EQ(station.read("PELMOR.REJ"), crlf({c.line}));
        EXPECT_EQ(screen.tones(), std::vector<int>{c.outcome == form_reject ? 2000 : 10000});
        break;
    }
  }
}

// Line validation

TEST(LineChecks, FormAndCallSignTests) {
  struct Case {
    const char* name;
    std::string line;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"no dot", "N0XYZ       #ABC 940101", false},
      {"comma in the address", "N0XYZ       .#ABC,XX 940101", false},
      {"comma in the location", "N0XYZ       .#ABC { A,B } 940101", false},
      {"longer than 10 without a blank", "N0XYZ.#ABC.XX", false},
      {"10 characters without a blank", "N0XYZ.#ABC", false},
      {"address not starting with a dot", "N0XYZ  X.#ABC 940101", false},
      {"dot as the 20th character from the blank", "N0XYZ" + std::string(19, ' ') + ".#ABC 940101", true},
      {"dot as the 21st character from the blank", "N0XYZ" + std::string(20, ' ') + ".#ABC 940101", false},
      {"short line skips the address test", "K1A X.B", true},
      {"11 characters, address without a dot", "K1A X.BCDEF", false},
      {"blanks only", "          ", false},
      {"SSID", "N0XYZ-1 .#ABC 940101", true},
      {"portable", "N0XYZ/P .#ABC 940101", true},
      {"digits only", "12345 .#ABC 940101", true},
      {"hyphen first", "-1 .#ABC 940101", true},
      {"hyphen last", "N0XYZ- .#ABC 940101", false},
      {"lower case", "n0xyz .#ABC 940101", false},
      {"colon", "N0XY:Z .#ABC 940101", false},
      {"at sign", "N0XY@Z .#ABC 940101", false},
      {"bracket", "N0XY[Z .#ABC 940101", false},
      {"tab", "N0\tXYZ .#ABC 940101", false},
      {"NUL", std::string("K1\0B .#X 940101", 15), false},
      {"code page byte", "N0X\xC4Z .#ABC 940101", false},
      {"no digit", "ABCDE .#ABC 940101", false},
      {"leading blank", " N0XYZ .#ABC 940101", false},
      {"seven characters", "N0XYZAB     .#ABC 940101", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PelmorStation b{{1, 1}};
    b.write_lookup({c.line, kKeeper});
    EXPECT_EQ(b.run_auto(), 0);
    if (c.accepted) {
      EXPECT_EQ(b.station.read("HLOOKUP.QX"), sorted_crlf({c.line, kKeeper}));
      EXPECT_FALSE(b.station.exists("PELMOR.REJ"));
      EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
    } else {
      EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({kKeeper}));
      EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({c.line}));
      EXPECT_EQ(b.screen.row(24).substr(0, 79),
                first79(" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')));
    }
  }
}

TEST(LineChecks, SortTestAndRemovalAreShownAtRow12) {
  PelmorStation b{{1, 1}};
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  std::vector<std::string> at_12_12;
  for (const auto& w : b.screen.writes())
    if (w.at == Position{12, 12}) at_12_12.push_back(w.text);
  EXPECT_EQ(at_12_12, (std::vector<std::string>{"Checking for SORT capabilities", "Removing old Pelmor files           "}));
}

TEST(LineChecks, EmptyLineIsNeitherRejectedNorCounted) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"K1AB .#X 941201", "", kKeeper});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_FALSE(b.station.exists("PELMOR.REJ"));
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({"K1AB .#X 941201", kKeeper}));
  EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
}

TEST(LineChecks, RejectsAreShownWithTheirTonesInInteractiveMode) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"N0XYZ.#ABC.XX", "", "n0xyz .#A 940101", "K1AA .#B 891231", kKeeper});
  EXPECT_EQ(b.run_keys("\r\rIY\r", {"900101"}), 0);
  // The empty line is announced too, though neither written nor counted.
  EXPECT_EQ(b.screen.tones(), (std::vector<int>{2000, 2000, 10000, 10000}));
  EXPECT_TRUE(b.screen.wrote("Blank Line"));
  EXPECT_TRUE(b.screen.wrote("Rejected because of Date"));
  EXPECT_TRUE(b.screen.wrote("N0XYZ.#ABC.XX"));
  EXPECT_TRUE(b.screen.wrote("n0xyz .#A 940101"));
  EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({"N0XYZ.#ABC.XX", "n0xyz .#A 940101", "K1AA .#B 891231"}));
  EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({kKeeper}));
}

// An editor on DOS leaves a Ctrl-Z at the end of a text file: there it ends
// the file. Anywhere else it is an ordinary line, which the rules reject,
// and the lines after it are kept (tovrin appends after it).
TEST(LineChecks, CtrlZEndsTheLookupFileOnlyWhereNothingButLineEndsFollow) {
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
    EXPECT_EQ(b.station.read(c.new_file.empty() ? "HLOOKUP.NEW" : "HLOOKUP.QX"), c.new_file);
    EXPECT_EQ(b.station.read("PELMOR.REJ"), c.rejects);
  }
}

TEST(LineChecks, InputOpenFailureIsTrappedAndChangesNothing) {
  PelmorStation b(Position{24, 1});
  b.write_lookup(kSmallLookup);
  b.fs.fail("read_at", "HLOOKUP.QX", 57);
  EXPECT_EQ(b.run_auto(), 57);
  EXPECT_EQ(b.screen.row(12), row_with(12, "Execution Error # 57  Device I/O error"));
  EXPECT_EQ(b.screen.row(13), row_with(1, "         Possibly the error was in opening this file HLOOKUP.QX"));
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(kSmallLookup));
}

}  // namespace
}  // namespace hl::maint::test
