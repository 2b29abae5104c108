// SPDX-License-Identifier: GPL-3.0-or-later
// A bucket comes out in byte order whatever memory the sort may take: held
// whole, or in runs written aside and merged.
#include "maint/bucket_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "common/errors.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl::maint {
namespace {

using hl::test::crlf;

// Members are built in the order they are declared, and each later one takes earlier ones: fs
// wraps posix, ctx takes fs, screen, clock and out, and s takes ctx. Keep that order when adding
// to them.
class BucketSortTest : public ::testing::Test {
 protected:
  hl::test::Station station;
  PosixFileSystem posix;
  hl::test::FaultyFileSystem fs{posix};
  hl::test::VirtualScreen screen;
  hl::test::FixedClock clock{DateTime{2026, 12, 23, 10, 0, 0}};
  std::ostringstream out;
  ProgramContext ctx{fs, screen, clock, [](const std::string&) { return std::nullopt; }, "", out};
  Session s{ctx};

  // Writes the lines as one CRLF bucket and gives the sorter its exact byte size and line count.
  // Each view handed to the callback is copied into a string, so the result doesn't depend on the
  // sorter's buffers.
  std::vector<std::string> sort(const std::vector<std::string>& lines, std::size_t budget) {
    std::string bytes = crlf(lines);
    station.write("K.HLF", bytes);
    BucketSorter sorter(s, station.dir() + "/", budget);
    std::vector<std::string> got;
    sorter.sort(station.path("K.HLF"), static_cast<long long>(bytes.size()), static_cast<long long>(lines.size()),
                [&](std::string_view l) { got.emplace_back(l); });
    return got;
  }
};

TEST_F(BucketSortTest, EveryBudgetGivesTheBytesOfOneWholeSort) {
  // The fixed seed gives the same lines on every run. Some hold a bare CR, which must stay inside
  // its line and not end it, and some hold bytes above 127.
  std::mt19937 rng(5);
  std::vector<std::string> lines;
  const std::string marks = " !\"#*+-./09AKZ";
  for (int i = 0; i < 1500; ++i) {
    std::string l = "K";
    for (int k = 0, n = static_cast<int>(rng() % 12); k < n; ++k) l += marks[rng() % marks.size()];
    if (i % 50 == 0) l += "\r inside";
    if (i % 70 == 0) l += "\xC4\xFF";
    lines.push_back(l);
    if (i % 9 == 0) lines.push_back(l);  // equal lines
  }
  lines.push_back("K" + std::string(5000, 'L'));  // larger than the small budgets
  lines.push_back("K");
  std::vector<std::string> expected = lines;
  // std::string compares its characters as unsigned bytes, so this is the byte order the sorter
  // must match, with 0xC4 after every ASCII mark.
  std::sort(expected.begin(), expected.end());
  for (std::size_t budget : {std::size_t{300}, std::size_t{2000}, std::size_t{20000}, kSortBudget}) {
    EXPECT_EQ(sort(lines, budget), expected) << "budget " << budget;
    // Runs are work files of their own, gone once merged.
    EXPECT_EQ(station.files(), std::vector<std::string>{"K.HLF"}) << "budget " << budget;
  }
}

// 200 lines of 16 bytes and a CRLF make 3600 bytes, well over the budget of 1000, so the sorter
// has to write a run. The error must carry the path of that run, not of the bucket being sorted.
TEST_F(BucketSortTest, FailureWritingARunNamesTheRunFile) {
  fs.fail("open_writer", "RUN", kDiskFull);
  std::vector<std::string> lines(200, "K1ABC .#A 940101");
  try {
    sort(lines, 1000);
    FAIL() << "no error";
  } catch (const NumberedError& e) {
    EXPECT_EQ(e.number(), kDiskFull);
    EXPECT_EQ(e.file_name(), station.dir() + "/RUN00001.HLF");
  }
}

}  // namespace
}  // namespace hl::maint
