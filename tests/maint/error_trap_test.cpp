// SPDX-License-Identifier: GPL-3.0-or-later
// A run the error trap ends: the error screen names the number and the file
// that failed, and the files stay as the trap found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "maint/sort_merge.h"
#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

// Adds nothing to the fixture and writes no lookup file. The table test builds its own station for
// each row; the two tests after it use the fixture's.
class PelmorTrapTest : public PelmorTest {};

// The error screen of a trapped run names the number, its message and the
// file of the step that failed; the lookup file and its backup stay as they were, and no
// ERROR.LOG is written. Each row brings its own lookup file and fault.
struct TrapRow {
  const char* name;
  std::vector<std::string> input;
  // Runs after the lookup file and the backup have been written, so it can remove or replace them
  // as well as plant a fault.
  std::function<void(PelmorStation&)> setup;
  std::string keys;  // "" for automatic mode
  std::vector<std::string> typed;
  // Serves twice, as the number on the error screen and as the exit status of the run.
  int number;
  // Empty for a number that has no text of its own, such as 20; the screen then shows the number
  // alone.
  std::string message;
  // The name as pelmor used it, so a work directory stands in front with its own separator, as in
  // WORK\N.HLF.
  std::string file;
  bool with_old = false;    // a HLOOKUP.OLD from an earlier run
  Position start = {5, 1};  // where the cursor stood when pelmor was started
};

// A fault on the n-th matching operation (skip = n - 1).
std::function<void(PelmorStation&)> failing(const std::string& op, const std::string& path, int number, int skip = 0) {
  // Copies of the arguments are captured, because the function runs long after the temporaries
  // passed in are gone. With skip = 3 three matching operations succeed and the fourth fails.
  return [=](PelmorStation& b) { b.fs.fail(op, path, number, skip); };
}

// A work file left by an earlier run, and a fault.
std::function<void(PelmorStation&)> with_stale_work_file(std::function<void(PelmorStation&)> fault) {
  // Wraps another setup and keeps a copy of it. The stale file is written first, so a fault on
  // removing OLD.HLF has something to act on.
  return [fault](PelmorStation& b) {
    b.station.write("OLD.HLF", "stale\r\n");
    fault(b);
  };
}

TEST_F(PelmorTrapTest, ErrorScreenNamesTheNumberItsMessageAndTheFileOfTheFailedStep) {
  const std::vector<std::string> one = {"N0XYZ .#A 940101"};
  // The first line is a reject and the other two go to different work files, N.HLF and K.HLF, so
  // one input serves faults in the reject file and in either bucket.
  const std::vector<std::string> three = {"bad .#X", "N0XYZ .#A 940101", "K1AB .#X 941201"};
  std::vector<std::string> big = bucket_lines('K', 64000);
  // A single N line gives the large input a second, small bucket for the row that fails on opening
  // N.HLF.
  big.push_back("N0XYZ  .#A 940101");
  // The loop calls setup for every row, and calling an empty std::function would throw, so a row
  // without a fault still needs this.
  const auto none = [](PelmorStation&) {};
  const auto no_input = [](PelmorStation& b) { b.station.remove("HLOOKUP.QX"); };
  const Position low{24, 3};
  const TrapRow rows[] = {
      // One line and a backup from an earlier run.
      {"missing input", one, no_input, "", {}, 53, "File NOT found   { HLOOKUP.QX }", "HLOOKUP.QX", true},
      {"sort test", one, failing("open_writer", "1A.HLF", 70), "", {}, 70, "Permission denied", "1A.HLF", true},
      {"old work files",
       one,
       [](PelmorStation& b) {
         // The removal is reached only when there is a leftover .HLF file, so the row puts one
         // there before it makes the removal fail.
         b.station.write("Z.HLF", "x");
         b.fs.fail("remove", "Z.HLF", 70);
       },
       "",
       {},
       70,
       "Permission denied",
       "Z.HLF",
       true},
      {"unlisted number", one, failing("read_at", "HLOOKUP.QX", 20), "", {}, 20, "", "HLOOKUP.QX", true},
      {"full disk in a bucket", one, failing("write", "N.HLF", 61), "", {}, 61, "Disk full", "N.HLF", true},
      {"a large bucket that cannot be read",
       bucket_lines('K', kBucketSplitSize),
       failing("read_at", "K.HLF", 57),
       "",
       {},
       57,
       "Device I/O error",
       "K.HLF",
       true},
      {"a directory in the place of the new file",
       one,
       [](PelmorStation& b) { b.station.make_dir("HLOOKUP.NEW"); },
       "",
       {},
       75,
       "Path/File access error",
       "HLOOKUP.NEW",
       true},
      // A bucket of 64000 bytes and a stale work file, failing at each step.
      {"removal of old work files",
       big,
       with_stale_work_file(failing("remove", "OLD.HLF", 70)),
       "",
       {},
       70,
       "Permission denied",
       "OLD.HLF"},
      {"reading the input",
       big,
       with_stale_work_file(failing("read_at", "HLOOKUP.QX", 57)),
       "",
       {},
       57,
       "Device I/O error",
       "HLOOKUP.QX"},
      {"opening a bucket",
       big,
       with_stale_work_file(failing("open_writer", "N.HLF", 61)),
       "",
       {},
       61,
       "Disk full",
       "N.HLF"},
      {"writing a bucket",
       big,
       with_stale_work_file(failing("write", "K.HLF", 61, 3)),
       "",
       {},
       61,
       "Disk full",
       "K.HLF"},
      {"reading a bucket",
       big,
       with_stale_work_file(failing("read_at", "K.HLF", 57)),
       "",
       {},
       57,
       "Device I/O error",
       "K.HLF"},
      {"opening the new file",
       big,
       with_stale_work_file(failing("open_writer", "HLOOKUP.NEW", 61)),
       "",
       {},
       61,
       "Disk full",
       "HLOOKUP.NEW"},
      {"writing the new file",
       big,
       with_stale_work_file(failing("write", "HLOOKUP.NEW", 61)),
       "",
       {},
       61,
       "Disk full",
       "HLOOKUP.NEW"},
      {"syncing the new file",
       big,
       with_stale_work_file(failing("sync", "HLOOKUP.NEW", 57)),
       "",
       {},
       57,
       "Device I/O error",
       "HLOOKUP.NEW"},
      {"a number without a message",
       big,
       with_stale_work_file(failing("open_writer", "HLOOKUP.NEW", 20)),
       "",
       {},
       20,
       "",
       "HLOOKUP.NEW"},
      // A reject among three lines, started on the status row, some runs interactive.
      {"missing input, started on row 24",
       three,
       no_input,
       "",
       {},
       53,
       "File NOT found   { HLOOKUP.QX }",
       "HLOOKUP.QX",
       false,
       low},
      {"missing typed input",
       three,
       none,
       "\rYIN",
       {"NOPE.QX"},
       53,
       "File NOT found   { NOPE.QX }",
       "NOPE.QX",
       false,
       low},
      {"sort test cannot write",
       three,
       failing("open_writer", "1A.HLF", 61),
       "",
       {},
       61,
       "Disk full",
       "1A.HLF",
       false,
       low},
      {"work directory missing", three, none, "A\rIN", {"NODIR\\"}, 76, "Path not found", "NODIR\\1A.HLF", false, low},
      {"old work file not removable",
       three,
       [](PelmorStation& b) {
         // As above, the leftover has to exist for its removal to be tried and to fail.
         b.station.write("OLD.HLF", "x\r\n");
         b.fs.fail("remove", "OLD.HLF", 70);
       },
       "",
       {},
       70,
       "Permission denied",
       "OLD.HLF",
       false,
       low},
      {"unlisted number reading the input",
       three,
       failing("read_at", "HLOOKUP.QX", 20),
       "",
       {},
       20,
       "",
       "HLOOKUP.QX",
       false,
       low},
      {"bucket cannot be written", three, failing("write", "N.HLF", 61), "", {}, 61, "Disk full", "N.HLF", false, low},
      {"bucket unreadable",
       three,
       failing("read_at", "K.HLF", 57),
       "",
       {},
       57,
       "Device I/O error",
       "K.HLF",
       false,
       low},
      {"new file cannot be made",
       three,
       failing("open_writer", "HLOOKUP.NEW", 61),
       "",
       {},
       61,
       "Disk full",
       "HLOOKUP.NEW",
       false,
       low},
      {"reject file cannot be written",
       three,
       failing("open_writer", "PELMOR.REJ", 70),
       "",
       {},
       70,
       "Permission denied",
       "PELMOR.REJ",
       false,
       low},
      {"work directory prefix in the name",
       three,
       [](PelmorStation& b) {
         // The folder must exist, or the run would already end with 76 at 1A.HLF. The fault is
         // planted on the bare N.HLF and still meets the write to WORK\N.HLF.
         b.station.make_dir("WORK");
         b.fs.fail("write", "N.HLF", 61);
       },
       "A\rIN",
       {"WORK\\"},
       61,
       "Disk full",
       "WORK\\N.HLF",
       false,
       low},
  };
  for (const TrapRow& row : rows) {
    SCOPED_TRACE(row.name);
    PelmorStation b{row.start};
    b.write_lookup(row.input);
    if (row.with_old) b.station.write("HLOOKUP.OLD", "previous\r\n");
    row.setup(b);
    // Read after setup, so a row that takes the input file away compares the missing file with
    // itself and not with the text written above.
    const std::string before = b.station.read("HLOOKUP.QX");
    // Without keys the run is automatic and typed is not used. In both modes the status must be
    // the number of the trapped error.
    EXPECT_EQ(row.keys.empty() ? b.run_auto() : b.run_keys(row.keys, row.typed), row.number);
    // For number 61 the text is "Execution Error # 61  Disk full", starting in column 12 of row
    // 12.
    EXPECT_EQ(b.screen.row(12), row_with(12, "Execution Error # " + std::to_string(row.number) + "  " + row.message));
    EXPECT_EQ(b.screen.row(13), row_with(1, "         Possibly the error was in opening this file " + row.file));
    // The rows directly above and below the two lines, and the top row, must be blank, so the
    // dialogs of an interactive run are cleared before the error is shown.
    for (int r : {1, 11, 14}) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
    EXPECT_EQ(b.screen.bells(), 1);
    // One fault gives one error screen; a second report would mean that the clearing up after the
    // first was trapped as well.
    EXPECT_EQ(b.screen.error_reports(), 1);
    // A cursor found on the status row comes back on the row below it.
    const Position back = row.start.row == 24 ? Position{25, row.start.col} : row.start;
    EXPECT_EQ(b.screen.cursor(), back);
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), before);
    if (row.with_old) {
      EXPECT_EQ(b.station.read("HLOOKUP.OLD"), "previous\r\n");
    } else {
      // A run that fails must not have begun to replace the lookup file, so no backup may appear
      // where there was none.
      EXPECT_FALSE(b.station.exists("HLOOKUP.OLD"));
    }
    EXPECT_FALSE(b.station.exists("ERROR.LOG"));
  }
}

TEST_F(PelmorTrapTest, MissingTempDirectoryIsNamedByTheFirstWorkFile) {
  // The folder is named but not made. TEMP is not checked when T is chosen; the gap is noticed
  // when the sort test opens 1A.HLF there.
  env["TEMP"] = station.path("nowhere");
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("TNIN");
  EXPECT_EQ(run_pelmor(), 76);
  // Eleven blanks put the text in column 12, the position the table test expects.
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 76  Path not found");
  // The row holds the first 80 characters.
  EXPECT_EQ(
      screen.row_trimmed(13),
      ("         Possibly the error was in opening this file " + station.path("nowhere") + "/1A.HLF").substr(0, 80));
  // The run stopped at its first work file, so the lookup file is still alone in the station.
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

TEST_F(PelmorTrapTest, MissingInputIsTrappedBeforeTheRejectFileQuestion) {
  station.write("PELMOR.REJ", crlf({"old reject"}));
  // The first four characters answer the dialogs. The K is meant for the reject file question and
  // must not be read.
  screen.push_keys(
      "DNIN"
      "K");
  EXPECT_EQ(run_pelmor(), 53);
  EXPECT_FALSE(screen.wrote("Pelmor has located a Pelmor.rej"));
  // The K is still waiting, which shows that the question was not asked, even unseen.
  EXPECT_EQ(screen.keys_left(), 1u);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 53  File NOT found   { HLOOKUP.QX }");
  EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file HLOOKUP.QX");
  EXPECT_EQ(station.files(), std::vector<std::string>{"PELMOR.REJ"});
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"old reject"}));
}

TEST(TrapScreen, WorkFilesAndRejectsStayAfterTheTrap) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"bad .#X", "N0XYZ .#A 940101", "K1AB .#X 941201"});
  // The new file is opened after the input has been split and the rejects written, so a fault here
  // finds both already on the disk.
  b.fs.fail("open_writer", "HLOOKUP.NEW", 61);
  EXPECT_EQ(b.run_auto(), 61);
  // Rejects written before the trap are kept and are not rolled back.
  EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({"bad .#X"}));
  auto left = b.work_files();
  std::set<std::string> upper;
  // The names go in unchanged, so the check below matches them in upper case only.
  for (auto& f : left) upper.insert(f);
  // Just these two buckets are required, and other work files may be there too; the whole list is
  // printed if one of them is missing.
  EXPECT_TRUE(upper.count("K.HLF") && upper.count("N.HLF")) << ::testing::PrintToString(left);
}

}  // namespace
}  // namespace hl::maint::test
