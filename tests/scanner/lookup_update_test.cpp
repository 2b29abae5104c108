// SPDX-License-Identifier: GPL-3.0-or-later
// The lookup file after a run: entries changed in place, stations appended,
// the size test, the temporary file beside it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/scanner/tovrin_fixture.h"

namespace hl::test {
namespace {

// Gives these tests a suite name of their own on top of the shared fixture. PARMS.QX is in place
// before each test; tests that build a Station of their own write it there again, as they do not
// use the fixture's.
class LookupUpdateTest : public TovrinRunTest {
 protected:
  // A station with the usual settings and its message folder.
  void SetUp() override { write_parms(); }
};

// The size test guards against a damaged read, not against the run's own
// doing: dropped blanks and blank lines and rewrites to shorter addresses
// make the new file shorter, and it replaces the old one.
TEST_F(LookupUpdateTest, TheRunsOwnEditsAndDroppedEndsNeverKeepTheOldFile) {
  std::vector<std::string> long_addresses, routes, short_entries;
  for (int i = 0; i < 6; ++i) {
    std::string call = "N0L" + std::to_string(10 + i);
    long_addresses.push_back(call + "       .#A.LONG.ADDRESS.OF.THIRTY.CHARS.NA 940101");
    routes.push_back(route(":" + call + ".#A.NA"));
    short_entries.push_back(call + "       .#A.NA 941231");
  }
  struct Case {
    const char* name;
    std::string old;
    std::vector<std::string> routing;
    std::string want;
  };
  const std::string kept = crlf({"N0AAA       .#A.B 940101"});
  const Case cases[] = {
      {"100 trailing blanks", kept + std::string(100, ' '), {route(":N0AAA.#A.B")}, kept},
      {"99 trailing blanks", kept + std::string(99, ' '), {route(":N0AAA.#A.B")}, kept},
      {"trailing blank lines and Ctrl-Z",
       kept + crlf(std::vector<std::string>(300, "")) + "\x1a",
       {route(":N0AAA.#A.B")},
       kept},
      {"leading blank lines", crlf(std::vector<std::string>(300, "")) + kept, {route(":N0AAA.#A.B")}, kept},
      {"six addresses 30 bytes shorter", crlf(long_addresses), routes, crlf(short_entries)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_station();
    write_parms();
    write_state(9);
    station.write("HLOOKUP.QX", c.old);
    add_message(10, c.routing);

    EXPECT_EQ(run_tovrin(), 0);
    EXPECT_EQ(lookup(), c.want);
    EXPECT_FALSE(station.exists("HLOOKUP.TEM"));
    EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
  }
}

// Stations with a location move while no callbook answers: the rewrites
// keep what the file knew, the new file is installed, and what the report
// and the update message list is what the file holds.
TEST_F(LookupUpdateTest, LocatedStationsMovingWithoutACallbookKeepTheirLocations) {
  write_parms();
  write_state(9);
  // The lists are built in step: the new line differs from the old one in address and date, and
  // the text between the braces is the same.
  std::vector<std::string> old_lines, routes, new_lines;
  for (int i = 0; i < 6; ++i) {
    std::string call = "N0L" + std::to_string(10 + i);
    old_lines.push_back(call + "       .#OLD.ST.USA.NA { SPRINGFIELD IL 6270" + std::to_string(i) + " } 940101");
    routes.push_back(route(":" + call + ".#NEW.ST.USA.NA"));
    new_lines.push_back(call + "       .#NEW.ST.USA.NA { SPRINGFIELD IL 6270" + std::to_string(i) + " } 941231");
  }
  write_lookup(old_lines);
  add_message(10, routes);

  // Run with "UD" so that the update message is written to NETCOL.OUT and can be held against the
  // lookup file.
  EXPECT_EQ(run_tovrin("UD"), 0);
  EXPECT_EQ(lookup(), crlf(new_lines));
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
  std::string netcol = station.read("NETCOL.OUT");
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(netcol.find("@:N0L" + std::to_string(10 + i) + ".#NEW.ST.USA.NA\r\n"), std::string::npos) << i;
  // The message has to close with its /EX line, after the stations.
  EXPECT_EQ(netcol.substr(netcol.size() - 5), "/EX\r\n");
}

// Reads of the lookup file that reach its end come back `missing` bytes
// short, as a failing disk or a file cut while it is read gives them.
class ShortReadFileSystem : public FaultyFileSystem {
 public:
  // Wraps the given file system, and what is not overridden here behaves as in FaultyFileSystem.
  ShortReadFileSystem(FileSystem& real, std::size_t missing) : FaultyFileSystem(real), missing_(missing) {}
  std::string read_at(const std::string& path, long long offset, std::size_t count) override {
    // The full read is made first and cut afterwards, so the base class still logs it and applies
    // its own faults.
    std::string bytes = FaultyFileSystem::read_at(path, offset, count);
    // Reads that stop before the end of the file come back whole. The test goes by the name as the
    // settings give it, so no other file is affected.
    if (path == "HLOOKUP.QX" && offset + static_cast<long long>(count) >= size(path))
      bytes.resize(bytes.size() > missing_ ? bytes.size() - missing_ : 0);
    return bytes;
  }

 private:
  // Bytes cut from the end of a read. The cut stops at an empty string when the read is no longer
  // than this; without that test the unsigned subtraction would wrap round to a huge size.
  std::size_t missing_;
};

// A new file 100 bytes or more short of what the old one and this run's
// edits should give is not installed, and the run says so everywhere; the
// update message is not sent and LAST.HDR stays, so the next run does it
// all again.
TEST_F(LookupUpdateTest, NewFileShortOfTheRunsEditsKeepsTheOldOneAndSaysSo) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("K1A" + std::to_string(100 + i) + "      .#F.G 940101");
  lines[0] = "N0ABC       .#OLD 940101";
  const std::string old = crlf(lines);
  const std::string old_netcol = crlf({"SP NETCOL < N0SYS", "earlier message", "/EX"});
  for (std::size_t missing : {99, 100}) {
    SCOPED_TRACE(missing);
    clear_station();
    errors.str("");
    write_parms();
    write_state(9);
    station.write("HLOOKUP.QX", old);
    station.write("NETCOL.OUT", old_netcol);
    add_message(10, {route(":N0ABC.#NEW"), route(":N0XYZ.#A.B")});
    ShortReadFileSystem damaged(real, missing);

    if (missing == 99) {
      // Within the tolerance: installed, whatever the read lost.
      EXPECT_EQ(run_on(damaged, "UD"), 0);
      EXPECT_NE(lookup(), old);
      EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
      EXPECT_NE(station.read("NETCOL.OUT"), old_netcol);
      continue;
    }
    EXPECT_EQ(run_on(damaged, "UD"), kLookupNotInstalledStatus);
    const std::string why =
        "HLOOKUP.QX NOT replaced: its new copy came out 100 bytes short of what this run's changes should give";
    EXPECT_EQ(lookup(), old);
    EXPECT_FALSE(station.exists("HLOOKUP.TEM"));
    EXPECT_EQ(station.read("LAST.HDR"), " 9\r\n 1000\r\n");
    EXPECT_EQ(station.read("NETCOL.OUT"), old_netcol);
    EXPECT_EQ(
        station.read("TOVRIN.OUT"),
        report_header("N0SYS") +
            crlf({"Compared  2  headers in  1  messages", "By Tovrin on 12-31-1994 at 23:59:59", "",
                  "Tovrin Hlookup update N0ABC       .#OLD 940101", "Changed file entry to N0ABC       .#NEW  941231",
                  "", "Hlookup file appended with N0XYZ       .#A.B 941231", "", "Tovrin Hlookup update failed: " + why,
                  ""}));
    EXPECT_EQ(station.read("ERROR.LOG"), crlf({"*** Tovrin *** Execution error # 91", "12-31-1994 23:59:59", why,
                                               "Last file opened HLOOKUP.QX", kHyphens}));
    EXPECT_EQ(errors.str(), "tovrin: " + why + "; LAST.HDR not advanced\n");
    // Nothing counts as changed.
    EXPECT_EQ(screen.row(24).substr(0, 79), summary(2, 1, 0));
  }
}

// A callbook that is there but cannot answer (busy past its wait, or
// broken) is not the same as one that knows no location: the entries are
// written as without one, the changed entry keeps its old location, and
// the report and standard error say so once.
TEST_F(LookupUpdateTest, CallbookThatCannotAnswerIsReportedOnceAndTheEntriesAreStillWritten) {
  write_parms();
  write_state(9);
  write_lookup({"N0ABC       .#OLD { OLD TOWN } 940101"});
  add_message(10, {route(":N0ABC.#NEW"), route(":N0XYZ.#A.B"), route(":K1ABC.#C.D")});
  for (int i = 0; i < 3; ++i) {
    service.expect({0x9900, {}, 0x9901, {}});  // installed
    service.expect({0x9901, {}, 0x99FF, {}});  // but the query failed
  }

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(service.left(), 0u);
  EXPECT_EQ(lookup(),
            crlf({"N0ABC       .#NEW { OLD TOWN } 941231", "N0XYZ       .#A.B 941231", "K1ABC       .#C.D 941231"}));
  const std::string why =
      "the callbook could not be read (busy or failed): 3 entries were written without a new "
      "location";
  EXPECT_EQ(station.read("TOVRIN.OUT"),
            report_header("N0SYS") +
                crlf({"Compared  3  headers in  1  messages", "By Tovrin on 12-31-1994 at 23:59:59", "",
                      "Tovrin Hlookup update N0ABC       .#OLD { OLD TOWN } 940101",
                      "Changed file entry to N0ABC       .#NEW  { OLD TOWN } 941231", "",
                      "Hlookup file appended with N0XYZ       .#A.B 941231", "",
                      "Hlookup file appended with K1ABC       .#C.D 941231", "", "Tovrin Hlookup update: " + why, ""}));
  EXPECT_EQ(errors.str(), "tovrin: " + why + "\n");
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
}

// A callbook that knows nothing of the stations is no failure: nothing said.
TEST_F(LookupUpdateTest, CallbookWithoutTheStationsSaysNothing) {
  write_parms();
  write_state(9);
  write_lookup({"K6ABC       .#NCA.CA 940101"});
  add_message(10, {route(":N0XYZ.#A.B")});
  service.expect({0x9900, {}, 0x9901, {}});
  // The query succeeds, but the reply is all blanks, so the call echoed in it does not match N0XYZ
  // and no location is taken.
  service.expect({0x9901, {}, 0x9901, std::vector<std::uint8_t>(600, ' ')});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(station.read("TOVRIN.OUT").find("callbook"), std::string::npos);
  EXPECT_EQ(errors.str(), "");
}

// Duplicates and exclusions compare the call as written, so the same
// station in two cases makes two rows: the second rewrites what the first
// wrote. A lower-case call is not excluded. The echo follows the report.
TEST_F(LookupUpdateTest, SameCallInTwoCasesIsRewrittenTwiceAndALowerCaseCallEscapesTheExclusionList) {
  write_parms();
  write_state(9);
  write_lookup({"N0ABC       .#OLD.ST 940101"});
  station.write("UPDATE.NOT", crlf({"N0XYZ"}));
  add_message(10, {route(":n0abc.#one.st"), route(":N0ABC.#TWO.ST"), route(":n0xyz.#x.y"), route(":N0XYZ.#Z.Z")});

  EXPECT_EQ(run_tovrin("S"), 0);
  EXPECT_EQ(lookup(), crlf({"N0ABC       .#TWO.ST 941231", "N0XYZ       .#X.Y 941231"}));
  EXPECT_EQ(
      station.read("TOVRIN.OUT"),
      report_header("N0SYS") + crlf({"Compared  4  headers in  1  messages", "By Tovrin on 12-31-1994 at 23:59:59", "",
                                     "Tovrin Hlookup update N0ABC       .#OLD.ST 940101",
                                     "Changed file entry to N0ABC       .#ONE.ST  941231", "",
                                     "Tovrin Hlookup update N0ABC       .#ONE.ST 941231",
                                     "Changed file entry to N0ABC       .#TWO.ST  941231", "",
                                     "Hlookup file appended with N0XYZ       .#X.Y 941231", ""}));
  EXPECT_EQ(
      screen.echo_lines(),
      (std::vector<std::string>{
          "Compared  4  headers in  1  messages", "Tovrin Hlookup update N0ABC       .#OLD.ST 940101",
          "Changed file entry to N0ABC       .#ONE.ST 941231", "Tovrin Hlookup update N0ABC       .#ONE.ST 941231",
          "Changed file entry to N0ABC       .#TWO.ST 941231", "Hlookup file appended with N0XYZ       .#X.Y 941231",
          "By Tovrin on 12-31-1994 at 23:59:59"}));
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(4, 1, 3));
}

// The append pass looks for the padded call anywhere in the final piece:
// "N0XY" plus three blanks stands inside the entry of AN0XY, so N0XY is
// neither changed nor appended. N0QQ, inside an address and followed by a
// dot, is appended.
TEST_F(LookupUpdateTest, PaddedCallInsideAnotherEntryKeepsItFromBeingAppended) {
  write_parms();
  write_state(9);
  write_lookup({"AN0XY       .#A.B 940101", "K1ABC       .#N0QQ.X 940101"});
  add_message(10, {route(":N0XY.#C.D"), route(":N0QQ.#E.F")});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"AN0XY       .#A.B 940101", "K1ABC       .#N0QQ.X 940101", "N0QQ        .#E.F 941231"}));
  std::string report = station.read("TOVRIN.OUT");
  EXPECT_EQ(report.find("N0XY "), std::string::npos) << report;
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(2, 1, 1));
}

// A full chunk is upper-cased before the update pass, so a lower-case entry
// there is found and its old line reported in upper case; in the final
// piece a lower-case entry is not found and its station is appended again.
TEST_F(LookupUpdateTest, LowerCaseEntryIsFoundInAFullChunkButNotInTheFinalPiece) {
  write_parms();
  write_state(9);
  std::vector<std::string> lines{"n0abc       .#old { Boston } 940101"};
  for (int i = 0; i < 420; ++i) {
    char call[8];
    std::snprintf(call, sizeof call, "K1A%03d", i);
    lines.push_back(std::string(call) + "      .#f.g 940101");  // 26 bytes each with CR LF
  }
  lines.push_back("n0xyz       .#old 940101");
  std::string old = crlf(lines);
  ASSERT_GT(old.size(), 10000u);
  ASSERT_LT(old.size(), 20000u);
  station.write("HLOOKUP.QX", old);
  add_message(10, {route(":N0ABC.#NEW"), route(":N0XYZ.#OLD")});

  EXPECT_EQ(run_tovrin(), 0);

  // The first chunk ends at the last line end within the first 10000 bytes.
  std::size_t cut = old.rfind('\n', 9999) + 1;
  std::string chunk = old.substr(0, cut);
  for (char& ch : chunk) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string first_line_old = "N0ABC       .#OLD { BOSTON } 940101\r\n";
  ASSERT_EQ(chunk.rfind(first_line_old, 0), 0u);
  // The rewrite keeps the location, upper-cased with its chunk.
  std::string expected = "N0ABC       .#NEW { BOSTON } 941231\r\n" + chunk.substr(first_line_old.size()) +
                         old.substr(cut) + "N0XYZ       .#OLD 941231\r\n";
  EXPECT_EQ(lookup(), expected);
  EXPECT_EQ(
      station.read("TOVRIN.OUT"),
      report_header("N0SYS") + crlf({"Compared  2  headers in  1  messages", "By Tovrin on 12-31-1994 at 23:59:59", "",
                                     "Tovrin Hlookup update N0ABC       .#OLD { BOSTON } 940101",
                                     "Changed file entry to N0ABC       .#NEW  { BOSTON } 941231", "",
                                     "Hlookup file appended with N0XYZ       .#OLD 941231", ""}));
}

// The temporary name comes from the first "." of the file name: a leftover
// of that name is used and gone after the run, a file of the name the dot
// in the directory (or a later dot) would give is never touched.
TEST_F(LookupUpdateTest, TemporaryNameIsTakenFromTheFirstDotOfTheFileName) {
  struct Case {
    const char* configured;
    const char* on_disk;
    const char* temporary;
    const char* bystander;
  };
  // In the first row a later dot would give HL.A.TEM, and in the third the dot of the folder would
  // give DATA.TEM. Without a dot the letters TEM are put straight behind the name, so HLOOKUP
  // becomes HLOOKUPTEM.
  const Case cases[] = {
      {"HL.A.B", "HL.A.B", "HL.TEM", "HL.A.TEM"},
      {"HLOOKUP", "HLOOKUP", "HLOOKUPTEM", "HLOOKUP.TEM"},
      {"DATA.DIR\\HLOOKUP.QX", "DATA.DIR/HLOOKUP.QX", "DATA.DIR/HLOOKUP.TEM", "DATA.TEM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    clear_station();
    write_parms(c.configured);
    write_state(9);
    station.write(c.on_disk, crlf({"K1ZZZ       .#Q.R 940101"}));
    // Its text must not turn up in the new lookup file, so the old content has to be thrown away
    // before writing.
    station.write(c.temporary, "left by an earlier run\r\n");
    station.write(c.bystander, "someone else's\r\n");
    // A station the file does not have, so that the run has something to write.
    add_message(10, {route(":N0AAA.#A.B")});

    EXPECT_EQ(run_tovrin(), 0);
    EXPECT_EQ(station.read(c.on_disk), crlf({"K1ZZZ       .#Q.R 940101", "N0AAA       .#A.B 941231"}));
    EXPECT_FALSE(station.exists(c.temporary));
    // A file that merely has a similar name belongs to somebody else and must keep its bytes.
    EXPECT_EQ(station.read(c.bystander), "someone else's\r\n");
  }
}

// The final piece loses the control characters it starts with, blank lines
// included, as well as what trails its last entry.
TEST_F(LookupUpdateTest, SmallLookupFileLosesLeadingBlankLinesAndTrailingJunk) {
  write_parms();
  write_state(9);
  // Two blank lines and a tab stand before the first entry; a blank, a tab, an empty line and
  // Ctrl-Z follow the last. The end of the first entry lies in the middle and is left as it is.
  station.write("HLOOKUP.QX", "\r\n\r\n\tN0AAA       .#A.B 940101\r\nK1BBB       .#C.D 940101 \t\r\n\r\n\x1a");
  // The same address as stored, so the clean-up is seen without any change of an entry.
  add_message(10, {route(":K1BBB.#C.D")});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"N0AAA       .#A.B 940101", "K1BBB       .#C.D 940101"}));
}

TEST_F(LookupUpdateTest, NoHarvestedPairLeavesLookupFileAloneAndWritesNoComparedLines) {
  // Long enough, and unlike anything the program writes, so that any write to the report would
  // show.
  const std::string old_report = std::string(2000, 'x') + "\r\n";
  station.write("TOVRIN.OUT", old_report);
  write_lookup_bytes(entry("N0ABC", ".#A.B", "", "940101"));
  // Two lines without a routing line give no row, and without a row there is nothing to compare.
  add_message(3, {"From: x", "no routing line here"});
  ASSERT_EQ(run_tovrin("O"), 0);
  EXPECT_EQ(lookup(), entry("N0ABC", ".#A.B", "", "940101"));
  EXPECT_EQ(report(), old_report);
  // The message was read all the same, so its number is recorded and the next run does not open it
  // again.
  EXPECT_EQ(last_hdr(), " 3\r\n 1000\r\n");
  // Stronger than comparing contents: no logged operation may name the lookup file, so it was not
  // rewritten with equal bytes either.
  for (const auto& line : fs.log()) EXPECT_EQ(line.find("HLOOKUP"), std::string::npos) << line;
}

TEST_F(LookupUpdateTest, UpdatePassRewritesChangedEntriesInPlaceAndAppendsTheRest) {
  struct Case {
    const char* name;
    std::string old_lookup;
    std::vector<std::string> harvested;  // "CALL.ADDRESS"
    std::string new_lookup;
    std::string report_body;  // after the Compared block
  } cases[] = {
      {"longer stored address counts as unchanged",
       entry("N0ABC", ".#A.B.C.D", "", "940101"),
       {"N0ABC.#A.B.C"},
       entry("N0ABC", ".#A.B.C.D", "", "940101"),
       ""},
      {"longer harvested address is a change",
       entry("N0ABC", ".#A.B.C", "", "940101"),
       {"N0ABC.#A.B.C.D"},
       entry("N0ABC", ".#A.B.C.D"),
       crlf({"Tovrin Hlookup update N0ABC       .#A.B.C 940101", "Changed file entry to N0ABC       .#A.B.C.D  941231",
             ""})},
      {"blanks before the CR compare equal",
       "N0ABC .#A.B.C   \r\n" + entry("N0ZZ", ".#A.B", "", "940101"),
       {"N0ABC.#A.B.C"},
       "N0ABC .#A.B.C   \r\n" + entry("N0ZZ", ".#A.B", "", "940101"),
       ""},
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
       entry("N0ABC", ".#OLD.X", "", "940101") + entry("N0ABC", ".#OLDER.X", "", "930101"),
       {"N0ABC.#NEW.X"},
       entry("N0ABC", ".#NEW.X") + entry("N0ABC", ".#OLDER.X", "", "930101"),
       crlf({"Tovrin Hlookup update N0ABC       .#OLD.X 940101", "Changed file entry to N0ABC       .#NEW.X  941231",
             ""})},
      {"appended entries follow the old file in table order",
       entry("N0AA", ".#A.B", "", "940101"),
       {"N0ZZ.#Z.Z", "N0MM.#M.M"},
       entry("N0AA", ".#A.B", "", "940101") + entry("N0ZZ", ".#Z.Z") + entry("N0MM", ".#M.M"),
       crlf({"Hlookup file appended with N0ZZ        .#Z.Z 941231", "",
             "Hlookup file appended with N0MM        .#M.M 941231", ""})},
      {"a match counts only at the start of a line",
       "XN0ABC .#A.B 940101\r\n" + entry("N0ABCD", ".#A.B", "", "940101"),
       {"N0ABC.#A.B"},
       "XN0ABC .#A.B 940101\r\n" + entry("N0ABCD", ".#A.B", "", "940101") + entry("N0ABC", ".#A.B"),
       crlf({"Hlookup file appended with N0ABC       .#A.B 941231", ""})},
      {"own line without a dot: pending, and appended when its padded call is absent",
       "N0ABC x\r\n" + entry("N0ZZ", ".#A.B", "", "940101"),
       {"N0ABC.#A.B"},
       "N0ABC x\r\n" + entry("N0ZZ", ".#A.B", "", "940101") + entry("N0ABC", ".#A.B"),
       crlf({"Hlookup file appended with N0ABC       .#A.B 941231", ""})},
      {"own line without a dot: pending, not appended when its padded call occurs",
       "N0ABC  x\r\n" + entry("N0ZZ", ".#A.B", "", "940101"),
       {"N0ABC.#A.B"},
       "N0ABC  x\r\n" + entry("N0ZZ", ".#A.B", "", "940101"),
       ""},
      {"lower-case entry is not found and its station is appended again",
       "n0abc       .#a.b 940101\r\n",
       {"N0ABC.#A.B"},
       "n0abc       .#a.b 940101\r\n" + entry("N0ABC", ".#A.B"),
       crlf({"Hlookup file appended with N0ABC       .#A.B 941231", ""})},
      {"seven-character call has five blanks, three-character nine",
       "",
       {"R:941230/1200 @N0ABCDE.#A.B", "N0A.#A.B"},
       "N0ABCDE     .#A.B 941231\r\nN0A         .#A.B 941231\r\n",
       crlf({"Hlookup file appended with N0ABCDE     .#A.B 941231", "",
             "Hlookup file appended with N0A         .#A.B 941231", ""})},
      {"trailing blanks, blank lines and control characters are dropped",
       entry("N0AA", ".#A.B", "", "940101") + "   \r\n\r\n\x1a\r\n",
       {"N0AA.#A.B"},
       entry("N0AA", ".#A.B", "", "940101"),
       ""},
      {"blank lines at the start are dropped",
       "\r\n\r\n" + entry("N0AA", ".#A.B", "", "940101"),
       {"N0AA.#A.B"},
       entry("N0AA", ".#A.B", "", "940101"),
       ""},
      {"last line without a line end gets one",
       "N0AA        .#A.B 940101",
       {"N0BB.#A.B"},
       entry("N0AA", ".#A.B", "", "940101") + entry("N0BB", ".#A.B"),
       crlf({"Hlookup file appended with N0BB        .#A.B 941231", ""})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("HLOOKUP.QX", c.old_lookup);
    std::vector<std::string> lines;
    for (const auto& h : c.harvested) lines.push_back(h.rfind("R:", 0) == 0 ? h : routing(h));
    st.write("MAIL/QX3.MSG", crlf(lines));
    st.write("TOVRIN.OUT", "");
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{{real, s, clock, [](const std::string&) { return std::optional<std::string>(); }, "O"}, absent};
    ASSERT_EQ(hl::run_tovrin(ctx), 0);
    EXPECT_EQ(st.read("HLOOKUP.QX"), c.new_lookup);
    std::string expected_report = compared_block(static_cast<long long>(c.harvested.size()), 1) + c.report_body;
    if (expected_report.size() < 125) expected_report.clear();
    EXPECT_EQ(st.read("TOVRIN.OUT"), expected_report);
    EXPECT_FALSE(st.exists("HLOOKUP.TEM"));
  }
}

TEST_F(LookupUpdateTest, RowsWithColonOrAtSignGiveNoChangeNoAdditionAndNoReportLine) {
  write_lookup_bytes(entry("N0AA", ".#A.B", "", "940101"));
  // The first line has no @, so its call part is R:N0ABC; the second is read from its first @ and
  // gives A@N0AB. Both are harvested as rows, but a colon or an @ in the call keeps them out of
  // the file, leaving N0AA as the one real change.
  add_message(3, {"R:N0ABC.#X.Y", "R:940215 @a@N0AB.#X.Y", routing("N0AA.#NEW.X")});
  ASSERT_EQ(run_tovrin("UD"), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#NEW.X"));
  // The Compared line still counts 3 headers, as it tells what was read and not what was used.
  EXPECT_EQ(report(), report_header() + compared_block(3, 1) +
                          crlf({"Tovrin Hlookup update N0AA        .#A.B 940101",
                                "Changed file entry to N0AA        .#NEW.X  941231", ""}));
  EXPECT_EQ(screen.row(24), summary(3, 1, 1) + " ");
}

TEST_F(LookupUpdateTest, FirstRunWithoutStateFileStartsAMissingOrZeroByteLookupFile) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "empty");
    Station st;
    st.write("PARMS.QX", default_parms());
    if (!missing) st.write("HLOOKUP.QX", "");
    st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#A.B"), routing("N0BB.#C.D")}));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{{real, s, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
    ASSERT_EQ(hl::run_tovrin(ctx), 0);
    EXPECT_EQ(st.read("HLOOKUP.QX"), entry("N0AA", ".#A.B") + entry("N0BB", ".#C.D"));
    EXPECT_EQ(st.read("LAST.HDR"), " 3\r\n 1000\r\n");
    EXPECT_FALSE(st.exists("HLOOKUP.TEM"));
    EXPECT_FALSE(st.exists("ERROR.LOG"));
  }
}

TEST_F(LookupUpdateTest, FileOfTenThousandBytesIsOneFinalPieceAndKeepsItsCase) {
  std::string old;
  // Each line from fifty is 50 bytes long, so 200 of them make 10000, the largest file that is
  // still read as one final piece.
  for (int i = 0; i < 200; ++i) old += fifty(i);
  ASSERT_EQ(old.size(), 10000u);
  write_lookup_bytes(old);
  // The first address is the stored one and changes nothing; N0NEW makes the run write the file.
  add_message(3, {routing("K0A000.#NCA.CA.USA.NA"), routing("N0NEW.#A.B")});
  ASSERT_EQ(run_tovrin(), 0);
  // The lower-case letters of the old lines survive, because a final piece is not put in upper
  // case.
  EXPECT_EQ(lookup(), old + entry("N0NEW", ".#A.B"));
}

TEST_F(LookupUpdateTest, FileOfTenThousandAndOneBytesHasItsFirstBlockUpperCased) {
  std::string old;
  for (int i = 0; i < 200; ++i) old += fifty(i);
  // One byte more turns the first 10000 into a full chunk. The lone line feed is then the whole
  // final piece, and is dropped as a control character at its start.
  old += "\n";
  write_lookup_bytes(old);
  add_message(3, {routing("K0A005.#NCA.CA.USA.NA"), routing("N0NEW.#A.B")});
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), upper(old.substr(0, 10000)) + entry("N0NEW", ".#A.B"));
}

TEST_F(LookupUpdateTest, ChunksAreCutAtLineFeedsAndChangesLandWhereTheEntriesStand) {
  // 200 lines fill the first chunk exactly; a blank line follows at the
  // start of the second chunk, which is then cut after 199 more lines.
  std::vector<std::string> lines;
  for (int i = 0; i < 450; ++i) lines.push_back(fifty(i));
  std::string old;
  for (int i = 0; i < 200; ++i) old += lines[i];
  old += "\r\n";
  for (int i = 200; i < 450; ++i) old += lines[i];
  write_lookup_bytes(old);
  add_message(3, {routing("K0A010.#NEW.ONE"), routing("K0A300.#NEW.TWO"), routing("K0A420.#NEW.THREE"),
                  routing("K0A005.#NCA.CA.USA.NA"), routing("N0NEW.#A.B")});
  ASSERT_EQ(run_tovrin("UD"), 0);

  std::string expected;
  for (int i = 0; i < 450; ++i) {
    std::string line = lines[i];
    // Each keeps its location, upper-cased where it stood in a full chunk.
    if (i == 10) line = entry("K0A010", ".#NEW.ONE", "boston ma");
    if (i == 300) line = entry("K0A300", ".#NEW.TWO", "boston ma");
    if (i == 420) line = entry("K0A420", ".#NEW.THREE", "boston ma");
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
            crlf({"SP NETCOL < N0SYS", "Tovrin update ", "NETCOL update message", "R:941231/2359 @:K0A010.#NEW.ONE",
                  "R:941231/2359 @:K0A300.#NEW.TWO", "R:941231/2359 @:K0A420.#NEW.THREE", "R:941231/2359 @:N0NEW.#A.B",
                  "Header update generated by Tovrin.exe V2.13F :", "/EX"}));
}

TEST_F(LookupUpdateTest, TenThousandBytesLeftAfterAChunkMakeAnotherFullChunk) {
  // 20000 bytes: the first chunk ends at byte 10000, which leaves exactly
  // 10000 more; the second chunk starts at that line feed and is cut
  // before the last line.
  std::string old, expected;
  for (int i = 0; i < 400; ++i) {
    old += fifty(i);
    expected += i < 399 ? upper(fifty(i)) : fifty(i);
  }
  ASSERT_EQ(old.size(), 20000u);
  write_lookup_bytes(old);
  // Nothing is changed or added by this address, so the differences from the old file come from
  // the chunks alone.
  add_message(3, {routing("K0A001.#NCA.CA.USA.NA")});
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), expected);
}

TEST_F(LookupUpdateTest, LongFileWhoseLastLineHasNoEndGetsOne) {
  std::string old;
  for (int i = 0; i < 210; ++i) old += fifty(i);
  // Without CR LF at its end. It lies in the final piece, where the missing line end is supplied
  // even though no entry is appended after it.
  old += "K9A999      .#LAST.LINE 940101";
  write_lookup_bytes(old);
  add_message(3, {routing("K0A001.#NCA.CA.USA.NA")});
  ASSERT_EQ(run_tovrin(), 0);
  // The first 200 lines fill the one full chunk to the byte, so the border of the upper-casing
  // falls at 10000.
  EXPECT_EQ(lookup(), upper(old.substr(0, 10000)) + old.substr(10000) + "\r\n");
}

// The blanks the final piece drops are the run's own doing: the shorter file
// replaces the old one however many there were.
TEST_F(LookupUpdateTest, NewFileShorterByTheBlanksItDroppedReplacesTheOld) {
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
    st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#A.B")}));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{{real, s, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
    ASSERT_EQ(hl::run_tovrin(ctx), 0);
    EXPECT_EQ(st.read("HLOOKUP.QX"), c.replaced ? kept : old);
    EXPECT_FALSE(st.exists("HLOOKUP.TEM"));
    EXPECT_EQ(st.read("LAST.HDR"), " 3\r\n 1000\r\n");
  }
}

TEST_F(LookupUpdateTest, TemporaryLookupFileStandsBesideTheLookupFile) {
  struct Case {
    const char* name;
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
    TovrinContext ctx{{watched, s, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
    ASSERT_EQ(hl::run_tovrin(ctx), 0);
    EXPECT_EQ(st.read(c.stored), entry("N0AA", ".#A.B", "", "940101") + entry("N0BB", ".#A.B"));
    EXPECT_TRUE(watched.logged("open_writer " + c.temporary)) << testing::PrintToString(watched.log());
    EXPECT_FALSE(watched.logged("MBOX.TEM"));
    EXPECT_FALSE(st.exists("MBOX.TEM"));
  }
}

TEST_F(LookupUpdateTest, FinalReadIsRepeatedAfterAFailureOtherThanFive) {
  write_lookup_bytes(entry("N0AA", ".#A.B", "", "940101"));
  add_message(3, {routing("N0BB.#A.B")});
  // Fails one read with a device error. The next attempt succeeds, and the run must end as if
  // nothing had happened, with no entry in the error log.
  fs.fail("read_at", "HLOOKUP.QX", kDeviceIoError);
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B", "", "940101") + entry("N0BB", ".#A.B"));
  EXPECT_FALSE(station.exists("ERROR.LOG"));
}

TEST_F(LookupUpdateTest, TemporaryFileLeftByAnEarlierRunIsEmptiedFirst) {
  // Longer than the new content, so text left standing behind it would show in the installed file.
  station.write("HLOOKUP.TEM", std::string(500, 'x') + "\r\n");
  write_lookup_bytes(entry("N0AA", ".#A.B", "", "940101"));
  add_message(3, {routing("N0BB.#A.B")});
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B", "", "940101") + entry("N0BB", ".#A.B"));
  EXPECT_FALSE(station.exists("HLOOKUP.TEM"));
}

TEST_F(LookupUpdateTest, FailedReplacementKeepsTheOldLookupFile) {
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
    TovrinContext ctx{{faulty, s, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
    EXPECT_EQ(hl::run_tovrin(ctx), c.number);
    EXPECT_EQ(st.read("HLOOKUP.QX"), old);
    EXPECT_EQ(st.read("LAST.HDR"), " 2\r\n 1000\r\n");
  }
}

TEST_F(LookupUpdateTest, DateStampOfTheYears2000To2009BeginsWithZero) {
  clock.set({2000, 1, 1, 6, 15, 2});
  add_message(3, {routing("N0AA.#A.B")});
  ASSERT_EQ(run_tovrin("UD"), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B", "", "000101"));
  EXPECT_EQ(report(),
            report_header() + crlf({"Compared  1  headers in  1  messages", "By Tovrin on 01-01-2000 at 06:15:02", "",
                                    "Hlookup file appended with N0AA        .#A.B 000101", ""}));
  EXPECT_EQ(screen.row(24),
            pad("SRV>:Tovrin ran at (06:15:02) \xFB 1 headers in 1 messages 1 files changed", 79) + " ");
}

// A lookup file whose temporary copy would have its own name (one named
// *.TEM, in any case, or reached through a link so named) keeps every line:
// the copy takes another name, and none is left behind.
TEST_F(LookupUpdateTest, LookupFileNamedLikeItsTemporaryCopyKeepsItsLines) {
  struct Case {
    const char* name;
    std::string setting;  // H_LOOKUP_FILE
    std::string stored;   // the file on disk
    std::string link;     // a symbolic link to it, when given
  } cases[] = {
      {"HLOOKUP.TEM", "HLOOKUP.TEM", "HLOOKUP.TEM", ""},
      {"lower case", "hlookup.tem", "hlookup.tem", ""},
      {"another spelling on disk", "HLOOKUP.TEM", "hlookup.Tem", ""},
      {"short name", "X.TEM", "X.TEM", ""},
      {"no extension", "HLOOKUPTEM", "HLOOKUPTEM", ""},
      {"link to a file so named", "LINK.QX", "DATA/LINK.TEM", "LINK.QX"},
      // The temporary copy of LAST.HDR, beside it, has that name too.
      {"the name of LAST.HDR's copy", "LAST.TEM", "LAST.TEM", ""},
      {"the name of LAST.HDR's copy in another case", "last.tem", "last.tem", ""},
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i)
    lines.push_back(entry("K" + std::to_string(10000 + i), ".#OLD.CA.USA.NOAM", "", "940101"));
  auto joined = [](const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) text += e;
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_station();
    write_parms(c.setting);
    write_state(9);
    station.write(c.stored, joined(lines));
    if (!c.link.empty()) std::filesystem::create_symlink(station.path(c.stored), station.path(c.link));
    add_message(10, {routing("N0NEW.#NEW.ST.USA.NA"), routing("K10007.#MOVED.CA.USA.NOAM")});

    EXPECT_EQ(run_tovrin(), 0);
    std::vector<std::string> expected = lines;
    expected[7] = entry("K10007", ".#MOVED.CA.USA.NOAM");
    expected.push_back(entry("N0NEW", ".#NEW.ST.USA.NA"));
    EXPECT_TRUE(station.read(c.stored) == joined(expected)) << "the lookup file lost lines or did not change";
    std::vector<std::string> files = station.files();
    if (!c.link.empty()) {
      std::vector<std::string> data = station.files("DATA");
      files.insert(files.end(), data.begin(), data.end());
    }
    for (const std::string& f : files) EXPECT_EQ(f.find('~'), std::string::npos) << f;
  }
}

}  // namespace
}  // namespace hl::test
