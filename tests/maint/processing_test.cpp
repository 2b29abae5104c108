// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "common/errors.h"
#include "common/text.h"
#include "maint/sort_merge.h"
#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"

namespace hl::maint::test {
namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Row 12 of the error screen for the numbers a failing file operation raises.
std::string error_row(int number) {
  const std::map<int, std::string> text{{57, "Device I/O error"},       {61, "Disk full"},
                                        {70, "Permission denied"},      {75, "Path/File access error"},
                                        {76, "Path not found"}};
  return "           Execution Error # " + std::to_string(number) + "  " + text.at(number);
}

class ProcessingTest : public PelmorTest {};

TEST_F(ProcessingTest, BucketOfJustUnderTheLimitIsSortedWhole) {
  auto lines = bucket_lines('K', kBucketSplitSize - 1);
  ASSERT_EQ(crlf(lines).size(), 63999u);
  lines.push_back("N0XYZ .#A 940101");
  std::reverse(lines.begin(), lines.end());
  write_lookup(lines);
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(sorted(lines)));
}

TEST_F(ProcessingTest, BucketAtTheOldSplitSizeComesOutWholeAndSorted) {
  auto lines = bucket_lines('K', kBucketSplitSize);
  ASSERT_EQ(crlf(lines).size(), 64000u);
  lines.push_back("N0XYZ .#A 940101");
  std::reverse(lines.begin(), lines.end());
  write_lookup(lines);
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(sorted(lines)));
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

TEST_F(ProcessingTest, InteractiveRunShowsEachLineItsTonesAndTheClosingMessages) {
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
  EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({"K1ABC .#C 940101", "N0XYZ .#A 940101"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad", "n0xyz .#A 940101"}));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.NEW", "HLOOKUP.QX", "PELMOR.REJ"}));
}

TEST_F(ProcessingTest, LinesWhoseFirstCharactersAlternateAllComeOutSorted) {
  write_lookup({"K1ABC .#A 940101", "K2ABC .#A 940101", "N0XYZ .#A 940101", "bad", "N1XYZ .#A 940101",
                "K3ABC .#A 940101"});
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"),
            crlf({"K1ABC .#A 940101", "K2ABC .#A 940101", "K3ABC .#A 940101", "N0XYZ .#A 940101", "N1XYZ .#A 940101"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"bad"}));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
}

TEST_F(ProcessingTest, CleanUpFailureAfterTheReplacementNamesTheFileItCouldNotRemove) {
  write_lookup({"K1ABC .#A 940101", "N0XYZ .#A 940101"});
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
  for (int i = 0; i < 40; ++i) with_duplicates.push_back(big[static_cast<std::size_t>(i) * 7]);
  with_duplicates.insert(with_duplicates.begin() + 100, {"bad line", "", "n0xyz .#A 940101"});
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
    screen = hl::test::VirtualScreen{Position{5, 1}};
    screen.push_keys("\r\rIN");
    ASSERT_EQ(run_pelmor(), 0) << c.name;

    // The screen as every line written in turn leaves it.
    hl::test::VirtualScreen all{Position{5, 1}};
    all.clear();
    all.write_at(12, 12, "Checking for SORT capabilities");
    all.end_line();
    all.write_at(12, 12, "Removing old Pelmor files           ");
    all.end_line();
    std::vector<std::string> accepted;
    int rejects = 0;
    for (const auto& l : c.lines) {
      CheckedLine r = check_line(l, RunOptions{});
      rejects += r.verdict != LineVerdict::accepted && !l.empty();
      if (r.verdict == LineVerdict::accepted) {
        all.write_line(l);
        accepted.push_back(l);
      } else if (r.verdict == LineVerdict::form_reject) {
        all.write_line("Rejected");
        all.write_line(l.empty() ? "Blank Line" : l);
      } else {
        for (const char* t : {"", "Rejected ", "", l.c_str(), ""}) all.write_line(t);
      }
    }
    std::vector<std::string> k_bucket;
    for (const auto& l : accepted)
      if (l[0] == 'K') k_bucket.push_back(l);
    if (crlf(k_bucket).size() >= static_cast<std::size_t>(kBucketSplitSize))
      for (const auto& l : k_bucket) all.write_line(l);
    std::vector<std::string> merged = sorted(accepted);
    for (const auto& l : merged) all.write_line(l);
    all.write_line("Checking duplicates ");
    int duplicates = 0;
    for (std::size_t i = 1; i < merged.size(); ++i)
      if (merged[i].substr(0, 7) == merged[i - 1].substr(0, 7)) {
        all.write_line(trim_right_blanks(merged[i]));
        ++duplicates;
      }
    all.write_line("Found & deleted " + spaced_decimal(duplicates) + " duplicates");
    if (station.exists("PELMOR.REJ")) {
      all.show_status(pad_to(signed_decimal(rejects) + " Rejected files have been added to PELMOR.REJ", 79));
      all.end_line();
      all.write_line("Final compilation is taking place");
    }
    all.write_line("New Hlookup file is now " + cwd + "/HLOOKUP.NEW ");
    all.write_line("Be sure to replace your present HLOOKUP.QX file with it now !");

    for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.row(r), all.row(r)) << c.name << ", row " << r;
    EXPECT_EQ(screen.cursor(), all.cursor()) << c.name;
    EXPECT_LT(screen.writes().size(), 200u) << c.name;
    if (station.exists("PELMOR.REJ")) station.remove("PELMOR.REJ");
  }
}

TEST_F(ProcessingTest, DuplicatesShareTheirFirstSevenCharactersOrTheWholeShorterLine) {
  write_lookup({"K1ABC .#B 940101", "1 .X", "K1ABC  .#A", "1 .XY", "1 .X", "N0XYZ  .#DEF.XX 950101",
                "N0XYZ  .#ABC.XX 940101", "W1AW .#C  ", "W1AW .#C 940101"});
  EXPECT_EQ(run_pelmor("A"), 0);
  // Padding counts: "K1ABC  " and "K1ABC ." are different stations' keys.
  EXPECT_EQ(station.read("HLOOKUP.QX"),
            crlf({"1 .X", "1 .XY", "K1ABC  .#A", "K1ABC .#B 940101", "N0XYZ  .#ABC.XX 940101", "W1AW .#C"}));
}

// The station before and after a good automatic run.
class ReplacementTest : public PelmorTest {
 protected:
  const std::vector<std::string> input{"W1AW   .#NE.USA.NA 940101", "K1ABC  .#X.Y 261223", "bad line",
                                       "N0XYZ  .#ABC.XX 950101", "N0XYZ  .#ABC.XX 940101", "AA1AA .#Q  "};
  const std::string expected_new =
      crlf({"AA1AA .#Q", "K1ABC  .#X.Y 261223", "N0XYZ  .#ABC.XX 940101", "W1AW   .#NE.USA.NA 940101"});
  // Fresh files: a run that failed after the backup was made leaves both
  // names on the one previous file, which a write in place would change.
  void SetUp() override {
    for (const char* name : {"HLOOKUP.QX", "HLOOKUP.OLD"})
      if (station.exists(name)) station.remove(name);
    write_lookup(input);
    station.write("HLOOKUP.OLD", "previous\r\n");
  }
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
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  // The backup is the previous file under a second name: no copy.
  EXPECT_LT(at("sync HLOOKUP.NEW"), at("replace_with_link HLOOKUP.QX HLOOKUP.OLD"));
  EXPECT_LT(at("replace_with_link HLOOKUP.QX HLOOKUP.OLD"), at("rename HLOOKUP.NEW HLOOKUP.QX"));
  EXPECT_LT(at("rename HLOOKUP.NEW HLOOKUP.QX"), static_cast<long>(log.size()));
  EXPECT_FALSE(fs.logged("open_writer OLDCOPY.HLF"));
  EXPECT_FALSE(fs.logged("remove HLOOKUP.QX"));
  EXPECT_FALSE(fs.logged("remove HLOOKUP.OLD"));
  EXPECT_EQ(screen.row_trimmed(24), " 1 Rejected files have been added to PELMOR.REJ");
}

// A file system that keeps no second names (a DOS disk, say).
class NoLinkFileSystem : public hl::test::FaultyFileSystem {
 public:
  using FaultyFileSystem::FaultyFileSystem;
  bool replace_with_link(const std::string&, const std::string&, const std::string&) override { return false; }
};

TEST_F(ReplacementTest, WithoutSecondNamesTheBackupIsASyncedCopy) {
  NoLinkFileSystem files{posix};
  EXPECT_EQ(run_on(files, "A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new);
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(input));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX", "PELMOR.REJ"}));
  const auto& log = files.log();
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  EXPECT_LT(at("sync OLDCOPY.HLF"), at("rename OLDCOPY.HLF HLOOKUP.OLD"));
  EXPECT_LT(at("rename OLDCOPY.HLF HLOOKUP.OLD"), at("rename HLOOKUP.NEW HLOOKUP.QX"));
  EXPECT_LT(at("rename HLOOKUP.NEW HLOOKUP.QX"), static_cast<long>(log.size()));
}

TEST_F(ReplacementTest, WithoutAnOldFileTheNewFileTakesTheNameInOneRename) {
  station.remove("HLOOKUP.OLD");
  EXPECT_EQ(run_pelmor("A"), 0);
  EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new);
  EXPECT_FALSE(station.exists("HLOOKUP.OLD"));
  EXPECT_FALSE(fs.logged("remove HLOOKUP.QX"));
}

TEST_F(ReplacementTest, FailedStepsNeverLeaveTheLookupFilePartialOrEmpty) {
  struct Row {
    const char* name;
    std::function<void(hl::test::FaultyFileSystem&)> fault;
    int status;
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
    hl::test::FaultyFileSystem faulty{posix};
    r.fault(faulty);
    screen = hl::test::VirtualScreen{Position{5, 1}};
    EXPECT_EQ(run_on(faulty, "A"), r.status) << r.name;
    EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(input)) << r.name;
    EXPECT_EQ(station.read("HLOOKUP.OLD"), r.old_refreshed ? crlf(input) : "previous\r\n") << r.name;
    SetUp();
    station.remove("PELMOR.REJ");
  }
}

TEST_F(ReplacementTest, EveryDiskBudgetEndsWithTheOldOrTheNewFile) {
  for (long long budget = 0; budget < 2000; budget += 7) {
    hl::test::FaultyFileSystem faulty{posix};
    faulty.disk_full_after(budget);
    screen = hl::test::VirtualScreen{Position{5, 1}};
    int status = run_on(faulty, "A");
    std::string row = "budget " + std::to_string(budget);
    if (status == 0) {
      EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new) << row;
      EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(input)) << row;
      break;
    }
    EXPECT_TRUE(status == kDiskFull || status == kNotReplacedStatus) << row << " status " << status;
    expect_untouched(row);
    SetUp();
    station.remove("PELMOR.REJ");
  }
  EXPECT_EQ(station.read("HLOOKUP.QX"), expected_new) << "no budget was large enough";
}

// Every file operation that a good automatic run makes fails in turn, one
// per run: the n-th open, write, sync, close, size, read_at, remove, rename,
// folder sync or list. Each run ends normally (a failure inside a command is only
// shown), as "not replaced", or through the error trap with the number
// raised; the H-lookup file always holds the old or the complete new bytes.
TEST_F(ReplacementTest, EachFileOperationFailingInTurnKeepsTheOldOrTheNewFile) {
  const std::map<std::string, int> number_for{
      {"open_lines", kPathFileAccessError}, {"open_writer", kPermissionDenied}, {"write", kDiskFull},
      {"sync", kDeviceIoError},            {"close", kDeviceIoError},          {"size", kDeviceIoError},
      {"read_at", kDeviceIoError},         {"remove", kPermissionDenied},      {"rename", kPermissionDenied},
      {"list", kPathNotFound},             {"sync_directory", kDeviceIoError}, {"replace_with_link", kPermissionDenied}};
  auto reset_station = [&](bool with_old) {
    for (const auto& f : station.files()) station.remove(f);
    SetUp();
    if (!with_old) station.remove("HLOOKUP.OLD");
  };
  for (bool with_old : {true, false}) {
    reset_station(with_old);
    hl::test::FaultyFileSystem recorder{posix};
    ASSERT_EQ(run_on(recorder, "A"), 0);
    const std::vector<std::string> calls = recorder.log();
    const std::size_t input_opened =
        std::find(calls.begin(), calls.end(), "read_at HLOOKUP.QX") - calls.begin();
    std::set<std::string> ops_seen;
    int trapped = 0;
    for (std::size_t n = 0; n < calls.size(); ++n) {
      const std::string op = calls[n].substr(0, calls[n].find(' '));
      const std::string path = calls[n].substr(op.size() + 1);
      int skip = 0;
      for (std::size_t j = 0; j < n; ++j)
        if (calls[j].rfind(op + " ", 0) == 0 && calls[j].find(path, op.size() + 1) != std::string::npos) ++skip;
      const std::string row = (with_old ? "with HLOOKUP.OLD, " : "without HLOOKUP.OLD, ") + calls[n] + " #" +
                              std::to_string(skip + 1);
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
        EXPECT_TRUE(old == previous || (with_old && old == crlf(input))) << row;
      }
      if (status == 0) {
        EXPECT_EQ(lookup, expected_new) << row;
        continue;
      }
      if (status == kNotReplacedStatus) {
        EXPECT_EQ(lookup, crlf(input)) << row;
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
      // after the next one has become the file in hand.)
      std::string right;
      bool bucket = path.size() <= 6 && path.size() >= 5 && path.substr(path.size() - 4) == ".HLF";
      bool writing = op == "open_writer" || op == "write";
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
    EXPECT_GT(trapped, 20) << "with_old " << with_old;
    std::set<std::string> all_ops{"open_writer", "write", "sync", "close", "read_at", "remove", "rename", "list",
                                  "sync_directory"};
    if (with_old) all_ops.insert("replace_with_link");  // the second name that becomes HLOOKUP.OLD
    EXPECT_EQ(ops_seen, all_ops) << "with_old " << with_old;
  }
}

TEST_F(ReplacementTest, UnreadableBucketStopsTheRunAndKeepsTheLookupFile) {
  for (bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic" : "interactive");
    hl::test::FaultyFileSystem faulty{posix};
    faulty.fail("read_at", "K.HLF", kDeviceIoError);
    screen = hl::test::VirtualScreen{Position{5, 1}};
    if (!automatic) screen.push_keys("DNIN");
    EXPECT_EQ(run_on(faulty, automatic ? "A" : ""), kDeviceIoError);
    expect_untouched("unreadable bucket");
    EXPECT_EQ(screen.row_trimmed(13), "         Possibly the error was in opening this file K.HLF");
    SetUp();
    station.remove("PELMOR.REJ");
  }
}

TEST_F(ReplacementTest, EmptyNewFileLeavesTheLookupFileAndSaysWhy) {
  const std::vector<std::string> all_bad{"bad", "", "n0xyz .#A 940101"};
  write_lookup(all_bad);
  EXPECT_EQ(run_pelmor("A"), kNotReplacedStatus);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(all_bad));
  EXPECT_EQ(station.read("HLOOKUP.OLD"), "previous\r\n");
  EXPECT_EQ(station.read("HLOOKUP.NEW"), "");
  EXPECT_EQ(screen.row_trimmed(24), "HLOOKUP.QX not replaced: HLOOKUP.NEW came out empty");
}

}  // namespace
}  // namespace hl::maint::test
