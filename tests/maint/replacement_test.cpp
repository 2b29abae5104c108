// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a run: the new lookup file, where it goes and what replaces
// what, and the closing messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/errors.h"
#include "maint/sort_merge.h"
#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

// Row 12 of the error screen for the numbers a failing file operation raises.
std::string error_row(int number) {
  // A number without an entry makes at() throw, so a test that meets an unexpected error number
  // fails instead of comparing with an empty text.
  const std::map<int, std::string> text{{57, "Device I/O error"},
                                        {61, "Disk full"},
                                        {70, "Permission denied"},
                                        {75, "Path/File access error"},
                                        {76, "Path not found"}};
  return "           Execution Error # " + std::to_string(number) + "  " + text.at(number);
}

// Adds no set-up to PelmorTest, so each test writes its lookup file before the run;
// ReplacementTest further down does that in SetUp.
class LookupReplacementTest : public PelmorTest {};

TEST_F(LookupReplacementTest, LowerCaseLookupFileIsReplacedNotJoinedByASecondOne) {
  for (bool with_old : {false, true}) {
    SCOPED_TRACE(with_old ? "with an old backup" : "without an old backup");
    // Both passes share one station, so files of the first would upset the count in the second.
    clear_station();
    station.write("hlookup.qx", crlf({"W1AW  .#B 940101", "N0XYZ  .#A 940101"}));
    if (with_old) station.write("hlookup.old", crlf({"OLD1  .#OLD 940101"}));
    EXPECT_EQ(run_pelmor("A"), 0);
    auto files = station.files();
    // A result or backup stored under an upper-case name beside the lower-case one would show up
    // here as an extra file. Without an old backup none is made, hence a single file.
    ASSERT_EQ(files.size(), with_old ? 2u : 1u) << ::testing::PrintToString(files);
    // Either spelling of the surviving name is accepted, so the lookup file is found by name and
    // the other entry is taken as the backup.
    std::string lookup = files[0] == "hlookup.qx" || files[0] == "HLOOKUP.QX" ? files[0] : files[1];
    EXPECT_EQ(station.read(lookup), crlf({"N0XYZ  .#A 940101", "W1AW  .#B 940101"}));
    if (with_old) {
      std::string old = lookup == files[0] ? files[1] : files[0];
      // The backup holds the lines in their input order, W1AW first, which tells it apart from the
      // sorted result.
      EXPECT_EQ(station.read(old), crlf({"W1AW  .#B 940101", "N0XYZ  .#A 940101"}));
    }
  }
}

// A work directory elsewhere: the new file goes there, the reject file stays
// in the current directory, and only a reject file there is asked about.

TEST_F(LookupReplacementTest, WorkDirectoryHoldsTheNewFileAndTheCurrentOneTheRejects) {
  station.make_dir("ram");
  env["TEMP"] = station.path("ram");
  // A decoy: a reject file in the work directory must neither raise the question nor be changed by
  // the run.
  station.write("ram/PELMOR.REJ", crlf({"not ours"}));
  write_lookup({"W1AW  .#B 940101", "N0XYZ  .#A 940101", "bad line."});
  // The first key is T, where runs that stay in the current directory press D. No fifth key is
  // supplied, as no question about rejects is expected.
  screen.push_keys("TNIN");
  EXPECT_EQ(run_pelmor(), 0);
  EXPECT_FALSE(screen.wrote("Pelmor has located a Pelmor.rej"));
  EXPECT_EQ(station.read("ram/HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101", "W1AW  .#B 940101"}));
  EXPECT_EQ(station.read("ram/PELMOR.REJ"), crlf({"not ours"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad line."}));
  // Interactive mode leaves HLOOKUP.QX in place, and the list shows that neither the new file nor
  // a bucket was left in the current directory.
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_EQ(station.files("ram"), (std::vector<std::string>{"HLOOKUP.NEW", "PELMOR.REJ"}));
  EXPECT_TRUE(screen.wrote("New Hlookup file is now " + station.path("ram") + "/HLOOKUP.NEW "));
  EXPECT_TRUE(screen.wrote("Be sure to replace your present HLOOKUP.QX file with it now !"));
  // The log has the bucket under its full path, which shows that the intermediate files go to the
  // work directory too, not just the finished one.
  EXPECT_TRUE(fs.logged("open_writer " + station.path("ram") + "/1A.HLF"));
}

TEST_F(LookupReplacementTest, InteractiveFinalCompilationFollowsTheSummaryDirectly) {
  station.write("PELMOR.REJ", crlf({"old"}));
  write_lookup({"N0XYZ  .#A 940101", "bad line."});
  screen.push_keys(
      "DNIN"
      "A");
  EXPECT_EQ(run_pelmor(), 0);
  const auto& w = screen.writes();
  const std::string summary = (" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')).substr(0, 79);
  std::size_t i = 0;
  while (i < w.size() && w[i].text != summary) ++i;
  // The search stops at the first write that equals the summary, so entry i + 1 is whatever was
  // written right after it. This check fails both when the summary is missing and when nothing
  // follows it, and keeps the reads below inside the vector.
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
  // The list of writes is searched instead of row 24 of the final screen, because the closing
  // messages are written after the summary.
  for (const auto& w : b.screen.writes())
    if (w.at == Position{24, 1} &&
        w.text == first79(" 1 Rejected files have been added to PELMOR.REJ" + std::string(40, ' ')))
      summary = true;
  EXPECT_TRUE(summary);
  EXPECT_TRUE(b.screen.wrote("Final compilation is taking place"));
  std::string cwd = b.station.dir();
  EXPECT_TRUE(b.screen.wrote("Be sure to replace your present HLOOKUP.QX file with it now !"));
  bool named = false;
  // Only the start and the end of the message are compared, so the separator between directory and
  // name is left open. The end is 12 characters, the 11 of HLOOKUP.NEW and a blank; the size test
  // keeps the subtraction from wrapping below zero.
  for (const auto& w : b.screen.writes())
    if (w.text.rfind("New Hlookup file is now " + cwd, 0) == 0 && w.text.size() >= 12 &&
        w.text.substr(w.text.size() - 12) == "HLOOKUP.NEW ")
      named = true;
  EXPECT_TRUE(named);
  EXPECT_EQ(b.station.read("HLOOKUP.NEW"), crlf({kKeeper}));
  // The lookup file still has its bad line and no backup appears: interactive mode leaves the
  // replacing to the operator.
  EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf({"bad .#X", kKeeper}));
  EXPECT_FALSE(b.station.exists("HLOOKUP.OLD"));
  EXPECT_TRUE(b.work_files().empty());
}

TEST(RunEnd, NoRejectFileNoSummaryNoFinalCompilation) {
  PelmorStation b{{1, 1}};
  b.write_lookup(kSmallLookup);
  EXPECT_EQ(b.run_keys(keys_for_mode('I')), 0);
  // With no old reject file and no new rejects there is nothing to report, so both the summary and
  // the line that follows it are left out.
  EXPECT_FALSE(b.screen.wrote("Rejected files have been added"));
  EXPECT_FALSE(b.screen.wrote("Final compilation is taking place"));
}

TEST(RunEnd, AutomaticReplacementWithAndWithoutOldBackup) {
  // N0XYZ comes before K1AB, so the sorted result differs from the input and a lookup file that
  // was never replaced cannot pass.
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
      // A backup is refreshed where one existed and not created where none did. The list also
      // shows that HLOOKUP.NEW and the work files are gone.
      EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX"}));
    } else {
      EXPECT_EQ(b.station.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
    }
    EXPECT_EQ(b.screen.row(24), row_with(1, kStatusLine));
    // The new file is on the disk before any name changes.
    const auto& log = b.fs.log();
    auto synced = std::find(log.begin(), log.end(), "sync HLOOKUP.NEW");
    // Finds the first log entry that starts with rename, whichever files it names, so the sync has
    // to come before all of them.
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
    // The result has to equal the sorted input alone, so a stale line that was kept, or merged in,
    // would show.
    EXPECT_EQ(b.station.read(automatic ? "HLOOKUP.QX" : "HLOOKUP.NEW"), sorted_crlf(kSmallLookup));
  }
}

TEST(RunEnd, NothingIsReplacedWhenNewFileWouldBeWrong) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected_new;
  };
  // Two ways to an empty result: lines that are all rejected, and no lines at all. Installing it
  // would wipe out the lookup file in the first case.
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
      // The backup must not be refreshed or created either, so the decision not to replace has to
      // come before the backup step.
      EXPECT_EQ(b.station.exists("HLOOKUP.OLD"), backup);
      if (backup) {
        EXPECT_EQ(b.station.read("HLOOKUP.OLD"), "OLDEST\r\n");
      }
      // The empty HLOOKUP.NEW stays on the disk beside the lookup file, while the work files are
      // cleared as after a good run.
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
  // Each fault is armed on the station's file system before the run. In the second rename case the
  // skip of 1 lets the first rename through and strikes at the next.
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
      // The finished file is accepted as well as the old one, since a fault may never strike:
      // without a backup one rename does the whole job, so a second never comes.
      EXPECT_TRUE(now == crlf(input) || now == sorted_crlf(input)) << now;
      // If the old file still stands, the run must say so by its status, and it must not leave a
      // backup that was not there before.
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
  // Written out in order and without the bad line, which goes to the reject file.
  const std::string installed = crlf({"K1AB .#X 941201", "N0XYZ .#A 940101"});
  struct Row {
    const char* name;
    std::function<void(FaultyFileSystem&)> fault;  // besides the rename across disks
    int number;                                    // 0: the copy goes through
    const char* file;                              // the file the error report names
  };
  // The file named depends on the step. A failed write names the copy itself, but a failed sync or
  // rename of the copy names HLOOKUP.QX, the file it was to become.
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
      // Turns down the direct rename in every row and so sends the run to the copy. The row's own
      // fault is added to this one, so both are in force during the run.
      b.fs.fail("rename", "HLOOKUP.NEW", kRenameAcrossDisks);
      row.fault(b.fs);
      // The number serves as the exit status too: 0 when the copy goes through, otherwise the
      // number raised by the failing step.
      EXPECT_EQ(b.run_auto(), row.number);
      EXPECT_FALSE(b.station.exists("NEWCOPY.HLF"));
      if (backup) {
        // The backup step comes before the new file is moved into place, so HLOOKUP.OLD holds the
        // input even in rows where the copy fails.
        EXPECT_EQ(b.station.read("HLOOKUP.OLD"), crlf(input));
      } else {
        EXPECT_FALSE(b.station.exists("HLOOKUP.OLD"));
      }
      if (row.number == 0) {
        EXPECT_EQ(b.station.read("HLOOKUP.QX"), installed);
        // A copy, unlike a rename, does not use up its source, so the run has to remove
        // HLOOKUP.NEW itself.
        EXPECT_FALSE(b.station.exists("HLOOKUP.NEW"));
        EXPECT_EQ(b.screen.error_reports(), 0);
        EXPECT_TRUE(b.work_files().empty());
      } else {
        EXPECT_EQ(b.station.read("HLOOKUP.QX"), crlf(input));
        EXPECT_EQ(b.screen.row_trimmed(13),
                  std::string("         Possibly the error was in opening this file ") + row.file);
      }
    }
  }
}

// The station before and after a good automatic run.
class ReplacementTest : public PelmorTest {
 protected:
  const std::vector<std::string> input{"W1AW   .#NE.USA.NA 940101", "K1ABC  .#X.Y 261223",    "bad line",
                                       "N0XYZ  .#ABC.XX 950101",    "N0XYZ  .#ABC.XX 940101", "AA1AA .#Q  "};
  // Six input lines give four. The bad line is rejected, the second N0XYZ line (940101) takes the
  // place of the first (950101), AA1AA loses its trailing blanks, and the rest are sorted by their
  // first field.
  const std::string expected_new =
      crlf({"AA1AA .#Q", "K1ABC  .#X.Y 261223", "N0XYZ  .#ABC.XX 940101", "W1AW   .#NE.USA.NA 940101"});
  // Fresh files: a run that failed after the backup was made leaves both
  // names on the one previous file, which a write in place would change.
  void SetUp() override {
    // Loops call SetUp by hand between runs as well. It leaves PELMOR.REJ alone, so they remove
    // that themselves; otherwise the next automatic run would append to it.
    for (const char* name : {"HLOOKUP.QX", "HLOOKUP.OLD"})
      if (station.exists(name)) station.remove(name);
    write_lookup(input);
    station.write("HLOOKUP.OLD", "previous\r\n");
  }
  // Both names are checked, as a backup refreshed by a failed run counts as a change too. The
  // argument only labels a failure.
  void expect_untouched(const std::string& row) {
    EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(input)) << row;
    EXPECT_EQ(station.read("HLOOKUP.OLD"), "previous\r\n") << row;
  }
};

TEST_F(ReplacementTest, NewFileIsSyncedThenRenamedAndTheNameIsNeverEmpty) {
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new);
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(input));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad line"}));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX", "PELMOR.REJ"}));
  const auto& log = fs.log();
  // Gives the position of an entry in the log, or the log's size when the entry is absent.
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  // The backup is the previous file under a second name: no copy.
  EXPECT_LT(at("sync HLOOKUP.NEW"), at("replace_with_link HLOOKUP.QX HLOOKUP.OLD"));
  EXPECT_LT(at("replace_with_link HLOOKUP.QX HLOOKUP.OLD"), at("rename HLOOKUP.NEW HLOOKUP.QX"));
  // Closes the chain of comparisons: the last entry is really in the log, and the earlier ones
  // have smaller positions, so they are there too.
  EXPECT_LT(at("rename HLOOKUP.NEW HLOOKUP.QX"), static_cast<long>(log.size()));
  EXPECT_FALSE(fs.logged("open_writer OLDCOPY.HLF"));
  // Removing either name before its replacement is ready would leave a moment with no file under
  // it.
  EXPECT_FALSE(fs.logged("remove HLOOKUP.QX"));
  EXPECT_FALSE(fs.logged("remove HLOOKUP.OLD"));
  EXPECT_EQ(screen.row_trimmed(24), " 1 Rejected files have been added to PELMOR.REJ");
}

// A file system that keeps no second names (a DOS disk, say).
class NoLinkFileSystem : public hl::test::FaultyFileSystem {
 public:
  using FaultyFileSystem::FaultyFileSystem;
  // Answering false, without going to the base class, means that no link was made and sends the
  // run to its copying path. A raised error is different: it ends the run, as in the backup row of
  // the failed steps below.
  bool replace_with_link(const std::string&, const std::string&, const std::string&) override { return false; }
};

TEST_F(ReplacementTest, WithoutSecondNamesTheBackupIsASyncedCopy) {
  NoLinkFileSystem files{posix};
  EXPECT_EQ(run_on(files, "A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new);
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(input));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX", "PELMOR.REJ"}));
  // The run used this file system and not the fixture's fs, so the entries have to be read from
  // here.
  const auto& log = files.log();
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  // The copy must be on the disk before it takes the backup's name, and the backup must be
  // complete before the lookup file is replaced.
  EXPECT_LT(at("sync OLDCOPY.HLF"), at("rename OLDCOPY.HLF HLOOKUP.OLD"));
  EXPECT_LT(at("rename OLDCOPY.HLF HLOOKUP.OLD"), at("rename HLOOKUP.NEW HLOOKUP.QX"));
  EXPECT_LT(at("rename HLOOKUP.NEW HLOOKUP.QX"), static_cast<long>(log.size()));
}

// HLOOKUP.NEW left as a hard link of the lookup file: written in place, it
// would rewrite the lookup file there and leave the backup with the new lines.
TEST_F(ReplacementTest, StaleNewFileThatIsASecondNameOfTheLookupFileIsLetGoFirst) {
  std::filesystem::create_hard_link(station.path("HLOOKUP.QX"), station.path("HLOOKUP.NEW"));
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new);
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(input));
  // On POSIX a rename between two names of one file does nothing and leaves both. The name being
  // gone therefore shows that a separate file was written and renamed.
  EXPECT_FALSE(station.exists("HLOOKUP.NEW"));
}

// HLOOKUP.QX a link to a file named like a work file: clearing the work
// files would remove the lookup file itself.
TEST_F(ReplacementTest, LookupFileUnderAWorkFileNameIsRefusedAndKept) {
  std::filesystem::rename(station.path("HLOOKUP.QX"), station.path("X.HLF"));
  // A relative link target is looked up from the link's own directory, so this one leads to the
  // file just renamed beside it.
  std::filesystem::create_symlink("X.HLF", station.path("HLOOKUP.QX"));
  EXPECT_EQ(run_pelmor("A"), kPathFileAccessError);
  // X.HLF fits the *.HLF pattern by which work files are listed, so the refusal has to come before
  // that clearing.
  EXPECT_EQ(station.read("X.HLF"), crlf(input));
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(input));
  EXPECT_EQ(station.read("HLOOKUP.OLD"), "previous\r\n");
  // The report names the file the link leads to, not HLOOKUP.QX, which shows that the run follows
  // the link before it compares names.
  EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file X.HLF");
}

// HLOOKUP.NEW left as a symbolic link: written through, the link itself
// would take the lookup file's place.
TEST_F(ReplacementTest, StaleNewFileThatIsASymbolicLinkIsLetGoFirst) {
  station.write("ELSEWHERE", "someone else's\r\n");
  std::filesystem::create_symlink("ELSEWHERE", station.path("HLOOKUP.NEW"));
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(station.path("HLOOKUP.QX")));
  EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new);
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(input));
  // The file behind the link keeps its contents, so the link was dropped and not written through.
  EXPECT_EQ(station.read("ELSEWHERE"), "someone else's\r\n");
}

TEST_F(ReplacementTest, WithoutAnOldFileTheNewFileTakesTheNameInOneRename) {
  station.remove("HLOOKUP.OLD");
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new);
  // No backup is made up where there was none; the rename alone takes the lookup file from old to
  // new.
  EXPECT_FALSE(station.exists("HLOOKUP.OLD"));
  EXPECT_FALSE(fs.logged("remove HLOOKUP.QX"));
}

TEST_F(ReplacementTest, FailedStepsNeverLeaveTheLookupFilePartialOrEmpty) {
  struct Row {
    const char* name;
    std::function<void(hl::test::FaultyFileSystem&)> fault;
    int status;
    // Set for the final rename alone, since the backup has been made by then. With all renames
    // refused the backup stays as it was.
    bool old_refreshed = false;  // HLOOKUP.OLD already holds the previous HLOOKUP.QX
  } rows[] = {
      {"write of HLOOKUP.NEW", [](auto& f) { f.fail("write", "HLOOKUP.NEW", kDiskFull); }, 61},
      {"sync of HLOOKUP.NEW", [](auto& f) { f.fail("sync", "HLOOKUP.NEW", kDeviceIoError); }, 57},
      {"renames refused", [](auto& f) { f.refuse_renames(); }, 70},
      {"backup of the old file", [](auto& f) { f.fail("replace_with_link", "HLOOKUP.OLD", kPermissionDenied); }, 70},
      {"final rename", [](auto& f) { f.fail("rename", "HLOOKUP.NEW", kPermissionDenied); }, 70, true},
      {"new file", [](auto& f) { f.fail("open_writer", "HLOOKUP.NEW", kPermissionDenied); }, 70},
      {"reject file", [](auto& f) { f.fail("open_writer", "PELMOR.REJ", kPermissionDenied); }, 70},
  };
  for (const auto& r : rows) {
    // A new object for each row, so that a fault armed for one row does not carry over into the
    // next.
    hl::test::FaultyFileSystem faulty{posix};
    r.fault(faulty);
    // A clean screen for each run keeps the text of the run before out of this one.
    screen = hl::test::VirtualScreen{Position{5, 1}};
    EXPECT_EQ(run_on(faulty, "A"), r.status) << r.name;
    EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(input)) << r.name;
    EXPECT_EQ(station.read("HLOOKUP.OLD"), r.old_refreshed ? crlf(input) : "previous\r\n") << r.name;
    SetUp();
    station.remove("PELMOR.REJ");
  }
}

TEST_F(ReplacementTest, EveryDiskBudgetEndsWithTheOldOrTheNewFile) {
  // Budgets rise by 7 bytes, less than the shortest line of the new or the reject file (10 for the
  // bad line with its line end), so the disk fills up inside lines as well as between them.
  for (long long budget = 0; budget < 2000; budget += 7) {
    hl::test::FaultyFileSystem faulty{posix};
    faulty.disk_full_after(budget);
    screen = hl::test::VirtualScreen{Position{5, 1}};
    int status = run_on(faulty, "A");
    std::string row = "budget " + std::to_string(budget);
    if (status == 0) {
      EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new) << row;
      EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(input)) << row;
      // The first budget that suffices ends the loop, as a larger one would only repeat the good
      // run.
      break;
    }
    // Lack of space may end in the error trap or in a refusal to replace; both must leave the
    // lookup file and its backup alone.
    EXPECT_TRUE(status == kDiskFull || status == kNotReplacedStatus) << row << " status " << status;
    expect_untouched(row);
    SetUp();
    station.remove("PELMOR.REJ");
  }
  // Needed for a loop that runs out without success: SetUp has then put the input back, and this
  // comparison fails.
  EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new) << "no budget was large enough";
}

// Every file operation that a good automatic run makes fails in turn, one
// per run: the n-th open, write, sync, close, size, read_at, remove, rename,
// folder sync or list. Each run ends normally (a failure inside a command is only
// shown), as "not replaced", or through the error trap with the number
// raised; the H-lookup file always holds the old or the complete new bytes.
TEST_F(ReplacementTest, EachFileOperationFailingInTurnKeepsTheOldOrTheNewFile) {
  // The number each operation fails with. The lookup by at() throws for an operation with no
  // entry, so a new one in the log needs a line here.
  const std::map<std::string, int> number_for{{"open_lines", kPathFileAccessError},
                                              {"open_writer", kPermissionDenied},
                                              {"write", kDiskFull},
                                              {"sync", kDeviceIoError},
                                              {"close", kDeviceIoError},
                                              {"size", kDeviceIoError},
                                              {"read_at", kDeviceIoError},
                                              {"remove", kPermissionDenied},
                                              {"rename", kPermissionDenied},
                                              {"list", kPathNotFound},
                                              {"sync_directory", kDeviceIoError},
                                              {"replace_with_link", kPermissionDenied}};
  auto reset_station = [&](bool with_old) {
    // Clears leftovers of the failed run, such as buckets, HLOOKUP.NEW and rejects, which would
    // change the order of calls in the next one. SetUp always writes HLOOKUP.OLD, so it is taken
    // away again afterwards if not wanted.
    for (const auto& f : station.files()) station.remove(f);
    SetUp();
    if (!with_old) station.remove("HLOOKUP.OLD");
  };
  for (bool with_old : {true, false}) {
    reset_station(with_old);
    // A run without faults gives the list of operations to go through. It has to start from the
    // same files as the runs below, or the positions would not match.
    hl::test::FaultyFileSystem recorder{posix};
    ASSERT_EQ(run_on(recorder, "A"), 0);
    const std::vector<std::string> calls = recorder.log();
    // Marks where reading of the input begins; a listing before this point belongs to the clearing
    // of old work files.
    const std::size_t input_opened = std::find(calls.begin(), calls.end(), "read_at HLOOKUP.QX") - calls.begin();
    std::set<std::string> ops_seen;
    int trapped = 0;
    for (std::size_t n = 0; n < calls.size(); ++n) {
      // Splits an entry at its first blank: "write HLOOKUP.NEW" gives write and HLOOKUP.NEW. For a
      // rename the path part holds both names.
      const std::string op = calls[n].substr(0, calls[n].find(' '));
      const std::string path = calls[n].substr(op.size() + 1);
      int skip = 0;
      // Counts earlier calls the same fault would match, so that it strikes at call n and not
      // before. If two writes to the same file came earlier, skip is 2 and the label says #3. The
      // blank after op keeps sync from matching sync_directory.
      for (std::size_t j = 0; j < n; ++j)
        if (calls[j].rfind(op + " ", 0) == 0 && calls[j].find(path, op.size() + 1) != std::string::npos) ++skip;
      const std::string row =
          (with_old ? "with HLOOKUP.OLD, " : "without HLOOKUP.OLD, ") + calls[n] + " #" + std::to_string(skip + 1);
      ops_seen.insert(op);
      reset_station(with_old);
      hl::test::FaultyFileSystem faulty{posix};
      faulty.fail(op, path, number_for.at(op), skip);
      screen = hl::test::VirtualScreen{Position{5, 1}};
      int status = run_on(faulty, "A");

      const std::string lookup = station.read("HLOOKUP.QX");
      const std::string old = station.read("HLOOKUP.OLD");
      const std::string previous = with_old ? "previous\r\n" : "";
      ASSERT_TRUE(station.exists("HLOOKUP.QX")) << row;
      if (lookup == expected_new) {
        // Installed: the old file is the backup when there was one.
        EXPECT_EQ(old, with_old ? crlf(input) : "") << row;
      } else {
        EXPECT_EQ(lookup, crlf(input)) << row;
        // A step that fails after the backup was made leaves the input under both names, so the
        // refreshed backup is allowed, but just where a backup existed.
        EXPECT_TRUE(old == previous || (with_old && old == crlf(input))) << row;
      }
      if (status == 0) {
        // Status 0 with the old lines still in place would be a failure nobody is told of.
        EXPECT_EQ(lookup, expected_new) << row;
        continue;
      }
      if (status == kNotReplacedStatus) {
        EXPECT_EQ(lookup, crlf(input)) << row;
        // The comparison covers just the start of the message, as the reason after it depends on
        // what failed.
        EXPECT_EQ(screen.row_trimmed(24).rfind("HLOOKUP.QX not replaced: ", 0), 0u) << row;
        continue;
      }
      ++trapped;
      EXPECT_EQ(status, number_for.at(op)) << row;
      const std::string second = screen.row_trimmed(13);
      const std::string lead = "         Possibly the error was in opening this file ";
      ASSERT_EQ(second.rfind(lead, 0), 0u) << row;
      const std::string named = second.substr(lead.size());
      EXPECT_EQ(screen.row_trimmed(12), error_row(status)) << row;
      EXPECT_FALSE(named.empty()) << row;
      // Where the name follows from the phase alone. (A bucket is closed
      // after the next one has been opened.)
      std::string right;
      // A bucket name is one or two characters and .HLF, so 5 or 6 long, like K.HLF or 1A.HLF;
      // NEWCOPY.HLF and OLDCOPY.HLF are too long. The pattern *.HLF fits as well, but the bucket
      // branch below does not take list.
      bool bucket = path.size() <= 6 && path.size() >= 5 && path.substr(path.size() - 4) == ".HLF";
      bool writing = op == "open_writer" || op == "write";
      // The first branch that fits decides. Where none does, right stays empty and the name in the
      // report only has to be non-empty; that goes for a listing after the input was opened, for
      // instance.
      if (path == "1A.HLF" && (writing || op == "close")) right = "1A.HLF";
      else if (op == "list" && path == "*.HLF" && n < input_opened) right = "*.HLF";
      else if (op == "read_at" && path == "HLOOKUP.QX") right = "HLOOKUP.QX";
      else if (path == "HLOOKUP.NEW" && op != "rename") right = "HLOOKUP.NEW";
      else if (path == "PELMOR.REJ") right = "PELMOR.REJ";
      else if (bucket && (writing || op == "read_at" || op == "remove" || op == "close")) right = path;
      if (!right.empty()) {
        EXPECT_EQ(named, right) << row;
      }
    }
    // Guards the checks on the error screen: if nearly every failure were swallowed, they would
    // hardly run and the test would still pass.
    EXPECT_GT(trapped, 20) << "with_old " << with_old;
    std::set<std::string> all_ops{"open_writer", "write",  "sync", "close",         "read_at",
                                  "remove",      "rename", "list", "sync_directory"};
    if (with_old) all_ops.insert("replace_with_link");  // the second name that becomes HLOOKUP.OLD
    // Equality works both ways: it fails when an operation is no longer exercised and when the run
    // starts to use one that is not listed.
    EXPECT_EQ(ops_seen, all_ops) << "with_old " << with_old;
  }
}

TEST_F(ReplacementTest, UnreadableBucketStopsTheRunAndKeepsTheLookupFile) {
  for (bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic" : "interactive");
    hl::test::FaultyFileSystem faulty{posix};
    // The K1ABC line of the input goes to this bucket, so the run has to read it back to build the
    // new file.
    faulty.fail("read_at", "K.HLF", kDeviceIoError);
    screen = hl::test::VirtualScreen{Position{5, 1}};
    // Without the A argument the run asks its questions, and these four keys answer them.
    if (!automatic) screen.push_keys("DNIN");
    EXPECT_EQ(run_on(faulty, automatic ? "A" : ""), kDeviceIoError);
    // Dropping the unreadable bucket and installing the rest would lose the K lines, so neither
    // name may change.
    expect_untouched("unreadable bucket");
    EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file K.HLF");
    SetUp();
    station.remove("PELMOR.REJ");
  }
}

TEST_F(ReplacementTest, EmptyNewFileLeavesTheLookupFileAndSaysWhy) {
  // Three kinds of reject: a line with no fields after the first, an empty line, and a call in
  // lower case.
  const std::vector<std::string> all_bad{"bad", "", "n0xyz .#A 940101"};
  // Takes the place of the lookup file from SetUp, while the HLOOKUP.OLD written there stays and
  // shows below that no backup was made.
  write_lookup(all_bad);
  EXPECT_EQ(run_pelmor("A"), kNotReplacedStatus);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(all_bad));
  EXPECT_EQ(station.read("HLOOKUP.OLD"), "previous\r\n");
  EXPECT_EQ(station.read("HLOOKUP.NEW"), "");
  EXPECT_EQ(screen.row_trimmed(24), "HLOOKUP.QX not replaced: HLOOKUP.NEW came out empty");
}

}  // namespace
}  // namespace hl::maint::test
