// A run the error trap ends: the screen, ERROR.LOG and what stays on disk.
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

class ErrorTrapTest : public TovrinRunTest {};

// What is left on disk when the message search fails: LAST.HDR exists
// (created empty by the state step) and is not written, the report keeps
// its header, the old log records stay. The log names the message folder
// that is missing, with or without a MSG_FILE setting.
TEST_F(ErrorTrapTest, FailedSearchLeavesAnEmptyStateFileTheReportHeaderAndAnAppendedLogRecord) {
  for (bool with_msg_file : {true, false}) {
    SCOPED_TRACE(with_msg_file);
    clear_station();
    std::vector<std::string> parms{"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX"};
    if (with_msg_file) parms.push_back("msg_file=qx*.msg");
    parms.push_back("MSG_DIR=NOWHERE\\");
    station.write("PARMS.QX", crlf(parms));
    station.write("ERROR.LOG", "an old record\r\n");

    EXPECT_EQ(run_tovrin("UD"), 76);
    EXPECT_TRUE(station.exists("LAST.HDR"));
    EXPECT_EQ(station.read("LAST.HDR"), "");
    EXPECT_EQ(station.read("TOVRIN.OUT"), report_header("N0SYS"));
    EXPECT_FALSE(station.exists("NETCOL.OUT"));
    EXPECT_FALSE(station.exists("HLOOKUP.QX"));
    std::string record = "*** Tovrin *** Execution error # 76\r\n12-31-1994 23:59:59\r\nPath not found\r\n";
    record += "Last file opened NOWHERE\\\r\n";
    EXPECT_EQ(station.read("ERROR.LOG"), "an old record\r\n" + record + kHyphens + "\r\n");
    EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 76  Path not found");
    EXPECT_EQ(screen.row_trimmed(13),
              std::string(18, ' ') + "Last file opened was NOWHERE\\");
    EXPECT_EQ(screen.row_trimmed(14), "");
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_EQ(screen.cursor(), (Position{5, 1}));
  }
}

// A failure while LAST.HDR is written at completion goes to the trap: the
// short report is not deleted and the state file keeps its number. The
// copy it is written through is the file named.
TEST_F(ErrorTrapTest, FailureWritingTheStateFileAtCompletionEndsThroughTheTrap) {
  write_parms();
  write_state(9);
  add_message(10, {route(":N0ABC.#A.B")});
  fs.fail("write", "LAST.", 61);  // the state file or the copy it is written through

  EXPECT_EQ(run_tovrin(), 61);
  EXPECT_EQ(lookup(), crlf({"N0ABC       .#A.B 941231"}));
  EXPECT_EQ(station.read("LAST.HDR"), " 9\r\n 1000\r\n");
  EXPECT_TRUE(station.exists("TOVRIN.OUT"));
  EXPECT_EQ(station.read("ERROR.LOG"),
            "*** Tovrin *** Execution error # 61\r\n12-31-1994 23:59:59\r\nDisk full\r\n"
            "Last file opened LAST.TEM\r\n" +
                kHyphens + "\r\n");
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 61  Disk full");
}

}  // namespace
}  // namespace hl::test
