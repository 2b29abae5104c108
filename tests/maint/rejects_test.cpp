// SPDX-License-Identifier: GPL-3.0-or-later
// The reject file PELMOR.REJ: where it goes, the question about an old one,
// the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/bounded_lines.h"
#include "maint/buckets.h"
#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

class RejectsTest : public PelmorTest {};

TEST_F(RejectsTest, KillingTheOldRejectFileWithNoNewRejectsLeavesNoSummary) {
  station.write("PELMOR.REJ", crlf({"old reject"}));
  write_lookup({"N0XYZ  .#A 940101"});
  // The two literals join into five keys; the last one answers the reject file question, here in
  // lower case.
  screen.push_keys(
      "DNIN"
      "k");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_FALSE(station.exists("PELMOR.REJ"));
  EXPECT_FALSE(screen.wrote("Rejected files have been added"));
  EXPECT_FALSE(screen.wrote("Final compilation is taking place"));
  EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101"}));
}

TEST(RejectFile, OldRejectFileIsAppendedToInAutomaticMode) {
  PelmorStation b{{1, 1}};
  b.station.write("PELMOR.REJ", "OLD LINE\r\n");
  b.write_lookup({"bad .#X", "ABC .#X", kKeeper});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.station.read("PELMOR.REJ"), "OLD LINE\r\n" + crlf({"bad .#X", "ABC .#X"}));
  // The text is 47 characters and the padding 40, so the 87 are cut to the 79 compared here.
  EXPECT_EQ(b.screen.row(24).substr(0, 79),
            first79(" 2 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')));
}

// A line longer than the bound is rejected and reaches PELMOR.REJ whole,
// however long; a line of the bound is judged as any other. Interactive
// mode shows a word about it instead of the line.
TEST(RejectFile, LineLongerThanTheBoundGoesWholeToTheRejectFile) {
  // The fixed parts take 7 + 7 = 14 characters, so the filler brings the line to exactly
  // kLongestLine.
  const std::string longest = "K1AB .#" + std::string(kLongestLine - 14, 'L') + " 941201";
  for (std::size_t extra : {std::size_t{1}, std::size_t{2}, std::size_t{200000}}) {
    for (bool interactive : {false, true}) {
      SCOPED_TRACE(testing::Message() << "extra " << extra << (interactive ? " interactive" : " automatic"));
      PelmorStation b{{1, 1}};
      // Here the fixed parts take 9 + 7 = 16, so the line is over the bound by exactly extra; 1 is
      // the smallest excess there is.
      std::string longer = "N0LONG .#" + std::string(kLongestLine + extra - 16, 'X') + " 941201";
      ASSERT_EQ(longer.size(), kLongestLine + extra);
      b.write_lookup({longest, longer, kKeeper});
      EXPECT_EQ(interactive ? b.run_keys(keys_for_mode('I')) : b.run_auto(), 0);
      EXPECT_EQ(b.station.read("PELMOR.REJ"), crlf({longer}));
      EXPECT_EQ(b.station.read(interactive ? "HLOOKUP.NEW" : "HLOOKUP.QX"), crlf({longest, kKeeper}));
      EXPECT_EQ(b.screen.wrote(kLongLineEcho), interactive);
    }
  }
}

TEST(RejectFile, OldRejectFileWithNoNewRejectsShowsZero) {
  PelmorStation b{{1, 1}};
  b.station.write("PELMOR.REJ", "OLD LINE\r\n");
  b.write_lookup({kKeeper});
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_EQ(b.station.read("PELMOR.REJ"), "OLD LINE\r\n");
  // The number counts the rejects of this run, not the lines in the file, and an old reject file
  // is enough to bring the summary up.
  EXPECT_EQ(b.screen.row(24).substr(0, 79),
            first79(" 0 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')));
}

TEST(RejectFile, RejectFileQuestionInInteractiveMode) {
  struct Case {
    std::string key;
    std::string rejects;
  };
  const std::string old = "OLD LINE\r\n";
  // K in either case drops the old rejects; A, Enter and a key the question does not offer all
  // keep them and append.
  for (const auto& c : std::vector<Case>{{"K", crlf({"bad .#X"})},
                                         {"k", crlf({"bad .#X"})},
                                         {"A", old + crlf({"bad .#X"})},
                                         {"\r", old + crlf({"bad .#X"})},
                                         {"X", old + crlf({"bad .#X"})}}) {
    SCOPED_TRACE(c.key);
    PelmorStation b{{1, 1}};
    b.station.write("PELMOR.REJ", old);
    b.write_lookup({"bad .#X", kKeeper});
    EXPECT_EQ(b.run_keys(keys_for_mode('I') + c.key), 0);
    const auto* ask = b.shot_showing("Do you wish to <K>ill it <A>ppend to it <Q>uit Pelmor ?");
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(b.screen.wrote("Pelmor has located a Pelmor.rej ( Reject file ) from a previous run "));
    EXPECT_GE(b.screen.bells(), 1);
    EXPECT_EQ(b.station.read("PELMOR.REJ"), c.rejects);
    EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({kKeeper}));
  }
}

TEST(RejectFile, QuitAtRejectFileQuestion) {
  PelmorStation b(Position{24, 1});
  b.station.write("PELMOR.REJ", "OLD LINE\r\n");
  b.write_lookup({"bad .#X", kKeeper});
  EXPECT_EQ(b.run_keys(keys_for_mode('I') + "Q"), 0);
  // Quitting counts as a normal end with status 0, yet no HLOOKUP.NEW and no work file may be left
  // behind.
  EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_EQ(b.station.read("PELMOR.REJ"), "OLD LINE\r\n");
  EXPECT_EQ(b.screen.cursor(), (Position{25, 1}));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
}

TEST(RejectFile, NoRejectFileQuestionWithoutOldFile) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"bad .#X", kKeeper});
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  EXPECT_FALSE(b.screen.wrote("Pelmor has located"));
  // The four keys are the answers that lead into interactive mode; a reject file question would
  // have needed a fifth.
  EXPECT_EQ(b.screen.keys_read(), 4);
}

}  // namespace
}  // namespace hl::maint::test
