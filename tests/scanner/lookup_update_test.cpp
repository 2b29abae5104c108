// The lookup file after a run: entries changed in place, stations appended,
// the size test, the temporary file beside it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/scanner/tovrin_fixture.h"

namespace hl::test {
namespace {

class LookupUpdateTest : public TovrinRunTest {};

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
      {"trailing blank lines and Ctrl-Z", kept + crlf(std::vector<std::string>(300, "")) + "\x1a", {route(":N0AAA.#A.B")},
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
  std::vector<std::string> old_lines, routes, new_lines;
  for (int i = 0; i < 6; ++i) {
    std::string call = "N0L" + std::to_string(10 + i);
    old_lines.push_back(call + "       .#OLD.ST.USA.NA { SPRINGFIELD IL 6270" + std::to_string(i) + " } 940101");
    routes.push_back(route(":" + call + ".#NEW.ST.USA.NA"));
    new_lines.push_back(call + "       .#NEW.ST.USA.NA { SPRINGFIELD IL 6270" + std::to_string(i) + " } 941231");
  }
  write_lookup(old_lines);
  add_message(10, routes);

  EXPECT_EQ(run_tovrin("UD"), 0);
  EXPECT_EQ(lookup(), crlf(new_lines));
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
  std::string netcol = station.read("NETCOL.OUT");
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(netcol.find("@:N0L" + std::to_string(10 + i) + ".#NEW.ST.USA.NA\r\n"), std::string::npos) << i;
  EXPECT_EQ(netcol.substr(netcol.size() - 5), "/EX\r\n");
}

// Reads of the lookup file that reach its end come back `missing` bytes
// short, as a failing disk or a file cut while it is read gives them.
class ShortReadFileSystem : public FaultyFileSystem {
 public:
  ShortReadFileSystem(FileSystem& real, std::size_t missing) : FaultyFileSystem(real), missing_(missing) {}
  std::string read_at(const std::string& path, long long offset, std::size_t count) override {
    std::string bytes = FaultyFileSystem::read_at(path, offset, count);
    if (path == "HLOOKUP.QX" && offset + static_cast<long long>(count) >= size(path))
      bytes.resize(bytes.size() > missing_ ? bytes.size() - missing_ : 0);
    return bytes;
  }

 private:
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
    EXPECT_EQ(station.read("TOVRIN.OUT"),
              report_header("N0SYS") + crlf({"Compared  2  headers in  1  messages",
                                             "By Tovrin on 12-31-1994 at 23:59:59", "",
                                             "Tovrin Hlookup update N0ABC       .#OLD 940101",
                                             "Changed file entry to N0ABC       .#NEW  941231", "",
                                             "Hlookup file appended with N0XYZ       .#A.B 941231", "",
                                             "Tovrin Hlookup update failed: " + why, ""}));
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
  EXPECT_EQ(lookup(), crlf({"N0ABC       .#NEW { OLD TOWN } 941231", "N0XYZ       .#A.B 941231",
                            "K1ABC       .#C.D 941231"}));
  const std::string why = "the callbook could not be read (busy or failed): 3 entries were written without a new "
                          "location";
  EXPECT_EQ(station.read("TOVRIN.OUT"),
            report_header("N0SYS") + crlf({"Compared  3  headers in  1  messages",
                                           "By Tovrin on 12-31-1994 at 23:59:59", "",
                                           "Tovrin Hlookup update N0ABC       .#OLD { OLD TOWN } 940101",
                                           "Changed file entry to N0ABC       .#NEW  { OLD TOWN } 941231", "",
                                           "Hlookup file appended with N0XYZ       .#A.B 941231", "",
                                           "Hlookup file appended with K1ABC       .#C.D 941231", "",
                                           "Tovrin Hlookup update: " + why, ""}));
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
  EXPECT_EQ(station.read("TOVRIN.OUT"),
            report_header("N0SYS") + crlf({"Compared  4  headers in  1  messages",
                                           "By Tovrin on 12-31-1994 at 23:59:59",
                                           "",
                                           "Tovrin Hlookup update N0ABC       .#OLD.ST 940101",
                                           "Changed file entry to N0ABC       .#ONE.ST  941231",
                                           "",
                                           "Tovrin Hlookup update N0ABC       .#ONE.ST 941231",
                                           "Changed file entry to N0ABC       .#TWO.ST  941231",
                                           "",
                                           "Hlookup file appended with N0XYZ       .#X.Y 941231",
                                           ""}));
  EXPECT_EQ(screen.echo_lines(), (std::vector<std::string>{"Compared  4  headers in  1  messages",
                                                           "Tovrin Hlookup update N0ABC       .#OLD.ST 940101",
                                                           "Changed file entry to N0ABC       .#ONE.ST 941231",
                                                           "Tovrin Hlookup update N0ABC       .#ONE.ST 941231",
                                                           "Changed file entry to N0ABC       .#TWO.ST 941231",
                                                           "Hlookup file appended with N0XYZ       .#X.Y 941231",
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
  EXPECT_EQ(lookup(),
            crlf({"AN0XY       .#A.B 940101", "K1ABC       .#N0QQ.X 940101", "N0QQ        .#E.F 941231"}));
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
  std::string expected = "N0ABC       .#NEW { BOSTON } 941231\r\n" + chunk.substr(first_line_old.size()) + old.substr(cut) +
                         "N0XYZ       .#OLD 941231\r\n";
  EXPECT_EQ(lookup(), expected);
  EXPECT_EQ(station.read("TOVRIN.OUT"),
            report_header("N0SYS") + crlf({"Compared  2  headers in  1  messages",
                                           "By Tovrin on 12-31-1994 at 23:59:59",
                                           "",
                                           "Tovrin Hlookup update N0ABC       .#OLD { BOSTON } 940101",
                                           "Changed file entry to N0ABC       .#NEW  { BOSTON } 941231",
                                           "",
                                           "Hlookup file appended with N0XYZ       .#OLD 941231",
                                           ""}));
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
    station.write(c.temporary, "left by an earlier run\r\n");
    station.write(c.bystander, "someone else's\r\n");
    add_message(10, {route(":N0AAA.#A.B")});

    EXPECT_EQ(run_tovrin(), 0);
    EXPECT_EQ(station.read(c.on_disk), crlf({"K1ZZZ       .#Q.R 940101", "N0AAA       .#A.B 941231"}));
    EXPECT_FALSE(station.exists(c.temporary));
    EXPECT_EQ(station.read(c.bystander), "someone else's\r\n");
  }
}

// The final piece loses the control characters it starts with, blank lines
// included, as well as what trails its last entry.
TEST_F(LookupUpdateTest, SmallLookupFileLosesLeadingBlankLinesAndTrailingJunk) {
  write_parms();
  write_state(9);
  station.write("HLOOKUP.QX", "\r\n\r\n\tN0AAA       .#A.B 940101\r\nK1BBB       .#C.D 940101 \t\r\n\r\n\x1a");
  add_message(10, {route(":K1BBB.#C.D")});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"N0AAA       .#A.B 940101", "K1BBB       .#C.D 940101"}));
}

}  // namespace
}  // namespace hl::test
