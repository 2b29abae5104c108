// A run the error trap ends: the error screen names the number and the file
// that failed, and the files stay as the trap found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

using hl::test::FaultyFileSystem;
using hl::test::FixedClock;
using hl::test::RunResult;
using hl::test::ScopedChdir;
using hl::test::Station;
using hl::test::VirtualScreen;
using hl::test::crlf;

class PelmorTrapTest : public PelmorTest {};

// Which file the error trap names at each step, and what stays on disk.

TEST_F(PelmorTrapTest, TrapNamesTheFileThatFailedAtEachStep) {
  struct Case {
    const char* step;
    std::string op, path_part;
    int number;
    int skip;
    std::string message, named;
  } cases[] = {
      {"removal of old work files", "remove", "OLD.HLF", 70, 0, "Permission denied", "OLD.HLF"},
      {"reading the input", "read_at", "HLOOKUP.QX", 57, 0, "Device I/O error", "HLOOKUP.QX"},
      {"opening a bucket", "open_writer", "N.HLF", 61, 0, "Disk full", "N.HLF"},
      {"writing a bucket", "write", "K.HLF", 61, 3, "Disk full", "K.HLF"},
      {"reading a bucket", "read_at", "K.HLF", 57, 0, "Device I/O error", "K.HLF"},
      {"opening the new file", "open_writer", "HLOOKUP.NEW", 61, 0, "Disk full", "HLOOKUP.NEW"},
      {"writing the new file", "write", "HLOOKUP.NEW", 61, 0, "Disk full", "HLOOKUP.NEW"},
      {"syncing the new file", "sync", "HLOOKUP.NEW", 57, 0, "Device I/O error", "HLOOKUP.NEW"},
      {"a number without a message", "open_writer", "HLOOKUP.NEW", 20, 0, "", "HLOOKUP.NEW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    reset();
    hl::test::FaultyFileSystem faulty{posix};
    faulty.fail(c.op, c.path_part, c.number, c.skip);
    auto lines = bucket_lines('K', 64000);
    const std::string& named = c.named;
    lines.push_back("N0XYZ  .#A 940101");
    write_lookup(lines);
    const std::string before = station.read("HLOOKUP.QX");
    station.write("OLD.HLF", "stale\r\n");
    EXPECT_EQ(run_on(faulty, "A"), c.number);
    EXPECT_EQ(screen.row_trimmed(12),
              std::string(11, ' ') + "Execution Error # " + std::to_string(c.number) + (c.message.empty() ? "" : "  " + c.message));
    EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file " + named);
    EXPECT_EQ(screen.bells(), 1);
    EXPECT_EQ(screen.cursor(), (Position{5, 1}));
    EXPECT_EQ(station.read("HLOOKUP.QX"), before);
    EXPECT_FALSE(station.exists("HLOOKUP.OLD"));
  }
}

TEST_F(PelmorTrapTest, MissingTempDirectoryIsNamedByTheFirstWorkFile) {
  env["TEMP"] = station.path("nowhere");
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("TNIN");
  EXPECT_EQ(run_pelmor(), 76);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 76  Path not found");
  // The row holds the first 80 characters.
  EXPECT_EQ(screen.row_trimmed(13),
            ("         Possibly the error was in opening this file " + station.path("nowhere") + "/1A.HLF").substr(0, 80));
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

TEST_F(PelmorTrapTest, MissingInputIsTrappedBeforeTheRejectFileQuestion) {
  station.write("PELMOR.REJ", crlf({"old reject"}));
  screen.push_keys("DNIN" "K");
  EXPECT_EQ(run_pelmor(), 53);
  EXPECT_FALSE(screen.wrote("Pelmor has located a Pelmor.rej"));
  EXPECT_EQ(screen.keys_left(), 1u);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 53  File NOT found   { HLOOKUP.QX }");
  EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file HLOOKUP.QX");
  EXPECT_EQ(station.files(), std::vector<std::string>{"PELMOR.REJ"});
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"old reject"}));
}

// Error trap

struct TrapCase {
  const char* name;
  std::function<void(PelmorStation&)> setup;
  std::string keys;  // "" for automatic mode
  std::vector<std::string> lines;
  int number;
  std::string message;
  std::string file;
};

void expect_trap(const TrapCase& c) {
  SCOPED_TRACE(c.name);
  PelmorStation b(Position{24, 3});
  b.write_lookup({"bad .#X", "N0XYZ .#A 940101", "K1AB .#X 941201"});
  c.setup(b);
  std::string before = b.station.read("HLOOKUP.QX");
  int status = c.keys.empty() ? b.run_auto() : b.run_keys(c.keys, c.lines);
  EXPECT_EQ(status, c.number);
  std::string first = "Execution Error # " + std::to_string(c.number) + "  " + c.message;
  EXPECT_EQ(b.screen.row(12), row_with(12, first));
  EXPECT_EQ(b.screen.text_at(12, 12, static_cast<int>(first.size())), first);
  EXPECT_EQ(b.screen.row(13), row_with(1, "         Possibly the error was in opening this file " + c.file));
  for (int r : {1, 11, 14}) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
  EXPECT_GE(b.screen.bells(), 1);
  EXPECT_EQ(b.screen.cursor(), (Position{25, 3}));
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), before);
  EXPECT_FALSE(b.station.exists("ERROR.LOG"));
  EXPECT_FALSE(b.station.exists("HLOOKUP.OLD"));
}

TEST(TrapScreen, ReportNamesTheErrorAndTheFileThatFailed) {
  const std::vector<TrapCase> cases = {
      {"missing input", [](PelmorStation& b) { b.station.remove("HLOOKUP.QX"); }, "", {}, 53,
       "File NOT found   { HLOOKUP.QX }", "HLOOKUP.QX"},
      {"missing typed input", [](PelmorStation&) {}, "\rYIN", {"NOPE.QX"}, 53, "File NOT found   { NOPE.QX }", "NOPE.QX"},
      {"sort test cannot write", [](PelmorStation& b) { b.fs.fail("open_writer", "1A.HLF", 61); }, "", {}, 61, "Disk full",
       "1A.HLF"},
      {"work directory missing", [](PelmorStation&) {}, "A\rIN", {"NODIR\\"}, 76, "Path not found", "NODIR\\1A.HLF"},
      {"old work file not removable",
       [](PelmorStation& b) {
         b.station.write("OLD.HLF", "x\r\n");
         b.fs.fail("remove", "OLD.HLF", 70);
       },
       "", {}, 70, "Permission denied", "OLD.HLF"},
      {"unlisted number", [](PelmorStation& b) { b.fs.fail("read_at", "HLOOKUP.QX", 20); }, "", {}, 20, "", "HLOOKUP.QX"},
      {"bucket cannot be written", [](PelmorStation& b) { b.fs.fail("write", "N.HLF", 61); }, "", {}, 61, "Disk full",
       "N.HLF"},
      {"bucket unreadable", [](PelmorStation& b) { b.fs.fail("read_at", "K.HLF", 57); }, "", {}, 57, "Device I/O error",
       "K.HLF"},
      {"new file cannot be made", [](PelmorStation& b) { b.fs.fail("open_writer", "HLOOKUP.NEW", 61); }, "", {}, 61,
       "Disk full", "HLOOKUP.NEW"},
      {"reject file cannot be written", [](PelmorStation& b) { b.fs.fail("open_writer", "PELMOR.REJ", 70); }, "", {}, 70,
       "Permission denied", "PELMOR.REJ"},
      {"work directory prefix in the name", [](PelmorStation& b) { b.station.make_dir("WORK"); b.fs.fail("write", "N.HLF", 61); },
       "A\rIN", {"WORK\\"}, 61, "Disk full", "WORK\\N.HLF"},
  };
  for (const auto& c : cases) expect_trap(c);
}

TEST(TrapScreen, WorkFilesAndRejectsStayAfterTheTrap) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"bad .#X", "N0XYZ .#A 940101", "K1AB .#X 941201"});
  b.fs.fail("open_writer", "HLOOKUP.NEW", 61);
  EXPECT_EQ(b.run_auto(), 61);
  EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({"bad .#X"}));
  auto left = b.work_files();
  std::set<std::string> upper;
  for (auto& f : left) upper.insert(f);
  EXPECT_TRUE(upper.count("K.HLF") && upper.count("N.HLF")) << ::testing::PrintToString(left);
}

}  // namespace
}  // namespace hl::maint::test
