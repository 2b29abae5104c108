// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end: the callbook tool imports published licence lists, the real
// tovrin binary runs with ;TOVRIN_WP, and WPUPDATE.OUT gives FBB, BPQ and
// JNOS each the installed entries with the callbook's postal codes and
// places; then tovrin --wp-all for the whole lookup file.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "bench/callbook/uls_generator.h"
#include "common/clock.h"
#include "tests/scanner/white_pages_readers.h"
#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::crlf;
using test::RunResult;
using test::Station;
using test::WpRecord;

// Base environment for the import runs; the test adds CALLBOOK only to its own copy, once the
// imports are done.
const std::map<std::string, std::string> kEnv = test::no_callbook({{"LC_ALL", "C.UTF-8"}});

// Formats the current UTC time as the routing line has it, yymmdd/HHMM without the Z, so the two
// can be compared as text.
std::string utc_minute() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%y%m%d/%H%M", &tm);
  return text;
}

// The year comes from the first two digits of the stamp, so "261201" gives 2026; a stamp that does
// not start with a digit makes std::stoi throw. The call is put in front of the address, which
// itself begins with a dot. A "?" for zip or place stands for a value the callbook did not supply.
WpRecord record(const std::string& stamp, const std::string& call, const std::string& address, const std::string& zip,
                const std::string& place) {
  return {stamp, 2000 + std::stoi(stamp.substr(0, 2)), call, "I", call + address, zip, "?", place};
}

// The JNOS reader's records are expected with year 0, so the year is cleared in a copy while the
// other fields must still match.
void expect_every_reader_takes(const std::string& file, const std::vector<WpRecord>& want) {
  EXPECT_EQ(test::fbb_reads(file), want) << "FBB";
  EXPECT_EQ(test::bpq_reads(file), want) << "BPQ";
  std::vector<WpRecord> jnos = want;
  for (WpRecord& r : jnos) r.year = 0;
  EXPECT_EQ(test::jnos_reads(file), jnos) << "JNOS";
}

TEST(WhitePagesBinary, ImportedCallbookPlacesReachEveryReaderAndWpAllSeedsTheWholeFile) {
  Station s;
  // The three rows cover the postal code cases: nine digits that come out as 02101, five that stay
  // as they are, and none, which becomes "?" while the place is kept.
  s.write("uls/EN.dat", bench::en_line(1, "K1ABC", "Boston", "MA", "021011234") +
                            bench::en_line(2, "W9XYZ", "Saint Paul", "MN", "55101") +
                            bench::en_line(3, "N0AAA", "Springfield", "IL", ""));
  s.write("uls/HD.dat", bench::hd_line(1, "K1ABC", "A", "01/01/2020") + bench::hd_line(2, "W9XYZ", "A", "01/01/2020") +
                            bench::hd_line(3, "N0AAA", "A", "01/01/2020"));
  s.write("amateur_delim.txt",
          "callsign;first_name;surname;address_line;city;prov_cd;postal_code;qual_a;qual_b;qual_c;qual_d;qual_e;"
          "club_name;club_name_2;club_address;club_city;club_prov_cd;club_postal_code\r\n"
          "VE3XYZ;A;B;1 Road;Toronto;ON;M5V 3L9;A;B;;D;;;;;;;\r\n");
  std::map<std::string, std::string> env = kEnv;
  // Each string is split at its first blank into the subcommand and its one argument.
  for (const char* import : {"import-fcc uls", "import-ised amateur_delim.txt"}) {
    std::string command = import;
    std::size_t blank = command.find(' ');
    RunResult r =
        test::run_program(CALLBOOK_BINARY, {command.substr(0, blank), command.substr(blank + 1)}, s.dir(), env);
    ASSERT_EQ(r.status, 0) << import << ": " << r.err;
  }
  s.write("PARMS.QX", crlf({";TOVRIN_WP=WP @ N0NBR", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG",
                            "MSG_DIR=mail\\"}));
  s.write("LAST.HDR", " 100\r\n 1000\r\n");
  // The N0SYS entry supplies the address in the message's own routing line. No message names that
  // station, so it is absent from the first update and keeps its 261201 stamp.
  s.write("HLOOKUP.QX", crlf({"N0SYS       .#NCA.CA.USA.NA 261201", "K1ABC       .#OLD.MA.USA.NA 261101"}));
  // K1ABC is already in the lookup file with another address and gets changed; the other three
  // stations are new and get appended.
  s.write("mail/QX101.MSG", crlf({"R:270101/0901Z @:K1ABC.#EMA.MA.USA.NOAM #:2210",
                                  "R:270101/0845Z @:VE3XYZ.#SCON.ON.CAN.NOAM", "R:270101/0830Z @:W9XYZ.#MN.USA.NOAM",
                                  "R:270101/0830Z @:N0AAA.#IL.USA.NOAM", "From: K1ABC", "", "Hello"}));
  env["CALLBOOK"] = s.path("CALLBOOK.DB");

  // The minute may turn during the run, so the time is taken on both sides and either value is
  // accepted.
  const std::string before = utc_minute();
  RunResult r = test::run_program(TOVRIN_BINARY, {"UD"}, s.dir(), env);
  const std::string after = utc_minute();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string wp = s.read("WPUPDATE.OUT");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(wp, found,
                                std::regex("^SP WP @ N0NBR < N0SYS\r\nWP Update\r\nR:(\\d{6}/\\d{4})Z "
                                           "@:N0SYS\\.#NCA\\.CA\\.USA\\.NA\r\n")))
      << wp;
  EXPECT_TRUE(found[1] == before || found[1] == after) << "the routing line's time is UTC: " << found[1];
  // Every entry this run wrote carries the stamp of its line.
  std::string lookup = s.read("HLOOKUP.QX");
  std::smatch stamp;
  // The date is read from an entry the run wrote, not from the clock, so a midnight between run
  // and check does no harm.
  ASSERT_TRUE(
      std::regex_search(lookup, stamp, std::regex("K1ABC +\\.#EMA\\.MA\\.USA\\.NOAM \\{ BOSTON MA 02101 \\} (\\d{6})")))
      << lookup;
  const std::string today = stamp[1];
  expect_every_reader_takes(wp, {record(today, "K1ABC", ".#EMA.MA.USA.NOAM", "02101", "BOSTON MA"),
                                 record(today, "VE3XYZ", ".#SCON.ON.CAN.NOAM", "M5V3L9", "TORONTO ON"),
                                 record(today, "W9XYZ", ".#MN.USA.NOAM", "55101", "SAINT PAUL MN"),
                                 record(today, "N0AAA", ".#IL.USA.NOAM", "?", "SPRINGFIELD IL")});
  EXPECT_NE(s.read("NETCOL.OUT"), "");

  // --wp-all adds the messages of every entry, its own included, and
  // changes no other file.
  const std::string netcol = s.read("NETCOL.OUT"), report = s.read("TOVRIN.OUT"), state = s.read("LAST.HDR");
  RunResult all = test::run_program(TOVRIN_BINARY, {"--wp-all"}, s.dir(), env);
  ASSERT_EQ(all.status, 0) << all.err;
  // Five entries are the four of the first run plus N0SYS.
  EXPECT_EQ(all.out, "tovrin: WPUPDATE.OUT: 1 message with 5 entries to WP @ N0NBR added\n");
  EXPECT_EQ(all.err, "");
  const std::string both = s.read("WPUPDATE.OUT");
  // This must stop the test on failure: the next check cuts the text at wp.size(), and substr
  // throws if the file has become shorter.
  ASSERT_EQ(both.substr(0, wp.size()), wp);
  // Only the added part is read, in the order of the lookup file: the two old entries first, then
  // the appended ones.
  expect_every_reader_takes(both.substr(wp.size()),
                            {record("261201", "N0SYS", ".#NCA.CA.USA.NA", "?", "?"),
                             record(today, "K1ABC", ".#EMA.MA.USA.NOAM", "02101", "BOSTON MA"),
                             record(today, "VE3XYZ", ".#SCON.ON.CAN.NOAM", "M5V3L9", "TORONTO ON"),
                             record(today, "W9XYZ", ".#MN.USA.NOAM", "55101", "SAINT PAUL MN"),
                             record(today, "N0AAA", ".#IL.USA.NOAM", "?", "SPRINGFIELD IL")});
  EXPECT_EQ(s.read("HLOOKUP.QX"), lookup);
  EXPECT_EQ(s.read("NETCOL.OUT"), netcol);
  EXPECT_EQ(s.read("TOVRIN.OUT"), report);
  EXPECT_EQ(s.read("LAST.HDR"), state);
  EXPECT_FALSE(s.exists("ERROR.LOG"));
}

}  // namespace
}  // namespace hl
