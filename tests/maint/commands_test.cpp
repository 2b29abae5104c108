/*
 * Runs DOS-style SORT, DEL and REN lines through an in-process runner and checks the return value,
 * the files left in the station folder and the messages on the screen. A return of zero means
 * success, and the failures that check the screen expect a message there. The runner works on a
 * file system that wraps the real one, so a test can make one open or write fail before it runs
 * the line. The SORT failures check above all that no old or partial output is left to be taken
 * for a sorted result.
 */
#include "maint/commands.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl::maint {
namespace {

class CommandsTest : public ::testing::Test {
 protected:
  hl::test::Station station;
  PosixFileSystem posix;
  hl::test::FaultyFileSystem fs{posix};
  hl::test::VirtualScreen screen;
  InProcessCommandRunner runner{fs, screen};
  std::string at(const std::string& name) { return station.path(name); }
  int run(const std::string& line) { return runner.run(line); }
};

TEST_F(CommandsTest, SortOrdersWholeLinesByUnsignedBytesAndEndsThemWithCrLf) {
  // The input mixes LF and CRLF ends, repeats a line and holds a byte above 127. Both copies of A
  // must come out, and 0xC4 sorts after the tilde.
  station.write("IN.HLF", "b\nA\r\n\xC4x\na b\nA\r\n~\r\n");
  EXPECT_EQ(run("SORT < " + at("IN.HLF") + " > " + at("OUT.HLF")), 0);
  EXPECT_EQ(station.read("OUT.HLF"), "A\r\nA\r\na b\r\nb\r\n~\r\n\xC4x\r\n");
  EXPECT_TRUE(screen.writes().empty());
}

TEST_F(CommandsTest, SortOfAMissingInputLeavesAnEmptyOutputAndSaysSo) {
  // The stale text shows that the output is emptied even when there is no input to sort.
  station.write("OUT.HLF", "stale\r\n");
  EXPECT_NE(run("SORT < " + at("NONE.HLF") + " > " + at("OUT.HLF")), 0);
  EXPECT_TRUE(station.exists("OUT.HLF"));
  EXPECT_EQ(station.read("OUT.HLF"), "");
  EXPECT_TRUE(screen.wrote("File NOT found"));
}

TEST_F(CommandsTest, SortThatCannotWriteLeavesNoPartialOutput) {
  station.write("IN.HLF", "b\r\na\r\n");
  fs.fail("write", "OUT.HLF", kDiskFull);
  EXPECT_NE(run("SORT < " + at("IN.HLF") + " > " + at("OUT.HLF")), 0);
  EXPECT_EQ(station.read("OUT.HLF"), "");
  EXPECT_TRUE(screen.wrote("Disk full"));
}

TEST_F(CommandsTest, SortThatCannotEmptyItsOutputLeavesNoStaleOutput) {
  station.write("IN.HLF", "b\r\na\r\n");
  station.write("OUT.HLF", "an earlier bucket\r\n");
  // An output that can't be opened can't be emptied either, so it has to be removed: a caller
  // reading it would get the earlier bucket's lines.
  fs.fail("open_writer", "OUT.HLF", kPermissionDenied);
  EXPECT_NE(run("SORT < " + at("IN.HLF") + " > " + at("OUT.HLF")), 0);
  EXPECT_FALSE(station.exists("OUT.HLF"));
  EXPECT_TRUE(screen.wrote("Permission denied"));
}

TEST_F(CommandsTest, NamesAreNeverHandedToAShell) {
  station.write("IN.HLF", "x\r\n");
  // All that follows the redirection sign, blanks and semicolon included, is one file name.
  EXPECT_EQ(run("SORT < " + at("IN.HLF") + " > " + at("OUT.HLF; touch PWNED")), 0);
  EXPECT_EQ(station.read("OUT.HLF; touch PWNED"), "x\r\n");
  EXPECT_FALSE(station.exists("PWNED"));
  EXPECT_NE(run("DEL $(touch PWNED)"), 0);
  EXPECT_NE(run("FORMAT C:"), 0);
  EXPECT_TRUE(screen.wrote("Bad command or file name"));
  EXPECT_FALSE(station.exists("PWNED"));
}

TEST_F(CommandsTest, DelRemovesOneFileOrEveryMatch) {
  // B.hlf goes with *.HLF, so the pattern ignores case. The second round of DEL finds nothing
  // left, which counts as a failure both for a plain name and for a pattern.
  for (const char* n : {"A.HLF", "B.hlf", "C.TXT", "HLOOKUP.OLD"}) station.write(n, "x");
  EXPECT_EQ(run("DEL " + at("HLOOKUP.OLD")), 0);
  EXPECT_EQ(run("DEL " + at("*.HLF")), 0);
  EXPECT_EQ(station.files(), std::vector<std::string>{"C.TXT"});
  EXPECT_NE(run("DEL " + at("HLOOKUP.OLD")), 0);
  EXPECT_NE(run("DEL " + at("*.HLF")), 0);
  EXPECT_TRUE(screen.wrote("File not found"));
}

TEST_F(CommandsTest, RenNamesInTheSameDirectoryAndNeverReplaces) {
  station.write("HLOOKUP.QX", "q");
  station.write("HLOOKUP.NEW", "n");
  EXPECT_NE(run("REN " + at("HLOOKUP.NEW") + " HLOOKUP.QX"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), "q");
  // The target may be a bare name or a full path. Moving QX out of the way first is what lets the
  // REN refused above succeed on the next line.
  EXPECT_EQ(run("REN " + at("HLOOKUP.QX") + " " + at("HLOOKUP.OLD")), 0);
  EXPECT_EQ(run("REN " + at("HLOOKUP.NEW") + " HLOOKUP.QX"), 0);
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX"}));
  EXPECT_EQ(station.read("HLOOKUP.QX"), "n");
  EXPECT_NE(run("REN " + at("NONE") + " OTHER"), 0);
  EXPECT_NE(run("REN onlyone"), 0);
}

}  // namespace
}  // namespace hl::maint
