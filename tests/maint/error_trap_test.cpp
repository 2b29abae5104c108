// A run the error trap ends: the error screen names the number and the file
// that failed, and the files stay as the trap found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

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

}  // namespace
}  // namespace hl::maint::test
