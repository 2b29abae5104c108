// SPDX-License-Identifier: GPL-3.0-or-later
// What the sysop sees of a run: the banner, the status line at its end and
// the cursor put back.
#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "tests/scanner/tovrin_fixture.h"

namespace hl::test {
namespace {

// The base fixture supplies the station, the screen and run_tovrin. SetUp adds no LAST.HDR and no
// message, so a test that needs a certain starting number writes it first.
class ScreenTest : public TovrinRunTest {
 protected:
  // A station with the usual settings and its message folder.
  void SetUp() override { write_parms(); }
};

TEST_F(ScreenTest, RunWithoutNewMessagesShowsBannerAndZeroSummaryAndTouchesNoLookupFile) {
  write_state(" 40\r\n 1000\r\n");
  ASSERT_EQ(run_tovrin(), 0);

  ASSERT_FALSE(screen.writes().empty());
  EXPECT_EQ(screen.writes().front().at, (Position{24, 1}));
  EXPECT_EQ(screen.writes().front().text, pad("SRV>:Tovrin V2.13F : processing", 79));
  ASSERT_FALSE(screen.progress().empty());
  // The first number shown is the saved one, 40, and not 41. Its text is filled with blanks to
  // eleven characters.
  EXPECT_EQ(screen.progress().front(), "QX40.MSG   ");
  // The summary is 79 characters long, and the added blank stands for column 80 of the row.
  EXPECT_EQ(screen.row(24), summary(0, 0, 0) + " ");

  EXPECT_EQ(last_hdr(), " 40\r\n 1000\r\n");
  EXPECT_FALSE(station.exists("TOVRIN.OUT")) << "a header-only report is under 125 bytes";
  EXPECT_FALSE(station.exists("HLOOKUP.QX"));
  EXPECT_FALSE(station.exists("NETCOL.OUT"));
  EXPECT_FALSE(station.exists("ERROR.LOG"));
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
}

TEST_F(ScreenTest, CursorIsPutBackWhereItWasAndRow24BecomesRow25) {
  struct Case {
    const char* name;
    Position start, end;
  } cases[] = {
      {"row 5", {5, 1}, {5, 1}},
      {"row 24", {24, 7}, {25, 7}},
      {"row 25", {25, 3}, {25, 3}},
      {"row 1 column 40", {1, 40}, {1, 40}},
  };
  // Each row gets its own station, screen and context, so no cursor or file carries over. The
  // status line uses row 24, so a cursor found there goes one row down and keeps its column: 24,7
  // ends at 25,7.
  for (const auto& c : cases) {
    Station fresh;
    fresh.write("PARMS.QX", default_parms());
    fresh.make_dir("MAIL");
    VirtualScreen s{c.start};
    FixedClock fixed;
    AbsentService none;
    // The settings name their files by relative paths, so the run has to start inside this
    // station's directory.
    ScopedChdir here(fresh.dir());
    TovrinContext ctx{{real, s, fixed, [](const std::string&) { return std::optional<std::string>(); }, ""}, none};
    EXPECT_EQ(hl::run_tovrin(ctx), 0) << c.name;
    EXPECT_EQ(s.cursor(), c.end) << c.name;
  }
}

}  // namespace
}  // namespace hl::test
