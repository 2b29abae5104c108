// A second outside look at pelmor: boundaries of the form and call-sign
// tests, date edits of unusual stamps, the purge-date reading, names that a
// line's first characters give to buckets, and what each kind of ending
// leaves on disk and on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

using hl::test::crlf;

const std::string kToday = "261223";  // the fixture's clock: 23 December 2026

class Blackbox2 : public PelmorTest {
 protected:
  // Interactive run in the current directory with the given date mode and
  // no purge: keys for dialogs 1 to 4.
  int run_interactive(char mode) {
    screen.push_keys(std::string("DN") + mode + "N");
    return run_pelmor();
  }
  // Interactive run with mode I and the purge-date entries typed in turn;
  // keys are the answers after the entries (the delete question).
  int run_purge(const std::vector<std::string>& entries, const std::string& keys) {
    screen.push_keys("DNIY" + keys);
    for (const auto& e : entries) screen.push_line(e);
    return run_pelmor();
  }
  // A clean slate between the rows of a table.
  void reset() {
    for (const auto& name : station.files()) station.remove(name);
    screen = hl::test::VirtualScreen{Position{5, 1}};
    commands.lines.clear();
  }
  int count_tone(int hertz) const {
    int n = 0;
    for (int t : screen.tones()) n += t == hertz;
    return n;
  }
};

// ---------------------------------------------------------------------------
// Form and call-sign tests at their boundaries. The tone tells a form reject
// (2000 Hz) from a content reject (10000 Hz).

TEST_F(Blackbox2, FormAndCallSignBoundaries) {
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
    reset();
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


// ---------------------------------------------------------------------------
// Date modes on stamps that are not quite stamps. A line is dated only when
// it ends in a blank and a valid YYMMDD; mode U looks only at whether the
// last six characters read as the number 0.

TEST_F(Blackbox2, DateModesOnUnusualTails) {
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
    reset();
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

// ---------------------------------------------------------------------------
// The purge date as typed: its numeric value, taken as YYMMDD in the window.

TEST_F(Blackbox2, PurgeDateTextsThatAreAccepted) {
  struct Case {
    std::string typed;
    std::string purged_stamp, kept_stamp;
  } cases[] = {
      {"940512.4", "940511", "940512"},  {"940511.6", "940511", "940512"}, {"+940512", "940511", "940512"},
      {"\t94 05 12", "940511", "940512"}, {"0940512", "940511", "940512"},  {"940512XYZ", "940511", "940512"},
      {"000229", "000228", "000229"},     {"000229", "991231", "000301"},   {kToday, "261222", kToday},
      {"810101", "801231", "810101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\", stamps " + c.purged_stamp + " and " + c.kept_stamp);
    reset();
    std::string purged = "N0AAA  .#ABC " + c.purged_stamp, kept = "N0BBB  .#ABC " + c.kept_stamp;
    write_lookup({purged, kept, "N0CCC  .#ABC"});
    ASSERT_EQ(run_purge({c.typed}, "Y"), 0);
    EXPECT_TRUE(screen.wrote(" Delete all files before " + c.typed + " <Y>es  <N>o  <Q>uit ?"));
    EXPECT_EQ(screen.bells(), 0);
    EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({kept, "N0CCC  .#ABC"}));
    EXPECT_EQ(station.read("PELMOR.REJ"), crlf({purged}));
  }
}

TEST_F(Blackbox2, PurgeDateTextsThatAreRefused) {
  const std::string refused[] = {"261224",   "010229", "2612230",     "-940512", "801231", "810100",
                                 "991232",   "940012", "99999999999", "",        "q",      " Q",
                                 "Q ",       "1e6",    "20000101",    "000000"};
  for (const auto& typed : refused) {
    SCOPED_TRACE("typed \"" + typed + "\"");
    reset();
    write_lookup({"N0AAA  .#ABC 940101"});
    // The refused text, then a quit at the next entry.
    ASSERT_EQ(run_purge({typed, "Q"}, ""), 0);
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_FALSE(screen.wrote(" Delete all files before "));
    EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
  }
}

TEST_F(Blackbox2, RetryCountKeepsCountingAcrossANoAtTheDeleteQuestion) {
  write_lookup({"N0AAA  .#ABC 940101"});
  // Two refused, one accepted and declined, two more refused: the fourth
  // refusal ends the run, so the last accepted date is never asked about.
  screen.push_keys("DNIYN");
  for (const char* e : {"1", "2", "940512", "3", "4", "940512"}) screen.push_line(e);
  screen.push_keys("Y");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_EQ(screen.bells(), 3);
  EXPECT_EQ(screen.lines_left(), 1u);
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
}

// ---------------------------------------------------------------------------
// Duplicates are judged on the first seven characters only.

TEST_F(Blackbox2, CallSignsLongerThanSevenAreDuplicatesOfTheirFirstSeven) {
  write_lookup({"N0XYZABC .#B 940101", "N0XYZAB .#A 940101", "N0XYZAC .#C 940101", "N0XYZ  .#D 940101"});
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"N0XYZ  .#D 940101", "N0XYZAB .#A 940101", "N0XYZAC .#C 940101"}));
  EXPECT_FALSE(station.exists("PELMOR.REJ"));
}

// ---------------------------------------------------------------------------
// Automatic mode writes the status line and the reject summary, nothing else.

TEST_F(Blackbox2, AutomaticModeTouchesOnlyRowTwentyFour) {
  write_lookup({"N0XYZ  .#A 940101", "N0XYZ  .#B 940101", "bad line.", "K1AB .#C 940101"});
  EXPECT_EQ(run_pelmor("a"), 0);
  const std::string status = "SRV>:Pelmor V2.13B Processing Hlookup.qx" + std::string(20, ' ');
  const std::string summary = (" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')).substr(0, 79);
  ASSERT_EQ(screen.writes().size(), 2u);
  EXPECT_EQ(screen.writes()[0].at, (Position{24, 1}));
  EXPECT_EQ(screen.writes()[0].text, status);
  EXPECT_EQ(screen.writes()[1].at, (Position{24, 1}));
  EXPECT_EQ(screen.writes()[1].text, summary);
  EXPECT_EQ(screen.row(24), summary + " ");
  EXPECT_EQ(screen.clears(), 0);
  EXPECT_EQ(screen.bells(), 0);
  EXPECT_TRUE(screen.tones().empty());
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"K1AB .#C 940101", "N0XYZ  .#A 940101"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad line."}));
}

TEST_F(Blackbox2, InteractiveFinalCompilationFollowsTheSummaryDirectly) {
  station.write("PELMOR.REJ", crlf({"old"}));
  write_lookup({"N0XYZ  .#A 940101", "bad line."});
  screen.push_keys("DNIN" "A");
  EXPECT_EQ(run_pelmor(), 0);
  const auto& w = screen.writes();
  const std::string summary = (" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')).substr(0, 79);
  std::size_t i = 0;
  while (i < w.size() && w[i].text != summary) ++i;
  ASSERT_LT(i + 1, w.size());
  EXPECT_EQ(w[i].at, (Position{24, 1}));
  // It does not fit in the one column left on row 24, so it starts the row
  // below rather than breaking after its first letter.
  EXPECT_EQ(w[i + 1].at, (Position{25, 1}));
  EXPECT_EQ(w[i + 1].text, "Final compilation is taking place");
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"old", "bad line."}));
}

// ---------------------------------------------------------------------------
// Names in other case: the work files and the lookup file of a station
// copied from a DOS machine may be in lower case.

TEST_F(Blackbox2, LowerCaseWorkFilesAreRemovedToo) {
  write_lookup({"N0XYZ  .#A 940101"});
  station.write("stale.hlf", "N9OLD  .#OLD 940101\r\n");
  station.write("k.hlf", "K9OLD  .#OLD 940101\r\n");
  station.write("NOTES.TXT", "keep me\r\n");
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.QX", "NOTES.TXT"}));
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"N0XYZ  .#A 940101"}));
}

TEST_F(Blackbox2, LowerCaseLookupFileIsReplacedNotJoinedByASecondOne) {
  for (bool with_old : {false, true}) {
    SCOPED_TRACE(with_old ? "with an old backup" : "without an old backup");
    reset();
    station.write("hlookup.qx", crlf({"W1AW  .#B 940101", "N0XYZ  .#A 940101"}));
    if (with_old) station.write("hlookup.old", crlf({"OLD1  .#OLD 940101"}));
    EXPECT_EQ(run_pelmor("A"), 0);
    auto files = station.files();
    ASSERT_EQ(files.size(), with_old ? 2u : 1u) << ::testing::PrintToString(files);
    std::string lookup = files[0] == "hlookup.qx" || files[0] == "HLOOKUP.QX" ? files[0] : files[1];
    EXPECT_EQ(station.read(lookup), crlf({"N0XYZ  .#A 940101", "W1AW  .#B 940101"}));
    if (with_old) {
      std::string old = lookup == files[0] ? files[1] : files[0];
      EXPECT_EQ(station.read(old), crlf({"W1AW  .#B 940101", "N0XYZ  .#A 940101"}));
    }
  }
}

// ---------------------------------------------------------------------------
// First characters that are wildcards or separators name buckets too.

TEST_F(Blackbox2, WildcardFirstCharacterKeepsItsLinesInOrder) {
  write_lookup({"N0XYZ  .#A 940101", "*0 .#B 940101", "'1 .#C 940101", "+2 .#D 940101"});
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"'1 .#C 940101", "*0 .#B 940101", "+2 .#D 940101", "N0XYZ  .#A 940101"}));
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

TEST_F(Blackbox2, SeparatorFirstCharacterNeverWritesOutsideTheWorkDirectory) {
  // Refuse, as a DOS disk would, any bucket outside the station folder; the
  // log then shows whether one was tried.
  fs.fail("open_writer", "/.HLF", 64, 0, true);
  write_lookup({"N0XYZ  .#A 940101", "/0 .#B 940101"});
  EXPECT_EQ(run_pelmor("A"), 64);
  for (const auto& entry : fs.log()) EXPECT_NE(entry.rfind("open_writer /", 0), 0u) << entry;
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 64  Bad file name");
  EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file /.HLF");
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"N0XYZ  .#A 940101", "/0 .#B 940101"}));
}

// A one-character call sign in a bucket that is split again gives a
// sub-bucket whose name holds a blank; one with "*" a name that looks like
// a pattern. Both are sorted and merged like any other.
TEST_F(Blackbox2, SubBucketNamesWithABlankOrAStar) {
  auto lines = bucket_lines('1', 64000);
  lines.push_back("1 .#ONE 940101");
  lines.push_back("1*X .#STAR 940101");
  lines.push_back("1!X .#BANG 940101");
  std::vector<std::string> expected = lines;
  std::sort(expected.begin(), expected.end());
  std::reverse(lines.begin(), lines.end());
  write_lookup(lines);
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(expected));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
}


// ---------------------------------------------------------------------------
// Which file the error trap names at each step, and what stays on disk.

TEST_F(Blackbox2, TrapNamesTheFileInHandAtEachStep) {
  struct Case {
    const char* step;
    std::string op, path_part;
    int number;
    int skip;
    std::string message, named;
  } cases[] = {
      // The last line of the K bucket goes to this sub-bucket.
      {"removal of old work files", "remove", "OLD.HLF", 70, 0, "Permission denied", "*.HLF"},
      {"opening a bucket", "open_writer", "N.HLF", 61, 0, "Disk full", "N.HLF"},
      // The size test of a bucket does not change the name.
      {"size test of a bucket", "size", "K.HLF", 57, 0, "Device I/O error", "N.HLF"},
      {"writing a sub-bucket", "write", "K0.HLF", 61, 0, "Disk full", "K0.HLF"},
      // The first removal that matches is 0SRTCK.HLF, the sort test's output.
      {"deleting a split bucket", "remove", "K.HLF", 75, 1, "Path/File access error", "last sub-bucket"},
      // Nothing sets the name between the re-split and the first sort.
      {"creating the merged file", "open_writer", "HLOOKUP.HLF", 61, 0, "Disk full", "last sub-bucket"},
      {"reading the second sort output", "open_lines", "SORT.HLF", 57, 1, "Device I/O error", "KA.HLF"},
      {"writing the new file", "write", "HLOOKUP.NEW", 61, 0, "Disk full", "N.HLF"},
      {"a number without a message", "open_writer", "HLOOKUP.NEW", 20, 0, "", "N.HLF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    reset();
    hl::test::FaultyFileSystem faulty{posix};
    faulty.fail(c.op, c.path_part, c.number, c.skip);
    auto lines = bucket_lines('K', 64000);
    const std::string last_sub = std::string("K") + lines.back()[1] + ".HLF";
    const std::string named = c.named == "last sub-bucket" ? last_sub : c.named;
    lines.push_back("N0XYZ  .#A 940101");
    write_lookup(lines);
    const std::string before = station.read("HLOOKUP.QX");
    station.write("OLD.HLF", "stale\r\n");
    EXPECT_EQ(run_on(faulty, "A"), c.number);
    EXPECT_EQ(screen.row_trimmed(12),
              std::string(11, ' ') + "Execution Error # " + std::to_string(c.number) + (c.message.empty() ? "" : "  " + c.message));
    EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file " + named);
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_EQ(screen.cursor(), (Position{5, 1}));
    EXPECT_EQ(station.read("HLOOKUP.QX"), before);
    EXPECT_FALSE(station.exists("HLOOKUP.OLD"));
  }
}

TEST_F(Blackbox2, MissingTempDirectoryIsNamedAsTheSortTest) {
  env["TEMP"] = station.path("nowhere");
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("TNIN");
  EXPECT_EQ(run_pelmor(), 76);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 76  Path not found");
  EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file SORT.EXE");
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

// ---------------------------------------------------------------------------
// A work directory elsewhere: the new file goes there, the reject file stays
// in the current directory, and only a reject file there is asked about.

TEST_F(Blackbox2, WorkDirectoryHoldsTheNewFileAndTheCurrentOneTheRejects) {
  station.make_dir("ram");
  env["TEMP"] = station.path("ram");
  station.write("ram/PELMOR.REJ", crlf({"not ours"}));
  write_lookup({"W1AW  .#B 940101", "N0XYZ  .#A 940101", "bad line."});
  screen.push_keys("TNIN");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_FALSE(screen.wrote("Pelmor has located a Pelmor.rej"));
  EXPECT_EQ(station.read("ram/HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101", "W1AW  .#B 940101"}));
  EXPECT_EQ(station.read("ram/PELMOR.REJ"), crlf({"not ours"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad line."}));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_EQ(station.files("ram"), (std::vector<std::string>{"HLOOKUP.NEW", "PELMOR.REJ"}));
  EXPECT_TRUE(screen.wrote("New Hlookup file is now " + station.path("ram") + "/HLOOKUP.NEW "));
  EXPECT_TRUE(screen.wrote("Be sure to replace your present HLOOKUP.QX file with it now !"));
  EXPECT_EQ(commands.lines.front(),
            "SORT < " + station.path("ram") + "/1A.HLF > " + station.path("ram") + "/0SRTCK.HLF");
}

TEST_F(Blackbox2, KillingTheOldRejectFileWithNoNewRejectsLeavesNoSummary) {
  station.write("PELMOR.REJ", crlf({"old reject"}));
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("DNIN" "k");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_FALSE(station.exists("PELMOR.REJ"));
  EXPECT_FALSE(screen.wrote("Rejected files have been added"));
  EXPECT_FALSE(screen.wrote("Final compilation is taking place"));
  EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101"}));
}

TEST_F(Blackbox2, MissingInputIsTrappedBeforeTheRejectFileQuestion) {
  station.write("PELMOR.REJ", crlf({"old reject"}));
  screen.push_keys("DNIN" "K");
  EXPECT_EQ(run_pelmor(), 53);
  EXPECT_FALSE(screen.wrote("Pelmor has located a Pelmor.rej"));
  EXPECT_EQ(screen.keys_left(), 1u);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 53  File NOT found   { HLOOKUP.QX }");
  EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file HLOOKUP.QX");
  EXPECT_EQ(station.files(), std::vector<std::string>{"PELMOR.REJ"});
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"old reject"}));
}


// ---------------------------------------------------------------------------
// TEMP: an empty value is no value; one that already ends in "/" is not
// given a second one.

TEST_F(Blackbox2, EmptyTempIsNoTempAndATrailingSeparatorIsKept) {
  env["TEMP"] = "";
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("Q");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_FALSE(screen.wrote("A temporary directory has been detected"));

  reset();
  station.make_dir("ram");
  env["TEMP"] = station.path("ram") + "/";
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("TNIN");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_TRUE(screen.wrote("This directory " + station.path("ram") + "/ will be used if selected below"));
  EXPECT_EQ(commands.lines.front(),
            "SORT < " + station.path("ram") + "/1A.HLF > " + station.path("ram") + "/0SRTCK.HLF");
  EXPECT_EQ(station.read("ram/HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101"}));
}

// The bucket is measured as written, after its lines were given stamps.
TEST_F(Blackbox2, StampsAddedByModeUCanTakeABucketToTheSplitSize) {
  for (char mode : {'I', 'U'}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    reset();
    auto lines = bucket_lines('K', 63981);
    lines.push_back("K9ZZZ  .#X");  // 12 bytes with its line end; 19 once stamped
    ASSERT_EQ(crlf(lines).size(), 63993u);
    write_lookup(lines);
    ASSERT_EQ(run_interactive(mode), 0);
    bool split = std::find(commands.lines.begin(), commands.lines.end(), "SORT < K0.HLF > SORT.HLF") != commands.lines.end();
    EXPECT_EQ(split, mode == 'U');
    if (mode == 'U') lines.back() += " " + kToday;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf(lines));
  }
}

// A purged line goes to the reject file as read; the lines that stay are
// re-dated as the mode says.
TEST_F(Blackbox2, PurgeTogetherWithTodayOrRemove) {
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
    reset();
    write_lookup({"N0CCC  .#ABC", "N0BBB  .#ABC { Town } 940101", "N0AAA  .#ABC 931231"});
    screen.push_keys(std::string("DN") + c.mode + "Y" + "\r");
    screen.push_line("940101");
    ASSERT_EQ(run_pelmor(), 0);
    EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({c.kept_dated, c.undated}));
    EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"N0AAA  .#ABC 931231"}));
    EXPECT_TRUE(screen.wrote("Rejected because of Date"));
  }
}


// ---------------------------------------------------------------------------
// The real binary driven from a script that stops short.

TEST(Blackbox2Binary, ScriptEndingAtTheRejectFileQuestionQuitsCleanly) {
  hl::test::Station st;
  st.write("HLOOKUP.QX", crlf({"N0XYZ  .#A 940101", "bad line."}));
  st.write("PELMOR.REJ", crlf({"old reject"}));
  st.write("OLD.HLF", "stale\r\n");
  auto r = hl::test::run_program(PELMOR_BINARY, {}, st.dir(), {{"TEMP", "\x01"}}, "dnin");
  EXPECT_EQ(r.status, 0);
  // The old work files were already removed; the reject file is as it was.
  EXPECT_EQ(st.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_EQ(st.read("PELMOR.REJ"), crlf({"old reject"}));
  EXPECT_EQ(st.read("HLOOKUP.QX"), crlf({"N0XYZ  .#A 940101", "bad line."}));
}

TEST(Blackbox2Binary, TypedDirectoryWithABackslashHoldsTheWorkFiles) {
  hl::test::Station st;
  st.make_dir("ram");
  st.write("HLOOKUP.QX", crlf({"W1AW  .#B 940101", "N0XYZ  .#A 940101"}));
  auto r = hl::test::run_program(PELMOR_BINARY, {}, st.dir(), {{"TEMP", "\x01"}}, "Aram\\\nNIN");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(st.read("ram/HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101", "W1AW  .#B 940101"}));
  EXPECT_EQ(st.files("ram"), std::vector<std::string>{"HLOOKUP.NEW"});
  EXPECT_EQ(st.files(), std::vector<std::string>{"HLOOKUP.QX"});
  EXPECT_NE(r.out.find("New Hlookup file is now ram\\HLOOKUP.NEW"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace hl::maint::test
