// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/reconcile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>

#include "common/errors.h"
#include "common/text.h"
#include "tests/scanner/tovrin_fixture.h"
#include "tests/support/error_of.h"

namespace hl {
namespace {

using test::crlf;
using test::ScopedChdir;

using test::error_of;

// The extension is cut at the first dot after the last separator, so "HLOOKUP.Q.X" loses both
// parts and a dot in a directory name is left alone. A name with no dot gets the three letters
// appended without one: "HLOOKUP" becomes "HLOOKUPTEM".
TEST(TemporaryLookupName, ExtensionOfTheFileNameOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\MBOX\\HLOOKUP.QX", "C:\\MBOX\\HLOOKUP.TEM"},
      {"C:\\MBOX.DIR\\HLOOKUP.QX", "C:\\MBOX.DIR\\HLOOKUP.TEM"},
      {"/BBS/MBOX.DIR/HLOOKUP.QX", "/BBS/MBOX.DIR/HLOOKUP.TEM"},
      {"HLOOKUP", "HLOOKUPTEM"},
      {"C:\\MBOX.DIR\\HLOOKUP", "C:\\MBOX.DIR\\HLOOKUPTEM"},
      {"HLOOKUP.Q.X", "HLOOKUP.TEM"},
      {"HLOOKUP.QX", "HLOOKUP.TEM"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(temporary_lookup_name(path), want) << path;
}

TEST(CutFullChunk, UpperCasedCutAfterTheLastLineFeed) {
  // The position passed in belongs to the first byte. The last line feed stands at offset 13, so
  // next is 14, and the unfinished "n0x" is left for the following chunk.
  FullChunk c = cut_full_chunk("\n\r\nk6abc .#a\r\nn0x", 1);
  EXPECT_EQ(c.text, "K6ABC .#A\r\n");
  EXPECT_EQ(c.next, 1 + 13);  // file position of the last line feed
  // That next chunk begins on the line feed which ended the previous text. This is why leading
  // control characters are dropped: kept, each boundary would add a blank line. Here the last line
  // feed is at offset 12.
  c = cut_full_chunk("\nA .B\r\nC .D\r\nE", 500);
  EXPECT_EQ(c.text, "A .B\r\nC .D\r\n");
  EXPECT_EQ(c.next, 500 + 12);
}

// A full chunk must yield at least one whole line, or the file position could not move on. A line
// feed at the very start does not count as a line end, because cutting there would return the same
// position again.
TEST(CutFullChunk, DamagedChunksRaise) {
  struct Case {
    const char* name;
    std::string bytes;
    int number;
  };
  // The two error numbers tell the cases apart: no printable text at all gives an illegal function
  // call, while text without a line feed after it gives a bad record number.
  const Case cases[] = {
      {"nothing but control characters", std::string("\n\r\n\x01\x02", 5), kIllegalFunctionCall},
      {"no line feed at all", "K6ABC .#A.B 940101", kBadRecordNumber},
      {"only the leading line feed", "\n" + std::string(9999, 'x'), kBadRecordNumber},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { cut_full_chunk(c.bytes, 1); }), c.number) << c.name;
}

// Unlike a full chunk, the last piece keeps its case. Blanks, line ends and the 0x1A mark are
// trimmed from its end and one CR LF is put back, so entries appended later start on a line of
// their own.
TEST(FinalPiece, TrimmedAndEndedOrLeftEmpty) {
  const std::pair<std::string, std::string> cases[] = {
      {"\nA .B 940101\r\n", "A .B 940101\r\n"},
      {"A .B 940101", "A .B 940101\r\n"},
      {"A .B 940101\r\n   \r\n\r\n\x1a", "A .B 940101\r\n"},
      {"a .b { lower } 940101\r\n", "a .b { lower } 940101\r\n"},
      {"", ""},
      {"\r\n\r\n", ""},
      {"\r\n\r\n  \x1a", "\r\n"},  // blanks are kept by the leading cut, so the piece is not empty
  };
  // An empty result must stay empty rather than become a lone CR LF, or the first entry added to
  // an empty lookup file would follow a blank line.
  for (const auto& [in, want] : cases) EXPECT_EQ(final_piece(in), want) << test::crlf({in});
}

using ReconcileTest = test::TovrinRunTest;

// Covers the four outcomes for an existing entry: same address, different address, stored address
// longer than the harvested one, and stored address shorter. An entry that is not rewritten keeps
// its old date, or its lack of one.
TEST_F(ReconcileTest, ChangedEntryIsRewrittenInPlaceAndOthersStay) {
  write_parms();
  // The state holds the number of the last message handled, so a run starting from 10 takes up
  // message 11. Its second number is the header limit, 1000 unless the test gives another.
  write_state(10);
  write_lookup({"K6ABC       .#NCA.CA.USA.NOAM 940312", "N0ABC       .#OLD.ST.USA.NA { SOMEWHERE } 940101",
                "W1AW        .#WMA.MA.USA.NOAM.EXTRA 940215", "WA6XYZ      .#SCA.CA.USA.NOAM   ",
                "KB2DEF      .#A.B 940101"});
  // N0ABC keeps its { SOMEWHERE } although the address changes, and its date becomes that of the
  // run. WA6XYZ has only trailing blanks after its address and must come through byte for byte.
  add_message(11, {"R:941231/0612Z @:N0ABC.#NEW.ST.USA.NA", "R:941231/0540Z 3321@W1AW.#WMA.MA.USA.NOAM",
                   "R:941231/0540Z @:WA6XYZ.#SCA.CA.USA.NOAM", "R:941231/0540Z @:K6ABC.#NCA.CA.USA.NOAM",
                   "R:941231/0540Z @:KB2DEF.#A.B.C"});
  ASSERT_EQ(run_tovrin(), 0);
  // A stored address that begins with the harvested one counts as unchanged;
  // one that the harvested one extends is changed.
  EXPECT_EQ(lookup(), crlf({"K6ABC       .#NCA.CA.USA.NOAM 940312", "N0ABC       .#NEW.ST.USA.NA { SOMEWHERE } 941231",
                            "W1AW        .#WMA.MA.USA.NOAM.EXTRA 940215", "WA6XYZ      .#SCA.CA.USA.NOAM   ",
                            "KB2DEF      .#A.B.C 941231"}));
  EXPECT_EQ(station.read("LAST.HDR"), " 11\r\n 1000\r\n");
  // The new content is built in HLOOKUP.TEM and renamed over the lookup file, so a finished run
  // leaves no temporary file behind.
  EXPECT_FALSE(station.exists("HLOOKUP.TEM"));
}

TEST_F(ReconcileTest, ExampleReportAndUpdateMessageWithALocation) {
  write_parms();
  write_state(100);
  std::vector<std::string> lookup_lines = {"N0ABC       .#OLD.ST.USA.NA 940101"};
  std::vector<std::string> routing;
  // Ten stations already in the file unchanged, N0ABC changed, N0XYZ new.
  for (int i = 0; i < 10; ++i) {
    std::string call = "K" + std::to_string(i) + "AAA";
    lookup_lines.push_back(call + "       .#NCA.CA.USA.NOAM 940101");
    routing.push_back("R:941231/2300Z @:" + call + ".#NCA.CA.USA.NOAM");
  }
  write_lookup(lookup_lines);
  // The routing lines are spread over three messages to check the totals: 5, 3 and 4 lines give
  // the 12 headers in the report, unchanged stations included.
  add_message(101, {routing[0], routing[1], routing[2], routing[3], "R:941231/2300Z 12@N0ABC.#NEW.ST.USA.NA"});
  add_message(102, {routing[4], routing[5], routing[6]});
  add_message(103, {routing[7], routing[8], routing[9], "R:941231/2301Z @:N0XYZ.#REGION.ST.USA.NA #:7"});
  // N0ABC: the service is absent. N0XYZ: it knows the station.
  service.expect({0x9900, {}, 0x9900, {}});
  service.expect({0x9900, {}, 0x9901, {}});
  service.expect({0x9901, {}, 0x9901, test::reply_one("N0XYZ", "BOSTON", "MA", "02101")});
  service.expect({0x9901, {}, 0x9901, std::vector<std::uint8_t>(100, ' ')});

  ASSERT_EQ(run_tovrin("UD"), 0);
  EXPECT_EQ(service.left(), 0u);
  // Only stations that changed or are new appear in the report. A changed one shows its old line
  // and its new one, an appended one a single line with the location found for it.
  EXPECT_EQ(station.read("TOVRIN.OUT"),
            crlf({"SP N0SYS < N0SYS", "Tovrin update report >", "", "Compared  12  headers in  3  messages",
                  "By Tovrin on 12-31-1994 at 23:59:59", "", "Tovrin Hlookup update N0ABC       .#OLD.ST.USA.NA 940101",
                  "Changed file entry to N0ABC       .#NEW.ST.USA.NA  941231", "",
                  "Hlookup file appended with N0XYZ       .#REGION.ST.USA.NA { BOSTON MA 02101 } 941231", ""}));
  // The update message carries the same two stations as bare routing lines, without their
  // locations, and closes with the generator line and /EX.
  EXPECT_EQ(
      station.read("NETCOL.OUT"),
      crlf({"SP NETCOL < N0SYS", "Tovrin update ", "NETCOL update message", "R:941231/2359 @:N0ABC.#NEW.ST.USA.NA",
            "R:941231/2359 @:N0XYZ.#REGION.ST.USA.NA", "Header update generated by Tovrin.exe V2.13F :", "/EX"}));
  // The file entry has one blank before the date, while the report line for the same station has
  // two when there is no location. The two texts therefore cannot share one constant.
  lookup_lines[0] = "N0ABC       .#NEW.ST.USA.NA 941231";
  lookup_lines.push_back("N0XYZ       .#REGION.ST.USA.NA { BOSTON MA 02101 } 941231");
  EXPECT_EQ(lookup(), crlf(lookup_lines));
}

using hl::test::request_one;

// The two paths send different request bytes: a changed entry sends the call sign padded to seven
// characters, an appended one sends it trimmed.
TEST_F(ReconcileTest, ChangedEntryAsksWithThePaddedColumnAppendedOneWithTheBareCall) {
  write_parms();
  write_state(10);
  write_lookup({"N0AB        .#OLD.ST 940101"});
  add_message(11, {"R:941231/2300Z @:N0AB.#NEW.ST", "R:941231/2300Z @:K1XY.#NEW.ST"});
  // The presence call is made again for each station; the answer given for the first one is not
  // carried over to the second.
  service.expect({0x9900, {}, 0x9901, {}});
  service.expect({0x9901, request_one("N0AB   "), 0x9901, test::reply_one("N0AB", "SALEM", "OR", "")});
  service.expect({0x9900, {}, 0x9901, {}});
  // An empty first field leaves no blank in front, but an empty last one still leaves its
  // separator. That is why the result reads "{ ME  }" with two blanks before the brace.
  service.expect({0x9901, request_one("K1XY"), 0x9901, test::reply_one("K1XY", "", "ME", "")});
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(service.left(), 0u);
  EXPECT_EQ(lookup(), crlf({"N0AB        .#NEW.ST { SALEM OR  } 941231", "K1XY        .#NEW.ST { ME  } 941231"}));
}

// What the reconciliation tells, one text per event.
class RecordedEvents : public EntryEvents {
 public:
  // The padding of the call column is kept in the text, so the expected events also check the
  // seven-character width.
  void entry_found(std::string_view call_column) override { events.push_back("found " + std::string(call_column)); }
  void entry_changed(std::string_view old_line, std::string_view call_field, std::string_view address,
                     std::string_view tail) override {
    // The views are copied into one owned string, since they need not outlive the callback: the
    // piece they may point into is edited as reconciliation goes on.
    events.push_back("changed " + std::string(old_line) + " -> " + std::string(call_field) + std::string(address) +
                     std::string(tail));
  }
  void entry_appended(std::string_view call_field, std::string_view address, std::string_view tail) override {
    events.push_back("appended " + std::string(call_field) + std::string(address) + std::string(tail));
  }
  std::vector<std::string> events;
};

// The reconciliation on its own: a lookup file in a folder, a table, a
// location for some call signs and a fixed stamp.
class ReconcileEventsTest : public ::testing::Test {
 protected:
  // The rows go into the member table, not a local one, because reconciliation clears the rows it
  // has dealt with and a test can look at what is left afterwards.
  ReconcileResult reconcile_rows(const std::vector<StationRow>& rows) {
    table = rows;
    ReconcileInput input{fs, station.path("HLOOKUP.QX"), table,
                         [this](std::string_view call) {
                           // The call sign is recorded exactly as asked, before trimming, so tests
                           // can see the padding. The location map is keyed by the bare call sign,
                           // hence the trim for the lookup. An empty answer means no location.
                           asked.emplace_back(call);
                           auto it = locations.find(trim_right_blanks(call));
                           return it == locations.end() ? std::string() : it->second;
                         },
                         [] { return std::string("941231"); }};
    return reconcile(input, recorded);
  }
  std::string lookup() const { return station.read("HLOOKUP.QX"); }

  test::Station station;
  PosixFileSystem fs;
  StationTable table;
  std::map<std::string, std::string> locations;
  std::vector<std::string> asked;
  RecordedEvents recorded;
};

// Rows carry the call sign padded to seven characters: "N0XYZ" becomes "N0XYZ  ". In the lookup
// file the same call sign fills a column of twelve before the address.
StationRow row(const std::string& call, const std::string& address) { return {pad_to(call, 7), address}; }

// Each case runs the whole pass on a small file, which is a single final piece, so nothing is
// upper-cased and matching depends on case.
TEST_F(ReconcileEventsTest, UpdateAndAppendPassRules) {
  struct Case {
    const char* name;
    std::vector<std::string> lookup;
    std::vector<StationRow> rows;
    std::vector<std::string> want, events;
  };
  // In the two cases without a dot on the entry line, K6ABC's line still supplies one further on;
  // a call sign with no dot after it ends in an error, as the damaged-file test shows. Whether the
  // station is then appended depends on the padded call sign: "N0XYZ NO" has one blank and does
  // not hold "N0XYZ  ", "N0XYZ   NO" does.
  const Case cases[] = {
      {"call sign holding a colon is dropped",
       {"K6ABC       .#NCA.CA 940101"},
       {row("R:K6ABC", ".#NEW.CA")},
       {"K6ABC       .#NCA.CA 940101"},
       {}},
      {"call sign holding an at-sign is dropped",
       {"K6ABC       .#NCA.CA 940101"},
       {row("@N0X", ".#A.B")},
       {"K6ABC       .#NCA.CA 940101"},
       {}},
      {"entry line without a dot stays, the station is appended",
       {"N0XYZ NO ADDRESS", "K6ABC       .#NCA.CA 940101"},
       {row("N0XYZ", ".#A.B")},
       {"N0XYZ NO ADDRESS", "K6ABC       .#NCA.CA 940101", "N0XYZ       .#A.B 941231"},
       {"found N0XYZ  ", "appended N0XYZ       .#A.B 941231"}},
      {"entry line without a dot holding the padded call sign: not appended",
       {"N0XYZ   NO ADDRESS", "K6ABC       .#NCA.CA 940101"},
       {row("N0XYZ", ".#A.B")},
       {"N0XYZ   NO ADDRESS", "K6ABC       .#NCA.CA 940101"},
       {"found N0XYZ  "}},
      {"lower-case entry is not found and the station is appended again",
       {"n0xyz       .#a.b 940101"},
       {row("N0XYZ", ".#A.B")},
       {"n0xyz       .#a.b 940101", "N0XYZ       .#A.B 941231"},
       {"appended N0XYZ       .#A.B 941231"}},
      {"call sign must be followed by a blank",
       {"N0XYZA      .#A.B 940101"},
       {row("N0XYZ", ".#C.D")},
       {"N0XYZA      .#A.B 940101", "N0XYZ       .#C.D 941231"},
       {"appended N0XYZ       .#C.D 941231"}},
      {"appended in table order after the last line",
       {"K6ABC       .#NCA.CA 940101"},
       {row("W1AW", ".#A.B"), row("K6ABC", ".#NCA.CA"), row("N0XYZ", ".#C.D")},
       {"K6ABC       .#NCA.CA 940101", "W1AW        .#A.B 941231", "N0XYZ       .#C.D 941231"},
       {"found K6ABC  ", "appended W1AW        .#A.B 941231", "appended N0XYZ       .#C.D 941231"}},
      {"calls that begin other calls find their own lines only",
       {"N0ABC       .#A 940101", "N0AB        .#B 940101", "N0ABCD      .#C 940101"},
       {row("N0ABCD", ".#X"), row("N0AB", ".#B"), row("N0ABC", ".#Y")},
       {"N0ABC       .#Y 941231", "N0AB        .#B 940101", "N0ABCD      .#X 941231"},
       {"found N0ABCD ", "changed N0ABCD      .#C 940101 -> N0ABCD      .#X 941231", "found N0AB   ", "found N0ABC  ",
        "changed N0ABC       .#A 940101 -> N0ABC       .#Y 941231"}},
      // A call met in two cases in the routing lines is two rows: the second
      // compares against the line the first one wrote.
      {"the same call twice in the table",
       {"N0ABC       .#OLD 940101", "N0ABC       .#SECOND 940101"},
       {row("N0ABC", ".#NEW"), row("N0ABC", ".#OTHER")},
       {"N0ABC       .#OTHER 941231", "N0ABC       .#SECOND 940101"},
       {"found N0ABC  ", "changed N0ABC       .#OLD 940101 -> N0ABC       .#NEW 941231", "found N0ABC  ",
        "changed N0ABC       .#NEW 941231 -> N0ABC       .#OTHER 941231"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    station.write("HLOOKUP.QX", crlf(c.lookup));
    // The fixture is shared by all cases, so the events of the previous one must go before the
    // next comparison. The file is overwritten for the same reason.
    recorded.events.clear();
    ReconcileResult result = reconcile_rows(c.rows);
    // The result counts as installed even when no entry changed, as in the cases whose file comes
    // out identical.
    EXPECT_TRUE(result.installed);
    EXPECT_EQ(lookup(), crlf(c.want));
    EXPECT_EQ(recorded.events, c.events);
    // Every event but "found" stands for one changed or appended entry. For the call that is in
    // the table twice, four events with two "found" among them give a count of 2.
    EXPECT_EQ(result.entries_changed, std::count_if(c.events.begin(), c.events.end(),
                                                    [](const std::string& e) { return e.rfind("found", 0) != 0; }));
  }
}

TEST_F(ReconcileEventsTest, RowsAreTakenInTableOrderInEveryPieceTheirLinesStandIn) {
  // Three full chunks and a final piece; the entries stand at the start of a
  // chunk, across a chunk boundary (so in the next piece), and in the final
  // piece, whose case is kept.
  std::string file;
  int n = 0;
  // Lines up to exactly size bytes.
  auto filler_to = [&](std::size_t size) {
    while (file.size() + 60 < size) file += "K" + std::to_string(100000 + n++) + "      .#F.G 940101\r\n";
    file += pad_to("K" + std::to_string(100000 + n++) + "      .#F.G", size - file.size() - 2) + "\r\n";
  };
  file += "W1AW        .#ONE 940101\r\n";
  filler_to(kChunkSize - 10);
  // This line of 26 bytes starts 10 before the boundary and ends 16 after it. The first chunk is
  // cut at the line feed in front of it, so the second one holds it whole.
  file += "N0ABC       .#TWO 940101\r\n";  // over the first chunk's end
  filler_to(2 * kChunkSize);
  file += "n0low       .#low 940101\r\n";  // in a full chunk: upper-cased, so found
  filler_to(3 * kChunkSize + 500);
  // These lines lie past the third chunk. The lower-case entry stays as it is there, so the row
  // N0FIN does not match it and gets an entry of its own.
  file += "n0fin       .#fin 940101\r\nK6ABC       .#FOUR 940101\r\n";
  station.write("HLOOKUP.QX", file);

  // The rows are given in the reverse of the file order, to show that the piece decides first and
  // the table order only within a piece.
  ReconcileResult result = reconcile_rows({row("K6ABC", ".#FOUR"), row("N0FIN", ".#FIN"), row("N0LOW", ".#LOW"),
                                           row("N0ABC", ".#NEW"), row("W1AW", ".#ONE.MORE")});
  // Appending waits until all pieces have been searched, so N0FIN comes last although it is second
  // in the table.
  EXPECT_EQ(recorded.events, (std::vector<std::string>{
                                 "found W1AW   ", "changed W1AW        .#ONE 940101 -> W1AW        .#ONE.MORE 941231",
                                 "found N0ABC  ", "changed N0ABC       .#TWO 940101 -> N0ABC       .#NEW 941231",
                                 "found N0LOW  ", "found K6ABC  ", "appended N0FIN       .#FIN 941231"}));
  EXPECT_EQ(result.entries_changed, 3);
  std::string got = lookup();
  // The upper-casing of a full chunk is written to the new file even for an entry that did not
  // change, as the old date shows.
  EXPECT_NE(got.find("N0LOW       .#LOW 940101\r\n"), std::string::npos);
  EXPECT_NE(got.find("n0fin       .#fin 940101\r\nK6ABC       .#FOUR 940101\r\nN0FIN       .#FIN 941231\r\n"),
            std::string::npos);
  // Every row was consumed but the one appended.
  for (const StationRow& r : table) EXPECT_TRUE(r.call.empty() || r.call == "N0FIN  ") << r.call;
}

// The three entries are the three ways to a location: N0ABC gets none from the service and keeps
// its old one, N0XYZ has its old one replaced, and W1AW has neither and is written without braces.
TEST_F(ReconcileEventsTest, RewriteKeepsTheOldLocationUnlessTheServiceGivesOne) {
  station.write("HLOOKUP.QX", crlf({"N0ABC       .#OLD { OLD TOWN } 940101", "N0XYZ       .#OLD { OLD TOWN } 940101",
                                    "W1AW        .#OLD 940101"}));
  locations["N0XYZ"] = "NEW TOWN";
  ReconcileResult result = reconcile_rows({row("N0ABC", ".#NEW"), row("N0XYZ", ".#NEW"), row("W1AW", ".#NEW")});
  EXPECT_TRUE(result.installed);
  EXPECT_EQ(lookup(), crlf({"N0ABC       .#NEW { OLD TOWN } 941231", "N0XYZ       .#NEW { NEW TOWN } 941231",
                            "W1AW        .#NEW 941231"}));
  // The service is asked first in every case, with the padded column.
  EXPECT_EQ(asked, (std::vector<std::string>{"N0ABC  ", "N0XYZ  ", "W1AW   "}));
}

TEST_F(ReconcileEventsTest, LinesThatALocationBringsAreSearchedByLaterRows) {
  station.write("HLOOKUP.QX", crlf({"K6ABC       .#OLD 940101", "W1AW        .#W 940101"}));
  // The line feed in this location splits the rewritten entry, so a new line starts with "N0XYZ ".
  // Rows after K6ABC search the piece as rewritten. One blank after the call sign is enough for a
  // match, and the text from the dot begins with the harvested ".#Q", so nothing is changed or
  // appended.
  locations["K6ABC"] = "A\nN0XYZ .#Q";
  reconcile_rows({row("K6ABC", ".#NEW"), row("N0XYZ", ".#Q")});
  // N0XYZ's entry is found in the line that the location began: unchanged.
  EXPECT_EQ(recorded.events,
            (std::vector<std::string>{"found K6ABC  ",
                                      "changed K6ABC       .#OLD 940101 -> K6ABC       .#NEW { A\nN0XYZ "
                                      ".#Q } 941231",
                                      "found N0XYZ  "}));
}

// The output file is first opened when there is an entry to write. A run that was not asked for
// the message, or found no change, never touches it, however short it is.
TEST_F(ReconcileTest, ShortOutputFilesAreDeletedOnlyWhenThisRunStartedThem) {
  const std::string old_short = "SP NETCOL < N0SYS\r\n";
  const std::string old_long = old_short + std::string(200, 'x') + "\r\n";
  // What a run adds for one station before the closing lines, 89 bytes. On top of the 19 of
  // old_short that makes 108, still too short to keep; on top of the 221 of old_long the file
  // stays and gets its ending.
  const std::string added =
      crlf({"SP NETCOL < N0SYS", "Tovrin update ", "NETCOL update message", "R:941231/2359 @:N0ABC.#NEW.ST"});
  struct Case {
    const char* name;
    const char* tail;
    std::string routing, netcol_before, netcol_after;
  };
  const Case cases[] = {
      {"none: left alone", "", "R:1 @:N0ABC.#NEW.ST", old_short, old_short},
      {"requested, nothing changed: left alone", "UD", "R:1 @:N0ABC.#OLD.ST", old_short, old_short},
      // The whole file counts, lines of earlier runs included.
      {"started, still short: deleted", "UD", "R:1 @:N0ABC.#NEW.ST", old_short, ""},
      {"started, long enough: ended", "UD", "R:1 @:N0ABC.#NEW.ST", old_long,
       old_long + added + crlf({"Header update generated by Tovrin.exe V2.13F :", "/EX"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings, state, lookup file and message are all set up again in each case, since the run
    // before moved the state on and may have rewritten the entry.
    write_parms();
    write_state(10);
    write_lookup({"N0ABC       .#OLD.ST 940101"});
    add_message(11, {c.routing});
    station.write("NETCOL.OUT", c.netcol_before);
    ASSERT_EQ(run_tovrin(c.tail), 0);
    EXPECT_EQ(station.read("NETCOL.OUT"), c.netcol_after);
    // Existence is checked on its own because an empty text would not tell an empty file from a
    // deleted one.
    EXPECT_EQ(station.exists("NETCOL.OUT"), !c.netcol_after.empty());
  }
  // A kept report that is still short is deleted too.
  station.write("TOVRIN.OUT", "short\r\n");
  // With the state at 11, message 11 is already handled, so this run finds no new message and only
  // the old report is at stake.
  write_state(11);
  ASSERT_EQ(run_tovrin("O"), 0);
  EXPECT_FALSE(station.exists("TOVRIN.OUT"));
}

TEST_F(ReconcileTest, ProgressFieldTextsThroughARun) {
  write_parms();
  write_state(10);
  write_lookup({"N0ABC       .#OLD.ST 940101"});
  // The file name is written in lower case here, while the progress texts show it in upper case.
  station.write("MAIL/qx11.msg", crlf({"R:1 @:N0ABC.#NEW.ST", "R:1 @:N0XYZ.#A.B"}));
  ASSERT_EQ(run_tovrin(), 0);
  // The starting point, the search, the message as formed and as opened,
  // the entry found, the entry appended.
  EXPECT_EQ(screen.progress(), (std::vector<std::string>{"QX10.MSG   ", "QX11.MSG   ", "QX11.MSG   ", "QX11.MSG   ",
                                                         "N0ABC      ", "Add N0XYZ  "}));
}

TEST_F(ReconcileTest, StatusRowAndCursorAfterARun) {
  write_parms();
  write_state(10);
  write_lookup({"K6ABC       .#NCA.CA 940312"});
  add_message(11, {"R:1 @:K6ABC.#NCA.CA", "R:1 @:N0XYZ.#A.B", "R:1 @:ABCDEF.#X"});
  // A message without routing lines still counts as read: the summary shows 2 messages, and its 3
  // headers all come from message 11.
  add_message(12, {"From: X"});
  ASSERT_EQ(run_tovrin(), 0);
  std::string summary = "SRV>:Tovrin ran at (23:59:59) \xFB 3 headers in 2 messages 1 files changed";
  // The summary is 71 characters long and is padded to 79, with column 80 blank.
  EXPECT_EQ(screen.row(24), summary + std::string(79 - summary.size(), ' ') + " ");
  // Columns 69 to 79 hold the last three letters of the summary and then its padding, so no part
  // of an earlier text is left there.
  EXPECT_EQ(screen.text_at(24, 69, 11), "ged        ");
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
  EXPECT_TRUE(screen.wrote("SRV>:Tovrin V2.13F : processing"));
  EXPECT_EQ(screen.progress().front(), "QX10.MSG   ");
}

TEST_F(ReconcileTest, CursorOnTheStatusRowIsPutBackOnRow25) {
  write_parms();
  // The cursor starts on the row that the summary is written to. Afterwards only its row differs,
  // moved down by one; column 7 is kept.
  screen.move_to(24, 7);
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(screen.cursor(), (Position{25, 7}));
}

// A file that fits in one chunk is handled as the final piece alone and keeps its case. One more
// byte makes the first read a full chunk, which is upper-cased on the way through.
TEST_F(ReconcileTest, LookupOfExactlyOneChunkKeepsItsCaseOneByteMoreIsUpperCased) {
  for (std::size_t size : {kChunkSize, kChunkSize + 1}) {
    SCOPED_TRACE(size);
    write_parms();
    write_state(10);
    // Lines of 50 bytes; the first is lower case; the last is cut to size.
    std::string first = "k6abc       .#nca.ca { lower case } 940312";
    first += std::string(48 - first.size(), ' ') + "\r\n";
    std::string file = first;
    int n = 0;
    // The loop stops with 50 to 99 bytes missing, so the last line, 29 bytes with its CR LF,
    // always fits and its padding is never negative.
    while (file.size() + 100 <= size) {
      std::string line = "W" + std::to_string(1000 + n++) + "X     .#A.B";
      file += line + std::string(48 - line.size(), ' ') + "\r\n";
    }
    std::string last = "N0ABC       .#OLD.ST 940101";
    last += std::string(size - file.size() - last.size() - 2, ' ') + "\r\n";
    file += last;
    ASSERT_EQ(file.size(), size);
    station.write("HLOOKUP.QX", file);
    add_message(11, {"R:1 @:N0ABC.#NEW.ST"});
    ASSERT_EQ(run_tovrin(), 0);
    std::string got = lookup();
    if (size == kChunkSize) {
      EXPECT_EQ(got.substr(0, first.size()), first);
    } else {
      EXPECT_EQ(got.substr(0, first.size()), to_upper(first));
    }
    // The rewritten entry is exactly 29 bytes and ends the file; the blanks that padded the old
    // line are gone.
    EXPECT_EQ(got.substr(got.size() - 29), "N0ABC       .#NEW.ST 941231\r\n");
    station.remove("MAIL/QX11.MSG");
  }
}

TEST_F(ReconcileTest, EntriesAcrossManyChunksAreChangedAndABlankLineAtAChunkStartIsDropped) {
  write_parms();
  write_state(10);
  std::string file;
  std::vector<std::string> want;
  // The lines are 30 bytes each, 36000 in all, so the file spans several chunks. Comparing the
  // whole file afterwards shows that no line is lost or doubled where two pieces meet.
  for (int i = 0; i < 1200; ++i) {
    std::string line = "K" + std::to_string(10000 + i) + "      .#OLD.A.B 940101";
    file += line + "\r\n";
    want.push_back(line);
  }
  station.write("HLOOKUP.QX", file);
  // Changes spread over the first, a middle and the final piece.
  add_message(11, {"R:1 @:K10000.#NEW.A.B", "R:1 @:K10600.#NEW.A.B", "R:1 @:K11199.#NEW.A.B"});
  ASSERT_EQ(run_tovrin(), 0);
  for (int i : {0, 600, 1199}) want[i] = "K" + std::to_string(10000 + i) + "      .#NEW.A.B 941231";
  EXPECT_EQ(lookup(), crlf(want));
}

TEST_F(ReconcileTest, MissingOrEmptyLookupFileGetsItsFirstEntries) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "empty");
    write_parms();
    write_state(10);
    if (missing) station.remove("HLOOKUP.QX");
    else station.write("HLOOKUP.QX", "\r\n\r\n\x1a");
    // The call signs are out of alphabetical order on purpose of the comparison below, where the
    // entries must stand in the order they were met.
    add_message(11, {"R:1 @:N0XYZ.#A.B.C", "R:1 @:K6ABC.#D.E.F"});
    ASSERT_EQ(run_tovrin(), 0);
    EXPECT_EQ(lookup(), crlf({"N0XYZ       .#A.B.C 941231", "K6ABC       .#D.E.F 941231"}));
    EXPECT_EQ(station.read("LAST.HDR"), " 11\r\n 1000\r\n");
    station.remove("MAIL/QX11.MSG");
  }
}

TEST_F(ReconcileTest, DamagedLookupFilesEndThroughTheErrorTrapUnchanged) {
  struct Case {
    const char* name;
    std::string file;
    int number;
  };
  std::string many;
  // These 300 lines take 7800 bytes, so the first chunk still ends at a good line feed. The second
  // begins there and meets 11000 bytes without another one, which is how the error is reached
  // after a piece has already been processed.
  for (int i = 0; i < 300; ++i) many += "K" + std::to_string(10000 + i) + "      .#A.B 940101\r\n";
  const Case cases[] = {
      {"line over 9999 bytes", "K6ABC       .#A" + std::string(12000, 'B') + " 940101\r\n", kBadRecordNumber},
      {"full chunk of control characters", std::string(10050, '\x01'), kIllegalFunctionCall},
      {"call sign with no dot after it", "W1AW        NO ADDRESS\r\nN0XYZ  X\r\n", kIllegalFunctionCall},
      {"line over a chunk after the first", many + std::string(11000, 'x') + "\r\n", kBadRecordNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_parms();
    write_state(10);
    station.write("HLOOKUP.QX", c.file);
    add_message(11, {"R:1 @:N0XYZ.#A.B"});
    EXPECT_EQ(run_tovrin(), c.number);
    EXPECT_EQ(lookup(), c.file);
    // The state stays at 10 after a failure, so message 11 is read again by the next run and its
    // stations are not lost.
    EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
    EXPECT_FALSE(station.exists("HLOOKUP.TEM"));
    station.remove("ERROR.LOG");
  }
}

TEST_F(ReconcileTest, ErrorTrapScreenRowsAndLogRecord) {
  write_parms();
  write_state(10);
  station.write("HLOOKUP.QX", "N0XYZ  X\r\n");
  add_message(11, {"R:1 @:N0XYZ.#A.B"});
  // An earlier record is put in first to show that the log is appended to, not replaced.
  station.write("ERROR.LOG", "earlier\r\n");
  ASSERT_EQ(run_tovrin(), 5);
  EXPECT_EQ(screen.row_trimmed(12), "           Execution Error # 5  Illegal function call");
  EXPECT_EQ(screen.row_trimmed(13), "                  Last file opened was HLOOKUP.QX");
  // The third row is a hint that goes with this error; the missing-settings test finds the same
  // row empty.
  EXPECT_EQ(screen.row_trimmed(14), "         You may have embedded control characters in your Hlookup.qx");
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
  EXPECT_EQ(station.read("ERROR.LOG"),
            "earlier\r\n" + crlf({"*** Tovrin *** Execution error # 5", "12-31-1994 23:59:59", "Illegal function call",
                                  "Last file opened HLOOKUP.QX", std::string(66, '-')}));
}

TEST_F(ReconcileTest, ErrorTrapNamesTheFileOfThePhaseThatFailed) {
  struct Case {
    const char* name;
    std::vector<std::string> parms;
    std::function<void(test::Station&)> prepare;
    int number;
    std::string message;
    std::string last_file;
  };
  const std::vector<std::string> usual = {"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG",
                                          "MSG_DIR=MAIL\\"};
  const Case cases[] = {
      {"state file in a missing directory",
       {";TOVRIN_DIR=NOPE\\", usual[0], usual[1], usual[2], usual[3]},
       [](test::Station&) {},
       kPathNotFound,
       "Path not found",
       "NOPE\\LAST.HDR"},
      {"missing message directory", usual, [](test::Station& s) { s.remove("MAIL"); }, kPathNotFound, "Path not found",
       "MAIL\\"},
      {"missing message directory, no MSG_FILE",
       {usual[0], usual[1], usual[3]},
       [](test::Station& s) { s.remove("MAIL"); },
       kPathNotFound,
       "Path not found",
       "MAIL\\"},
      // The lookup file, not the message read before it.
      {"call sign without an address in the lookup file", usual,
       [](test::Station& s) {
         s.write("MAIL/qx11.msg", crlf({"R:1 @:N0XYZ.#A.B"}));
         s.write("HLOOKUP.QX", "N0XYZ  X\r\n");
       },
       kIllegalFunctionCall, "Illegal function call", "HLOOKUP.QX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Station s;
    s.write("PARMS.QX", crlf(c.parms));
    s.write("LAST.HDR", " 10\r\n 1000\r\n");
    s.make_dir("MAIL");
    // The preparation comes after the common setup so that it can undo parts of it, such as
    // removing MAIL.
    c.prepare(s);
    test::VirtualScreen fresh_screen({5, 1});
    // The names in the settings are relative, so the run must happen inside the station folder.
    // The guard has to live until the run returns.
    ScopedChdir here(s.dir());
    TovrinContext ctx{{fs, fresh_screen, clock, [](const std::string&) { return std::nullopt; }, ""}, service};
    EXPECT_EQ(hl::run_tovrin(ctx), c.number);
    EXPECT_EQ(fresh_screen.row(13), pad_to("                  Last file opened was " + c.last_file, 80));
    std::string log = "*** Tovrin *** Execution error # " + std::to_string(c.number) + "\r\n12-31-1994 23:59:59\r\n" +
                      c.message + "\r\n";
    if (!c.last_file.empty()) log += "Last file opened " + c.last_file + "\r\n";
    EXPECT_EQ(s.read("ERROR.LOG"), log + std::string(66, '-') + "\r\n");
    EXPECT_EQ(s.read("LAST.HDR"), " 10\r\n 1000\r\n");
  }
}

// Settings are read before anything else, so the state file does not exist afterwards. The file
// name is part of the message here, on the screen and in the log alike.
TEST_F(ReconcileTest, MissingSettingsFileIsError53) {
  ASSERT_EQ(run_tovrin(), 53);
  EXPECT_EQ(screen.row_trimmed(12), "           Execution Error # 53  File NOT found   { PARMS.QX }");
  EXPECT_EQ(screen.row_trimmed(13), "                  Last file opened was PARMS.QX");
  EXPECT_EQ(screen.row_trimmed(14), "");
  EXPECT_EQ(station.read("ERROR.LOG"),
            crlf({"*** Tovrin *** Execution error # 53", "12-31-1994 23:59:59", "File NOT found   { PARMS.QX }",
                  "Last file opened PARMS.QX", std::string(66, '-')}));
  EXPECT_FALSE(station.exists("LAST.HDR"));
}

// The old file is replaced only by the rename, after the new one is written and synced. A failure
// at any of these steps must leave the old content intact and take the temporary file away.
TEST_F(ReconcileTest, FailuresWhileWritingTheNewFileKeepTheOldOne) {
  struct Case {
    const char* name;
    std::function<void(test::FaultyFileSystem&)> inject;
    int number;
  };
  const Case cases[] = {
      {"disk full", [](test::FaultyFileSystem& f) { f.disk_full_after(1500); }, kDiskFull},
      {"refused rename", [](test::FaultyFileSystem& f) { f.refuse_renames(); }, kPermissionDenied},
      {"failing write", [](test::FaultyFileSystem& f) { f.fail("write", "HLOOKUP.TEM", kDeviceIoError, 1); },
       kDeviceIoError},
      {"failing sync", [](test::FaultyFileSystem& f) { f.fail("sync", "HLOOKUP.TEM", kDeviceIoError); },
       kDeviceIoError},
  };
  std::string old;
  // 400 lines of 30 bytes make 12000, more than one chunk and well over the 1500 bytes after which
  // the disk is full.
  for (int i = 0; i < 400; ++i) old += "K" + std::to_string(10000 + i) + "      .#OLD.A.B 940101\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FaultyFileSystem faulty(real);
    c.inject(faulty);
    write_parms();
    write_state(10);
    station.write("HLOOKUP.QX", old);
    add_message(11, {"R:1 @:K10001.#NEW.A.B", "R:1 @:N0XYZ.#A.B"});
    ScopedChdir here(station.dir());
    TovrinContext ctx{{faulty, screen, clock, [](const std::string&) { return std::nullopt; }, ""}, service};
    EXPECT_EQ(hl::run_tovrin(ctx), c.number);
    EXPECT_EQ(lookup(), old);
    EXPECT_FALSE(station.exists("HLOOKUP.TEM"));
    EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
  }
}

TEST_F(ReconcileTest, FinalReadIsTriedAgainBeforeItFails) {
  write_parms();
  write_state(10);
  write_lookup({"K6ABC       .#OLD 940312"});
  add_message(11, {"R:1 @:K6ABC.#NEW"});
  // This failure happens once, so the repeated read succeeds and the run ends normally.
  fs.fail("read_at", "HLOOKUP.QX", kDeviceIoError);
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"K6ABC       .#NEW 941231"}));

  // Setting the state back makes message 11 new again. The last argument of the next call makes
  // the failure permanent, so the repeated read fails as well and its error number is returned.
  write_state(10);
  fs.fail("read_at", "HLOOKUP.QX", kDeviceIoError, 0, true);
  EXPECT_EQ(run_tovrin(), kDeviceIoError);
  EXPECT_EQ(lookup(), crlf({"K6ABC       .#NEW 941231"}));
}

// A service that fails in a way no file operation does.
class ThrowingService : public MultiplexService {
 public:
  explicit ThrowingService(bool out_of_memory) : out_of_memory_(out_of_memory) {}
  // Both exceptions are outside the numbered errors that file operations raise, so the run has to
  // map them itself: running out of memory becomes 7, anything else 51.
  void call(Registers&, std::span<const std::uint8_t>, std::span<std::uint8_t>) override {
    if (out_of_memory_) throw std::bad_alloc();
    throw std::logic_error("unexpected");
  }

 private:
  bool out_of_memory_;
};

TEST_F(ReconcileTest, UnexpectedFailuresAreNumberedAndTheLogFailureDoesNotLoop) {
  for (bool oom : {true, false}) {
    write_parms();
    write_state(10);
    // The station must need an entry, because the service is only asked when one is changed or
    // appended.
    add_message(11, {"R:1 @:N0XYZ.#A.B"});
    ThrowingService thrower(oom);
    ScopedChdir here(station.dir());
    TovrinContext ctx{{fs, screen, clock, [](const std::string&) { return std::nullopt; }, ""}, thrower};
    EXPECT_EQ(hl::run_tovrin(ctx), oom ? 7 : 51);
  }
  // ERROR.LOG itself cannot be written: said on the screen, the run still ends.
  station.remove("PARMS.QX");
  fs.fail("open_writer", "ERROR.LOG", kPermissionDenied, 0, true);
  // The run still returns the error that stopped it, 53, and not the one met while logging it.
  EXPECT_EQ(run_tovrin(), 53);
  EXPECT_EQ(screen.row_trimmed(14), "ERROR.LOG not written: Permission denied");
}

TEST_F(ReconcileTest, RunWithoutNewMessagesWritesTheStateBack) {
  struct Case {
    const char* tail;
    std::string state, want;
  };
  // The start number never goes below 2, so both the stored 0 and R1 end as 2; R5000 takes the
  // place of the stored 10. A limit of 0 becomes 1000, 500 is kept and 25000 is brought down to
  // 10000.
  const Case cases[] = {
      {"", " 0\r\n 0\r\n", " 2\r\n 1000\r\n"},
      {"R5000", " 10\r\n 500\r\n", " 5000\r\n 500\r\n"},
      {"R1", " 10\r\n 25000\r\n", " 2\r\n 10000\r\n"},
  };
  for (const Case& c : cases) {
    write_parms();
    station.write("LAST.HDR", c.state);
    write_lookup({"K6ABC       .#NCA.CA 940312"});
    ASSERT_EQ(run_tovrin(c.tail), 0) << c.tail;
    EXPECT_EQ(station.read("LAST.HDR"), c.want) << c.tail;
    EXPECT_FALSE(station.exists("TOVRIN.OUT")) << c.tail;
    EXPECT_EQ(lookup(), crlf({"K6ABC       .#NCA.CA 940312"})) << c.tail;
    EXPECT_EQ(screen.row_trimmed(24).substr(0, 71),
              "SRV>:Tovrin ran at (23:59:59) \xFB 0 headers in 0 messages 0 files changed");
  }
}

TEST_F(ReconcileTest, MoreThanFiveHundredNewMessagesAreTakenUpByTheNextRun) {
  write_parms();
  write_state(10);
  // Numbers 11 to 610, written in a scrambled order.
  for (int i = 0; i < 600; ++i) {
    // 7919 and 600 share no factor, so i * 7919 % 600 takes each value from 0 to 599 once. Every
    // number from 11 to 610 is written exactly once.
    int n = 11 + (i * 7919) % 600;
    add_message(n, {"R:1 @:K" + std::to_string(10000 + n) + ".#A.B"});
  }
  ASSERT_EQ(run_tovrin(), 0);
  // The 500 lowest numbers are read; the newest stored is the highest of them.
  EXPECT_EQ(station.read("LAST.HDR"), " 510\r\n 1000\r\n");
  std::string first = lookup();
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 500);
  // Message 510 is the last of the first 500, and its station is K10510; K10511 has to wait for
  // the second run.
  EXPECT_NE(first.find("K10510      .#A.B"), std::string::npos);
  EXPECT_EQ(first.find("K10511"), std::string::npos);
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(station.read("LAST.HDR"), " 610\r\n 1000\r\n");
  std::string second = lookup();
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 600);
  // The second run only appends: what the first one wrote is still there, byte for byte, at the
  // start of the file.
  EXPECT_EQ(second.substr(0, first.size()), first);
}

TEST_F(ReconcileTest, HeaderLimitStopsInAMessageAndTheNextRunGoesOnAfterIt) {
  write_parms();
  write_state(9, 3);
  write_lookup({"K6ABC       .#NCA.CA 940312"});
  add_message(10, {"R:1 @:N1AAA.#A.B"});
  // Message 10 uses one of the three headers, so the limit is reached at N1CCC and N1DDD is not
  // read.
  add_message(11, {"R:1 @:N1BBB.#A.B", "R:1 @:N1CCC.#A.B", "R:1 @:N1DDD.#A.B"});
  add_message(13, {"R:1 @:N1EEE.#A.B"});
  ASSERT_EQ(run_tovrin(), 0);
  // Message 11 counts as handled although it was left part way. The next run therefore goes on
  // with 13, as there is no 12, and N1DDD is not picked up later.
  EXPECT_EQ(station.read("LAST.HDR"), " 11\r\n 3\r\n");
  EXPECT_EQ(lookup(), crlf({"K6ABC       .#NCA.CA 940312", "N1AAA       .#A.B 941231", "N1BBB       .#A.B 941231",
                            "N1CCC       .#A.B 941231"}));
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(station.read("LAST.HDR"), " 13\r\n 3\r\n");
  EXPECT_NE(lookup().find("N1EEE       .#A.B 941231"), std::string::npos);
  EXPECT_EQ(lookup().find("N1DDD"), std::string::npos);
}

}  // namespace
}  // namespace hl
