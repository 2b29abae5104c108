// Which stations a run takes from its new messages: routing lines, the end
// of a message, duplicates.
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

class MessageHarvestTest : public TovrinRunTest {};

// A colon counts in the length of the call part, so ":N0" passes where "N1"
// does not; a three-character address is long enough; "r:" is no routing
// line and counts against the allowance of three other lines.
TEST_F(MessageHarvestTest, CallPartAndAddressAtTheirShortestAndALowerCaseRIsNoRoutingLine) {
  write_parms();
  write_state(9);
  add_message(10, {route(":N0.#AB.CD"), route("N1.#AB.CD"), route(":K2.AB"), "r:940215/1200 @:K4.#AB.CD", "x",
                   "y", route(":K6.#EF"), "z", route(":K7.#GH")});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"N0          .#AB.CD 941231", "K2          .AB 941231", "K6          .#EF 941231"}));
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(4, 1, 3));
  EXPECT_EQ(station.read("LAST.HDR"), " 10\r\n 1000\r\n");
}

// A line that starts with Ctrl-Z ends a message; a long line of binary
// bytes before the routing line is one more non-routing line.
TEST_F(MessageHarvestTest, BinaryLongLineIsOneOtherLineAndCtrlZEndsTheMessage) {
  write_parms();
  write_state(9);
  std::string binary(200000, 'x');
  binary[10] = '\0';
  binary[20] = '\x1b';
  binary[30] = '\xff';
  add_message(10, {binary, route(":N0AAA.#A.B"), "\x1a", route(":N0BBB.#C.D")});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"N0AAA       .#A.B 941231"}));
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(1, 1, 1));
}

// With UD a line holding NETCOL in capitals ends its message, a routing
// line too; "netcol" does not. Without UD the same lines are other lines.
TEST_F(MessageHarvestTest, OnlyCapitalNetcolEndsAMessageAndOnlyWithOptionUD) {
  struct Case {
    const char* tail;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"UD", {"N0AAA       .#A.A 941231", "N0BBB       .#B.B 941231"}},
      {"", {"N0AAA       .#A.A 941231", "N0BBB       .#B.B 941231", "N0DDD       .#NETCOL.X 941231",
            "N0EEE       .#E.E 941231"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    clear_station();
    write_parms();
    write_state(9);
    add_message(10, {route(":N0AAA.#A.A"), "from the netcol list", route(":N0BBB.#B.B"), route(":N0DDD.#NETCOL.X"),
                     route(":N0EEE.#E.E")});
    add_message(11, {"To NETCOL", route(":N0FFF.#F.F"), "a", "b"});

    EXPECT_EQ(run_tovrin(c.tail), 0);
    std::vector<std::string> expected = c.entries;
    if (std::string(c.tail).empty()) expected.push_back("N0FFF       .#F.F 941231");
    EXPECT_EQ(lookup(), crlf(expected));
    EXPECT_EQ(station.read("LAST.HDR"), " 11\r\n 1000\r\n");
  }
}

// The duplicate test searches the seen list's text, in which the padded
// calls stand one after another: "DEN0XY " lies across K1ABCDE and N0XY, so
// DEN0XY counts as already met.
TEST_F(MessageHarvestTest, DuplicateTestFindsACallAcrossTwoNeighboursInTheSeenList) {
  write_parms();
  write_state(9);
  add_message(10, {route("K1ABCDE.#A.B"), route(":N0XY.#C.D"), route(":DEN0XY.#E.F"), route(":W9Q.#G.H")});

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"K1ABCDE     .#A.B 941231", "N0XY        .#C.D 941231", "W9Q         .#G.H 941231"}));
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(4, 1, 3));
}

}  // namespace
}  // namespace hl::test
