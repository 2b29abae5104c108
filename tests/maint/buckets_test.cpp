// SPDX-License-Identifier: GPL-3.0-or-later
// The work files a run sorts in: one bucket per first character, re-split
// at the split size, and the duplicates the merge drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/bounded_lines.h"
#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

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
    clear_station();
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

// Buckets, re-split, sort and merge

TEST(BucketFiles, EachFirstCharacterHasItsBucketSortedInNameOrder) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"N1A .#X 941201", "01A .#X 941201", "K2A .#X 941201", "91A .#X 941201", "A1A .#X 941201",
                  "N2A .#X 941201", "K1A .#X 941201"});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.fs.sorted_buckets, (std::vector<std::string>{"0.HLF", "9.HLF", "A.HLF", "K.HLF", "N.HLF"}));
  EXPECT_EQ(b.fs.bucket_contents["K.HLF"], crlf({"K2A .#X 941201", "K1A .#X 941201"}));
  EXPECT_EQ(b.fs.bucket_contents["N.HLF"], crlf({"N1A .#X 941201", "N2A .#X 941201"}));
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({"01A .#X 941201", "91A .#X 941201", "A1A .#X 941201", "K1A .#X 941201",
                                                "K2A .#X 941201", "N1A .#X 941201", "N2A .#X 941201"}));
}

TEST(BucketFiles, LinesOfInterleavedKeysAllReachTheirBuckets) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"K1A .#X", "K2A .#X", "N1A .#X", "K3A .#X", "K4A .#X"});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.fs.bucket_contents["K.HLF"], crlf({"K1A .#X", "K2A .#X", "K3A .#X", "K4A .#X"}));
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({"K1A .#X", "K2A .#X", "K3A .#X", "K4A .#X", "N1A .#X"}));
}

TEST(BucketFiles, OldWorkFilesAreRemovedAndNoneIsLeft) {
  PelmorStation b{{1, 1}};
  b.station.write("OLD.HLF", "K9ZZ .#STALE 941201\r\n");
  b.station.write("k.hlf", "K8ZZ .#STALE 941201\r\n");
  b.station.write("NOTES.TXT", "keep\r\n");
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), sorted_crlf(kSmallLookup));
  EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX", "NOTES.TXT"}));
}

TEST(BucketFiles, BucketsJustUnderAtAndOverTheOldSplitSizeComeOutSorted) {
  for (long long size : {63999LL, 64000LL, 64001LL}) {
    SCOPED_TRACE(size);
    PelmorStation b{{1, 1}};
    auto lines = lines_totalling(size, {"KA", "K0"});
    std::string bytes = crlf(lines);
    ASSERT_EQ(static_cast<long long>(bytes.size()), size);
    b.station.write("HLOOKUP.QX", bytes);
    EXPECT_EQ(b.run_auto(), 0);
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), sorted_crlf(lines));
    EXPECT_TRUE(b.work_files().empty());
  }
}

TEST(BucketFiles, LargeBucketOfAMarkIsSortedWhole) {
  PelmorStation b{{1, 1}};
  auto lines = lines_totalling(64000, {"-0", "-A"});
  b.station.write("HLOOKUP.QX", crlf(lines));
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.fs.sorted_buckets, (std::vector<std::string>{"-.HLF"}));
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), sorted_crlf(lines));
}

// Longer than a bucket that is split again, and as long as a line may be.
TEST(BucketFiles, LineLongerThan64000BytesGoesThrough) {
  PelmorStation b{{1, 1}};
  std::string longline = "K1AB .#" + std::string(kLongestLine - 14, 'L') + " 941201";
  ASSERT_EQ(longline.size(), kLongestLine);
  b.write_lookup({longline, kKeeper});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({longline, kKeeper}));
}

// Duplicates

TEST(Duplicates, OnlyTheLowestOfEqualFirstSevenCharactersIsKept) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"N0XYZ       .#DEF.XX 950101", "N0XYZ       .#ABC.XX 940101", "K1AB        .#X 950101",
                  "K1AB        .#X 940101", "K1A .#B2 940101", "K1A .#B", "N0XYZ-1     .#GHI.XX 950101"});
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  EXPECT_EQ(b.station.read("HLOOKUP.NEW"),
            crlf({"K1A .#B", "K1AB        .#X 940101", "N0XYZ       .#ABC.XX 940101", "N0XYZ-1     .#GHI.XX 950101"}));
  EXPECT_TRUE(b.screen.wrote("Checking duplicates "));
  EXPECT_TRUE(b.screen.wrote("Found & deleted  3  duplicates"));
}

TEST(Duplicates, BytesAbove127SortAfterLetters) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"K1AB .#\xC4 941201", "K1AB .#Z 941201"});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({"K1AB .#Z 941201"}));
}

TEST(Duplicates, NoDuplicatesSaysZero) {
  PelmorStation b{{1, 1}};
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  EXPECT_TRUE(b.screen.wrote("Found & deleted  0  duplicates"));
}

}  // namespace
}  // namespace hl::maint::test
