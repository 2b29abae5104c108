// SPDX-License-Identifier: GPL-3.0-or-later
// LAST.HDR as a run reads, clamps and writes it back, and the number option R
// sets.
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

// SetUp writes the settings but no LAST.HDR, and no test here adds a message. The number written
// back is therefore the one the run started from, after option R and the clamps.
class StateFileTest : public TovrinRunTest {
 protected:
  // A station with the usual settings and its message folder.
  void SetUp() override { write_parms(); }
};

TEST_F(StateFileTest, StateFileFieldsAndTheirDefaultsAreWrittenBackAfterTheClamps) {
  struct Case {
    const char* name;
    std::string contents;
    std::string written;
  };
  // A field that is missing or is no number reads as 0, and the clamps then make it 2 for the
  // message and 1000 for the limit. A bad first field does not shift the second: abc and 500 give
  // 2 and 500.
  const Case cases[] = {
      {"comma between the fields", "1234,500\r\n", " 1234\r\n 500\r\n"},
      {"first field not a number", "abc\r\n 500\r\n", " 2\r\n 500\r\n"},
      {"empty file", "", " 2\r\n 1000\r\n"},
      {"second field missing", " 30\r\n", " 30\r\n 1000\r\n"},
      {"blanks around the numbers", "   42   \r\n   77   \r\n", " 42\r\n 77\r\n"},
      {"limit of exactly 10000 stays", " 5\r\n 10000\r\n", " 5\r\n 10000\r\n"},
      {"limit just above 10000", " 5\r\n 10001\r\n", " 5\r\n 10000\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the station takes the settings away too, so they have to be written again before
    // each run.
    clear_station();
    write_parms();
    station.write("LAST.HDR", c.contents);
    EXPECT_EQ(run_tovrin(), 0);
    EXPECT_EQ(station.read("LAST.HDR"), c.written);
    EXPECT_FALSE(station.exists("HLOOKUP.QX"));
  }
}

TEST_F(StateFileTest, NumberAfterTheFirstROfTheTailIsReadWithBlanksIgnored) {
  struct Case {
    const char* tail;
    std::string written;
    std::string progress;
  };
  // Blanks are dropped before the number is read, so R 1 2.7 is 12.7 and rounds to 13. In xr77r5
  // the first r counts and the second one ends the number. The twelve-digit number is saved whole,
  // though the progress text has room for only nine digits.
  const Case cases[] = {
      {"R 1 2.7", " 13\r\n 1000\r\n", "QX13.MSG   "},   {"xr77r5", " 77\r\n 1000\r\n", "QX77.MSG   "},
      {"R-40", " 2\r\n 1000\r\n", "QX2.MSG    "},       {"R+8", " 8\r\n 1000\r\n", "QX8.MSG    "},
      {"UD R 20 O", " 20\r\n 1000\r\n", "QX20.MSG   "}, {"R123456789012", " 123456789012\r\n 1000\r\n", "QX123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    clear_station();
    write_parms();
    // The saved 9 appears in none of the expected results, so a row cannot pass by ignoring R.
    // R-40 also gives 2 and does not fall back to 9.
    write_state(9);
    EXPECT_EQ(run_tovrin(c.tail), 0);
    EXPECT_EQ(station.read("LAST.HDR"), c.written);
    // The check has to stop the test here, because front() on an empty list is undefined.
    ASSERT_FALSE(screen.progress().empty());
    EXPECT_EQ(screen.progress().front(), c.progress);
    EXPECT_FALSE(station.exists("NETCOL.OUT"));
  }
}

TEST_F(StateFileTest, StateFileAndOptionRAreClampedAndWrittenBack) {
  struct Case {
    const char* name;
    // A missing file and an empty one are separate rows; both must end as 2 and 1000.
    std::optional<std::string> state;  // nullopt: no LAST.HDR
    std::string tail;
    std::string written;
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
    // The station is shared by all rows, and each run writes LAST.HDR back. The state is therefore
    // set or removed every time, or a row would start from the result of the one before.
    if (c.state) write_state(*c.state);
    else station.remove("LAST.HDR");
    // A new screen for each row makes the first progress text that of this run and not one left
    // from an earlier row.
    VirtualScreen s{{5, 1}};
    ScopedChdir here(station.dir());
    // The tail is the last value of the inner group, and the service passed after it is the absent
    // one, so no callbook takes part.
    TovrinContext ctx{{real, s, clock, [](const std::string&) { return std::optional<std::string>(); }, c.tail},
                      absent};
    EXPECT_EQ(hl::run_tovrin(ctx), 0);
    EXPECT_EQ(last_hdr(), c.written);
    ASSERT_FALSE(s.progress().empty());
    // The first text shown is already the clamped number: R1 is shown as QX2.MSG, the same number
    // that is written back.
    EXPECT_EQ(s.progress().front(), c.progress);
  }
}

}  // namespace
}  // namespace hl::test
