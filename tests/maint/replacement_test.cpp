// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a run: the new lookup file, where it goes and what replaces
// what, and the closing messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

class LookupReplacementTest : public PelmorTest {};

TEST_F(LookupReplacementTest, LowerCaseLookupFileIsReplacedNotJoinedByASecondOne) {
  for (bool with_old : {false, true}) {
    SCOPED_TRACE(with_old ? "with an old backup" : "without an old backup");
    clear_station();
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

// Reject summary, replacement, clean-up and the closing messages

TEST(RunEnd, InteractiveSummaryAndClosingMessages) {
  PelmorStation b{{1, 1}};
  b.write_lookup({"bad .#X", kKeeper});
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  bool summary = false;
  for (const auto& w : b.screen.writes())
    if (w.at == Position{24, 1} &&
        w.text == first79(" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')))
      summary = true;
  EXPECT_TRUE(summary);
  EXPECT_TRUE(b.screen.wrote("Final compilation is taking place"));
  std::string cwd = b.station.dir();
  EXPECT_TRUE(b.screen.wrote("Be sure to replace your present HLOOKUP.QX file with it now !"));
  bool named = false;
  for (const auto& w : b.screen.writes())
    if (w.text.rfind("New Hlookup file is now " + cwd, 0) == 0 && w.text.size() >= 12 &&
        w.text.substr(w.text.size() - 12) == "HLOOKUP.NEW ")
      named = true;
  EXPECT_TRUE(named);
  EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({kKeeper}));
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({"bad .#X", kKeeper}));
  EXPECT_FALSE(b.station.exists("HLOOKUP.OLD"));
  EXPECT_TRUE(b.work_files().empty());
}

TEST(RunEnd, NoRejectFileNoSummaryNoFinalCompilation) {
  PelmorStation b{{1, 1}};
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  EXPECT_FALSE(b.screen.wrote("Rejected files have been added"));
  EXPECT_FALSE(b.screen.wrote("Final compilation is taking place"));
}

TEST(RunEnd, AutomaticReplacementWithAndWithoutOldBackup) {
  const std::vector<std::string> input = {"N0XYZ       .#ABC.XX 940101", "K1AB .#X 941201"};
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with HLOOKUP.OLD" : "without HLOOKUP.OLD");
    PelmorStation b{{1, 1}};
    b.write_lookup(input);
    if (backup) b.station.write("HLOOKUP.OLD", "OLDEST\r\n");
    EXPECT_EQ(b.run_auto(), 0);
    EXPECT_EQ(b.station.read("HLOOKUP.QX"), sorted_crlf(input));
    if (backup) {
      EXPECT_EQ(b.station.read("HLOOKUP.OLD"), crlf(input));
      EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX"}));
    } else {
      EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
    }
    EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
    // The new file is on the disk before any name changes.
    const auto& log = b.fs.log();
    auto synced = std::find(log.begin(), log.end(), "sync HLOOKUP.NEW");
    auto renamed = std::find_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("rename", 0) == 0; });
    EXPECT_NE(synced, log.end());
    EXPECT_LT(synced - log.begin(), renamed - log.begin());
  }
}

TEST(RunEnd, StaleNewFileIsOverwritten) {
  for (bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic" : "interactive");
    PelmorStation b{{1, 1}};
    b.write_lookup(kSmallLookup);
    b.station.write("HLOOKUP.NEW", "STALE .#X 940101\r\n");
    EXPECT_EQ(automatic ? b.run_auto() : b.run_keys(keys_for_mode('I')), 0);
    EXPECT_EQ(b.station.read(automatic ? "HLOOKUP.QX" : "HLOOKUP.NEW"), sorted_crlf(kSmallLookup));
  }
}

TEST(RunEnd, NothingIsReplacedWhenNewFileWouldBeWrong) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected_new;
  };
  const std::vector<Case> cases = {
      {"every line rejected", crlf({"bad .#X", "ABC .#X"}), ""},
      {"empty input", "", ""},
  };
  for (const auto& c : cases) {
    for (bool backup : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (backup ? " with backup" : ""));
      PelmorStation b{{1, 1}};
      b.station.write("HLOOKUP.QX", c.input);
      if (backup) b.station.write("HLOOKUP.OLD", "OLDEST\r\n");
      EXPECT_NE(b.run_auto(), 0);
      EXPECT_EQ(b.station.read("HLOOKUP.QX"), c.input);
      EXPECT_EQ(b.station.exists("HLOOKUP.OLD"), backup);
      if (backup) {
        EXPECT_EQ(b.station.read("HLOOKUP.OLD"), "OLDEST\r\n");
      }
      ASSERT_TRUE(b.station.exists("HLOOKUP.NEW"));
      EXPECT_EQ(b.station.read("HLOOKUP.NEW"), c.expected_new);
      EXPECT_NE(b.screen.row_trimmed(24).find("not replaced"), std::string::npos) << b.screen.row(24);
      EXPECT_TRUE(b.work_files().empty());
    }
  }
}

TEST(RunEnd, FailedSyncOrRenameNeverLeavesTheLookupNameEmpty) {
  const std::vector<std::string> input = {"N0XYZ .#A 940101", "K1AB .#X 941201"};
  struct Case {
    const char* name;
    std::function<void(FaultyFileSystem&)> fault;
  };
  const std::vector<Case> cases = {
      {"sync of the new file", [](FaultyFileSystem& f) { f.fail("sync", "HLOOKUP.NEW", 61); }},
      {"every rename", [](FaultyFileSystem& f) { f.refuse_renames(); }},
      {"second rename", [](FaultyFileSystem& f) { f.fail("rename", "", 70, 1, true); }},
      {"reading a bucket", [](FaultyFileSystem& f) { f.fail("read_at", "K.HLF", 57); }},
  };
  for (const auto& c : cases) {
    for (bool backup : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (backup ? " with backup" : ""));
      PelmorStation b{{1, 1}};
      b.write_lookup(input);
      if (backup) b.station.write("HLOOKUP.OLD", "OLDEST\r\n");
      c.fault(b.fs);
      int status = b.run_auto();
      std::string now = b.station.read("HLOOKUP.QX");
      EXPECT_TRUE(now == crlf(input) || now == sorted_crlf(input)) << now;
      if (now == crlf(input)) {
        EXPECT_NE(status, 0);
        if (!backup) {
          EXPECT_FALSE(b.station.exists("HLOOKUP.OLD"));
        }
      }
    }
  }
}

// A lookup file whose real place is on another disk than HLOOKUP.NEW (the
// rename says so) gets a copy written beside it and renamed there; when
// any step of the copy fails, the old file stands and no copy is left.
TEST(RunEnd, LookupFileOnAnotherDiskGetsTheWholeNewFileOrKeepsTheOld) {
  const std::vector<std::string> input = {"N0XYZ .#A 940101", "K1AB .#X 941201", "bad line"};
  const std::string installed = crlf({"K1AB .#X 941201", "N0XYZ .#A 940101"});
  struct Row {
    const char* name;
    std::function<void(FaultyFileSystem&)> fault;  // besides the rename across disks
    int number;        // 0: the copy goes through
    const char* file;  // the file the error report names
  };
  const std::vector<Row> rows = {
      {"copy goes through", [](FaultyFileSystem&) {}, 0, ""},
      {"disk full writing the copy", [](FaultyFileSystem& f) { f.fail("write", "NEWCOPY.HLF", 61); }, 61,
       "NEWCOPY.HLF"},
      {"reading the new file", [](FaultyFileSystem& f) { f.fail("read_at", "HLOOKUP.NEW", 57); }, 57, "HLOOKUP.NEW"},
      {"sync of the copy", [](FaultyFileSystem& f) { f.fail("sync", "NEWCOPY.HLF", 57); }, 57, "HLOOKUP.QX"},
      {"rename of the copy", [](FaultyFileSystem& f) { f.fail("rename", "NEWCOPY.HLF", 70); }, 70, "HLOOKUP.QX"},
  };
  for (const Row& row : rows) {
    for (bool backup : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (backup ? " with backup" : ""));
      PelmorStation b{{1, 1}};
      b.write_lookup(input);
      if (backup) b.station.write("HLOOKUP.OLD", "OLDEST\r\n");
      b.fs.fail("rename", "HLOOKUP.NEW", kRenameAcrossDisks);
      row.fault(b.fs);
      EXPECT_EQ(b.run_auto(), row.number);
      EXPECT_FALSE(b.station.exists("NEWCOPY.HLF"));
      if (backup) {
        EXPECT_EQ(b.station.read("HLOOKUP.OLD"), crlf(input));
      } else {
        EXPECT_FALSE(b.station.exists("HLOOKUP.OLD"));
      }
      if (row.number == 0) {
        EXPECT_EQ(b.station.read("HLOOKUP.QX"), installed);
        EXPECT_FALSE(b.station.exists("HLOOKUP.NEW"));
        EXPECT_EQ(b.screen.error_reports(), 0);
        EXPECT_TRUE(b.work_files().empty());
      } else {
        EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(input));
        EXPECT_EQ(b.screen.row_trimmed(13), std::string("         Possibly the error was in opening this file ") + row.file);
      }
    }
  }
}

}  // namespace
}  // namespace hl::maint::test
