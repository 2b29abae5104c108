// SPDX-License-Identifier: GPL-3.0-or-later
// A run the error trap ends: the screen, ERROR.LOG and what stays on disk.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "scanner/reconcile.h"
#include "tests/scanner/tovrin_fixture.h"

namespace hl::test {
namespace {

// Makes whole scanner runs fail and compares the exit status, screen rows 12 to 14, ERROR.LOG and
// the files left on disk. The failures come from a damaged or missing file or folder, or from a
// fault planted in the file system; either way one error number travels to the exit status, row 12
// and the log record. Some tests use the fixture's station, while the two table tests build a
// station, screen and context for each case. The lookup file is replaced before the state file, so
// a late failure can leave a new lookup beside an old state.
class ErrorTrapTest : public TovrinRunTest {
 protected:
  // A station with the usual settings and its message folder.
  void SetUp() override { write_parms(); }
};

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
    EXPECT_EQ(station.read("TOVRIN.OUT"),
              report_header("N0SYS") + run_failed_line("error 76 Path not found", "NOWHERE\\"));
    EXPECT_FALSE(station.exists("NETCOL.OUT"));
    EXPECT_FALSE(station.exists("HLOOKUP.QX"));
    std::string record = "*** Tovrin *** Execution error # 76\r\n12-31-1994 23:59:59\r\nPath not found\r\n";
    record += "Last file opened NOWHERE\\\r\n";
    EXPECT_EQ(station.read("ERROR.LOG"), "an old record\r\n" + record + kHyphens + "\r\n");
    EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 76  Path not found");
    EXPECT_EQ(screen.row_trimmed(13), std::string(18, ' ') + "Last file opened was NOWHERE\\");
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
  // With 9 as the last number handled, message 10 is new and gives the run a change to write.
  write_state(9);
  add_message(10, {route(":N0ABC.#A.B")});
  fs.fail("write", "LAST.", 61);  // the state file or the copy it is written through

  EXPECT_EQ(run_tovrin(), 61);
  // The new lookup file is already in place when the state write fails. Because the state still
  // says 9, message 10 counts as new for the next run, so nothing is lost.
  EXPECT_EQ(lookup(), crlf({"N0ABC       .#A.B 941231"}));
  EXPECT_EQ(station.read("LAST.HDR"), " 9\r\n 1000\r\n");
  EXPECT_TRUE(station.exists("TOVRIN.OUT"));
  EXPECT_EQ(station.read("ERROR.LOG"),
            "*** Tovrin *** Execution error # 61\r\n12-31-1994 23:59:59\r\nDisk full\r\n"
            "Last file opened LAST.TEM\r\n" +
                kHyphens + "\r\n");
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 61  Disk full");
}

TEST_F(ErrorTrapTest, ErrorFiveInTheFinalReadGoesToTheErrorTrap) {
  write_state(" 2\r\n 1000\r\n");
  write_lookup_bytes(entry("N0AA", ".#A.B", "", "940101"));
  add_message(3, {routing("N0BB.#A.B")});
  // A single failure of the final lookup read can be survived, because that read is tried again.
  // The fault therefore has to hold for the repeat as well, or the run would end with 0 instead of
  // 5.
  fs.fail("read_at", "HLOOKUP.QX", kIllegalFunctionCall, 0, true);
  ASSERT_EQ(run_tovrin(), 5);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 5  Illegal function call");
  // Row 14 carries this hint for error 5 alone; the tests for other numbers expect the row to be
  // blank.
  EXPECT_EQ(screen.row_trimmed(14), "         You may have embedded control characters in your Hlookup.qx");
  // N0BB from message 3 must not show up here: the run ended before the old file was replaced, and
  // the state stays at 2 to match.
  EXPECT_EQ(lookup(), entry("N0AA", ".#A.B", "", "940101"));
  EXPECT_EQ(last_hdr(), " 2\r\n 1000\r\n");
  EXPECT_EQ(station.read("ERROR.LOG"), log_record(5, "Illegal function call", "HLOOKUP.QX"));
}

// A read that fails well inside a large lookup file, after the first block
// and before the final read, ends the run as any read failure does: the
// lookup file named, it and LAST.HDR as they were. Every number, 5 too.
TEST_F(ErrorTrapTest, ReadFailureInsideALargeLookupFileNamesItAndKeepsIt) {
  std::string big;
  for (int i = 0; big.size() < 2 * kReadBlockSize + 5000; ++i) big += fifty(i);
  for (int number : {kDeviceIoError, kIllegalFunctionCall}) {
    SCOPED_TRACE(number);
    clear_station();
    write_parms();
    write_state(2);
    write_lookup_bytes(big);
    add_message(3, {routing("K1A001.#NEW.A.B"), routing("N0BB.#A.B")});
    PosixFileSystem posix;
    FaultyFileSystem faulty{posix};
    faulty.fail("read_at", "HLOOKUP.QX", number, 1);  // the second block
    ASSERT_EQ(run_on(faulty), number);
    const std::string message = number == kDeviceIoError ? "Device I/O error" : "Illegal function call";
    EXPECT_EQ(screen.row_trimmed(12),
              std::string(11, ' ') + "Execution Error # " + std::to_string(number) + "  " + message);
    EXPECT_EQ(screen.row_trimmed(13), std::string(18, ' ') + "Last file opened was HLOOKUP.QX");
    EXPECT_EQ(station.read("ERROR.LOG"), log_record(number, message, "HLOOKUP.QX"));
    EXPECT_EQ(lookup(), big);
    EXPECT_EQ(last_hdr(), " 2\r\n 1000\r\n");
    EXPECT_FALSE(station.exists("HLOOKUP.TEM"));
  }
  // The same run without the fault: the file took more reads than the one
  // that failed, and the entry is changed.
  station.remove("ERROR.LOG");
  FaultyFileSystem watched{real};
  ASSERT_EQ(run_on(watched), 0);
  std::size_t reads = 0;
  for (const std::string& entry : watched.log()) reads += entry == "read_at HLOOKUP.QX";
  EXPECT_GE(reads, 3u);
  EXPECT_NE(lookup().find("K1A001      .#NEW.A.B { BOSTON MA } " + kStamp + "\r\n"), std::string::npos);
}

TEST_F(ErrorTrapTest, DamagedLookupFileEndsTheRunAndKeepsTheFile) {
  std::string one_long_line = std::string(10500, 'A') + "\r\n";
  std::string only_controls;
  for (int i = 0; i < 6000; ++i) only_controls += "\r\n";
  struct Case {
    const char* name;
    std::string old_lookup;
    int number;
  } cases[] = {
      {"full chunk without a line feed", one_long_line, 63},
      {"full chunk of control characters only", only_controls, 5},
      {"call sign with no dot after it", "N0AA nothing here\r\n", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("HLOOKUP.QX", c.old_lookup);
    st.write("LAST.HDR", " 2\r\n 1000\r\n");
    st.write("MAIL/QX3.MSG", crlf({routing("N0AA.#A.B")}));
    VirtualScreen s{{7, 1}};
    ScopedChdir here(st.dir());
    TovrinContext ctx{{real, s, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
    EXPECT_EQ(hl::run_tovrin(ctx), c.number);
    EXPECT_EQ(st.read("HLOOKUP.QX"), c.old_lookup);
    EXPECT_EQ(st.read("LAST.HDR"), " 2\r\n 1000\r\n");
    std::string message = c.number == 5 ? "Illegal function call" : "Bad record number";
    EXPECT_EQ(s.row_trimmed(12),
              std::string(11, ' ') + "Execution Error # " + std::to_string(c.number) + "  " + message);
    EXPECT_EQ(s.row_trimmed(13), std::string(18, ' ') + "Last file opened was HLOOKUP.QX");
    EXPECT_EQ(s.row_trimmed(14),
              c.number == 5 ? "         You may have embedded control characters in your Hlookup.qx" : "");
    EXPECT_EQ(st.read("ERROR.LOG"), log_record(c.number, message, "HLOOKUP.QX"));
    EXPECT_EQ(s.cursor(), (Position{7, 1}));
  }
}

TEST_F(ErrorTrapTest, MissingSettingsFileIsReportedOnScreenAndInTheLog) {
  station.remove("PARMS.QX");
  station.write("ERROR.LOG", "earlier record\r\n");
  ASSERT_EQ(run_tovrin(), 53);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 53  File NOT found   { PARMS.QX }");
  EXPECT_EQ(screen.row_trimmed(13), std::string(18, ' ') + "Last file opened was PARMS.QX");
  EXPECT_EQ(screen.row_trimmed(14), "");
  EXPECT_EQ(station.read("ERROR.LOG"),
            "earlier record\r\n" + log_record(53, "File NOT found   { PARMS.QX }", "PARMS.QX"));
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
  EXPECT_FALSE(station.exists("LAST.HDR"));
  EXPECT_FALSE(station.exists("TOVRIN.OUT"));
}

TEST_F(ErrorTrapTest, MissingMessageDirectoryIsPathNotFound) {
  write_state(" 2\r\n 1000\r\n");
  station.write("PARMS.QX",
                crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=NOWHERE\\"}));
  ASSERT_EQ(run_tovrin(), 76);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 76  Path not found");
  EXPECT_EQ(screen.row_trimmed(13), std::string(18, ' ') + "Last file opened was NOWHERE\\");
  EXPECT_EQ(station.read("ERROR.LOG"), log_record(76, "Path not found", "NOWHERE\\"));
  EXPECT_EQ(last_hdr(), " 2\r\n 1000\r\n");
}

TEST_F(ErrorTrapTest, ErrorLogThatCannotBeWrittenStillEndsTheRun) {
  station.remove("PARMS.QX");
  // A directory of that name cannot be opened as a log file. This second failure happens inside
  // the trap and must neither replace the 53 nor keep the cursor from being put back.
  station.make_dir("ERROR.LOG");
  ASSERT_EQ(run_tovrin(), 53);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 53  File NOT found   { PARMS.QX }");
  EXPECT_EQ(screen.cursor(), (Position{5, 1}));
}

// The name is the file that failed, as configured, whatever was opened last.
TEST_F(ErrorTrapTest, TrapNamesTheFileThatFailed) {
  struct Case {
    const char* name;
    std::string parms;
    std::string op, path_part;
    int number;
    std::string message;  // what row 12 says after the number
    std::string last_file;
  } cases[] = {
      {"unlisted number while reading the settings", default_parms(), "open_lines", "PARMS.QX", 20, "", "PARMS.QX"},
      {"state file", default_parms(), "open_writer", "LAST.HDR", 70, "Permission denied", "LAST.HDR"},
      {"base directory missing (no injected fault)",
       crlf({";TOVRIN_DIR=NOWHERE\\", "QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}), "none", "", 76,
       "Path not found", "NOWHERE\\LAST.HDR"},
      {"report start", default_parms(), "open_writer", "TOVRIN.OUT", 70, "Permission denied", "TOVRIN.OUT"},
      {"message search with MSG_FILE", default_parms(), "list", "", 76, "Path not found", "MAIL\\"},
      {"message search without MSG_FILE", crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL\\"}), "list",
       "", 76, "Path not found", "MAIL\\"},
      {"message read", default_parms(), "open_lines", "QX3.MSG", 57, "Device I/O error", "MAIL\\QX3.MSG"},
      {"lookup file", default_parms(), "read_at", "HLOOKUP.QX", 57, "Device I/O error", "HLOOKUP.QX"},
      {"temporary lookup file", default_parms(), "open_writer", "HLOOKUP.TEM", 70, "Permission denied", "HLOOKUP.TEM"},
      {"lookup file replaced", default_parms(), "rename", "HLOOKUP", 57, "Device I/O error", "HLOOKUP.QX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", c.parms);
    st.write("LAST.HDR", " 2\r\n 1000\r\n");
    std::string big;
    for (int i = 0; i < 210; ++i) big += fifty(i);  // a full chunk first: read under the general trap
    st.write("HLOOKUP.QX", big);
    st.write("MAIL/QX3.MSG", crlf({routing("N0BB.#A.B")}));
    VirtualScreen s;
    PosixFileSystem posix;
    FaultyFileSystem faulty{posix};
    faulty.fail(c.op, c.path_part, c.number);
    ScopedChdir here(st.dir());
    TovrinContext ctx{{faulty, s, clock, [](const std::string&) { return std::optional<std::string>(); }, ""}, absent};
    EXPECT_EQ(hl::run_tovrin(ctx), c.number);
    EXPECT_EQ(s.row(12),
              pad(std::string(11, ' ') + "Execution Error # " + std::to_string(c.number) + "  " + c.message, 80));
    EXPECT_EQ(s.row(13), pad(std::string(18, ' ') + "Last file opened was " + c.last_file, 80));
    EXPECT_EQ(st.read("ERROR.LOG"), log_record(c.number, c.message, c.last_file));
    EXPECT_EQ(st.read("LAST.HDR"), " 2\r\n 1000\r\n");
    EXPECT_EQ(st.read("HLOOKUP.QX"), big);
  }
}

}  // namespace
}  // namespace hl::test
