// The end of a run: the new lookup file, where it goes and what replaces
// what, and the closing messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

using hl::test::crlf;

class LookupReplacementTest : public PelmorTest {};

TEST_F(LookupReplacementTest, LowerCaseLookupFileIsReplacedNotJoinedByASecondOne) {
  for (bool with_old : {false, true}) {
    SCOPED_TRACE(with_old ? "with an old backup" : "without an old backup");
    reset();
    station.write("hlookup.qx", crlf({"W1AW  .#B 940101", "N0XYZ  .#A 940101"}));
    if (with_old) station.write("hlookup.old", crlf({"OLD1  .#OLD 940101"}));
    EXPECT_EQ(run_pelmor("A"), 0);
    auto files = station.files();
    ASSERT_EQ(files.size(), with_old ? 2u : 1u) << ::testing::PrintToString(files);
    std::string lookup = files[0] == "hlookup.qx" || files[0] == "HLOOKUP.QX" ? files[0] : files[1];
    EXPECT_EQ(station.read(lookup), crlf({"N0XYZ  .#A 940101", "W1AW  .#B 940101"}));
    if (with_old) {
      std::string old = lookup == files[0] ? files[1] : files[0];
      EXPECT_EQ(station.read(old), crlf({"W1AW  .#B 940101", "N0XYZ  .#A 940101"}));
    }
  }
}

// A work directory elsewhere: the new file goes there, the reject file stays
// in the current directory, and only a reject file there is asked about.

TEST_F(LookupReplacementTest, WorkDirectoryHoldsTheNewFileAndTheCurrentOneTheRejects) {
  station.make_dir("ram");
  env["TEMP"] = station.path("ram");
  station.write("ram/PELMOR.REJ", crlf({"not ours"}));
  write_lookup({"W1AW  .#B 940101", "N0XYZ  .#A 940101", "bad line."});
  screen.push_keys("TNIN");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_FALSE(screen.wrote("Pelmor has located a Pelmor.rej"));
  EXPECT_EQ(station.read("ram/HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101", "W1AW  .#B 940101"}));
  EXPECT_EQ(station.read("ram/PELMOR.REJ"), crlf({"not ours"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad line."}));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_EQ(station.files("ram"), (std::vector<std::string>{"HLOOKUP.NEW", "PELMOR.REJ"}));
  EXPECT_TRUE(screen.wrote("New Hlookup file is now " + station.path("ram") + "/HLOOKUP.NEW "));
  EXPECT_TRUE(screen.wrote("Be sure to replace your present HLOOKUP.QX file with it now !"));
  EXPECT_TRUE(fs.logged("open_writer " + station.path("ram") + "/1A.HLF"));
}

TEST_F(LookupReplacementTest, InteractiveFinalCompilationFollowsTheSummaryDirectly) {
  station.write("PELMOR.REJ", crlf({"old"}));
  write_lookup({"N0XYZ  .#A 940101", "bad line."});
  screen.push_keys("DNIN" "A");
  EXPECT_EQ(run_pelmor(), 0);
  const auto& w = screen.writes();
  const std::string summary = (" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')).substr(0, 79);
  std::size_t i = 0;
  while (i < w.size() && w[i].text != summary) ++i;
  ASSERT_LT(i + 1, w.size());
  EXPECT_EQ(w[i].at, (Position{24, 1}));
  // It does not fit in the one column left on row 24, so it starts the row
  // below rather than breaking after its first letter.
  EXPECT_EQ(w[i + 1].at, (Position{25, 1}));
  EXPECT_EQ(w[i + 1].text, "Final compilation is taking place");
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"old", "bad line."}));
}

}  // namespace
}  // namespace hl::maint::test
