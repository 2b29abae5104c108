// The settings file and the exclusion list at their edges, seen through a
// whole run.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/scanner/tovrin_fixture.h"

namespace hl::test {
namespace {

class TovrinBlackbox2 : public TovrinRunTest {};

// Each value is cut to 60 characters before its blanks are removed; a key
// line without "=" is its own value. The report header left by a run that
// the error trap ended shows the sign as read. The trap also puts a cursor
// found on the status row back on row 25.
TEST_F(TovrinBlackbox2, SettingsValueIsCutToSixtyCharactersBeforeItsBlanksAreRemoved) {
  struct Case {
    const char* name;
    std::string line;
    std::string sign;
  };
  const Case cases[] = {
      {"blanks fill the sixty", "QX_SIGN=" + std::string(55, ' ') + "N0SYSEXTRA", "N0SYS"},
      {"no equals sign", "QX_SIGN N0SYS", "QX_SIGN N0SYS"},
      {"lower case with blanks", "   qx_sign =  n0sys  ", "N0SYS"},
      {"longer word, long value", "QX_SIGNATURE=" + std::string(70, 'a'), std::string(60, 'A')},
      {"equals sign in the value", "QX_SIGN=N0=SYS", "N0=SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_station();
    screen = VirtualScreen{{24, 7}};
    station.write("PARMS.QX", crlf({c.line, "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=NOWHERE\\"}));

    EXPECT_EQ(run_tovrin(), 76);
    EXPECT_EQ(station.read("TOVRIN.OUT"), report_header(c.sign));
    EXPECT_EQ(screen.cursor(), (Position{25, 7}));
  }
}

// The list is read while it holds at most 245 characters: seven question
// marks and 34 six-letter lines make 245, so the 35th line is still read
// and the 36th is not.
TEST_F(TovrinBlackbox2, ExclusionListTakesTheLineThatPassesTwoHundredFortyFiveAndNoMore) {
  write_parms();
  write_state(9);
  std::vector<std::string> excluded, routes;
  for (int i = 0; i < 36; ++i) {
    char call[8];
    std::snprintf(call, sizeof call, "k1a%03d", i);
    excluded.push_back(call);
    std::string upper = call;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    routes.push_back(route(":" + upper + ".#X.Y"));
  }
  station.write("UPDATE.NOT", crlf(excluded));
  add_message(10, routes);

  EXPECT_EQ(run_tovrin(), 0);
  EXPECT_EQ(lookup(), crlf({"K1A035      .#X.Y 941231"}));
  EXPECT_EQ(screen.row(24).substr(0, 79), summary(36, 1, 1));
}

}  // namespace
}  // namespace hl::test
