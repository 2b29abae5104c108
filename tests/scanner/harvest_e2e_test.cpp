// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end: routing lines with hostile bytes through the real tovrin
// binary, and the lookup file it leaves, byte for byte.
#include <gtest/gtest.h>

#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl {
namespace {

using test::crlf;
using test::Station;

const std::map<std::string, std::string> kEnv = test::no_callbook();
const std::string kOldEntry = "W1AW        .#WMA.MA.USA.NA 940101\r\n";

TEST(HarvestBinary, HostileRoutingLinesLeaveOnlyCleanEntries) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string message;  // the bytes of the message file
    std::string added;    // what the lookup file gains, "" for nothing (the date stamp is @)
  };
  const Case cases[] = {
      {"clean line", crlf({"R:941230/2215Z @:N0XYZ.#NCA.CA.USA.NA"}), "N0XYZ       .#NCA.CA.USA.NA @\r\n"},
      {"CR-only message", "R:941230/2215Z @:N0CR.#CR.ST.USA.NA\rR:941230/2215Z @:N0XYZ.#X.ST.USA.NA\r", ""},
      {"NUL in the address", crlf({"R:1 @:N0NUL.#NCA\0.CA.USA.NA"s}), ""},
      {"Ctrl-Z in the call part", crlf({"R:1 @:N0\x1AZ.#NCA.CA.USA.NA"}), ""},
      {"8-bit bytes in the address",
       crlf({"R:1 @:DL0ABC.#M\xDC"
             "NCH.DEU.EU"}),
       ""},
      {"call part beginning with a slash", crlf({"R:1 @:/1AB.#X.ST.USA.NA"}), ""},
      // A rejected line is passed over: the message goes on with its next line.
      {"rejected line, then a clean one", crlf({"R:2 @:N0XYZ.#BAD\x07.CA", "R:1 @:N0XYZ.#NCA.CA.USA.NA"}),
       "N0XYZ       .#NCA.CA.USA.NA @\r\n"},
      {"call part with a slash later", crlf({"R:1 @:K/N0XY.#X.ST.USA.NA"}), "K/N0XY      .#X.ST.USA.NA @\r\n"},
      // An address under 3 characters still ends the message.
      {"short address ends the message", crlf({"R:2 @:N0XYZ.\r", "R:1 @:W6XYZ.#NCA.CA.USA.NA"}), ""},
  };
  for (const Case& c : cases) {
    Station st;
    st.write("PARMS.QX", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL\\"}));
    st.write("HLOOKUP.QX", kOldEntry);
    st.write("MAIL/QX3.MSG", c.message);
    const std::string stamp = test::today_stamp();
    test::RunResult r = test::run_program(TOVRIN_BINARY, {}, st.dir(), kEnv);
    if (test::today_stamp() != stamp) GTEST_SKIP() << "the date changed during the run";
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    std::string added = c.added;
    if (std::size_t at = added.find('@'); at != std::string::npos) added.replace(at, 1, stamp);
    EXPECT_EQ(st.read("HLOOKUP.QX"), kOldEntry + added) << c.name;
    EXPECT_EQ(st.read("LAST.HDR"), " 3\r\n 1000\r\n") << c.name;
  }
}

}  // namespace
}  // namespace hl
