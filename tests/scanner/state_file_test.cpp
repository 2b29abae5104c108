// LAST.HDR as a run reads, clamps and writes it back, and the number option R
// sets.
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

class StateFileTest : public TovrinRunTest {};

TEST_F(StateFileTest, StateFileFieldsAndTheirDefaultsAreWrittenBackAfterTheClamps) {
  struct Case {
    const char* name;
    std::string contents;
    std::string written;
  };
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
  const Case cases[] = {
      {"R 1 2.7", " 13\r\n 1000\r\n", "QX13.MSG   "},
      {"xr77r5", " 77\r\n 1000\r\n", "QX77.MSG   "},
      {"R-40", " 2\r\n 1000\r\n", "QX2.MSG    "},
      {"R+8", " 8\r\n 1000\r\n", "QX8.MSG    "},
      {"UD R 20 O", " 20\r\n 1000\r\n", "QX20.MSG   "},
      {"R123456789012", " 123456789012\r\n 1000\r\n", "QX123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    clear_station();
    write_parms();
    write_state(9);
    EXPECT_EQ(run_tovrin(c.tail), 0);
    EXPECT_EQ(station.read("LAST.HDR"), c.written);
    ASSERT_FALSE(screen.progress().empty());
    EXPECT_EQ(screen.progress().front(), c.progress);
    EXPECT_FALSE(station.exists("NETCOL.OUT"));
  }
}

}  // namespace
}  // namespace hl::test
