// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/errors.h"
#include "common/text.h"
#include "maint/sort_merge.h"
#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

// Takes its argument by value, so the caller's lines keep their input order and can still be
// compared with the untouched file. Plain byte order puts digits before capitals and a space
// before a full stop.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class ProcessingTest : public PelmorTest {};

TEST_F(ProcessingTest, BucketOfJustUnderTheLimitIsSortedWhole) {
  // The K lines alone come to 63999 bytes with their line ends, one below the limit. The N line
  // added afterwards belongs to another bucket and does not push this one over.
  auto lines = bucket_lines('K', kBucketSplitSize - 1);
  ASSERT_EQ(crlf(lines).size(), 63999u);
  lines.push_back("N0XYZ .#A 940101");
  // Puts the N line ahead of the K lines, so a run that merely copied its input through could not
  // pass.
  std::reverse(lines.begin(), lines.end());
  write_lookup(lines);
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(sorted(lines)));
}

TEST_F(ProcessingTest, BucketAtTheOldSplitSizeComesOutWholeAndSorted) {
  // One byte more than in the test above, which brings the K bucket to exactly kBucketSplitSize.
  // The result must be the same on both sides of that limit.
  auto lines = bucket_lines('K', kBucketSplitSize);
  ASSERT_EQ(crlf(lines).size(), 64000u);
  lines.push_back("N0XYZ .#A 940101");
  std::reverse(lines.begin(), lines.end());
  write_lookup(lines);
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(sorted(lines)));
  // The listing is exact: no work file may stay behind, and no HLOOKUP.OLD appears because there
  // was none before.
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

TEST_F(ProcessingTest, InteractiveRunShowsEachLineItsTonesAndTheClosingMessages) {
  // One line for each way through the check: accepted, blank, malformed and lower case. The two
  // N0XYZ lines share "N0XYZ ." as their first seven characters, so one of them goes in the
  // duplicate pass.
  write_lookup({"N0XYZ .#B 950101", "", "bad", "n0xyz .#A 940101", "N0XYZ .#A 940101", "K1ABC .#C 940101"});
  screen.push_keys("\r\rIN");
  EXPECT_EQ(run_pelmor(), 0);
  const std::string cwd = std::filesystem::canonical(station.dir()).string();
  const std::vector<std::pair<Position, std::string>> expected{
      {{12, 12}, "Checking for SORT capabilities"},
      {{12, 12}, "Removing old Pelmor files           "},
      {{13, 1}, "N0XYZ .#B 950101"},
      {{14, 1}, "Rejected"},
      {{15, 1}, "Blank Line"},
      {{16, 1}, "Rejected"},
      {{17, 1}, "bad"},
      {{18, 1}, ""},
      {{19, 1}, "Rejected "},
      {{20, 1}, ""},
      {{21, 1}, "n0xyz .#A 940101"},
      {{22, 1}, ""},
      {{23, 1}, "N0XYZ .#A 940101"},
      {{24, 1}, "K1ABC .#C 940101"},
      // The sorted buckets as they are merged, then the duplicate pass.
      {{25, 1}, "K1ABC .#C 940101"},
      {{25, 1}, "N0XYZ .#A 940101"},
      {{25, 1}, "N0XYZ .#B 950101"},
      {{25, 1}, "Checking duplicates "},
      {{25, 1}, "N0XYZ .#B 950101"},
      {{25, 1}, "Found & deleted  1  duplicates"},
      {{24, 1}, pad_to(" 2 Rejected files have been added to PELMOR.REJ", 79)},
      {{25, 1}, "Final compilation is taking place"},
      {{25, 1}, "New Hlookup file is now " + cwd + "/HLOOKUP.NEW "},
      {{25, 1}, "Be sure to replace your present HLOOKUP.QX file with it now !"},
  };
  const auto& writes = screen.writes();
  // Skips the prompts written before the first expected message. If that message never comes, from
  // ends at writes.size() and the count below fails with 0 instead of the loop running off the
  // end.
  std::size_t from = 0;
  while (from < writes.size() && writes[from].text != expected[0].second) ++from;
  ASSERT_EQ(writes.size() - from, expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(writes[from + i].text, expected[i].second) << "write " << i;
    EXPECT_EQ(writes[from + i].at, expected[i].first) << "write " << i << ": " << expected[i].second;
  }
  EXPECT_EQ(screen.tones(), (std::vector<int>{2000, 2000, 10000}));
  EXPECT_EQ(screen.bells(), 0);
  EXPECT_EQ(screen.cursor(), (Position{25, 1}));
  // Of the two N0XYZ lines the one that sorts first stays, so .#A survives although .#B came first
  // in the input.
  EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({"K1ABC .#C 940101", "N0XYZ .#A 940101"}));
  // The blank line is shown as rejected but is neither stored nor counted, which is why the
  // summary says 2 for three refused lines.
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad", "n0xyz .#A 940101"}));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.NEW", "HLOOKUP.QX", "PELMOR.REJ"}));
}

TEST_F(ProcessingTest, LinesWhoseFirstCharactersAlternateAllComeOutSorted) {
  write_lookup(
      {"K1ABC .#A 940101", "K2ABC .#A 940101", "N0XYZ .#A 940101", "bad", "N1XYZ .#A 940101", "K3ABC .#A 940101"});
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"),
            crlf({"K1ABC .#A 940101", "K2ABC .#A 940101", "K3ABC .#A 940101", "N0XYZ .#A 940101", "N1XYZ .#A 940101"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad"}));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
}

TEST_F(ProcessingTest, CleanUpFailureAfterTheReplacementNamesTheFileItCouldNotRemove) {
  write_lookup({"K1ABC .#A 940101", "N0XYZ .#A 940101"});
  // Makes only the clean-up of a bucket fail. The status still reports the error, although the
  // lookup file is already complete by then.
  fs.fail("remove", "N.HLF", kPermissionDenied);
  EXPECT_EQ(run_pelmor("A"), kPermissionDenied);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"K1ABC .#A 940101", "N0XYZ .#A 940101"}));
  EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file N.HLF");
}

// Every line used to scroll past: as accepted, once more when its bucket of
// 64000 bytes or more was split again, as merged, and as a duplicate. The
// screen at the end must be the one that all of that left.
TEST_F(ProcessingTest, InteractiveScreenEndsAsIfEveryLineHadScrolledPast) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  auto big = bucket_lines('K', kBucketSplitSize);
  std::vector<std::string> with_duplicates = big;
  // Repeats the lines at indexes 0, 7, 14 and so on up to 273, which gives the duplicate pass 40
  // extra lines to delete from all over the bucket.
  for (int i = 0; i < 40; ++i) with_duplicates.push_back(big[static_cast<std::size_t>(i) * 7]);
  // Two rejects and a blank line go in at index 100, so their messages fall between accepted lines
  // rather than at either end.
  with_duplicates.insert(with_duplicates.begin() + 100, {"bad line", "", "n0xyz .#A 940101"});
  // This one line is longer than kBucketSplitSize by itself, so the K bucket reaches the limit
  // with only two lines in it. Few lines scroll past afterwards, and what the split showed can
  // still be on the final screen.
  const std::string long_line = "K1LONG .#" + std::string(kBucketSplitSize, 'L') + " 940101";
  const Case cases[] = {
      {"a bucket at the split size", big},
      {"duplicates and rejects among them", with_duplicates},
      {"a few lines, one of them long enough to be split", {long_line, "K2AB .#B 940101", "N0XYZ .#A 940101"}},
      {"a few short lines", {"N0XYZ .#B 950101", "K1ABC .#C 940101", "N0XYZ .#A 940101"}},
  };
  const std::string cwd = std::filesystem::canonical(station.dir()).string();
  for (const auto& c : cases) {
    write_lookup(c.lines);
    // A new screen drops the writes, keys and cursor of the previous case; without it the limit on
    // writes below would add up over all cases.
    screen = hl::test::VirtualScreen{Position{5, 1}};
    screen.push_keys("\r\rIN");
    ASSERT_EQ(run_pelmor(), 0) << c.name;

    // The screen as every line written in turn leaves it.
    hl::test::VirtualScreen all{Position{5, 1}};
    // From here the expected screen is built step by step in the order of a run: opening messages,
    // checked lines, split, merge, duplicates, closing messages. A different order would leave
    // other rows at the bottom.
    all.clear();
    all.write_at(12, 12, "Checking for SORT capabilities");
    all.end_line();
    all.write_at(12, 12, "Removing old Pelmor files           ");
    all.end_line();
    std::vector<std::string> accepted;
    int rejects = 0;
    for (const auto& l : c.lines) {
      CheckedLine r = check_line(l, RunOptions{});
      // Adds 1 for a refused line unless it is empty, matching what goes into the reject file.
      rejects += r.verdict != LineVerdict::accepted && !l.empty();
      if (r.verdict == LineVerdict::accepted) {
        all.write_line(l);
        accepted.push_back(l);
      } else if (r.verdict == LineVerdict::form_reject) {
        all.write_line("Rejected");
        all.write_line(l.empty() ? "Blank Line" : l);
      } else {
        // A line refused for its content rather than its form takes five rows, three of them
        // blank, against two rows for a form reject.
        for (const char* t : {"", "Rejected ", "", l.c_str(), ""}) all.write_line(t);
      }
    }
    std::vector<std::string> k_bucket;
    for (const auto& l : accepted)
      if (l[0] == 'K') k_bucket.push_back(l);
    // Only the K bucket is measured because no other bucket in these cases comes near the limit.
    // Its lines are repeated in input order, since the sorted order is shown only by the merge.
    if (crlf(k_bucket).size() >= static_cast<std::size_t>(kBucketSplitSize))
      for (const auto& l : k_bucket) all.write_line(l);
    std::vector<std::string> merged = sorted(accepted);
    for (const auto& l : merged) all.write_line(l);
    all.write_line("Checking duplicates ");
    int duplicates = 0;
    // Duplicates are adjacent after sorting, so comparing each line with the one before it is
    // enough. Three lines with the same first seven characters count as two duplicates, and the
    // first of them stays.
    for (std::size_t i = 1; i < merged.size(); ++i)
      if (merged[i].substr(0, 7) == merged[i - 1].substr(0, 7)) {
        all.write_line(trim_right_blanks(merged[i]));
        ++duplicates;
      }
    // spaced_decimal puts a blank on both sides of the number, so one duplicate reads "Found &
    // deleted  1  duplicates" with two blanks around the 1.
    all.write_line("Found & deleted " + spaced_decimal(duplicates) + " duplicates");
    // The summary and the final compilation message depend on the reject file being there, so
    // cases without rejects go straight to the closing messages.
    if (station.exists("PELMOR.REJ")) {
      all.show_status(pad_to(signed_decimal(rejects) + " Rejected files have been added to PELMOR.REJ", 79));
      all.end_line();
      all.write_line("Final compilation is taking place");
    }
    all.write_line("New Hlookup file is now " + cwd + "/HLOOKUP.NEW ");
    all.write_line("Be sure to replace your present HLOOKUP.QX file with it now !");

    for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.row(r), all.row(r)) << c.name << ", row " << r;
    EXPECT_EQ(screen.cursor(), all.cursor()) << c.name;
    // The final screen has to match without the lines really being written one by one: the large
    // cases would need far more than 200 writes.
    EXPECT_LT(screen.writes().size(), 200u) << c.name;
    // A reject file left here would make the next interactive run ask what to do with it, and the
    // scripted keys hold no answer.
    if (station.exists("PELMOR.REJ")) station.remove("PELMOR.REJ");
  }
}

TEST_F(ProcessingTest, DuplicatesShareTheirFirstSevenCharactersOrTheWholeShorterLine) {
  // Lines shorter than seven characters are compared whole: the second "1 .X" goes, while "1 .XY"
  // stays. "W1AW .#C  " sorts ahead of the dated W1AW line because a blank comes before 9, so it
  // is the one kept, and it loses its trailing blanks on output.
  write_lookup({"K1ABC .#B 940101", "1 .X", "K1ABC  .#A", "1 .XY", "1 .X", "N0XYZ  .#DEF.XX 950101",
                "N0XYZ  .#ABC.XX 940101", "W1AW .#C  ", "W1AW .#C 940101"});
  EXPECT_EQ(run_pelmor("A"), 0);
  // Padding counts: "K1ABC  " and "K1ABC ." are different stations' keys.
  EXPECT_EQ(station.read("HLOOKUP.QX"),
            crlf({"1 .X", "1 .XY", "K1ABC  .#A", "K1ABC .#B 940101", "N0XYZ  .#ABC.XX 940101", "W1AW .#C"}));
}

}  // namespace
}  // namespace hl::maint::test
