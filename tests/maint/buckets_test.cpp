// The work files a run sorts in: one bucket per first character, re-split
// at the split size, and the duplicates the merge drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

using hl::test::crlf;

class BucketsTest : public PelmorTest {};

// Names in other case: the work files and the lookup file of a station
// copied from a DOS machine may be in lower case.

TEST_F(BucketsTest, LowerCaseWorkFilesAreRemovedToo) {
  write_lookup({"N0XYZ  .#A 940101"});
  station.write("stale.hlf", "N9OLD  .#OLD 940101\r\n");
  station.write("k.hlf", "K9OLD  .#OLD 940101\r\n");
  station.write("NOTES.TXT", "keep me\r\n");
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.QX", "NOTES.TXT"}));
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"N0XYZ  .#A 940101"}));
}

// First characters that are wildcards or separators name buckets too.

TEST_F(BucketsTest, WildcardFirstCharacterKeepsItsLinesInOrder) {
  write_lookup({"N0XYZ  .#A 940101", "*0 .#B 940101", "'1 .#C 940101", "+2 .#D 940101"});
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"'1 .#C 940101", "*0 .#B 940101", "+2 .#D 940101", "N0XYZ  .#A 940101"}));
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

TEST_F(BucketsTest, SeparatorFirstCharacterIsRejectedAndNeverNamesAWorkFile) {
  // Refuse, as a DOS disk would, any bucket outside the station folder; the
  // log then shows whether one was tried.
  fs.fail("open_writer", "/.HLF", 64, 0, true);
  write_lookup({"N0XYZ  .#A 940101", "/0 .#B 940101"});
  EXPECT_EQ(run_pelmor("A"), 0);
  for (const auto& entry : fs.log()) EXPECT_NE(entry.rfind("open_writer /", 0), 0u) << entry;
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"N0XYZ  .#A 940101"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"/0 .#B 940101"}));
}

// A one-character call sign in a bucket that is split again gives a
// sub-bucket whose name holds a blank; one with "*" a name that looks like
// a pattern. Both are sorted and merged like any other.
TEST_F(BucketsTest, SubBucketNamesWithABlankOrAStar) {
  auto lines = bucket_lines('1', 64000);
  lines.push_back("1 .#ONE 940101");
  lines.push_back("1*X .#STAR 940101");
  lines.push_back("1!X .#BANG 940101");
  std::vector<std::string> expected = lines;
  std::sort(expected.begin(), expected.end());
  std::reverse(lines.begin(), lines.end());
  write_lookup(lines);
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(expected));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
}

// A bucket that mode U's stamps take past the old split size still comes
// out whole and in order.
TEST_F(BucketsTest, BucketGrownByModeUStampsComesOutWholeAndSorted) {
  for (char mode : {'I', 'U'}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    reset();
    auto lines = bucket_lines('K', 63981);
    lines.push_back("K9ZZZ  .#X");  // 12 bytes with its line end; 19 once stamped
    ASSERT_EQ(crlf(lines).size(), 63993u);
    write_lookup(lines);
    ASSERT_EQ(run_interactive(mode), 0);
    if (mode == 'U') lines.back() += " " + kToday;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf(lines));
  }
}

// Duplicates are judged on the first seven characters only.

TEST_F(BucketsTest, CallSignsLongerThanSevenAreDuplicatesOfTheirFirstSeven) {
  write_lookup({"N0XYZABC .#B 940101", "N0XYZAB .#A 940101", "N0XYZAC .#C 940101", "N0XYZ  .#D 940101"});
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"N0XYZ  .#D 940101", "N0XYZAB .#A 940101", "N0XYZAC .#C 940101"}));
  EXPECT_FALSE(station.exists("PELMOR.REJ"));
}

}  // namespace
}  // namespace hl::maint::test
