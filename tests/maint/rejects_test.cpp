// The reject file PELMOR.REJ: where it goes, the question about an old one,
// the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

using hl::test::crlf;

class RejectsTest : public PelmorTest {};

TEST_F(RejectsTest, KillingTheOldRejectFileWithNoNewRejectsLeavesNoSummary) {
  station.write("PELMOR.REJ", crlf({"old reject"}));
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("DNIN" "k");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_FALSE(station.exists("PELMOR.REJ"));
  EXPECT_FALSE(screen.wrote("Rejected files have been added"));
  EXPECT_FALSE(screen.wrote("Final compilation is taking place"));
  EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101"}));
}

}  // namespace
}  // namespace hl::maint::test
