// A run the error trap ends: the error screen names the number and the file
// in hand, and the files stay as the trap found them.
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

TEST_F(PelmorTrapTest, TrapNamesTheFileInHandAtEachStep) {
  struct Case {
    const char* step;
    std::string op, path_part;
    int number;
    int skip;
    std::string message, named;
  } cases[] = {
      // The last line of the K bucket goes to this sub-bucket.
      {"removal of old work files", "remove", "OLD.HLF", 70, 0, "Permission denied", "*.HLF"},
      {"opening a bucket", "open_writer", "N.HLF", 61, 0, "Disk full", "N.HLF"},
      // The size test of a bucket does not change the name.
      {"size test of a bucket", "size", "K.HLF", 57, 0, "Device I/O error", "N.HLF"},
      {"writing a sub-bucket", "write", "K0.HLF", 61, 0, "Disk full", "K0.HLF"},
      // The first removal that matches is 0SRTCK.HLF, the sort test's output.
      {"deleting a split bucket", "remove", "K.HLF", 75, 1, "Path/File access error", "last sub-bucket"},
      // Nothing sets the name between the re-split and the first sort.
      {"creating the merged file", "open_writer", "HLOOKUP.HLF", 61, 0, "Disk full", "last sub-bucket"},
      {"reading the second sort output", "open_lines", "SORT.HLF", 57, 1, "Device I/O error", "KA.HLF"},
      {"writing the new file", "write", "HLOOKUP.NEW", 61, 0, "Disk full", "N.HLF"},
      {"a number without a message", "open_writer", "HLOOKUP.NEW", 20, 0, "", "N.HLF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    reset();
    hl::test::FaultyFileSystem faulty{posix};
    faulty.fail(c.op, c.path_part, c.number, c.skip);
    auto lines = bucket_lines('K', 64000);
    const std::string last_sub = std::string("K") + lines.back()[1] + ".HLF";
    const std::string named = c.named == "last sub-bucket" ? last_sub : c.named;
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

TEST_F(PelmorTrapTest, MissingTempDirectoryIsNamedAsTheSortTest) {
  env["TEMP"] = station.path("nowhere");
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("TNIN");
  EXPECT_EQ(run_pelmor(), 76);
  EXPECT_EQ(screen.row_trimmed(12), std::string(11, ' ') + "Execution Error # 76  Path not found");
  EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file SORT.EXE");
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
