// SPDX-License-Identifier: GPL-3.0-or-later
// ;TOVRIN_PLACES: the place a routing line gives in brackets, for a new or
// changed entry whose call sign the callbook does not hold.
#include <gtest/gtest.h>

#include "scanner/settings.h"
#include "tests/scanner/line_source.h"
#include "tests/scanner/tovrin_fixture.h"

namespace hl {
namespace {

using test::crlf;

TEST(RoutingPlacesSetting, OnOnlyWhenAskedForAndNotCounted) {
  struct Case {
    std::vector<std::string> lines;
    bool on;
  };
  const Case cases[] = {
      {{}, false},
      {{";TOVRIN_PLACES=ON"}, true},
      {{"  ;tovrin_places = yes "}, true},
      {{";TOVRIN_PLACES=OFF"}, false},
      {{";TOVRIN_PLACES"}, false},
      {{";TOVRIN_PLACES=1"}, false},
      // Not counted: the four other keys still read after it, and it is not
      // read after them.
      {{";TOVRIN_PLACES=ON", "QX_SIGN=A1A", "H_LOOKUP_FILE=H.QX", "MSG_FILE=F", "MSG_DIR=D\\"}, true},
      {{"QX_SIGN=A1A", "H_LOOKUP_FILE=H.QX", "MSG_FILE=F", "MSG_DIR=D\\", ";TOVRIN_PLACES=ON"}, false},
  };
  for (const Case& c : cases) {
    // The case passes when the setting reads the same through takes_routing_places as its row
    // says. Blanks around the line and the value and lower-case letters make no difference, but a
    // bare key or the value 1 leaves the setting off.
    test::LineSource src(c.lines);
    RunSettings s = read_settings(src);
    EXPECT_EQ(takes_routing_places(s), c.on) << testing::PrintToString(c.lines);
    // This picks the one row where the setting stands before all four counted keys. Reading ends
    // after four counted lines, so if the setting took one of those places, MSG_DIR would be left
    // unread and msg_dir empty.
    if (c.lines.size() == 5 && c.on) {
      EXPECT_EQ(s.msg_dir, "D\\");
    }
  }
}

class RoutingPlaces : public test::TovrinRunTest {
 protected:
  void station_with(const std::string& places_line) {
    std::vector<std::string> parms = {"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG",
                                      "MSG_DIR=MAIL\\"};
    // The setting has to go in front: the four other keys use up the counted lines, and a fifth
    // line after them is not read. An empty argument adds no line at all.
    if (!places_line.empty()) parms.insert(parms.begin(), places_line);
    write_parms_with(parms);
    // With 9 as the last message handled, message 10 is the one new message of the run.
    write_state(9);
    // PD0LPM is stored with another route than message 10 gives, so it gets rewritten. W1AW is not
    // in the message and must keep its route and its date.
    write_lookup({"PD0LPM      .#OLD.NLD.EU 940101", "W1AW        .#WMA.MA.USA.NOAM 940101"});
    add_message(10, {"R:241118/2129Z @:PD0LPM.FRL.EURO.NLD #:33044 [Joure] $:37_PA2SNK",
                     "R:090209/0128Z 23098@N9PMO.#SEWI.WI.USA.NOAM [Racine, WI] FBB7.00i",
                     "R:090209/0128Z 33040@N4JOA.#WPBFL.FL.USA.NOAM [164113] FBB7.01.35 alpha",
                     "R:090209/0226Z @:ON0BEL.#LG.BEL.EU #:7256 [Pactor-Belgium WFBB] $:53824_VK2TV"});
  }
};

TEST_F(RoutingPlaces, WithoutTheSettingEntriesAreWrittenAsBefore) {
  for (const char* line : {"", ";TOVRIN_PLACES=OFF"}) {
    SCOPED_TRACE(line);
    // The loop runs twice on the same station, so the first report is removed; station_with writes
    // the settings, state and lookup file again.
    station.remove("TOVRIN.OUT");
    station_with(line);
    EXPECT_EQ(run_tovrin(), 0);
    EXPECT_EQ(lookup(), crlf({"PD0LPM      .FRL.EURO.NLD 941231", "W1AW        .#WMA.MA.USA.NOAM 940101",
                              "N9PMO       .#SEWI.WI.USA.NOAM 941231", "N4JOA       .#WPBFL.FL.USA.NOAM 941231",
                              "ON0BEL      .#LG.BEL.EU 941231"}));
  }
}

TEST_F(RoutingPlaces, RewrittenAndAppendedEntriesTakeTheirPlaceWhereItReadsAsOne) {
  station_with(";TOVRIN_PLACES=ON");
  EXPECT_EQ(run_tovrin(), 0);
  // [Racine, WI] loses its comma and is set in capitals as { RACINE WI }. The brackets of N4JOA,
  // which hold only digits, and those of ON0BEL give no place, and their entries are the same as
  // without the setting.
  EXPECT_EQ(lookup(), crlf({"PD0LPM      .FRL.EURO.NLD { JOURE } 941231", "W1AW        .#WMA.MA.USA.NOAM 940101",
                            "N9PMO       .#SEWI.WI.USA.NOAM { RACINE WI } 941231",
                            "N4JOA       .#WPBFL.FL.USA.NOAM 941231", "ON0BEL      .#LG.BEL.EU 941231"}));
  EXPECT_NE(station.read("TOVRIN.OUT").find("N9PMO       .#SEWI.WI.USA.NOAM { RACINE WI } 941231"), std::string::npos);
}

TEST_F(RoutingPlaces, TheCallbookAnswerComesFirst) {
  station_with(";TOVRIN_PLACES=ON");
  // The rewritten entry is looked up first; the callbook holds it.
  service.expect({0x9900, {}, 0x9901, {}});
  // The one answer queued is for PD0LPM. N9PMO has none, so its place still comes from the
  // brackets.
  service.expect({0x9901, test::request_one("PD0LPM "), 0x9901, test::reply_one("PD0LPM", "SNEEK", "", "")});
  EXPECT_EQ(run_tovrin(), 0);
  std::string now = lookup();
  // The text up to the first line feed is the rewritten entry. It must hold SNEEK and not the
  // JOURE of the routing line; the two blanks before the closing brace are part of the expected
  // entry.
  EXPECT_EQ(now.substr(0, now.find('\n') + 1), "PD0LPM      .FRL.EURO.NLD { SNEEK  } 941231\r\n");
  EXPECT_NE(now.find("N9PMO       .#SEWI.WI.USA.NOAM { RACINE WI } 941231\r\n"), std::string::npos);
}

}  // namespace
}  // namespace hl
