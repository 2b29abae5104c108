// SPDX-License-Identifier: GPL-3.0-or-later
// Which stations a run takes from its new messages: routing lines, the end
// of a message, duplicates.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/scanner/tovrin_fixture.h"

namespace hl::test {
namespace {

// Runs the harvest over small message folders and compares what it leaves behind: the entries in
// HLOOKUP.QX, the newest message number and header limit in LAST.HDR, and the counts on screen row
// 24. A test sets up messages, and a LAST.HDR where the starting number or the limit matters,
// before the run, because the run reads both and then rewrites LAST.HDR. A message counts as new
// when its number is above the stored one. Two tests run twice on the same station, so the files
// of the first run are the input of the second.
class MessageHarvestTest : public TovrinRunTest {
 protected:
  // A station with the usual settings and its message folder.
  void SetUp() override { write_parms(); }
};

// A colon counts in the length of the call part, so ":N0" passes where "N1"
// does not; a three-character address is long enough; "r:" is no routing
// line and counts against the allowance of three other lines.
TEST_F(MessageHarvestTest, CallPartAndAddressAtTheirShortestAndALowerCaseRIsNoRoutingLine) {
  write_parms();
  write_state(9);
  // Three other lines are used up by "r:", "x" and "y", so the K6 line is still read. "z" is the
  // fourth and ends the message before K7.
  add_message(10, {route(":N0.#AB.CD"), route("N1.#AB.CD"), route(":K2.AB"), "r:940215/1200 @:K4.#AB.CD", "x", "y",
                   route(":K6.#EF"), "z", route(":K7.#GH")});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"N0          .#AB.CD 941231", "K2          .AB 941231", "K6          .#EF 941231"}));
  // The arguments of summary are routing lines read, messages read and entries stored. The
  // rejected N1 line still counts as read, hence 4 lines but 3 entries.
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(4, 1, 3));
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
}

// A line that starts with Ctrl-Z ends a message; a long line of binary
// bytes before the routing line is one more non-routing line.
TEST_F(MessageHarvestTest, BinaryLongLineIsOneOtherLineAndCtrlZEndsTheMessage) {
  write_parms();
  write_state(9);
  // The length matters: a reader that cut the line into pieces of, say, 1000 bytes would see 200
  // other lines, use up the allowance of three and never reach N0AAA. The zero byte, escape and
  // 0xFF must not end the line or the message either.
  std::string binary(200000, 'x');
  binary[10] = '\0';
  binary[20] = '\x1b';
  binary[30] = '\xff';
  add_message(10, {binary, route(":N0AAA.#A.B"), "\x1a", route(":N0BBB.#C.D")});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"N0AAA       .#A.B 941231"}));
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(1, 1, 1));
}

// The NETCOL rule: with UD a line holding NETCOL in capitals ends its
// message, a routing line too; "netcol" does not. Without UD the same lines
// are other lines and a routing line among them is harvested.
TEST_F(MessageHarvestTest, OnlyCapitalNetcolEndsAMessageAndOnlyWithOptionUD) {
  struct Case {
    const char* name;
    const char* tail;
    std::vector<std::vector<std::string>> messages;  // QX10.MSG on
    std::vector<std::string> entries;
  };
  const std::vector<std::string> netcol_list = {route(":N0AAA.#A.A"), "from the netcol list", route(":N0BBB.#B.B"),
                                                route(":N0DDD.#NETCOL.X"), route(":N0EEE.#E.E")};
  // The word stands in the first line, so with UD nothing of this message is harvested. Without UD
  // that line is merely the first other line and N0FFF is read.
  const std::vector<std::string> to_netcol = {"To NETCOL", route(":N0FFF.#F.F"), "a", "b"};
  const std::vector<std::string> netcol_routing = {routing("N0AA.#A.B"), "netcol", routing("N0BB.#A.B"),
                                                   "R:941230/1200 @:N0CC.#NETCOL.X", routing("N0DD.#A.B")};
  const std::vector<std::string> sp_netcol = {"SP NETCOL < N0SYS", routing("N0EE.#A.B")};
  // The same two message sets run with and without UD, so a difference in the entries can come
  // only from the option. The N0CC line is dated 941230 but its entry 941231: the date stored is
  // not taken from the routing line.
  const Case cases[] = {
      {"UD: a NETCOL routing line and a first line To NETCOL end their messages",
       "UD",
       {netcol_list, to_netcol},
       {"N0AAA       .#A.A 941231", "N0BBB       .#B.B 941231"}},
      {"without UD NETCOL is harvested and ends nothing",
       "",
       {netcol_list, to_netcol},
       {"N0AAA       .#A.A 941231", "N0BBB       .#B.B 941231", "N0DDD       .#NETCOL.X 941231",
        "N0EEE       .#E.E 941231", "N0FFF       .#F.F 941231"}},
      {"UD: the colon form's NETCOL line and SP NETCOL end their messages",
       "UD",
       {netcol_routing, sp_netcol},
       {"N0AA        .#A.B 941231", "N0BB        .#A.B 941231"}},
      {"without UD the colon form's NETCOL line is harvested",
       "",
       {netcol_routing, sp_netcol},
       {"N0AA        .#A.B 941231", "N0BB        .#A.B 941231", "N0CC        .#NETCOL.X 941231",
        "N0DD        .#A.B 941231", "N0EE        .#A.B 941231"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's station, so entries of the case before would otherwise show up
    // in this lookup file. Clearing has to come before write_parms and write_state, which lay the
    // input files down again.
    clear_station();
    write_parms();
    write_state(9);
    long long number = 10;
    for (const auto& m : c.messages) add_message(number++, m);

    EXPECT_EQ(run_tovrin(c.tail), 0);
    EXPECT_EQ(lookup(), crlf(c.entries));
    // number has already moved past the last message, so number - 1 is 11 here. A message cut
    // short by NETCOL still counts as done and is not taken up by a later run.
    EXPECT_EQ(station.read("LAST.HDR"), " " + std::to_string(number - 1) + "\r\n 1000\r\n");
  }
}

// The duplicate test searches the seen list's text, in which the padded
// calls stand one after another: "DEN0XY " lies across K1ABCDE and N0XY, so
// DEN0XY counts as already met.
TEST_F(MessageHarvestTest, DuplicateTestFindsACallAcrossTwoNeighboursInTheSeenList) {
  write_parms();
  write_state(9);
  // Calls are padded to seven characters, so the list reads "K1ABCDEN0XY   " and "DEN0XY " matches
  // from offset 5. K1ABCDE has to fill all seven places for this, and it goes without a colon
  // because the colon would make it eight long. W9Q shows that the harvest goes on after the
  // dropped call.
  add_message(10, {route("K1ABCDE.#A.B"), route(":N0XY.#C.D"), route(":DEN0XY.#E.F"), route(":W9Q.#G.H")});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"K1ABCDE     .#A.B 941231", "N0XY        .#C.D 941231", "W9Q         .#G.H 941231"}));
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(4, 1, 3));
}

// The call part may be three to seven characters long, colon included: ":N0XYZAB" is eight and
// fails, "N0XYZAB" is seven and passes. A bad call drops only its own line, whereas an address
// that is too short, as in "N0XYZ.# x" where ".#" ends at the blank, drops the rest of the
// message.
TEST_F(MessageHarvestTest, RoutingLinesYieldStationsByTheHarvestRules) {
  // Several rows fail for one reason only. "R:N0ABC" and "a@N0AB" have a good length and a digit,
  // so just the colon or the at-sign inside rejects them. In "a@b @:N0ABC" the call part starts
  // after the first at-sign and so holds a blank.
  struct Case {
    const char* name;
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
      {"first of two lines for one call",
       {routing("N0ABC.#FIRST.X"), routing("N0ABC.#SECOND.X")},
       entry("N0ABC", ".#FIRST.X")},
      {"fifth line after four others yields nothing",
       {"From: a", "To: b", "Subject: c", "", routing("N0ABC.#A.B")},
       ""},
      {"fourth line after three others is read",
       {"From: a", "To: b", "Subject: c", routing("N0ABC.#A.B")},
       entry("N0ABC", ".#A.B")},
      {"routing lines do not reset the count",
       {"a", routing("N0AA.#A.B"), "b", routing("N0BB.#A.B"), "c", routing("N0CC.#A.B"), "d", routing("N0DD.#A.B")},
       entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B") + entry("N0CC", ".#A.B")},
      {"Ctrl-Z ends the message", {routing("N0AA.#A.B"), "\x1a", routing("N0BB.#A.B")}, entry("N0AA", ".#A.B")},
      {"no at-sign: the line is used whole and the call holds a colon", {"R:N0ABC.#X.Y"}, ""},
      {"a call holding an at-sign is dropped", {"R:940215 @a@N0AB.#X.Y"}, ""},
  };
  // Each case gets a station of its own, so results are read through st and not through the
  // fixture's lookup(). LAST.HDR must show 3 for each row, even where the message yields no entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("MAIL/QX3.MSG", crlf(c.message));
    VirtualScreen s;
    ScopedChdir here(st.dir());
    TovrinContext ctx{{real, s, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
    ASSERT_EQ(hl::run_tovrin(ctx), 0);
    EXPECT_EQ(st.read("HLOOKUP.QX"), c.lookup);
    EXPECT_EQ(st.read("LAST.HDR"), " 3\r\n 1000\r\n");
  }
}

TEST_F(MessageHarvestTest, MessageWithBareLineFeedsIsHarvested) {
  // If a bare line feed did not separate lines, the whole text would be one line beginning with
  // "From:" and nothing would be harvested.
  station.write("MAIL/QX3.MSG", "From: x\n" + routing("N0ABC.#A.B") + "\n" + routing("N0XYZ.#C.D") + "\n");
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), entry("N0ABC", ".#A.B") + entry("N0XYZ", ".#C.D"));
}

TEST_F(MessageHarvestTest, NewMessagesAreReadInAscendingOrderAndGapsPassedOver) {
  write_state(" 9\r\n 1000\r\n");
  add_message(9, {routing("N0OLD.#A.B")});
  add_message(10, {"a", "b", routing("N0TEN.#A.B")});
  // Three other lines here after two in message 10 make five, so N0ELV is found only if the count
  // starts afresh with each message. The seen list does carry over: the second N0TEN is dropped
  // and the address from message 10 stays.
  add_message(11, {"a", "b", "c", routing("N0ELV.#A.B"), routing("N0TEN.#OTHER.X")});
  station.write("MAIL/qx13.msg", crlf({routing("N0THR.#A.B")}));
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), entry("N0TEN", ".#A.B") + entry("N0ELV", ".#A.B") + entry("N0THR", ".#A.B"));
  EXPECT_EQ(last_hdr(), " 13\r\n 1000\r\n");
  // The summary fills 79 columns and the row has 80, hence the added blank.
  EXPECT_EQ(screen.row(24), summary(4, 3, 3) + " ");
  auto& shown = screen.progress();
  // The file is named in lower case on disk, but the progress display shows it in capitals, padded
  // to eleven characters.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "QX13.MSG   "), shown.end()) << testing::PrintToString(shown);
}

TEST_F(MessageHarvestTest, NumbersAreReadAsNumbersNotAsNames) {
  write_state(" 8\r\n 1000\r\n");
  // Sorted as text, QX10 would come before QX9, and it is also created first. The expected order
  // of the entries therefore shows that the numbers are compared.
  add_message(10, {routing("N0TEN.#A.B")});
  add_message(9, {routing("N0NIN.#A.B")});
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), entry("N0NIN", ".#A.B") + entry("N0TEN", ".#A.B"));
  EXPECT_EQ(last_hdr(), " 10\r\n 1000\r\n");
}

TEST_F(MessageHarvestTest, NameWithLeadingZerosRaisesTheNewestNumberButIsNotRead) {
  write_state(" 9\r\n 1000\r\n");
  station.write("MAIL/QX0012.MSG", crlf({routing("N0ZER.#A.B")}));
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(last_hdr(), " 12\r\n 1000\r\n");
  // With nothing harvested the lookup file is not even created.
  EXPECT_FALSE(station.exists("HLOOKUP.QX"));
  EXPECT_EQ(screen.row(24), summary(0, 0, 0) + " ");
}

TEST_F(MessageHarvestTest, HeaderLimitStopsInsideAMessageAndTheNextRunGoesOnAfterIt) {
  write_state(" 9\r\n 3\r\n");
  add_message(10, {routing("N0AA.#A.B"), routing("N0AA.#A.B")});
  // N0CC is lost for good: the run stops at N0BB but records 11 as done, so the next run begins
  // with 13.
  add_message(11, {routing("N0BB.#A.B"), routing("N0CC.#A.B")});
  add_message(13, {routing("N0DD.#A.B")});
  ASSERT_EQ(run_tovrin(), 0);
  // Headers read reach 3 at the N0BB line; the limit is tested when an entry is stored.
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B"));
  EXPECT_EQ(last_hdr(), " 11\r\n 3\r\n");
  EXPECT_EQ(screen.row(24), summary(3, 2, 2) + " ");

  // The second run gets a fresh screen and context but the same station folder. Its header count
  // starts again from zero, so N0DD fits within the limit of 3, and its entry is appended to the
  // earlier ones.
  VirtualScreen again;
  ScopedChdir here(station.dir());
  TovrinContext ctx{{real, again, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
  ASSERT_EQ(hl::run_tovrin(ctx), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B") + entry("N0DD", ".#A.B"));
  EXPECT_EQ(station.read("LAST.HDR"), " 13\r\n 3\r\n");
}

TEST_F(MessageHarvestTest, HeaderLimitIsTestedOnlyWhenAnEntryIsStored) {
  write_state(" 2\r\n 2\r\n");
  // The count reaches 2 at the second N0AA, but a duplicate stores nothing and so tests nothing.
  // N0BB is the fourth header and is stored before the stop. The count can thus jump past the
  // limit, and a test for equality alone would miss it.
  add_message(3, {routing("N0AA.#A.B"), routing("N0AA.#A.B"), routing("N0AA.#A.B"), routing("N0BB.#A.B"),
                  routing("N0CC.#A.B")});
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B") + entry("N0BB", ".#A.B"));
  EXPECT_EQ(screen.row(24), summary(4, 1, 2) + " ");
}

TEST_F(MessageHarvestTest, EightHundredthEntryEndsTheHarvestInTheMiddleOfAMessage) {
  std::vector<std::string> lines;
  std::string expected;
  for (int i = 0; i < 805; ++i) {
    // Gives distinct five-character calls, from K0AAA for 0 to K7AJJ for 799 and K8AAE for 804.
    // Two blanks of padding follow each in the seen list, so none is found across two neighbours.
    std::string call = "K" + std::to_string(i / 100) + "A" + std::string(1, char('A' + i / 10 % 10)) +
                       std::string(1, char('A' + i % 10));
    lines.push_back(routing(call + ".#A.B"));
    if (i < 800) expected += entry(call, ".#A.B");
  }
  add_message(3, lines);
  add_message(4, {routing("N0NEXT.#A.B")});
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), expected);
  // 800 headers are below the limit of 1000, so it is the number of entries that stops the run.
  // Message 3 counts as done although its last five lines were not used, and message 4 stays new.
  EXPECT_EQ(last_hdr(), " 3\r\n 1000\r\n");
  EXPECT_EQ(screen.row(24), summary(800, 1, 800) + " ");
}

TEST_F(MessageHarvestTest, MoreThanFiveHundredNewFilesAreTakenUpLowestFirstOverTwoRuns) {
  std::string first, second;
  // Makes 600 files with one station each; the first 500 are numbers 3 to 502. That is below both
  // the 800 entries and the 1000 headers, so only the number of files can end the first run.
  for (int n = 3; n <= 602; ++n) {
    std::string call = "KA" + std::to_string(n);
    add_message(n, {routing(call + ".#A.B")});
    (n <= 502 ? first : second) += entry(call, ".#A.B");
  }
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), first);
  // The number stored must be the last one taken up, not the highest in the folder: with 602 here,
  // messages 503 to 602 would never be read.
  EXPECT_EQ(last_hdr(), " 502\r\n 1000\r\n");

  VirtualScreen again;
  ScopedChdir here(station.dir());
  TovrinContext ctx{{real, again, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
  ASSERT_EQ(hl::run_tovrin(ctx), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), first + second);
  EXPECT_EQ(station.read("LAST.HDR"), " 602\r\n 1000\r\n");
}

}  // namespace
}  // namespace hl::test
