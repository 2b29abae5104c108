// SPDX-License-Identifier: GPL-3.0-or-later
// How a run is started: automatic mode from the command tail, the work
// directory TEMP (or else TMPDIR) offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

// Gives these tests their own suite name on top of PelmorTest, whose members they use directly.
class OptionsTest : public PelmorTest {};

// Automatic mode writes the status line and the reject summary, nothing else.

TEST_F(OptionsTest, AutomaticModeTouchesOnlyRowTwentyFour) {
  // Two lines share a call sign and one is malformed. The sorted file keeps the first N0XYZ line
  // and drops .#B without counting it, so the summary speaks of 1 reject.
  write_lookup({"N0XYZ  .#A 940101", "N0XYZ  .#B 940101", "bad line.", "K1AB .#C 940101"});
  EXPECT_EQ(run_pelmor("a"), 0);
  const std::string status = "SRV>:Pelmor V2.13B Processing Hlookup.qx" + std::string(20, ' ');
  // Padded and cut to 79 characters, which covers the whole status text but leaves column 80
  // unwritten; the check of row 24 therefore adds one blank.
  const std::string summary = (" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')).substr(0, 79);
  // Stops the test here if the count is wrong, since the next lines index both writes.
  ASSERT_EQ(screen.writes().size(), 2u);
  EXPECT_EQ(screen.writes()[0].at, (Position{24, 1}));
  EXPECT_EQ(screen.writes()[0].text, status);
  EXPECT_EQ(screen.writes()[1].at, (Position{24, 1}));
  EXPECT_EQ(screen.writes()[1].text, summary);
  EXPECT_EQ(screen.row(24), summary + " ");
  EXPECT_EQ(screen.clears(), 0);
  EXPECT_EQ(screen.bells(), 0);
  EXPECT_TRUE(screen.tones().empty());
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"K1AB .#C 940101", "N0XYZ  .#A 940101"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad line."}));
}

// TEMP: an empty value is no value; one that already ends in "/" is not
// given a second one.

TEST_F(OptionsTest, EmptyTempIsNoTempAndATrailingSeparatorIsKept) {
  env["TEMP"] = "";
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("Q");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_FALSE(screen.wrote("A temporary directory has been detected"));

  clear_station();
  station.make_dir("ram");
  env["TEMP"] = station.path("ram") + "/";
  write_lookup({"N0XYZ  .#A 940101"});
  screen.push_keys("TNIN");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_TRUE(screen.wrote("This directory " + station.path("ram") + "/ will be used if selected below"));
  EXPECT_TRUE(fs.logged("open_writer " + station.path("ram") + "/1A.HLF"));
  EXPECT_EQ(station.read("ram/HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101"}));
}

// TEMP first, as on DOS; TMPDIR, as on Unix, when TEMP is unset or empty.

TEST_F(OptionsTest, TempThenTmpdirIsTheOfferedWorkDirectory) {
  const struct {
    const char* row;
    std::map<std::string, std::string> vars;
    std::string offered;  // under the station folder; "" when none is offered
  } cases[] = {
      {"TEMP only", {{"TEMP", "a"}}, "a"},
      {"TMPDIR only", {{"TMPDIR", "b"}}, "b"},
      {"TEMP wins over TMPDIR", {{"TEMP", "a"}, {"TMPDIR", "b"}}, "a"},
      {"empty TEMP gives way to TMPDIR", {{"TEMP", ""}, {"TMPDIR", "b"}}, "b"},
      {"both empty", {{"TEMP", ""}, {"TMPDIR", ""}}, ""},
      {"neither", {}, ""},
  };
  for (const auto& c : cases) {
    clear_station();
    for (const char* dir : {"a", "b"}) {
      station.make_dir(dir);
      for (const auto& name : station.files(dir)) station.remove(std::string(dir) + "/" + name);
    }
    env.clear();
    for (const auto& [name, value] : c.vars) env[name] = value.empty() ? "" : station.path(value);
    write_lookup({"N0XYZ  .#A 940101"});
    screen.push_keys("TNIN");
    EXPECT_EQ(run_pelmor(), 0) << c.row;
    EXPECT_EQ(screen.wrote("A temporary directory has been detected"), !c.offered.empty()) << c.row;
    const std::string work = c.offered.empty() ? "" : c.offered + "/";
    if (!c.offered.empty()) {
      EXPECT_TRUE(screen.wrote("This directory " + station.path(c.offered) + "/ will be used if selected below"))
          << c.row;
    }
    EXPECT_EQ(station.read(work + "HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101"})) << c.row;
  }
}

// Case and position of the letter do not matter, and neither does what surrounds it: "XAY" and "b
// a" count as much as "/A".
TEST(StartUp, AnyTailHoldingTheLetterAMeansAutomaticMode) {
  for (const char* tail : {"A", "a", "/A", "XAY", "b a"}) {
    SCOPED_TRACE(tail);
    PelmorStation b{{1, 1}};
    b.write_lookup(kSmallLookup);
    EXPECT_EQ(b.run_pelmor(tail), 0);
    EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(b.screen.row_trimmed(r), "") << "row " << r;
    // No key was queued and none may be asked for; automatic mode has to finish without an
    // operator.
    EXPECT_EQ(b.screen.keys_read(), 0);
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), sorted_crlf(kSmallLookup));
  }
}

TEST(StartUp, TailWithoutTheLetterAAsksTheDialogs) {
  for (const char* tail : {"", "B", "XYZ", "/Q"}) {
    SCOPED_TRACE(tail);
    PelmorStation b{{1, 1}};
    b.write_lookup(kSmallLookup);
    b.screen.push_keys("Q");
    EXPECT_EQ(b.run_pelmor(tail), 0);
    // Must hold before shots[0] is read. That first shot has to show the directory question, which
    // proves the dialogs were entered.
    ASSERT_FALSE(b.screen.shots.empty());
    EXPECT_NE(b.screen.shots[0].row(16).find("The <D>efault <T>emporary <A>nother directory or <Q>uit ? "),
              std::string::npos);
    // Quitting at that question leaves no work file behind.
    EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
  }
}

TEST(StartUp, AutomaticModeIgnoresTempAndWorksInTheCurrentDirectory) {
  PelmorStation b{{1, 1}};
  b.station.make_dir("TMPW");
  // A usable directory is on offer, so only the mode can be the reason for passing it over.
  b.env["TEMP"] = b.station.path("TMPW") + "/";
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_auto(), 0);
  EXPECT_TRUE(b.fs.logged("open_writer 1A.HLF"));
  // Buckets are sorted in the order of their letters, K before N, though each letter has its own
  // file.
  EXPECT_EQ(b.fs.sorted_buckets, (std::vector<std::string>{"K.HLF", "N.HLF"}));
  EXPECT_TRUE(b.station.files("TMPW").empty());
  // Lists files without folders, so TMPW does not appear; the work files must be gone after a good
  // run.
  EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
}

}  // namespace
}  // namespace hl::maint::test
