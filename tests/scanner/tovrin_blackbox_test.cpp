// Tovrin seen from outside: station folders in, files, screen rows and exit
// statuses out, compared byte for byte with what a sysop is promised. Most
// cases run in process with a fixed clock (12-31-1994 23:59:59); a few run
// the real binary.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/errors.h"
#include "scanner/run.h"
#include "tests/support/environment.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scripted_service.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl::test {
namespace {

// Builds a small station folder, runs Tovrin in it and compares the files, the screen and the
// returned number with texts made by the helpers at the top. Those helpers assume the fixture's
// fixed clock, so a test that moves the clock must write its texts out or pass its own stamp. Some
// tests use the fixture's station through run, where faults and a scripted service can be put in;
// others make a station for each table row. The tests follow the course of a run, from settings
// over harvest and reconciliation to the error trap, and the last three start the real binary.
const std::string kStamp = "941231";
const std::string kHyphens(66, '-');

// Cuts as well as fills: a text longer than n loses its end, so n is the exact width of the
// result.
std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// An H-lookup line as Tovrin writes it on the fixed date, with its CR LF.
std::string entry(const std::string& call, const std::string& address, const std::string& location = "",
                  const std::string& stamp = kStamp) {
  // A location stands in braces between address and stamp; without one a single blank separates
  // the two. N0AA with .#A.B gives the call, eight blanks, the address, one blank and 941231.
  std::string tail = location.empty() ? " " + stamp : " { " + location + " } " + stamp;
  return pad(call, 12) + address + tail + "\r\n";
}

// A routing line in the colon form.
std::string routing(const std::string& call_and_address) { return "R:941230/1200 @:" + call_and_address; }

// Four key lines, which is as many as the program counts before it stops reading, and a message
// folder named with a backslash.
std::string default_parms() {
  return crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"});
}

// With the default sign this is 44 bytes, which matters in the tests of the 125-byte limit under
// which a report is deleted.
std::string report_header(const std::string& sign = "N0SYS") {
  return crlf({"SP " + sign + " < " + sign, "Tovrin update report >", ""});
}

// The blanks are doubled around both numbers and the block ends with a blank line. For 12 headers
// in 3 messages it has 78 bytes.
std::string compared_block(long long headers, long long messages) {
  return crlf({"Compared  " + std::to_string(headers) + "  headers in  " + std::to_string(messages) + "  messages",
               "By Tovrin on 12-31-1994 at 23:59:59", ""});
}

// The ERROR.LOG record of a failure at the fixed moment (when) with the
// message of its number.
std::string log_record(int number, const std::string& message, const std::string& last_file,
                       const std::string& when = "12-31-1994 23:59:59") {
  // The record has at least four lines: title, moment, message and the rule of hyphens. An
  // unlisted number has an empty message, but its line is still there; the line naming the last
  // file is left out when there is no name.
  std::string r = "*** Tovrin *** Execution error # " + std::to_string(number) + "\r\n" + when + "\r\n" + message + "\r\n";
  if (!last_file.empty()) r += "Last file opened " + last_file + "\r\n";
  return r + kHyphens + "\r\n";
}

// Fixture with one station, a fixed clock and a screen whose cursor starts at row 5. The file
// system is wrapped so that faults can be injected and calls looked up in its log, and the
// location service is absent until a test points service at the scripted one. Tests that run
// several times use objects of their own where screen, log or files would otherwise carry over.
class TovrinBlackbox : public ::testing::Test {
 protected:
  void SetUp() override {
    station.write("PARMS.QX", default_parms());
    station.make_dir("MAIL");
  }

  void write_state(const std::string& text) { station.write("LAST.HDR", text); }
  // The name is made from the plain number, so 10 gives MAIL/QX10.MSG; a name with leading zeros
  // must be written by hand.
  void add_message(long long number, const std::vector<std::string>& lines) {
    station.write("MAIL/QX" + std::to_string(number) + ".MSG", crlf(lines));
  }
  void write_lookup(const std::string& bytes) { station.write("HLOOKUP.QX", bytes); }
  std::string lookup() const { return station.read("HLOOKUP.QX"); }
  std::string last_hdr() const { return station.read("LAST.HDR"); }
  std::string report() const { return station.read("TOVRIN.OUT"); }

  // The settings name files relative to the current directory, so the process changes into the
  // station for the length of the run. The result is 0 or the number of the error that ended the
  // run.
  int run(const std::string& tail = "") {
    ScopedChdir here(station.dir());
    TovrinContext ctx{fs, screen, clock, *service, environment_of(env), tail};
    return run_tovrin(ctx);
  }

  // The status line as the sysop reads it at the end of a run.
  std::string summary(long long headers, long long messages, long long changed) {
    // The text is filled to 79 columns while a screen row has 80, so comparisons with a whole row
    // add one blank. FB is the mark as a single-byte screen character.
    return pad("SRV>:Tovrin ran at (23:59:59) \xFB " + std::to_string(headers) + " headers in " +
                   std::to_string(messages) + " messages " + std::to_string(changed) + " files changed",
               79);
  }

  Station station;
  PosixFileSystem real;
  // Declared after real, which it wraps, so it is built later and destroyed first.
  FaultyFileSystem fs{real};
  VirtualScreen screen{{5, 1}};
  FixedClock clock;
  AbsentService absent;
  ScriptedService scripted;
  // A pointer, so that a test can switch to the scripted service before it calls run.
  MultiplexService* service = &absent;
  std::map<std::string, std::string> env;
};

// ---------------------------------------------------------------- start and completion

TEST_F(TovrinBlackbox, RunWithoutNewMessagesShowsBannerAndZeroSummaryAndTouchesNoLookupFile) {
  write_state(" 40\r\n 1000\r\n");
  ASSERT_EQ(run(), 0);

  ASSERT_FALSE(screen.writes().empty());
  // The first write of the run must be the banner on row 24, filled to 79 columns so that it also
  // covers an older status line.
  EXPECT_EQ(screen.writes().front().at, (Position{24, 1}));
  EXPECT_EQ(screen.writes().front().text, pad("SRV>:Tovrin V2.13F : processing", 79));
  ASSERT_FALSE(screen.progress().empty());
  EXPECT_EQ(screen.progress().front(), "QX40.MSG   ");
  EXPECT_EQ(screen.row(24), summary(0, 0, 0) + " ");

  EXPECT_EQ(last_hdr(), " 40\r\n 1000\r\n");
  EXPECT_FALSE(station.exists("TOVRIN.OUT")) << "a header-only report is under 125 bytes";
  EXPECT_FALSE(station.exists("HLOOKUP.QX"));
  EXPECT_FALSE(station.exists("NETCOL.OUT"));
  EXPECT_FALSE(station.exists("ERROR.LOG"));
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
}

// Row 24 holds the status line, so a cursor found there is moved down one row with its column
// kept: 24,7 ends at 25,7. The other positions in the table are restored as they were.
TEST_F(TovrinBlackbox, CursorIsPutBackWhereItWasAndRow24BecomesRow25) {
  struct Case {
    const char* name;
    Position start, end;
  } cases[] = {
      {"row 5", {5, 1}, {5, 1}},
      {"row 24", {24, 7}, {25, 7}},
      {"row 25", {25, 3}, {25, 3}},
      {"row 1 column 40", {1, 40}, {1, 40}},
  };
  for (const auto& c : cases) {
    Station fresh;
    fresh.write("PARMS.QX", default_parms());
    fresh.make_dir("MAIL");
    VirtualScreen s{c.start};
    FixedClock fixed;
    AbsentService none;
    ScopedChdir here(fresh.dir());
    TovrinContext ctx{real, s, fixed, none, [](const std::string&) { return std::optional<std::string>(); }, ""};
    EXPECT_EQ(run_tovrin(ctx), 0) << c.name;
    EXPECT_EQ(s.cursor(), c.end) << c.name;
  }
}

// The first number and the limit have separate rules. The number is raised to 2 when it is lower
// or unreadable, and option R replaces it before that, so R1, R-7 and a lone R each give 2. The
// limit becomes 1000 when it is 0 or missing and 10000 when it is higher, but -5 is kept.
TEST_F(TovrinBlackbox, StateFileAndOptionRAreClampedAndWrittenBack) {
  struct Case {
    const char* name;
    std::optional<std::string> state;  // nullopt: no LAST.HDR
    std::string tail;
    std::string written;
    // The name is made from the number and fitted to eleven characters, so QX40.MSG has three
    // blanks after it and QX123456789.MSG loses its extension.
    std::string progress;
  } cases[] = {
      {"missing file", std::nullopt, "", " 2\r\n 1000\r\n", "QX2.MSG    "},
      {"empty file", "", "", " 2\r\n 1000\r\n", "QX2.MSG    "},
      {"zeros", " 0\r\n 0\r\n", "", " 2\r\n 1000\r\n", "QX2.MSG    "},
      {"limit above 10000", " 40\r\n 25000\r\n", "", " 40\r\n 10000\r\n", "QX40.MSG   "},
      {"limit of 10000", " 40\r\n 10000\r\n", "", " 40\r\n 10000\r\n", "QX40.MSG   "},
      {"comma separated", "40,500\r\n", "", " 40\r\n 500\r\n", "QX40.MSG   "},
      {"first field not a number", "abc\r\n 700\r\n", "", " 2\r\n 700\r\n", "QX2.MSG    "},
      {"second number missing", " 40\r\n", "", " 40\r\n 1000\r\n", "QX40.MSG   "},
      {"bare line feeds", " 40\n 300\n", "", " 40\r\n 300\r\n", "QX40.MSG   "},
      {"blanks around the first field", "   17  \r\n 900\r\n", "", " 17\r\n 900\r\n", "QX17.MSG   "},
      {"negative limit is kept", " 3\r\n-5\r\n", "", " 3\r\n-5\r\n", "QX3.MSG    "},
      {"R5000", " 40\r\n 1000\r\n", "R5000", " 5000\r\n 1000\r\n", "QX5000.MSG "},
      {"R1", " 40\r\n 1000\r\n", "R1", " 2\r\n 1000\r\n", "QX2.MSG    "},
      {"lone R", " 40\r\n 1000\r\n", "R", " 2\r\n 1000\r\n", "QX2.MSG    "},
      {"lower-case tail", " 40\r\n 1000\r\n", "ud r 20 o", " 20\r\n 1000\r\n", "QX20.MSG   "},
      {"blanks inside the number", " 40\r\n 1000\r\n", "R 1 5 0 0", " 1500\r\n 1000\r\n", "QX1500.MSG "},
      {"negative R", " 40\r\n 1000\r\n", "R-7", " 2\r\n 1000\r\n", "QX2.MSG    "},
      {"R with a fraction rounds", " 40\r\n 1000\r\n", "R12.6", " 13\r\n 1000\r\n", "QX13.MSG   "},
      {"first R counts", " 40\r\n 1000\r\n", "R30 R50", " 30\r\n 1000\r\n", "QX30.MSG   "},
      {"large number cut to 11", " 123456789\r\n 1000\r\n", "", " 123456789\r\n 1000\r\n", "QX123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The station is shared by the rows, so a row without a state file has to remove the one the
    // last run wrote.
    if (c.state)
      write_state(*c.state);
    else
      station.remove("LAST.HDR");
    VirtualScreen s{{5, 1}};
    ScopedChdir here(station.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); },
                      c.tail};
    EXPECT_EQ(run_tovrin(ctx), 0);
    EXPECT_EQ(last_hdr(), c.written);
    ASSERT_FALSE(s.progress().empty());
    // The first progress text shows that the clamped number, and not the one found in the file or
    // tail, is the one the run works with.
    EXPECT_EQ(s.progress().front(), c.progress);
  }
}

// ---------------------------------------------------------------- settings

TEST_F(TovrinBlackbox, SettingsFileLinesAreMatchedByKeyPrefixAndCountedToFour) {
  // Two messages with the same name but different calls show which folder was searched. A repeated
  // QX_SIGN counts twice, so QX_SIGN, QX_SIGN, H_LOOKUP_FILE and MSG_FILE use up the four and
  // MSG_DIR is not read, which leaves the current directory and N0HERE. The TOVRIN_DIR line does
  // not count, since four key lines after it are still read.
  struct Case {
    const char* name;
    std::string parms;
    // For the long value this is the cut name: 58 times H and .QXEXTRA become 58 times H and .Q,
    // 60 characters.
    std::string lookup_file;  // where the harvested entry lands
    std::string call;         // N0MAIL from MAIL\, N0HERE from the current directory
    std::string sign;
    std::string state_dir;    // folder of LAST.HDR ("" current)
  } cases[] = {
      {"plain keys", default_parms(), "HLOOKUP.QX", "N0MAIL", "N0SYS", ""},
      {"lower-case keys and values, blanks around",
       crlf({"  qx_sign = n0low ", "h_lookup_file=hlookup.qx", "msg_file=qx*.msg", "msg_dir = mail\\ "}),
       "hlookup.qx", "N0MAIL", "N0LOW", ""},
      {"longer word beginning with the key",
       crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIRECTORY=MAIL\\"}), "HLOOKUP.QX", "N0MAIL", "N0SYS",
       ""},
      {"second QX_SIGN wins and reading stops after the fourth key line",
       crlf({"QX_SIGN=N0ONE", "QX_SIGN=N0TWO", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"}),
       "HLOOKUP.QX", "N0HERE", "N0TWO", ""},
      {"base directory first",
       crlf({";TOVRIN_DIR=BASE\\", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG",
             "MSG_DIR=MAIL\\"}),
       "HLOOKUP.QX", "N0MAIL", "N0SYS", "BASE/"},
      {"base directory after four key lines is never read",
       crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\",
             ";TOVRIN_DIR=BASE\\"}),
       "HLOOKUP.QX", "N0MAIL", "N0SYS", ""},
      {"value after the first equals sign",
       crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=A=B.QX", "MSG_DIR=MAIL\\"}), "A=B.QX", "N0MAIL", "N0SYS", ""},
      {"key line without equals sign gives the line itself",
       crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE HL.QX", "MSG_DIR=MAIL\\"}), "H_LOOKUP_FILE HL.QX", "N0MAIL", "N0SYS",
       ""},
      {"value cut to 60 characters",
       crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=" + std::string(58, 'H') + ".QXEXTRA", "MSG_DIR=MAIL\\"}),
       std::string(58, 'H') + ".Q", "N0MAIL", "N0SYS", ""},
      {"other lines ignored",
       crlf({"; a comment", "SIGN=N0BAD", "QX_SIGN=N0SYS", "", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}),
       "HLOOKUP.QX", "N0MAIL", "N0SYS", ""},
      {"bare line feeds", "QX_SIGN=N0SYS\nH_LOOKUP_FILE=HLOOKUP.QX\nMSG_DIR=MAIL\\\n", "HLOOKUP.QX", "N0MAIL",
       "N0SYS", ""},
      {"Ctrl-Z ends the file", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "\x1a", "MSG_DIR=MAIL\\"}),
       "HLOOKUP.QX", "N0HERE", "N0SYS", ""},
      {"forward slash separates too", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL/"}),
       "HLOOKUP.QX", "N0MAIL", "N0SYS", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", c.parms);
    // BASE is there for each row, so a row that does not name it can still prove that nothing was
    // written into it.
    st.make_dir("BASE");
    st.write("MAIL/QX3.MSG", crlf({routing("N0MAIL.#MAIL.X")}));
    st.write("QX3.MSG", crlf({routing("N0HERE.#HERE.X")}));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); }, ""};
    ASSERT_EQ(run_tovrin(ctx), 0);
    std::string address = c.call == "N0MAIL" ? ".#MAIL.X" : ".#HERE.X";
    EXPECT_EQ(st.read(c.lookup_file), entry(c.call, address));
    EXPECT_EQ(st.read("TOVRIN.OUT"), report_header(c.sign) + compared_block(1, 1) +
                                         crlf({"Hlookup file appended with " + pad(c.call, 12) + address + " " +
                                                   kStamp,
                                               ""}));
    EXPECT_EQ(st.read(c.state_dir + "LAST.HDR"), " 3\r\n 1000\r\n");
    // LAST.HDR must be in one place and not in the other, so this looks in the folder where it
    // should be missing.
    EXPECT_FALSE(st.exists(c.state_dir.empty() ? "BASE/LAST.HDR" : "LAST.HDR"));
  }
}

TEST_F(TovrinBlackbox, ConfiguredPathsMatchStoredNamesWhateverTheirCase) {
  // The settings use lower case for the paths, while the stored names mix both. The update must go
  // into the existing files without creating names in the spelling of the settings.
  station.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=data\\hlookup.qx", "MSG_DIR=mbox\\mail\\"}));
  station.write("Data/HLookup.Qx", entry("N0OLD", ".#OLD.X", "", "940101"));
  station.write("Mbox/Mail/qx3.msg", crlf({routing("N0NEW.#NEW.X")}));
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(station.read("Data/HLookup.Qx"), entry("N0OLD", ".#OLD.X", "", "940101") + entry("N0NEW", ".#NEW.X"));
  // One name left means that the temporary file is gone and no second hlookup.qx was made beside
  // the old one.
  EXPECT_EQ(station.files("Data"), std::vector<std::string>{"HLookup.Qx"});
}

// ---------------------------------------------------------------- exclusion list

TEST_F(TovrinBlackbox, ExclusionListIsAPlainSubstringTestOfItsFirstLines) {
  std::string many;
  // Calls run N0AAAX, N0AABX and so on; the 35th is N0ABIX and the 36th N0ABJX, because 34 is 26
  // plus 8. The table expects N0ABIX to be excluded still and N0ABJX to be kept.
  for (int i = 1; i <= 40; ++i) many += "N0A" + std::string(1, char('A' + (i - 1) / 26)) + char('A' + (i - 1) % 26) + "X\r\n";
  // Each of these 6-character lines adds 7: the 35th takes the list past
  // 245 characters and is the last one read.
  struct Case {
    const char* name;
    std::optional<std::string> update_not;
    // The routing call must be part of the list's text, not the other way round: with N0XYZ
    // listed, N0XY is dropped and N0XYZA is kept. It is compared as it stands in the message, so
    // n0abc passes a list holding N0ABC and is then stored in upper case.
    std::vector<std::string> calls;  // one routing line each, in order
    std::vector<std::string> kept;   // upper case, as appended
  } cases[] = {
      {"no file", std::nullopt, {"N0ABC", "N0XYZ"}, {"N0ABC", "N0XYZ"}},
      {"two lines", crlf({"N0ABC", "N0XYZ"}), {"N0ABC", "N0XYZ", "N0DEF"}, {"N0DEF"}},
      {"part of a longer call", crlf({"N0XYZ"}), {"N0XY", "N0XYZA"}, {"N0XYZA"}},
      {"lines are upper-cased", crlf({"n0abc"}), {"N0ABC", "N0DEF"}, {"N0DEF"}},
      {"a lower-case routing call is not excluded", crlf({"N0ABC"}), {"n0abc"}, {"N0ABC"}},
      {"empty file", "", {"N0ABC"}, {"N0ABC"}},
      {"reading stops past 245 characters", many, {"N0ABIX", "N0ABJX", "N0AAAX"}, {"N0ABJX"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    if (c.update_not) st.write("UPDATE.NOT", *c.update_not);
    std::vector<std::string> lines;
    for (const auto& call : c.calls) lines.push_back(routing(call + ".#NCA.CA"));
    st.write("MAIL/QX3.MSG", crlf(lines));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); }, ""};
    ASSERT_EQ(run_tovrin(ctx), 0);
    std::string expected;
    for (const auto& call : c.kept) expected += entry(call, ".#NCA.CA");
    EXPECT_EQ(st.read("HLOOKUP.QX"), expected);
  }
}

// Each of the two lists excludes one of the two calls, so the one left in the lookup file tells
// which list was read.
TEST_F(TovrinBlackbox, ExclusionListIsReadFromTheBaseDirectory) {
  station.write("PARMS.QX", crlf({";TOVRIN_DIR=BASE\\", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}));
  station.write("BASE/UPDATE.NOT", crlf({"N0AA"}));
  station.write("UPDATE.NOT", crlf({"N0BB"}));
  add_message(3, {routing("N0AA.#A.B"), routing("N0BB.#A.B")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), entry("N0BB", ".#A.B"));
  EXPECT_EQ(station.read("BASE/LAST.HDR"), " 3\r\n 1000\r\n");
}

// ---------------------------------------------------------------- harvest of one message

TEST_F(TovrinBlackbox, RoutingLinesYieldStationsByTheHarvestRules) {
  struct Case {
    const char* name;
    // Four lines that are not routing lines end the message, also when routing lines stand between
    // them: after a, b, c and d the line of N0DD is not read.
    std::vector<std::string> message;
    std::string lookup;  // from an empty H-lookup file: the entries appended
  } cases[] = {
      {"colon form", {"R:940215/1200 @:N0XYZ.#NCA.CA.USA.NA #:1234"}, entry("N0XYZ", ".#NCA.CA.USA.NA")},
      {"direct form", {"R:940215/1200 5678@N0ABC.#SFLA.FL.USA.NA"}, entry("N0ABC", ".#SFLA.FL.USA.NA")},
      {"seven characters after a colon rejected", {"R:940215/1200 @:N0XYZAB.#X.Y"}, ""},
      {"seven characters without a colon accepted", {"R:940215/1200 @N0XYZAB.#X.Y"}, entry("N0XYZAB", ".#X.Y")},
      {"eight characters rejected", {"R:940215/1200 @N0XYZABC.#X.Y"}, ""},
      {"no digit rejected", {"R:940215/1200 @:ABCDEF.#NCA.CA"}, ""},
      {"blank in the call part rejected", {"R:940215/1200 @N0 AB.#X.Y"}, ""},
      {"two characters rejected", {"R:940215/1200 @N0.#X.Y"}, ""},
      {"two characters after a colon accepted", {"R:940215/1200 @:N0.#X.Y"}, entry("N0", ".#X.Y")},
      {"no dot rejected", {"R:940215/1200 @:N0XYZ #:1234", routing("N0ABC.#A.B")}, entry("N0ABC", ".#A.B")},
      {"lone dot ends the message", {"R:940215/1200 @:N0XYZ. #:1", routing("N0ABC.#A.B")}, ""},
      {"two-character address ends the message", {routing("N0XYZ.# x"), routing("N0ABC.#A.B")}, ""},
      {"three-character address accepted", {routing("N0XYZ.#A")}, entry("N0XYZ", ".#A")},
      {"lower case stored upper", {routing("n0abc.#nca.ca")}, entry("N0ABC", ".#NCA.CA")},
      {"lower-case r is no routing line", {"r:940215 @:N0ABC.#X.Y"}, ""},
      {"only the first at-sign counts", {"R:940215 a@b @:N0ABC.#X.Y"}, ""},
      {"first of two lines for one call", {routing("N0ABC.#FIRST.X"), routing("N0ABC.#SECOND.X")},
       entry("N0ABC", ".#FIRST.X")},
      {"fifth line after four others yields nothing", {"From: a", "To: b", "Subject: c", "", routing("N0ABC.#A.B")},
       ""},
      {"fourth line after three others is read", {"From: a", "To: b", "Subject: c", routing("N0ABC.#A.B")},
       entry("N0ABC", ".#A.B")},
      {"routing lines do not reset the count",
       {"a", routing("N0AA.#A.B"), "b", routing("N0BB.#A.B"), "c", routing("N0CC.#A.B"), "d", routing("N0DD.#A.B")},
       entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B") + entry("N0CC", ".#A.B")},
      {"NETCOL without option UD is harvested",
       {routing("N0AA.#A.B"), routing("N0BB.#A.B"), "R:941230/1200 @:N0CC.#NETCOL.X", routing("N0DD.#A.B")},
       entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B") + entry("N0CC", ".#NETCOL.X") + entry("N0DD", ".#A.B")},
      {"Ctrl-Z ends the message", {routing("N0AA.#A.B"), "\x1a", routing("N0BB.#A.B")}, entry("N0AA", ".#A.B")},
      {"no at-sign: the line is used whole and the call holds a colon", {"R:N0ABC.#X.Y"}, ""},
      {"a call holding an at-sign is dropped", {"R:940215 @a@N0AB.#X.Y"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("MAIL/QX3.MSG", crlf(c.message));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); }, ""};
    ASSERT_EQ(run_tovrin(ctx), 0);
    EXPECT_EQ(st.read("HLOOKUP.QX"), c.lookup);
    // The message counts as read even when its lines yield nothing, so it is not taken up again.
    EXPECT_EQ(st.read("LAST.HDR"), " 3\r\n 1000\r\n");
  }
}

TEST_F(TovrinBlackbox, MessageWithBareLineFeedsIsHarvested) {
  // The message has bare line feeds, yet the entries must still come out with CR LF.
  station.write("MAIL/QX3.MSG", "From: x\n" + routing("N0ABC.#A.B") + "\n" + routing("N0XYZ.#C.D") + "\n");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), entry("N0ABC", ".#A.B") + entry("N0XYZ", ".#C.D"));
}

// In message 3 the NETCOL line is itself a routing line; with UD it ends the message, so neither
// N0CC nor N0DD is harvested. In message 4 it is the first line and nothing is taken. Without UD
// the same lines are harvested, as a case in the table above shows.
TEST_F(TovrinBlackbox, NetcolLineEndsTheMessageWithOptionUD) {
  add_message(3, {routing("N0AA.#A.B"), routing("N0BB.#A.B"), "R:941230/1200 @:N0CC.#NETCOL.X",
                  routing("N0DD.#A.B")});
  add_message(4, {"SP NETCOL < N0SYS", routing("N0EE.#A.B")});
  ASSERT_EQ(run("UD"), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B"));
}

// ---------------------------------------------------------------- harvest over messages

TEST_F(TovrinBlackbox, NewMessagesAreReadInAscendingOrderAndGapsPassedOver) {
  // Reading starts above the stored 9, so message 9 is left alone, and the missing 12 does not
  // stop the run. The second N0TEN counts as a header but the first address stays, which gives 4
  // headers, 3 messages and 3 entries.
  write_state(" 9\r\n 1000\r\n");
  add_message(9, {routing("N0OLD.#A.B")});
  add_message(10, {"a", "b", routing("N0TEN.#A.B")});
  // Three other lines before the routing lines are one less than it takes to end a message.
  add_message(11, {"a", "b", "c", routing("N0ELV.#A.B"), routing("N0TEN.#OTHER.X")});
  station.write("MAIL/qx13.msg", crlf({routing("N0THR.#A.B")}));
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), entry("N0TEN", ".#A.B") + entry("N0ELV", ".#A.B") + entry("N0THR", ".#A.B"));
  EXPECT_EQ(last_hdr(), " 13\r\n 1000\r\n");
  EXPECT_EQ(screen.row(24), summary(4, 3, 3) + " ");
  auto& shown = screen.progress();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "QX13.MSG   "), shown.end()) << testing::PrintToString(shown);
}

TEST_F(TovrinBlackbox, NumbersAreReadAsNumbersNotAsNames) {
  write_state(" 8\r\n 1000\r\n");
  // Written in reverse, and QX10.MSG also sorts before QX9.MSG as text, so the expected order can
  // come only from comparing the numbers.
  add_message(10, {routing("N0TEN.#A.B")});
  add_message(9, {routing("N0NIN.#A.B")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), entry("N0NIN", ".#A.B") + entry("N0TEN", ".#A.B"));
  EXPECT_EQ(last_hdr(), " 10\r\n 1000\r\n");
}

TEST_F(TovrinBlackbox, NameWithLeadingZerosRaisesTheNewestNumberButIsNotRead) {
  write_state(" 9\r\n 1000\r\n");
  // The digits give 12, which goes into LAST.HDR, yet no header is counted and no lookup file is
  // made: a message is read under its plain number, which here would be QX12.MSG.
  station.write("MAIL/QX0012.MSG", crlf({routing("N0ZER.#A.B")}));
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(last_hdr(), " 12\r\n 1000\r\n");
  EXPECT_FALSE(station.exists("HLOOKUP.QX"));
  EXPECT_EQ(screen.row(24), summary(0, 0, 0) + " ");
}

TEST_F(TovrinBlackbox, HeaderLimitStopsInsideAMessageAndTheNextRunGoesOnAfterIt) {
  // The limit is 3. Message 10 brings two headers, N0BB in message 11 is the third and is stored,
  // and the harvest ends there. N0CC is lost to later runs, because 11 is written back as read and
  // the second run goes on with 13.
  write_state(" 9\r\n 3\r\n");
  add_message(10, {routing("N0AA.#A.B"), routing("N0AA.#A.B")});
  add_message(11, {routing("N0BB.#A.B"), routing("N0CC.#A.B")});
  add_message(13, {routing("N0DD.#A.B")});
  ASSERT_EQ(run(), 0);
  // Headers read reach 3 at the N0BB line; the limit is tested when an entry is stored.
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B"));
  EXPECT_EQ(last_hdr(), " 11\r\n 3\r\n");
  EXPECT_EQ(screen.row(24), summary(3, 2, 2) + " ");

  VirtualScreen again;
  ScopedChdir here(station.dir());
  TovrinContext ctx{real, again, clock, absent, [](const std::string&) { return std::optional<std::string>(); }, ""};
  ASSERT_EQ(run_tovrin(ctx), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B") + entry("N0DD", ".#A.B"));
  EXPECT_EQ(station.read("LAST.HDR"), " 13\r\n 3\r\n");
}

TEST_F(TovrinBlackbox, HeaderLimitIsTestedOnlyWhenAnEntryIsStored) {
  write_state(" 2\r\n 2\r\n");
  // The repeats of N0AA raise the count to 2 and 3 without a stored entry, so the limit of 2 is
  // not looked at. N0BB is header 4, is stored and ends the harvest, hence 4 headers and 2
  // entries.
  add_message(3, {routing("N0AA.#A.B"), routing("N0AA.#A.B"), routing("N0AA.#A.B"), routing("N0BB.#A.B"),
                  routing("N0CC.#A.B")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B"));
  EXPECT_EQ(screen.row(24), summary(4, 1, 2) + " ");
}

TEST_F(TovrinBlackbox, EightHundredthEntryEndsTheHarvestInTheMiddleOfAMessage) {
  std::vector<std::string> lines;
  std::string expected;
  for (int i = 0; i < 805; ++i) {
    // The call is made from the three digits of i, the last two as letters: 0 gives K0AAA and 799
    // gives K7AJJ. No call comes twice, so each line is an entry until the table is full.
    std::string call = "K" + std::to_string(i / 100) + "A" + std::string(1, char('A' + i / 10 % 10)) +
                       std::string(1, char('A' + i % 10));
    lines.push_back(routing(call + ".#A.B"));
    if (i < 800) expected += entry(call, ".#A.B");
  }
  add_message(3, lines);
  add_message(4, {routing("N0NEXT.#A.B")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), expected);
  EXPECT_EQ(last_hdr(), " 3\r\n 1000\r\n");
  EXPECT_EQ(screen.row(24), summary(800, 1, 800) + " ");
}

TEST_F(TovrinBlackbox, MoreThanFiveHundredNewFilesAreTakenUpLowestFirstOverTwoRuns) {
  std::string first, second;
  // These are 600 messages, from 3 to 602. One run takes up 500 of them, 3 to 502, and the second
  // the other 100. LAST.HDR holds 502 after the first run, so none is skipped or read twice.
  for (int n = 3; n <= 602; ++n) {
    std::string call = "KA" + std::to_string(n);
    add_message(n, {routing(call + ".#A.B")});
    (n <= 502 ? first : second) += entry(call, ".#A.B");
  }
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), first);
  EXPECT_EQ(last_hdr(), " 502\r\n 1000\r\n");

  VirtualScreen again;
  ScopedChdir here(station.dir());
  TovrinContext ctx{real, again, clock, absent, [](const std::string&) { return std::optional<std::string>(); }, ""};
  ASSERT_EQ(run_tovrin(ctx), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), first + second);
  EXPECT_EQ(station.read("LAST.HDR"), " 602\r\n 1000\r\n");
}

// ---------------------------------------------------------------- reconciliation

TEST_F(TovrinBlackbox, NoHarvestedPairLeavesLookupFileAloneAndWritesNoComparedLines) {
  // Well above 125 bytes, so that completion does not delete it. With option O a report without
  // news must come out byte for byte as it was.
  const std::string old_report = std::string(2000, 'x') + "\r\n";
  station.write("TOVRIN.OUT", old_report);
  write_lookup(entry("N0ABC", ".#A.B", "", "940101"));
  add_message(3, {"From: x", "no routing line here"});
  ASSERT_EQ(run("O"), 0);
  EXPECT_EQ(lookup(), entry("N0ABC", ".#A.B", "", "940101"));
  EXPECT_EQ(report(), old_report);
  EXPECT_EQ(last_hdr(), " 3\r\n 1000\r\n");
  // Unchanged text could also come from rewriting the same bytes, so the log of file calls is
  // searched as well: no logged call names the lookup file.
  for (const auto& line : fs.log()) EXPECT_EQ(line.find("HLOOKUP"), std::string::npos) << line;
}

// One run per row over a small lookup file. A stored address that begins with the harvested one
// counts as equal, so .#A.B.C finds .#A.B.C.D unchanged, while the reverse is a change. Of several
// lines for one call the first is rewritten, and calls that are not found are appended after the
// old entries in the order of their harvest.
TEST_F(TovrinBlackbox, UpdatePassRewritesChangedEntriesInPlaceAndAppendsTheRest) {
  struct Case {
    const char* name;
    std::string old_lookup;
    std::vector<std::string> harvested;  // "CALL.ADDRESS"
    std::string new_lookup;
    std::string report_body;  // after the Compared block
  } cases[] = {
      {"longer stored address counts as unchanged", entry("N0ABC", ".#A.B.C.D", "", "940101"), {"N0ABC.#A.B.C"},
       entry("N0ABC", ".#A.B.C.D", "", "940101"), ""},
      {"longer harvested address is a change", entry("N0ABC", ".#A.B.C", "", "940101"), {"N0ABC.#A.B.C.D"},
       entry("N0ABC", ".#A.B.C.D"),
       crlf({"Tovrin Hlookup update N0ABC       .#A.B.C 940101",
             "Changed file entry to N0ABC       .#A.B.C.D  941231", ""})},
      {"blanks before the CR compare equal", "N0ABC .#A.B.C   \r\n" + entry("N0ZZ", ".#A.B", "", "940101"),
       {"N0ABC.#A.B.C"}, "N0ABC .#A.B.C   \r\n" + entry("N0ZZ", ".#A.B", "", "940101"), ""},
      // Without an answer from the service the old location stays.
      {"rewritten entry stays in place and keeps only its old location",
       entry("N0AA", ".#A.B", "", "940101") + entry("N0ABC", ".#OLD.X", "old place", "940101") +
           entry("N0ZZ", ".#A.B", "", "940101"),
       {"N0ABC.#NEW.X"},
       entry("N0AA", ".#A.B", "", "940101") + entry("N0ABC", ".#NEW.X", "old place") +
           entry("N0ZZ", ".#A.B", "", "940101"),
       crlf({"Tovrin Hlookup update N0ABC       .#OLD.X { old place } 940101",
             "Changed file entry to N0ABC       .#NEW.X  { old place } 941231", ""})},
      {"only the first line of a call is rewritten",
       entry("N0ABC", ".#OLD.X", "", "940101") + entry("N0ABC", ".#OLDER.X", "", "930101"), {"N0ABC.#NEW.X"},
       entry("N0ABC", ".#NEW.X") + entry("N0ABC", ".#OLDER.X", "", "930101"),
       crlf({"Tovrin Hlookup update N0ABC       .#OLD.X 940101",
             "Changed file entry to N0ABC       .#NEW.X  941231", ""})},
      {"appended entries follow the old file in table order", entry("N0AA", ".#A.B", "", "940101"),
       {"N0ZZ.#Z.Z", "N0MM.#M.M"}, entry("N0AA", ".#A.B", "", "940101") + entry("N0ZZ", ".#Z.Z") + entry("N0MM", ".#M.M"),
       crlf({"Hlookup file appended with N0ZZ        .#Z.Z 941231", "", "Hlookup file appended with N0MM        .#M.M 941231",
             ""})},
      {"a match counts only at the start of a line",
       "XN0ABC .#A.B 940101\r\n" + entry("N0ABCD", ".#A.B", "", "940101"), {"N0ABC.#A.B"},
       "XN0ABC .#A.B 940101\r\n" + entry("N0ABCD", ".#A.B", "", "940101") + entry("N0ABC", ".#A.B"),
       crlf({"Hlookup file appended with N0ABC       .#A.B 941231", ""})},
      {"own line without a dot: pending, and appended when its padded call is absent",
       "N0ABC x\r\n" + entry("N0ZZ", ".#A.B", "", "940101"), {"N0ABC.#A.B"},
       "N0ABC x\r\n" + entry("N0ZZ", ".#A.B", "", "940101") + entry("N0ABC", ".#A.B"),
       crlf({"Hlookup file appended with N0ABC       .#A.B 941231", ""})},
      {"own line without a dot: pending, not appended when its padded call occurs",
       "N0ABC  x\r\n" + entry("N0ZZ", ".#A.B", "", "940101"), {"N0ABC.#A.B"},
       "N0ABC  x\r\n" + entry("N0ZZ", ".#A.B", "", "940101"), ""},
      {"lower-case entry is not found and its station is appended again", "n0abc       .#a.b 940101\r\n",
       {"N0ABC.#A.B"}, "n0abc       .#a.b 940101\r\n" + entry("N0ABC", ".#A.B"),
       crlf({"Hlookup file appended with N0ABC       .#A.B 941231", ""})},
      {"seven-character call has five blanks, three-character nine", "",
       {"R:941230/1200 @N0ABCDE.#A.B", "N0A.#A.B"}, "N0ABCDE     .#A.B 941231\r\nN0A         .#A.B 941231\r\n",
       crlf({"Hlookup file appended with N0ABCDE     .#A.B 941231", "",
             "Hlookup file appended with N0A         .#A.B 941231", ""})},
      {"trailing blanks, blank lines and control characters are dropped",
       entry("N0AA", ".#A.B", "", "940101") + "   \r\n\r\n\x1a\r\n", {"N0AA.#A.B"},
       entry("N0AA", ".#A.B", "", "940101"), ""},
      {"blank lines at the start are dropped", "\r\n\r\n" + entry("N0AA", ".#A.B", "", "940101"), {"N0AA.#A.B"},
       entry("N0AA", ".#A.B", "", "940101"), ""},
      {"last line without a line end gets one", "N0AA        .#A.B 940101", {"N0BB.#A.B"},
       entry("N0AA", ".#A.B", "", "940101") + entry("N0BB", ".#A.B"),
       crlf({"Hlookup file appended with N0BB        .#A.B 941231", ""})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("HLOOKUP.QX", c.old_lookup);
    std::vector<std::string> lines;
    // A row can give a whole routing line, recognised by R: at its start. The seven-character call
    // needs this, because in the colon form it would be too long to be accepted.
    for (const auto& h : c.harvested) lines.push_back(h.rfind("R:", 0) == 0 ? h : routing(h));
    st.write("MAIL/QX3.MSG", crlf(lines));
    // With option O and a report already there, even an empty one, no report header is written, so
    // the expected text starts at the Compared block.
    st.write("TOVRIN.OUT", "");
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); }, "O"};
    ASSERT_EQ(run_tovrin(ctx), 0);
    EXPECT_EQ(st.read("HLOOKUP.QX"), c.new_lookup);
    std::string expected_report = compared_block(static_cast<long long>(c.harvested.size()), 1) + c.report_body;
    // A Compared block for one header and one message is 77 bytes. Without a change after it the
    // report is under 125 bytes, so it is deleted and reads as empty.
    if (expected_report.size() < 125) expected_report.clear();
    EXPECT_EQ(st.read("TOVRIN.OUT"), expected_report);
    EXPECT_FALSE(st.exists("HLOOKUP.TEM"));
  }
}

TEST_F(TovrinBlackbox, RowsWithColonOrAtSignGiveNoChangeNoAdditionAndNoReportLine) {
  write_lookup(entry("N0AA", ".#A.B", "", "940101"));
  // The first line has no at-sign, so its call is R:N0ABC; the second yields a@N0AB. Both are
  // counted, as Compared 3 shows, but neither is changed, added or reported.
  add_message(3, {"R:N0ABC.#X.Y", "R:940215 @a@N0AB.#X.Y", routing("N0AA.#NEW.X")});
  ASSERT_EQ(run("UD"), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#NEW.X"));
  EXPECT_EQ(report(), report_header() + compared_block(3, 1) +
                          crlf({"Tovrin Hlookup update N0AA        .#A.B 940101",
                                "Changed file entry to N0AA        .#NEW.X  941231", ""}));
  EXPECT_EQ(screen.row(24), summary(3, 1, 1) + " ");
}

TEST_F(TovrinBlackbox, FirstRunWithoutStateFileStartsAMissingOrZeroByteLookupFile) {
  // A missing lookup file and one of zero bytes must lead to the same result: the run ends with 0
  // and the harvested entries are the whole file.
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "empty");
    Station st;
    st.write("PARMS.QX", default_parms());
    if (!missing) st.write("HLOOKUP.QX", "");
    st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#A.B"), routing("N0BB.#C.D")}));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); }, ""};
    ASSERT_EQ(run_tovrin(ctx), 0);
    EXPECT_EQ(st.read("HLOOKUP.QX"), entry("N0AA", ".#A.B") + entry("N0BB", ".#C.D"));
    EXPECT_EQ(st.read("LAST.HDR"), " 3\r\n 1000\r\n");
    EXPECT_FALSE(st.exists("HLOOKUP.TEM"));
    EXPECT_FALSE(st.exists("ERROR.LOG"));
  }
}

// Lines of exactly 50 bytes with a lower-case location, so that the full
// chunks show where the upper-casing stopped.
std::string fifty(int i, const std::string& where = "boston ma") {
  // Call and blanks take 12 bytes, the address 15, the location with braces and blanks 15, the
  // date 6 and the line end 2, which makes 50. This holds for a where of nine characters and for i
  // below 10000, where the call has six.
  char call[16];
  std::snprintf(call, sizeof call, "K%dA%03d", i / 1000, i % 1000);
  std::string line = pad(call, 12) + ".#NCA.CA.USA.NA { " + where + " } 940101\r\n";
  return line;
}

// Changes just the letters a to z and leaves other bytes alone, so the expected text depends
// neither on the locale nor on the program's own upper-casing.
std::string upper(std::string s) {
  for (auto& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

TEST_F(TovrinBlackbox, FileOfTenThousandBytesIsOneFinalPieceAndKeepsItsCase) {
  std::string old;
  // 200 lines of 50 bytes are exactly 10000. That is not more than one chunk holds, so the file is
  // handled as the final piece and boston ma stays in lower case.
  for (int i = 0; i < 200; ++i) old += fifty(i);
  ASSERT_EQ(old.size(), 10000u);
  write_lookup(old);
  add_message(3, {routing("K0A000.#NCA.CA.USA.NA"), routing("N0NEW.#A.B")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), old + entry("N0NEW", ".#A.B"));
}

TEST_F(TovrinBlackbox, FileOfTenThousandAndOneBytesHasItsFirstBlockUpperCased) {
  std::string old;
  for (int i = 0; i < 200; ++i) old += fifty(i);
  // One byte more makes 10001, so the first 10000 are a full chunk and are upper-cased. The extra
  // line feed is what remains for the final piece and is dropped as a trailing blank line.
  old += "\n";
  write_lookup(old);
  add_message(3, {routing("K0A005.#NCA.CA.USA.NA"), routing("N0NEW.#A.B")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), upper(old.substr(0, 10000)) + entry("N0NEW", ".#A.B"));
}

TEST_F(TovrinBlackbox, ChunksAreCutAtLineFeedsAndChangesLandWhereTheEntriesStand) {
  // 200 lines fill the first chunk exactly; a blank line follows at the
  // start of the second chunk, which is then cut after 199 more lines.
  std::vector<std::string> lines;
  for (int i = 0; i < 450; ++i) lines.push_back(fifty(i));
  std::string old;
  for (int i = 0; i < 200; ++i) old += lines[i];
  old += "\r\n";
  for (int i = 200; i < 450; ++i) old += lines[i];
  write_lookup(old);
  add_message(3, {routing("K0A010.#NEW.ONE"), routing("K0A300.#NEW.TWO"), routing("K0A420.#NEW.THREE"),
                  routing("K0A005.#NCA.CA.USA.NA"), routing("N0NEW.#A.B")});
  ASSERT_EQ(run("UD"), 0);

  std::string expected;
  for (int i = 0; i < 450; ++i) {
    std::string line = lines[i];
    // Each keeps its location, upper-cased where it stood in a full chunk.
    if (i == 10) line = entry("K0A010", ".#NEW.ONE", "boston ma");
    if (i == 300) line = entry("K0A300", ".#NEW.TWO", "boston ma");
    if (i == 420) line = entry("K0A420", ".#NEW.THREE", "boston ma");
    // Both full chunks come out in upper case, so K0A010 and K0A300 show BOSTON MA while K0A420
    // keeps boston ma. The blank line is gone from the result.
    expected += i < 399 ? upper(line) : line;
  }
  expected += entry("N0NEW", ".#A.B");
  EXPECT_EQ(lookup(), expected);
  EXPECT_EQ(report(), report_header() + compared_block(5, 1) +
                          crlf({"Tovrin Hlookup update K0A010      .#NCA.CA.USA.NA { BOSTON MA } 940101",
                                "Changed file entry to K0A010      .#NEW.ONE  { BOSTON MA } 941231", "",
                                "Tovrin Hlookup update K0A300      .#NCA.CA.USA.NA { BOSTON MA } 940101",
                                "Changed file entry to K0A300      .#NEW.TWO  { BOSTON MA } 941231", "",
                                "Tovrin Hlookup update K0A420      .#NCA.CA.USA.NA { boston ma } 940101",
                                "Changed file entry to K0A420      .#NEW.THREE  { boston ma } 941231", "",
                                "Hlookup file appended with N0NEW       .#A.B 941231", ""}));
  EXPECT_EQ(station.read("NETCOL.OUT"),
            crlf({"SP NETCOL < N0SYS", "Tovrin update ", "NETCOL update message",
                  "R:941231/2359 @:K0A010.#NEW.ONE", "R:941231/2359 @:K0A300.#NEW.TWO",
                  "R:941231/2359 @:K0A420.#NEW.THREE", "R:941231/2359 @:N0NEW.#A.B",
                  "Header update generated by Tovrin.exe V2.13F :", "/EX"}));
}

TEST_F(TovrinBlackbox, TenThousandBytesLeftAfterAChunkMakeAnotherFullChunk) {
  // 20000 bytes: the first chunk ends at byte 10000, which leaves exactly
  // 10000 more; the second chunk starts at that line feed and is cut
  // before the last line.
  std::string old, expected;
  for (int i = 0; i < 400; ++i) {
    old += fifty(i);
    // With the line feed in front, 199 more lines make 9951 bytes and the next would pass 10000,
    // so the last line alone is left for the final piece and keeps its case.
    expected += i < 399 ? upper(fifty(i)) : fifty(i);
  }
  ASSERT_EQ(old.size(), 20000u);
  write_lookup(old);
  // The address is the stored one, so no entry changes; the pair is needed because without one the
  // lookup file is not touched at all.
  add_message(3, {routing("K0A001.#NCA.CA.USA.NA")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), expected);
}

TEST_F(TovrinBlackbox, LongFileWhoseLastLineHasNoEndGetsOne) {
  std::string old;
  for (int i = 0; i < 210; ++i) old += fifty(i);
  // This line lies beyond the first 10000 bytes and has no line end. The final piece keeps its
  // case and gets CR LF added.
  old += "K9A999      .#LAST.LINE 940101";
  write_lookup(old);
  add_message(3, {routing("K0A001.#NCA.CA.USA.NA")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), upper(old.substr(0, 10000)) + old.substr(10000) + "\r\n");
}

// The blanks the final piece drops are the run's own doing: the shorter file
// replaces the old one however many there were.
TEST_F(TovrinBlackbox, NewFileShorterByTheBlanksItDroppedReplacesTheOld) {
  struct Case {
    const char* name;
    int trailing_blanks;
    bool replaced;
  } cases[] = {{"exactly 100 shorter", 100, true}, {"99 shorter", 99, true}, {"2000 shorter", 2000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    const std::string kept = entry("N0AA", ".#A.B", "", "940101");
    const std::string old = kept + std::string(c.trailing_blanks, ' ');
    st.write("HLOOKUP.QX", old);
    // The harvested address is the stored one, so the dropped blanks are the one difference
    // between the two files.
    st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#A.B")}));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); }, ""};
    ASSERT_EQ(run_tovrin(ctx), 0);
    EXPECT_EQ(st.read("HLOOKUP.QX"), c.replaced ? kept : old);
    EXPECT_FALSE(st.exists("HLOOKUP.TEM"));
    EXPECT_EQ(st.read("LAST.HDR"), " 3\r\n 1000\r\n");
  }
}

TEST_F(TovrinBlackbox, TemporaryLookupFileStandsBesideTheLookupFile) {
  struct Case {
    const char* name;
    // The ending after the last dot of the file name becomes TEM, and a name without a dot has TEM
    // put straight behind it: HLOOKUP gives HLOOKUPTEM. A dot in the folder must not be taken for
    // it, or MBOX.DIR\HLOOKUP.QX would give MBOX.TEM.
    std::string configured, stored, temporary;
  } cases[] = {
      {"dotted name", "MBOX\\HLOOKUP.QX", "MBOX/HLOOKUP.QX", "MBOX\\HLOOKUP.TEM"},
      {"dotted folder", "MBOX.DIR\\HLOOKUP.QX", "MBOX.DIR/HLOOKUP.QX", "MBOX.DIR\\HLOOKUP.TEM"},
      {"no dot", "HLOOKUP", "HLOOKUP", "HLOOKUPTEM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=" + c.configured, "MSG_DIR=MAIL\\"}));
    st.write(c.stored, entry("N0AA", ".#A.B", "", "940101"));
    st.write("MAIL/QX3.MSG", crlf({routing("N0BB.#A.B")}));
    VirtualScreen s;
    PosixFileSystem posix;
    FaultyFileSystem watched{posix};
    ScopedChdir here(st.dir());
    TovrinContext ctx{watched, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); },
                      ""};
    ASSERT_EQ(run_tovrin(ctx), 0);
    EXPECT_EQ(st.read(c.stored), entry("N0AA", ".#A.B", "", "940101") + entry("N0BB", ".#A.B"));
    // The temporary file is gone after the run, so its name can be seen just in the log, where it
    // stands as configured, with a backslash.
    EXPECT_TRUE(watched.logged("open_writer " + c.temporary)) << testing::PrintToString(watched.log());
    EXPECT_FALSE(watched.logged("MBOX.TEM"));
    EXPECT_FALSE(st.exists("MBOX.TEM"));
  }
}

TEST_F(TovrinBlackbox, UpdateMessageHeaderIsWrittenOnceBeforeTheFirstRoutingLine) {
  struct Case {
    const char* name;
    std::string old_lookup;
    // In the first row N0BB is harvested first, yet N0AA leads the message: changes are written
    // while the old file is gone through, additions afterwards.
    std::vector<std::string> harvested;
    std::vector<std::string> routing_lines;
  } cases[] = {
      {"change first", entry("N0AA", ".#A.B", "", "940101"), {"N0BB.#NEW.ADDRESS.X", "N0AA.#NEW.ADDRESS.X"},
       {"R:941231/2359 @:N0AA.#NEW.ADDRESS.X", "R:941231/2359 @:N0BB.#NEW.ADDRESS.X"}},
      {"additions only", "", {"N0BB.#NEW.ADDRESS.X", "N0CC.#NEW.ADDRESS.X"},
       {"R:941231/2359 @:N0BB.#NEW.ADDRESS.X", "R:941231/2359 @:N0CC.#NEW.ADDRESS.X"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("HLOOKUP.QX", c.old_lookup);
    std::vector<std::string> lines;
    for (const auto& h : c.harvested) lines.push_back(routing(h));
    st.write("MAIL/QX3.MSG", crlf(lines));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); },
                      "UD"};
    ASSERT_EQ(run_tovrin(ctx), 0);
    // One header, although two routing lines follow. With two lines of 38 bytes after 58 bytes of
    // header the message reaches 134 bytes and is not deleted.
    std::vector<std::string> expected = {"SP NETCOL < N0SYS", "Tovrin update ", "NETCOL update message"};
    expected.insert(expected.end(), c.routing_lines.begin(), c.routing_lines.end());
    expected.push_back("Header update generated by Tovrin.exe V2.13F :");
    expected.push_back("/EX");
    EXPECT_EQ(st.read("NETCOL.OUT"), crlf(expected));
  }
}

TEST_F(TovrinBlackbox, FinalReadIsRepeatedAfterAFailureOtherThanFive) {
  write_lookup(entry("N0AA", ".#A.B", "", "940101"));
  add_message(3, {routing("N0BB.#A.B")});
  // The file is small, so this read is the final one, and the injected failure is overcome by
  // reading again. A failed read of a full chunk ends the run with its number instead, as the
  // table of failing files further down shows.
  fs.fail("read_at", "HLOOKUP.QX", kDeviceIoError);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B", "", "940101") + entry("N0BB", ".#A.B"));
  EXPECT_FALSE(station.exists("ERROR.LOG"));
}

TEST_F(TovrinBlackbox, TemporaryFileLeftByAnEarlierRunIsEmptiedFirst) {
  // Longer than the new lookup file will be, so whatever was left of it would show after the
  // replacement.
  station.write("HLOOKUP.TEM", std::string(500, 'x') + "\r\n");
  write_lookup(entry("N0AA", ".#A.B", "", "940101"));
  add_message(3, {routing("N0BB.#A.B")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B", "", "940101") + entry("N0BB", ".#A.B"));
  EXPECT_FALSE(station.exists("HLOOKUP.TEM"));
}

TEST_F(TovrinBlackbox, ErrorFiveInTheFinalReadGoesToTheErrorTrap) {
  write_state(" 2\r\n 1000\r\n");
  write_lookup(entry("N0AA", ".#A.B", "", "940101"));
  add_message(3, {routing("N0BB.#A.B")});
  // Error 5 is not overcome by reading again. The run ends with 5, adds the hint on row 14 and
  // leaves the lookup file and LAST.HDR as they were, so message 3 is new again next time.
  fs.fail("read_at", "HLOOKUP.QX", kIllegalFunctionCall, 0, true);
  ASSERT_EQ(run(), 5);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 5  Illegal function call");
  EXPECT_EQ(screen.row_trimmed(14), "         You may have embedded control characters in your Hlookup.qx");
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B", "", "940101"));
  EXPECT_EQ(last_hdr(), " 2\r\n 1000\r\n");
  EXPECT_EQ(station.read("ERROR.LOG"), log_record(5, "Illegal function call", "HLOOKUP.QX"));
}

// ---------------------------------------------------------------- damaged lookup files

TEST_F(TovrinBlackbox, DamagedLookupFileEndsTheRunAndKeepsTheFile) {
  // 10500 letters stand before the first line end, so the first 10000 bytes hold no line feed at
  // which the chunk could be cut, and the run ends with 63.
  std::string one_long_line = std::string(10500, 'A') + "\r\n";
  std::string only_controls;
  // 6000 line ends are 12000 bytes, enough for a full chunk with nothing but control characters in
  // it.
  for (int i = 0; i < 6000; ++i) only_controls += "\r\n";
  struct Case {
    const char* name;
    std::string old_lookup;
    int number;
  } cases[] = {
      {"full chunk without a line feed", one_long_line, 63},
      {"full chunk of control characters only", only_controls, 5},
      {"call sign with no dot after it", "N0AA nothing here\r\n", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("HLOOKUP.QX", c.old_lookup);
    st.write("LAST.HDR", " 2\r\n 1000\r\n");
    // The third row needs this call, because its line begins with N0AA but has no dot after it. In
    // the other rows a harvested pair is what gets the run as far as the lookup file.
    st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#A.B")}));
    VirtualScreen s{{7, 1}};
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); }, ""};
    EXPECT_EQ(run_tovrin(ctx), c.number);
    EXPECT_EQ(st.read("HLOOKUP.QX"), c.old_lookup);
    // The state file is left at 2, so the message is read again once the lookup file is mended.
    EXPECT_EQ(st.read("LAST.HDR"), " 2\r\n 1000\r\n");
    std::string message = c.number == 5 ? "Illegal function call" : "Bad record number";
    EXPECT_EQ(s.row_trimmed(12), std::string(11, ' ') + "Execution Error # " + std::to_string(c.number) + "  " + message);
    EXPECT_EQ(s.row_trimmed(13), std::string(18, ' ') + "Last file opened was HLOOKUP.QX");
    EXPECT_EQ(s.row_trimmed(14),
              c.number == 5 ? "         You may have embedded control characters in your Hlookup.qx" : "");
    EXPECT_EQ(st.read("ERROR.LOG"), log_record(c.number, message, "HLOOKUP.QX"));
    EXPECT_EQ(s.cursor(), (Position{7, 1}));
  }
}

TEST_F(TovrinBlackbox, FailedReplacementKeepsTheOldLookupFile) {
  struct Case {
    const char* name;
    std::function<void(FaultyFileSystem&)> fault;
    int number;
  } cases[] = {
      {"rename refused", [](FaultyFileSystem& f) { f.refuse_renames(); }, 70},
      {"temporary file write fails", [](FaultyFileSystem& f) { f.fail("write", "HLOOKUP.TEM", 61, 0, true); }, 61},
      {"sync fails", [](FaultyFileSystem& f) { f.fail("sync", "HLOOKUP.TEM", kDeviceIoError, 0, true); }, 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    const std::string old = entry("N0AA", ".#A.B", "", "940101");
    st.write("HLOOKUP.QX", old);
    st.write("LAST.HDR", " 2\r\n 1000\r\n");
    st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#NEW.X"), routing("N0BB.#A.B")}));
    VirtualScreen s;
    PosixFileSystem posix;
    FaultyFileSystem faulty{posix};
    c.fault(faulty);
    ScopedChdir here(st.dir());
    TovrinContext ctx{faulty, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); },
                      ""};
    EXPECT_EQ(run_tovrin(ctx), c.number);
    // The new text is built in HLOOKUP.TEM and takes the old file's place by a rename at the end.
    // A failure in writing, syncing or renaming therefore comes before the old file is touched.
    EXPECT_EQ(st.read("HLOOKUP.QX"), old);
    EXPECT_EQ(st.read("LAST.HDR"), " 2\r\n 1000\r\n");
  }
}

// ---------------------------------------------------------------- report and update message

TEST_F(TovrinBlackbox, WorkedExampleReportUpdateMessageAndLookupFile) {
  write_lookup(entry("N0ABC", ".#OLD.ST.USA.NA", "", "940101"));
  // Each call keeps its first address, so the later .#X.Y lines add to the count of 12 headers and
  // to nothing else.
  add_message(3, {routing("N0ABC.#NEW.ST.USA.NA"), routing("N0XYZ.#REGION.ST.USA.NA"), routing("N0ABC.#X.Y"),
                  routing("N0XYZ.#X.Y")});
  add_message(4, {routing("N0ABC.#X.Y"), routing("N0XYZ.#X.Y"), routing("N0ABC.#X.Y"), routing("N0XYZ.#X.Y")});
  add_message(5, {routing("N0ABC.#X.Y"), routing("N0XYZ.#X.Y"), routing("N0ABC.#X.Y"), routing("N0XYZ.#X.Y")});
  service = &scripted;
  scripted.expect({0x9900, {}, 0x9900, {}});  // N0ABC: the service is not there this time
  // For N0XYZ the service answers with 01h in the low byte and is used: the first query asks for
  // the call, the second for the postal code 02101. Its empty answer leaves the location as BOSTON
  // MA 02101.
  scripted.expect({0x9900, {}, 0x9901, {}});
  scripted.expect({0x9901, request_one("N0XYZ"), 0x9901, reply_one("N0XYZ", "BOSTON", "MA", "02101")});
  scripted.expect({0x9901, request_two("02101"), 0x9901, {}});
  ASSERT_EQ(run("UD S"), 0);
  EXPECT_EQ(scripted.left(), 0u);

  EXPECT_EQ(report(), "SP N0SYS < N0SYS\r\n"
                      "Tovrin update report >\r\n"
                      "\r\n"
                      "Compared  12  headers in  3  messages\r\n"
                      "By Tovrin on 12-31-1994 at 23:59:59\r\n"
                      "\r\n"
                      "Tovrin Hlookup update N0ABC       .#OLD.ST.USA.NA 940101\r\n"
                      "Changed file entry to N0ABC       .#NEW.ST.USA.NA  941231\r\n"
                      "\r\n"
                      "Hlookup file appended with N0XYZ       .#REGION.ST.USA.NA { BOSTON MA 02101 } 941231\r\n"
                      "\r\n");
  EXPECT_EQ(station.read("NETCOL.OUT"), "SP NETCOL < N0SYS\r\n"
                                        "Tovrin update \r\n"
                                        "NETCOL update message\r\n"
                                        "R:941231/2359 @:N0ABC.#NEW.ST.USA.NA\r\n"
                                        "R:941231/2359 @:N0XYZ.#REGION.ST.USA.NA\r\n"
                                        "Header update generated by Tovrin.exe V2.13F :\r\n"
                                        "/EX\r\n");
  EXPECT_EQ(lookup(), entry("N0ABC", ".#NEW.ST.USA.NA") + entry("N0XYZ", ".#REGION.ST.USA.NA", "BOSTON MA 02101"));
  EXPECT_EQ(last_hdr(), " 5\r\n 1000\r\n");
  // The echo has the By Tovrin line at the end, where the report has it right after the Compared
  // line, and one blank before the stamp of a changed entry instead of two.
  EXPECT_EQ(screen.echo_lines(),
            (std::vector<std::string>{
                "Compared  12  headers in  3  messages",
                "Tovrin Hlookup update N0ABC       .#OLD.ST.USA.NA 940101",
                "Changed file entry to N0ABC       .#NEW.ST.USA.NA 941231",
                "Hlookup file appended with N0XYZ       .#REGION.ST.USA.NA { BOSTON MA 02101 } 941231",
                "By Tovrin on 12-31-1994 at 23:59:59",
            }));
  EXPECT_EQ(screen.row(24), summary(12, 3, 2) + " ");
  auto& shown = screen.progress();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "N0ABC      "), shown.end()) << testing::PrintToString(shown);
  // An addition shows Add before the call, again fitted to eleven characters.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Add N0XYZ  "), shown.end()) << testing::PrintToString(shown);
}

TEST_F(TovrinBlackbox, EchoFlagAddsScreenLinesButNeverChangesTheFiles) {
  auto run_with = [&](const std::string& tail, std::vector<std::string>* echo) {
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("HLOOKUP.QX", entry("N0AA", ".#OLD.X", "", "940101"));
    st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#NEW.X"), routing("N0BB.#A.B")}));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); },
                      tail};
    EXPECT_EQ(run_tovrin(ctx), 0);
    *echo = s.echo_lines();
    return st.read("HLOOKUP.QX") + "|" + st.read("TOVRIN.OUT") + "|" + st.read("NETCOL.OUT");
  };
  std::vector<std::string> quiet_echo, loud_echo;
  EXPECT_EQ(run_with("UD", &quiet_echo), run_with("UD S", &loud_echo));
  EXPECT_TRUE(quiet_echo.empty());
  // Compared, the old and the new entry of N0AA, the addition of N0BB and the By Tovrin line.
  EXPECT_EQ(loud_echo.size(), 5u);
}

TEST_F(TovrinBlackbox, ShortOutputFilesAreDeletedAtCompletion) {
  // Header (44 bytes) and Compared block (78 bytes): 122 bytes.
  write_lookup(entry("N0AA", ".#A.B", "", "940101"));
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) lines.push_back(routing("N0AA.#A.B"));
  // Three messages of four lines give the two-digit count 12. The entry is unchanged and adds no
  // further line, so the report stays 3 bytes under 125.
  add_message(3, {lines[0], lines[1], lines[2], lines[3]});
  add_message(4, {lines[0], lines[1], lines[2], lines[3]});
  add_message(5, {lines[0], lines[1], lines[2], lines[3]});
  ASSERT_EQ(run("UD"), 0);
  EXPECT_FALSE(station.exists("TOVRIN.OUT"));
  EXPECT_FALSE(station.exists("NETCOL.OUT")) << "nothing changed: the update message is never started";
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B", "", "940101"));
}

TEST_F(TovrinBlackbox, UpdateMessageOfNinetyNineBytesIsDeletedWithoutTrailer) {
  write_lookup(entry("N0AA", ".#A.B", "", "940101"));
  // 58 bytes of header and one routing line of 41 make 99, under the limit of 125. The report is
  // longer than that and stays.
  add_message(3, {routing("N0XYZ.#REGION.ST.USA.NA")});
  ASSERT_EQ(run("UD"), 0);
  EXPECT_FALSE(station.exists("NETCOL.OUT"));
  EXPECT_TRUE(station.exists("TOVRIN.OUT"));
}

TEST_F(TovrinBlackbox, UpdateMessageLeftFromAnEarlierRunIsFollowedByTheNewOne) {
  // This old part is 88 bytes and the new one 85. Alone the new part would be under 125 and
  // deleted; the 173 bytes of the whole file keep it, and the closing lines go to the very end.
  const std::string left = crlf({"SP NETCOL < N0SYS", "Tovrin update ", "NETCOL update message",
                                 "R:941230/0100 @:N0OLD.#OLD.X"});
  station.write("NETCOL.OUT", left);
  add_message(3, {routing("N0BB.#A.B")});
  ASSERT_EQ(run("UD"), 0);
  EXPECT_EQ(station.read("NETCOL.OUT"),
            left + crlf({"SP NETCOL < N0SYS", "Tovrin update ", "NETCOL update message",
                         "R:941231/2359 @:N0BB.#A.B", "Header update generated by Tovrin.exe V2.13F :", "/EX"}));
}

TEST_F(TovrinBlackbox, OptionOKeepsAnExistingReportAndOtherwiseStartsANewOne) {
  const std::string old_big = std::string(1998, 'x') + "\r\n";
  const std::string appended = compared_block(1, 1) + crlf({"Hlookup file appended with N0BB        .#A.B 941231", ""});
  struct Case {
    const char* name;
    std::optional<std::string> old_report;
    // UD must stand together in the tail: DUO holds both letters but in the wrong order, while its
    // O is found.
    std::string tail;
    // With false the message has no routing line, so there is no pair and nothing to report.
    bool harvest;
    std::optional<std::string> report;  // nullopt: deleted
  } cases[] = {
      {"O keeps a 2000-byte report and extends it", old_big, "O", true, old_big + appended},
      {"O with a 2000-byte report and no pair leaves it", old_big, "O", false, old_big},
      {"O with no report starts one", std::nullopt, "O", true, report_header() + appended},
      {"O with a short report and no pair deletes it", std::string("short\r\n"), "O", false, std::nullopt},
      {"without O the old report is replaced", old_big, "", true, report_header() + appended},
      {"DUO sets O but not UD", old_big, "DUO", true, old_big + appended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    if (c.old_report) st.write("TOVRIN.OUT", *c.old_report);
    st.write("MAIL/QX3.MSG", crlf({c.harvest ? routing("N0BB.#A.B") : "no routing"}));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); },
                      c.tail};
    ASSERT_EQ(run_tovrin(ctx), 0);
    // Existence is tested apart from the text, since a deleted report and an empty one read the
    // same.
    EXPECT_EQ(st.exists("TOVRIN.OUT"), c.report.has_value());
    EXPECT_EQ(st.read("TOVRIN.OUT"), c.report.value_or(""));
    EXPECT_FALSE(st.exists("NETCOL.OUT"));
  }
}

TEST_F(TovrinBlackbox, DateStampOfTheYears2000To2009BeginsWithZero) {
  // The fields are year, month, day, hour, minute and second. The two-digit year is 00, and the
  // stamp 000101 must keep its zeros.
  clock.set({2000, 1, 1, 6, 15, 2});
  add_message(3, {routing("N0AA.#A.B")});
  ASSERT_EQ(run("UD"), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B", "", "000101"));
  EXPECT_EQ(report(), report_header() +
                          crlf({"Compared  1  headers in  1  messages", "By Tovrin on 01-01-2000 at 06:15:02", "",
                                "Hlookup file appended with N0AA        .#A.B 000101", ""}));
  // Written out in full, because summary has the fixed time 23:59:59 in it.
  EXPECT_EQ(screen.row(24), pad("SRV>:Tovrin ran at (06:15:02) \xFB 1 headers in 1 messages 1 files changed", 79) + " ");
}

// ---------------------------------------------------------------- location lookup

TEST_F(TovrinBlackbox, LocationLookupSendsTheRequestLayoutsAndReadsTheReplyFields) {
  // Builds an answer to the postal-code query: four zero bytes, then the text from offset 4, and
  // blanks up to 100 bytes, so the text may have at most 96. The star in Suffolk* ends the text,
  // and neither it nor the blanks behind it reach the location.
  auto reply_two = [](const std::string& text) {
    std::vector<std::uint8_t> r(100, ' ');
    r[0] = r[1] = r[2] = r[3] = 0;
    for (std::size_t i = 0; i < text.size(); ++i) r[4 + i] = static_cast<std::uint8_t>(text[i]);
    return r;
  };
  auto place_without_end = [] {
    auto r = reply_one("N0XYZ", "", "MA", "02101");
    // Overwrites bytes 120 to 140, the 21 bytes of the place, so that no end mark is left in them.
    // The place is then taken as empty and the location begins with MA.
    for (int i = 120; i < 141; ++i) r[i] = 'P';
    return r;
  };
  const auto boston = reply_one("N0XYZ", "BOSTON", "MA", "02101");
  struct Case {
    const char* name;
    // The id goes into the high byte of AX: 153 and &H99 give 9900h, 42 gives 2A00h, and 12.6
    // rounds to 13 and gives 0D00h. When the variable is missing, unreadable, zero or negative the
    // id is 99h.
    std::optional<std::string> samapi;
    std::string call;
    // Each exchange holds AX and the request as sent, then AX and the reply as returned; an empty
    // request is not compared. The service counts as present with 01h in the low byte, but not
    // when AX is 0001h. A code such as 021 brings no second query, while 02101 does.
    std::vector<Exchange> script;
    // Empty pieces are left out together with their blank, so BOSTON, no region and 021 give
    // BOSTON 021. The first reply is turned to upper case, but the postal-code answer is not, as
    // Suffolk shows.
    std::string location;
  } cases[] = {
      {"SAMAPI absent: default id, service absent", std::nullopt, "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI empty", "", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI not a number", "abc", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI zero", "0", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI negative", "-3", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI 153", "153", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI &H99", "&H99", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI 42", "42", "N0XYZ", {{0x2A00, {}, 0x2AFF, {}}}, ""},
      {"SAMAPI with a fraction rounds", "12.6", "N0XYZ", {{0x0D00, {}, 0x0D00, {}}}, ""},
      {"SAMAPI reading stops at a letter", "42abc", "N0XYZ", {{0x2A00, {}, 0x2A00, {}}}, ""},
      {"AX 0101h is present", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x0101, {}}, {0x9901, {}, 0x9901, reply_one("N0XYA", "", "", "")}}, ""},
      // Which id the postal-code query uses is ours to choose: the
      // configured one, where the service was found.
      {"SAMAPI &H2A", "&H2A", "N0XYZ",
       {{0x2A00, {}, 0x2A01, {}},
        {0x2A01, request_one("N0XYZ"), 0x2A01, boston},
        {0x2A01, request_two("02101"), 0x2A01, {}}},
       "BOSTON MA 02101"},
      {"AX 0001h is absent", std::nullopt, "N0XYZ", {{0x9900, {}, 0x0001, {}}}, ""},
      {"AL other than 01h is absent", std::nullopt, "N0XYZ", {{0x9900, {}, 0x9902, {}}}, ""},
      {"present, no postal-code answer", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x9901, {}},
        {0x9901, request_one("N0XYZ"), 0x9901, boston},
        {0x9901, request_two("02101"), 0x9901, {}}},
       "BOSTON MA 02101"},
      {"echo with blanks around matches", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x9901, {}},
        {0x9901, {}, 0x9901, reply_one(" N0XYZ", "BOSTON", "MA", "021")}},
       "BOSTON MA 021"},
      {"echo differing in a letter", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, reply_one("N0XYA", "BOSTON", "MA", "02101")}}, ""},
      {"reply 1 is upper-cased", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, reply_one("n0xyz", "Boston", "ma", "ab1")}}, "BOSTON MA AB1"},
      {"place without terminator is empty", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, place_without_end()},
        {0x9901, request_two("02101"), 0x9901, {}}},
       "MA 02101"},
      {"region terminated at its first byte is empty", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, reply_one("N0XYZ", "BOSTON", "", "021")}}, "BOSTON 021"},
      {"all pieces empty gives no location", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, reply_one("N0XYZ", "", "", "")}}, ""},
      {"call beginning with V uses seven bytes and asks no postal code", std::nullopt, "VE3ABC",
       {{0x9900, {}, 0x9901, {}},
        {0x9901, request_one("VE3ABC"), 0x9901, reply_one("VE3ABC", "OTTAWA", "ON", "K1A0B1")}},
       "OTTAWA ON K1A0B1"},
      {"postal-code answer becomes the third piece", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, boston},
        {0x9901, request_two("02101"), 0x9901, reply_two("Suffolk*   ")}},
       "BOSTON MA Suffolk 02101"},
      {"empty postal-code answer", std::nullopt, "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, boston},
        {0x9901, request_two("02101"), 0x9901, reply_two("")}},
       "BOSTON MA 02101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("MAIL/QX3.MSG", crlf({routing(c.call + ".#A.B")}));
    VirtualScreen s;
    ScriptedService svc;
    for (const auto& e : c.script) svc.expect(e);
    std::optional<std::string> samapi = c.samapi;
    ScopedChdir here(st.dir());
    TovrinContext ctx{real, s, clock, svc,
                      [samapi](const std::string& name) {
                        return name == "SAMAPI" ? samapi : std::optional<std::string>();
                      },
                      ""};
    ASSERT_EQ(run_tovrin(ctx), 0);
    EXPECT_EQ(svc.left(), 0u);
    // left finds exchanges that did not happen, calls finds any beyond the script.
    EXPECT_EQ(svc.calls(), c.script.size());
    EXPECT_EQ(st.read("HLOOKUP.QX"), entry(c.call, ".#A.B", c.location));
  }
}

TEST_F(TovrinBlackbox, ChangedEntryGetsANewLocationLookup) {
  write_lookup(entry("N0ABC", ".#OLD.X", "", "940101"));
  add_message(3, {routing("N0ABC.#NEW.X")});
  service = &scripted;
  scripted.expect({0x9900, {}, 0x9901, {}});
  // A code of three digits keeps this to two calls, since no postal-code query follows.
  scripted.expect({0x9901, {}, 0x9901, reply_one("N0ABC", "BOSTON", "MA", "021")});
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(scripted.left(), 0u);
  EXPECT_EQ(lookup(), entry("N0ABC", ".#NEW.X", "BOSTON MA 021"));
  ASSERT_EQ(scripted.requests().size(), 2u);
  const auto& request = scripted.requests()[1];
  // Checked before the iterators below reach as far as byte 11. The call stands in the request
  // from offset 6.
  ASSERT_GE(request.size(), 512u);
  EXPECT_EQ(std::string(request.begin() + 6, request.begin() + 11), "N0ABC");
}

// ---------------------------------------------------------------- error trap

TEST_F(TovrinBlackbox, MissingSettingsFileIsReportedOnScreenAndInTheLog) {
  station.remove("PARMS.QX");
  station.write("ERROR.LOG", "earlier record\r\n");
  ASSERT_EQ(run(), 53);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 53  File NOT found   { PARMS.QX }");
  EXPECT_EQ(screen.row_trimmed(13), std::string(18, ' ') + "Last file opened was PARMS.QX");
  // Row 14 carries the hint about control characters for error 5; here it must stay blank.
  EXPECT_EQ(screen.row_trimmed(14), "");
  EXPECT_EQ(station.read("ERROR.LOG"), "earlier record\r\n" + log_record(53, "File NOT found   { PARMS.QX }", "PARMS.QX"));
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
  EXPECT_FALSE(station.exists("LAST.HDR"));
  EXPECT_FALSE(station.exists("TOVRIN.OUT"));
}

TEST_F(TovrinBlackbox, MissingMessageDirectoryIsPathNotFound) {
  write_state(" 2\r\n 1000\r\n");
  station.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=NOWHERE\\"}));
  ASSERT_EQ(run(), 76);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 76  Path not found");
  EXPECT_EQ(screen.row_trimmed(13), std::string(18, ' ') + "Last file opened was NOWHERE\\");
  EXPECT_EQ(station.read("ERROR.LOG"), log_record(76, "Path not found", "NOWHERE\\"));
  EXPECT_EQ(last_hdr(), " 2\r\n 1000\r\n");
}

TEST_F(TovrinBlackbox, ErrorLogThatCannotBeWrittenStillEndsTheRun) {
  station.remove("PARMS.QX");
  // A folder with this name makes the log impossible to open for writing. The run must still end
  // with 53, the first failure, and put the cursor back.
  station.make_dir("ERROR.LOG");
  ASSERT_EQ(run(), 53);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 53  File NOT found   { PARMS.QX }");
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
}

// The name is the file that failed, as configured, whatever was opened last.
TEST_F(TovrinBlackbox, TrapNamesTheFileThatFailed) {
  struct Case {
    const char* name;
    std::string parms;
    // The fault hits calls of this kind on a path with this text in it. In the row with none no
    // call is meant, and the run fails by itself because its base directory is missing.
    std::string op, path_part;
    int number;
    // Empty for 20, which has no text of its own: row 12 then ends after the number, and the log
    // has an empty line in its place.
    std::string message;  // what row 12 says after the number
    // For a failed rename this is the lookup file and not the temporary one.
    std::string last_file;
  } cases[] = {
      {"unlisted number while reading the settings", default_parms(), "open_lines", "PARMS.QX", 20, "", "PARMS.QX"},
      {"state file", default_parms(), "open_writer", "LAST.HDR", 70, "Permission denied", "LAST.HDR"},
      {"base directory missing (no injected fault)",
       crlf({";TOVRIN_DIR=NOWHERE\\", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}), "none", "",
       76, "Path not found", "NOWHERE\\LAST.HDR"},
      {"report start", default_parms(), "open_writer", "TOVRIN.OUT", 70, "Permission denied", "TOVRIN.OUT"},
      {"message search with MSG_FILE", default_parms(), "list", "", 76, "Path not found", "MAIL\\"},
      {"message search without MSG_FILE", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}),
       "list", "", 76, "Path not found", "MAIL\\"},
      {"message read", default_parms(), "open_lines", "QX3.MSG", 57, "Device I/O error", "MAIL\\QX3.MSG"},
      {"lookup file", default_parms(), "read_at", "HLOOKUP.QX", 57, "Device I/O error", "HLOOKUP.QX"},
      {"temporary lookup file", default_parms(), "open_writer", "HLOOKUP.TEM", 70, "Permission denied",
       "HLOOKUP.TEM"},
      {"lookup file replaced", default_parms(), "rename", "HLOOKUP", 57, "Device I/O error", "HLOOKUP.QX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", c.parms);
    st.write("LAST.HDR", " 2\r\n 1000\r\n");
    std::string big;
    for (int i = 0; i < 210; ++i) big += fifty(i);  // a full chunk first: read under the general trap
    st.write("HLOOKUP.QX", big);
    st.write("MAIL/QX3.MSG", crlf({routing("N0BB.#A.B")}));
    VirtualScreen s;
    PosixFileSystem posix;
    FaultyFileSystem faulty{posix};
    faulty.fail(c.op, c.path_part, c.number);
    ScopedChdir here(st.dir());
    TovrinContext ctx{faulty, s, clock, absent, [](const std::string&) { return std::optional<std::string>(); },
                      ""};
    EXPECT_EQ(run_tovrin(ctx), c.number);
    // The whole row of 80 is compared, so text left over behind the message would show.
    EXPECT_EQ(s.row(12), pad(std::string(11, ' ') + "Execution Error # " + std::to_string(c.number) + "  " + c.message, 80));
    EXPECT_EQ(s.row(13), pad(std::string(18, ' ') + "Last file opened was " + c.last_file, 80));
    EXPECT_EQ(st.read("ERROR.LOG"), log_record(c.number, c.message, c.last_file));
    // LAST.HDR still holds 2 whatever step failed, the opening of the state file itself included,
    // so the next run starts from the same message.
    EXPECT_EQ(st.read("LAST.HDR"), " 2\r\n 1000\r\n");
    EXPECT_EQ(st.read("HLOOKUP.QX"), big);
  }
}

// ---------------------------------------------------------------- the real binary

using hl::test::today_stamp;

TEST(TovrinBlackboxBinary, MissingSettingsFileEndsWithItsNumberAndTheExampleLines) {
  Station st;
  RunResult r = run_program(TOVRIN_BINARY, {}, st.dir());
  EXPECT_EQ(r.status, 53);
  EXPECT_EQ(r.out, "SRV>:Tovrin V2.13F : processing\n");
  // On plain output the first line lacks the 11 blanks it has on row 12 of the screen, while the
  // second keeps its 18.
  EXPECT_EQ(r.err, "Execution Error # 53  File NOT found   { PARMS.QX }\n"
                   "                  Last file opened was PARMS.QX\n"
                   "tovrin: PARMS.QX: File NOT found   { PARMS.QX }\n");
  // The date and time are the machine's: MM-DD-YYYY hh:mm:ss.
  const std::regex record(
      "\\*\\*\\* Tovrin \\*\\*\\* Execution error # 53\r\n[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
      "File NOT found   \\{ PARMS\\.QX \\}\r\nLast file opened PARMS\\.QX\r\n-{66}\r\n");
  EXPECT_TRUE(std::regex_match(st.read("ERROR.LOG"), record)) << st.read("ERROR.LOG");
  EXPECT_EQ(st.files(), std::vector<std::string>{"ERROR.LOG"});
}

TEST(TovrinBlackboxBinary, CommandTailIsTheArgumentsJoinedByBlanks) {
  // Four arguments and one argument with blanks must give the same tail, so it does not matter how
  // the shell splits them.
  for (const auto& args : {std::vector<std::string>{"UD", "R", "20", "O"}, std::vector<std::string>{"UD R 20 O"}}) {
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("LAST.HDR", " 40\r\n 1000\r\n");
    st.make_dir("MAIL");
    RunResult r = run_program(TOVRIN_BINARY, args, st.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(st.read("LAST.HDR"), " 20\r\n 1000\r\n");
  }
}

TEST(TovrinBlackboxBinary, PlainOutputCarriesNoControlBytesWhileTheFilesKeepThem) {
  Station st;
  st.write("PARMS.QX", default_parms());
  // Control bytes cannot come in through a routing line; an old entry
  // written by other means carries them into the report and the echo.
  st.write("HLOOKUP.QX", "N0AA        .#A.B\x1b[2J\x07 940101\r\n");
  st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#C.D")}));
  // Taken again after the run: if the date changed between, the stamp in the file is uncertain and
  // the test is skipped.
  const std::string before = today_stamp();
  RunResult r = run_program(TOVRIN_BINARY, {"S", "UD"}, st.dir());
  if (today_stamp() != before) GTEST_SKIP() << "the date changed during the run";
  ASSERT_EQ(r.status, 0) << r.err;
  for (char ch : r.out) {
    unsigned char b = static_cast<unsigned char>(ch);
    // The line feed is the one control byte allowed on plain output. Escape and bell from the old
    // entry must be gone there, though the report checked below still holds them.
    EXPECT_TRUE(b == '\n' || b >= 32) << "byte " << int(b) << " in " << r.out;
  }
  EXPECT_EQ(r.out.find('\x7f'), std::string::npos);
  EXPECT_NE(r.out.find("Compared  1  headers in  1  messages\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 1 headers in 1 messages 1 files changed\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("SRV>:Tovrin V2.13F : processing\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Tovrin Hlookup update N0AA        .#A.B"), std::string::npos) << r.out;
  EXPECT_NE(st.read("TOVRIN.OUT").find("N0AA        .#A.B\x1b[2J\x07 940101"), std::string::npos);
  // Escape and bell were part of the old address, which the new one replaces.
  EXPECT_EQ(st.read("HLOOKUP.QX"), "N0AA        .#C.D " + before + "\r\n");
}

}  // namespace
}  // namespace hl::test
