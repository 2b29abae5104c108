// SPDX-License-Identifier: GPL-3.0-or-later
// Standard output on a full disk (/dev/full): every answer of the three
// programs that goes to standard output fails with one line on standard
// error and status 94 instead of exiting 0 with the answer lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/program_shell.h"
#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl::test {
namespace {

// The program run with its standard output on /dev/full.
RunResult run_into_full_disk(const Station& st, const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> sh = {"-c", "exec \"$0\" \"$@\" >/dev/full", program};
  sh.insert(sh.end(), args.begin(), args.end());
  return run_program("/bin/sh", sh, st.dir(), no_callbook());
}

struct Case {
  std::string name;
  std::string program;
  std::vector<std::string> args;
};

TEST(FullStandardOutput, EveryAnswerThatCannotBeWrittenFailsWithOneLine) {
  Station st;
  st.write("uls/EN.dat",
           "EN|1|ULS1|EBF|K1ABC|L|L1|Ann Ham|Ann|Q|Ham|JR|5550100|5550199|a@example.org|1 Street|Boston|MA|02101|"
           "PO BOX 9|Attn|000|00001|I||||||\r\n");
  st.write("uls/HD.dat", "HD|1|ULS1|EBF|K1ABC|A|HA|01/01/2020|12/31/2098\r\n");
  st.write("amateur_delim.txt",
           "callsign;first_name;surname;address_line;city;prov_cd;postal_code;qual_a;qual_b;qual_c;qual_d;qual_e;"
           "club_name;club_name_2;club_address;club_city;club_prov_cd;club_postal_code\r\n"
           "VE3ABC;Bea;Ham;1 Road;Ottawa;ON;K1A 0B1;A;B;;D;;;;;;;\r\n");
  // The database that lookup and info read, made with a working output.
  ASSERT_EQ(run_program(CALLBOOK_BINARY, {"import-fcc", "uls"}, st.dir(), unset({"CALLBOOK"})).status, 0);

  const Case cases[] = {
      {"tovrin --help", TOVRIN_BINARY, {"--help"}},
      {"tovrin --version", TOVRIN_BINARY, {"--version"}},
      {"pelmor --help", PELMOR_BINARY, {"--help"}},
      {"pelmor --version", PELMOR_BINARY, {"--version"}},
      {"callbook --help", CALLBOOK_BINARY, {"--help"}},
      {"callbook --version", CALLBOOK_BINARY, {"--version"}},
      {"callbook lookup", CALLBOOK_BINARY, {"lookup", "K1ABC"}},
      {"callbook info", CALLBOOK_BINARY, {"info"}},
      {"callbook import-ised", CALLBOOK_BINARY, {"import-ised", "amateur_delim.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_into_full_disk(st, c.program, c.args);
    EXPECT_EQ(r.status, kOutputFailedStatus);
    std::string program = c.name.substr(0, c.name.find(' '));
    EXPECT_EQ(r.err, program + ": standard output: No space left on device\n");
  }
}

// The screen of a run goes to standard output too: a run whose lines are
// lost (a log file on a full disk) does its work and then says so.
TEST(FullStandardOutput, RunWhoseScreenIsLostDoesItsWorkAndFails) {
  Station st;
  st.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL/"}));
  st.write("LAST.HDR", " 1102\r\n 1000\r\n");
  st.write("MAIL/QX1103.MSG", crlf({"R:941230/1200 @:N0NEW.#NCA.CA.USA.NA", "", "Hello"}));
  st.write("HLOOKUP.QX", crlf({"K6ABC       .#NCA.CA.USA.NA 940101"}));
  RunResult r = run_into_full_disk(st, TOVRIN_BINARY, {});
  EXPECT_EQ(r.status, kOutputFailedStatus);
  EXPECT_EQ(r.err, "tovrin: standard output: No space left on device\n");
  EXPECT_NE(st.read("HLOOKUP.QX").find("N0NEW"), std::string::npos);
  EXPECT_EQ(st.read("LAST.HDR"), " 1103\r\n 1000\r\n");
}

// A failure that already has its status keeps it; the lost output is still named.
TEST(FullStandardOutput, EarlierFailureKeepsItsStatus) {
  Station st;  // no PARMS.QX
  RunResult r = run_into_full_disk(st, TOVRIN_BINARY, {});
  EXPECT_EQ(r.status, 53);
  EXPECT_NE(r.err.find("tovrin: standard output: No space left on device\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace hl::test
