// SPDX-License-Identifier: GPL-3.0-or-later
// The real pelmor binary on station folders, driven by its command tail and
// by keys on standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "common/clock.h"
#include "hfile/entry.h"
#include "tests/maint/lookup_maker.h"
#include "tests/maint/pelmor_fixture.h"
#include "tests/support/station.h"

namespace hl::maint::test {
namespace {

using hl::test::today_stamp;

class PelmorBinary : public ::testing::Test {
 protected:
  hl::test::Station station;
  hl::test::RunResult run(const std::vector<std::string>& args, const std::string& keys = "") {
    return hl::test::run_program(PELMOR_BINARY, args, station.dir(), hl::test::unset({"TEMP"}), keys);
  }
  void write_lookup(const std::vector<std::string>& lines) { station.write("HLOOKUP.QX", crlf(lines)); }
  bool has_line(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
      if (l == line) return true;
    return false;
  }
};

// Every form and content test, duplicates, and lines that pass.
const std::vector<std::string> kMixedInput{
    "W1AW        .#NE.USA.NA 940101",
    "N0XYZ       .#DEF.XX 950101",
    "N0XYZ       .#ABC.XX 940101",
    "",
    "no dot here",
    "N0XYZ.#ABC.XX",
    "N0XYZ ABC.XX 940101",
    "N0XYZ                        .#A",
    "K1ABC .#X,Y 940101",
    "N0XYZ.#ABC",
    "N0XYZ- .#A 940101",
    "n0xyz .#A 940101",
    "N0XY:Z .#A 940101",
    "ABCDE .#A 940101",
    "K1ABC       .#X.Y { Town } 261223",
    "K1ABC       .#X.Y { Town } 250101",
    "N0XYZ-1     .#A.B",
    "N0XYZ/P     .#A.B  ",
    "0AB1 .#Q 000101",
};
const std::vector<std::string> kMixedRejects{
    "no dot here",        "N0XYZ.#ABC.XX",    "N0XYZ ABC.XX 940101", "N0XYZ                        .#A",
    "K1ABC .#X,Y 940101", "N0XYZ.#ABC",       "N0XYZ- .#A 940101",   "n0xyz .#A 940101",
    "N0XY:Z .#A 940101",  "ABCDE .#A 940101",
};
const std::vector<std::string> kMixedResult{
    "0AB1 .#Q 000101",   "K1ABC       .#X.Y { Town } 250101", "N0XYZ       .#ABC.XX 940101", "N0XYZ-1     .#A.B",
    "N0XYZ/P     .#A.B", "W1AW        .#NE.USA.NA 940101",
};

TEST_F(PelmorBinary, AutomaticRunInstallsTheCheckedFileAndKeepsTheOldOne) {
  write_lookup(kMixedInput);
  station.write("HLOOKUP.OLD", "older\r\n");
  // The reject file starts with content because a run must append to it, while HLOOKUP.OLD is
  // replaced outright.
  station.write("PELMOR.REJ", "earlier run\r\n");
  auto r = run({"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(kMixedResult));
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(kMixedInput));
  EXPECT_EQ(station.read("PELMOR.REJ"), "earlier run\r\n" + crlf(kMixedRejects));
  // The full listing also proves that HLOOKUP.NEW was moved into place and that no work file
  // stayed behind.
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_TRUE(has_line(r.out, "SRV>:Pelmor V2.13B Processing Hlookup.qx")) << r.out;
  EXPECT_TRUE(has_line(r.out, " 10 Rejected files have been added to PELMOR.REJ")) << r.out;
  EXPECT_EQ(r.err, "");
}

// The backup is the previous file under its new name, not a copy, so it
// keeps what the previous file was; the new file keeps its mode.
TEST_F(PelmorBinary, BackupIsThePreviousFileItselfAndTheNewFileKeepsItsMode) {
  write_lookup(kMixedInput);
  station.write("HLOOKUP.OLD", "older\r\n");
  ASSERT_EQ(::chmod(station.path("HLOOKUP.QX").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(station.path("HLOOKUP.OLD").c_str(), 0600), 0);
  struct stat before {};
  ASSERT_EQ(::stat(station.path("HLOOKUP.QX").c_str(), &before), 0);
  auto r = run({"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat old {
  }, now{};
  ASSERT_EQ(::stat(station.path("HLOOKUP.OLD").c_str(), &old), 0);
  ASSERT_EQ(::stat(station.path("HLOOKUP.QX").c_str(), &now), 0);
  EXPECT_EQ(old.st_ino, before.st_ino);
  EXPECT_EQ(old.st_nlink, 1u);
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(kMixedInput));
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(kMixedResult));
}

// Lines whose characters would make a work-file name that cannot stand, or
// that hold a Ctrl-Z, never stop the run: each leaves these bytes.
TEST_F(PelmorBinary, HostileLinesLeaveTheseBytes) {
  const std::string keeper = "N0AAA .#K 940101";
  struct Row {
    const char* name;
    std::string line;
    std::string in_new;  // the line as HLOOKUP.NEW holds it, or ""
    std::string in_rejects;
  } rows[] = {
      {"separator first", "/1AB .#X.ST.USA.NA 941230", "", "/1AB .#X.ST.USA.NA 941230"},
      {"backslash first", "\\1AB .#X 941230", "", "\\1AB .#X 941230"},
      {"separator second", "K/N0XYZ .#A 940101", "K/N0XYZ .#A 940101", ""},
      {"separator inside", "N0XYZ/P .#A 940101", "N0XYZ/P .#A 940101", ""},
      {"Ctrl-Z line", "\x1a", "", "\x1a"},
      {"Ctrl-Z before a call", "\x1aN0XYZ .#A 940101", "", "\x1aN0XYZ .#A 940101"},
      {"Ctrl-Z in a call", "N0\x1aXYZ .#A 940101", "", "N0\x1aXYZ .#A 940101"},
      {"CR in a call", "N0\rXYZ .#A 940101", "", "N0\rXYZ .#A 940101"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& f : station.files()) station.remove(f);
    // The keeper stands after the line, so a line that ended the file
    // would lose it.
    write_lookup({row.line, keeper});
    auto r = run({"A"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> expected{keeper};
    if (!row.in_new.empty()) expected.push_back(row.in_new);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(expected));
    EXPECT_EQ(station.read("PELMOR.REJ"), row.in_rejects.empty() ? "" : crlf({row.in_rejects}));
  }
  // In a bucket of the old split size too, a "/" second is sorted in place.
  for (const auto& f : station.files()) station.remove(f);
  auto lines = hl::maint::test::bucket_lines('K', 64000);
  lines.push_back("K/N0XYZ .#A 940101");
  write_lookup(lines);
  auto r = run({"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(lines));
}

TEST_F(PelmorBinary, AutomaticRunWithoutOldFileAndWithoutRejects) {
  write_lookup({"N0XYZ .#A 940101", "K1ABC .#B 940101"});
  auto r = run({"/a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"K1ABC .#B 940101", "N0XYZ .#A 940101"}));
  // Without an earlier HLOOKUP.OLD the run leaves no backup at all, and without rejects no
  // PELMOR.REJ. Tests that check the backup therefore write an HLOOKUP.OLD first.
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
  EXPECT_EQ(r.out.find("Rejected"), std::string::npos);
}

TEST_F(PelmorBinary, EachDateModeThroughTheDialogs) {
  const std::vector<std::string> input{
      "N0XYZ       .#ABC.XX.USA.NA 940512",
      "K1ABC       .#DEF.XX { Town } 050607",
      "W1AW        .#NE.USA.NA",
      "AA1AA       .#Q 12345",
      "KA1AA .#Z 991231",
  };
  struct Row {
    std::string key;
    std::vector<std::string> result;  // "@" stands for today's stamp
  } rows[] = {
      {"U",
       {"AA1AA       .#Q 12345", "K1ABC       .#DEF.XX { Town } 050607", "KA1AA .#Z 991231",
        "N0XYZ       .#ABC.XX.USA.NA 940512", "W1AW        .#NE.USA.NA @"}},
      {"\n",
       {"AA1AA       .#Q 12345", "K1ABC       .#DEF.XX { Town } 050607", "KA1AA .#Z 991231",
        "N0XYZ       .#ABC.XX.USA.NA 940512", "W1AW        .#NE.USA.NA @"}},
      {"t",
       {"AA1AA       .#Q 12345 @", "K1ABC       .#DEF.XX { Town } @", "KA1AA .#Z @", "N0XYZ       .#ABC.XX.USA.NA @",
        "W1AW        .#NE.USA.NA @"}},
      {"I",
       {"AA1AA       .#Q 12345", "K1ABC       .#DEF.XX { Town } 050607", "KA1AA .#Z 991231",
        "N0XYZ       .#ABC.XX.USA.NA 940512", "W1AW        .#NE.USA.NA"}},
      {"R",
       {"AA1AA       .#Q 12345", "K1ABC       .#DEF.XX { Town }", "KA1AA .#Z", "N0XYZ       .#ABC.XX.USA.NA",
        "W1AW        .#NE.USA.NA"}},
  };
  for (const auto& row : rows) {
    write_lookup(input);
    std::string today = yymmdd(SystemClock().now());
    auto r = run({}, "\n\n" + row.key + "N");
    EXPECT_EQ(r.status, 0) << row.key << r.err;
    std::vector<std::string> expected = row.result;
    for (auto& l : expected)
      if (l.back() == '@') l = l.substr(0, l.size() - 1) + today;
    EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf(expected)) << row.key;
    EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(input)) << row.key;
    EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.NEW", "HLOOKUP.QX"})) << row.key;
    EXPECT_TRUE(has_line(r.out, "New Hlookup file is now " + station.dir() + "/HLOOKUP.NEW")) << r.out;
    station.remove("HLOOKUP.NEW");
  }
}

TEST_F(PelmorBinary, PurgeThroughTheDialogsAcrossTwoThousand) {
  write_lookup({"N0XYZ .#A 891231", "K1ABC .#B 991231", "W1AW .#C 000101", "AA1AA .#D 050607", "KB1AA .#E",
                "KC1AA .#F 12345", "n0abc .#G 850101"});
  auto r = run({}, "\n\nIY000101\nY");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(station.read("HLOOKUP.NEW"), crlf({"AA1AA .#D 050607", "KB1AA .#E", "KC1AA .#F 12345", "W1AW .#C 000101"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"N0XYZ .#A 891231", "K1ABC .#B 991231", "n0abc .#G 850101"}));
  EXPECT_TRUE(has_line(r.out, "Rejected because of Date")) << r.out;
  EXPECT_TRUE(has_line(r.out, " 3 Rejected files have been added to PELMOR.REJ")) << r.out;
}

TEST_F(PelmorBinary, BucketsEitherSideOfTheSplitSizeComeOutSorted) {
  // 63999 is the largest bucket sorted in one piece and 64000 the smallest that is split again, so
  // the pair covers both paths.
  for (std::size_t size : {63999u, 64000u}) {
    auto lines = bucket_lines('K', size);
    // The size includes the CR LF of each line. The check is made before the N and AA lines are
    // added, which belong to other buckets.
    ASSERT_EQ(crlf(lines).size(), size);
    lines.push_back("N0XYZ .#A 940101");
    lines.push_back("AA1AA .#A 940101");
    // Reversed input makes sure that a run which merely passed the lines through would fail.
    std::reverse(lines.begin(), lines.end());
    write_lookup(lines);
    auto r = run({"A"});
    EXPECT_EQ(r.status, 0) << size << r.err;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(lines)) << size;
    EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"}) << size;
  }
}

TEST_F(PelmorBinary, MissingInputEndsThroughTheErrorTrap) {
  auto r = run({"A"});
  // The exit status is the same number that the error text shows.
  EXPECT_EQ(r.status, 53);
  EXPECT_TRUE(has_line(r.err, "Execution Error # 53  File NOT found   { HLOOKUP.QX }")) << r.err;
  EXPECT_TRUE(has_line(r.err, "         Possibly the error was in opening this file HLOOKUP.QX")) << r.err;
  EXPECT_TRUE(station.files().empty());
}

TEST_F(PelmorBinary, EmptyInputLeavesTheLookupFileAndExitsNonZero) {
  station.write("HLOOKUP.QX", "");
  auto r = run({"A"});
  EXPECT_EQ(r.status, 90);
  EXPECT_TRUE(has_line(r.err, "HLOOKUP.QX not replaced: HLOOKUP.NEW came out empty")) << r.err;
  EXPECT_EQ(station.read("HLOOKUP.QX"), "");
  // An empty result is left as HLOOKUP.NEW for inspection and is not installed, so an empty list
  // cannot take the lookup file's place.
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.NEW", "HLOOKUP.QX"}));
}

TEST_F(PelmorBinary, BinaryAndOverlongInputEndNormally) {
  std::mt19937 rng(7);
  std::string noise;
  for (int i = 0; i < 100000; ++i) noise += static_cast<char>(rng() % 256 == 26 ? 'x' : rng() % 256);
  station.write("HLOOKUP.QX", noise);
  auto r = run({"A"});
  EXPECT_EQ(r.status, 90) << r.err;  // nothing passed, so nothing is installed
  EXPECT_EQ(station.read("HLOOKUP.QX"), noise);

  // A line as long as a line may be goes through; a longer one goes whole
  // to the reject file.
  const std::string long_line = "K1ABC .#" + std::string(65536 - 15, 'X') + " 940101";
  const std::string too_long = "K1ABD .#" + std::string(70000, 'X') + " 940101";
  if (station.exists("PELMOR.REJ")) station.remove("PELMOR.REJ");
  write_lookup({"K1ABC .#Z 940101", long_line, too_long, "N0XYZ .#A 940101"});
  r = run({"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(station.read("HLOOKUP.QX") == crlf({long_line, "N0XYZ .#A 940101"}));  // the long line sorts first
  EXPECT_TRUE(station.read("PELMOR.REJ") == crlf({too_long}));
}

TEST_F(PelmorBinary, RealStationListComesOutSortedWithOneEntryPerStation) {
  std::string dir = hl::test::realdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no real data";
  std::ifstream in(dir + "/haddrs.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    std::size_t tab = l.find('\t');
    if (tab == std::string::npos) continue;
    lines.push_back(entry_line(l.substr(0, tab), l.substr(tab + 1), "", "940101"));
  }
  ASSERT_GT(lines.size(), 100u);
  write_lookup(lines);
  auto r = run({"A"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream out(station.read("HLOOKUP.QX"));
  std::vector<std::string> result;
  for (std::string l; std::getline(out, l);) {
    // getline has already taken the LF, so a CR at the end shows that the line was closed with CR
    // LF.
    ASSERT_EQ(l.back(), '\r');
    result.push_back(l.substr(0, l.size() - 1));
  }
  EXPECT_TRUE(std::is_sorted(result.begin(), result.end()));
  std::set<std::string> keys;
  // insert reports false for a key already present, so a second line for the same station fails
  // here and is named.
  for (const auto& l : result) EXPECT_TRUE(keys.insert(l.substr(0, 7)).second) << l;
  std::istringstream rejects(station.read("PELMOR.REJ"));
  std::size_t rejected = 0;
  for (std::string l; std::getline(rejects, l);) ++rejected;
  std::set<std::string> input_keys;
  for (const auto& l : lines)
    if (l.find(',') == std::string::npos) input_keys.insert(l.substr(0, 7));
  // The two counts need not add up to the input, because deleted duplicates appear in neither
  // file.
  EXPECT_LE(result.size() + rejected, lines.size());
  // At worst each reject costs a different station: with 100 keys and 3 rejects, at least 97 lines
  // must remain.
  EXPECT_GE(result.size(), input_keys.size() - rejected);
}

// The real pairs written as tovrin writes them, stamps on both sides of
// 2000: every call sign there passes every test, so nothing is rejected,
// and of each station only the line that sorts lowest is kept.
TEST_F(PelmorBinary, RealPairsPassEveryTestAndKeepTheLowestLinePerStation) {
  std::string dir = hl::test::realdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no real data";
  const char* stamps[] = {"940101", "991231", "000101", "261223"};
  std::vector<std::string> lines;
  for (const char* name : {"/haddrs.txt", "/haddrs_from_rlines.txt"}) {
    std::ifstream in(dir + name);
    for (std::string l; std::getline(in, l);) {
      std::size_t tab = l.find('\t');
      if (tab == std::string::npos) continue;
      lines.push_back(entry_line(l.substr(0, tab), l.substr(tab + 1), "", stamps[lines.size() % 4]));
    }
  }
  ASSERT_GT(lines.size(), 500u);
  write_lookup(lines);
  station.write("HLOOKUP.OLD", "older\r\n");
  auto r = run({"A"});
  ASSERT_EQ(r.status, 0) << r.err;

  std::vector<std::string> expected = lines;
  std::sort(expected.begin(), expected.end());
  expected.erase(
      std::unique(expected.begin(), expected.end(),
                  [](const std::string& a, const std::string& b) { return a.substr(0, 7) == b.substr(0, 7); }),
      expected.end());
  ASSERT_LT(expected.size(), lines.size());  // the real list names some stations twice
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(expected));
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(lines));
  EXPECT_FALSE(station.exists("PELMOR.REJ"));
  EXPECT_EQ(r.out.find("Rejected"), std::string::npos);
}

// The binary

RunResult run_pelmor_binary(const Station& st, const std::vector<std::string>& args, const std::string& input = "",
                            std::map<std::string, std::string> env = {}) {
  env.emplace("TEMP", hl::test::kUnset);
  return hl::test::run_program(PELMOR_BINARY, args, st.dir(), env, input);
}

TEST(PelmorExecutable, AutomaticRunLeavesTheFilesByteForByte) {
  Station st;
  auto k = lines_totalling(63999, {"K0", "KA"});
  auto n = lines_totalling(64000, {"N0", "NA"});
  std::vector<std::string> input = {"N0XYZ       .#DEF.XX 950101",
                                    "N0XYZ       .#ABC.XX 940101",
                                    "n0xyz .#A 940101",
                                    "",
                                    "ABCDE .#A 940101",
                                    "N0XYZ.#ABC.XX"};
  std::vector<std::string> all = input;
  all.insert(all.end(), k.begin(), k.end());
  all.insert(all.end(), n.begin(), n.end());
  st.write("HLOOKUP.QX", crlf(all));
  st.write("HLOOKUP.OLD", "OLDEST\r\n");
  st.write("PELMOR.REJ", "EARLIER\r\n");
  auto r = run_pelmor_binary(st, {"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected = k;
  expected.insert(expected.end(), n.begin(), n.end());
  expected.push_back("N0XYZ       .#ABC.XX 940101");
  EXPECT_EQ(st.read("HLOOKUP.QX"), sorted_crlf(expected));
  EXPECT_EQ(st.read("HLOOKUP.OLD"), crlf(all));
  EXPECT_EQ(st.read("PELMOR.REJ"), "EARLIER\r\n" + crlf({"n0xyz .#A 940101", "ABCDE .#A 940101", "N0XYZ.#ABC.XX"}));
  EXPECT_EQ(st.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_NE(r.out.find(" 3 Rejected files have been added to PELMOR.REJ"), std::string::npos) << r.out;
}

TEST(PelmorExecutable, MissingInputIsReportedWithItsNumber) {
  Station st;
  auto r = run_pelmor_binary(st, {"A"});
  EXPECT_EQ(r.status, 53);
  // The streams are joined because only the text matters here; MissingInputEndsThroughTheErrorTrap
  // pins it to standard error.
  std::string both = r.out + r.err;
  EXPECT_NE(both.find("Execution Error # 53  File NOT found   { HLOOKUP.QX }"), std::string::npos) << both;
  EXPECT_NE(both.find("         Possibly the error was in opening this file HLOOKUP.QX"), std::string::npos) << both;
  EXPECT_TRUE(st.files().empty());
}

TEST(PelmorExecutable, ScriptedDialogsOnStandardInput) {
  Station st;
  std::vector<std::string> input = {"N0XYZ       .#ABC.XX 940101", "K1AB .#X", "K2AB .#X 12345"};
  st.write("HLOOKUP.QX", crlf(input));
  auto r = run_pelmor_binary(st, {}, "\r\rTN");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string t = today_stamp();
  EXPECT_EQ(st.read("HLOOKUP.NEW"), crlf({"K1AB .#X " + t, "K2AB .#X 12345 " + t, "N0XYZ       .#ABC.XX " + t}));
  EXPECT_EQ(st.read("HLOOKUP.QX"), crlf(input));
  EXPECT_EQ(st.files(), (std::vector<std::string>{"HLOOKUP.NEW", "HLOOKUP.QX"}));
}

TEST(PelmorExecutable, ScriptedRunIntoTempAndPurge) {
  Station st;
  st.make_dir("tmpw");
  std::vector<std::string> input = {"K1AA .#B 991231", "K2AA .#B 000101", "K3AA .#B"};
  st.write("HLOOKUP.QX", crlf(input));
  auto r = run_pelmor_binary(st, {}, "T\rIY000101\r\r", {{"TEMP", st.path("tmpw")}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(st.read("tmpw/HLOOKUP.NEW"), crlf({"K2AA .#B 000101", "K3AA .#B"}));
  // The reject file stays in the station folder even when the new file goes to TEMP.
  EXPECT_EQ(st.read("PELMOR.REJ"), crlf({"K1AA .#B 991231"}));
  EXPECT_EQ(st.files("tmpw"), (std::vector<std::string>{"HLOOKUP.NEW"}));
}

TEST(PelmorExecutable, InputRunningOutEndsWithItsOwnStatusAndALineAndWritesNothing) {
  Station st;
  st.write("HLOOKUP.QX", crlf(kSmallLookup));
  // The scripts run dry at the first question, at the second, and after the date mode where the
  // purge answer is due.
  for (const char* keys : {"", "\r", "\r\rU"}) {
    SCOPED_TRACE(keys);
    auto r = run_pelmor_binary(st, {}, keys);
    EXPECT_EQ(r.status, 93);
    EXPECT_EQ(r.err, "pelmor: the input ended before the questions were answered; nothing was written\n");
    EXPECT_EQ(st.files(), (std::vector<std::string>{"HLOOKUP.QX"}));
  }
}

TEST(PelmorExecutable, ScriptEndingAtTheRejectFileQuestionEndsWithItsOwnStatusAndWritesNothing) {
  hl::test::Station st;
  st.write("HLOOKUP.QX", crlf({"N0XYZ  .#A 940101", "bad line."}));
  st.write("PELMOR.REJ", crlf({"old reject"}));
  st.write("OLD.HLF", "stale\r\n");
  auto r = hl::test::run_program(PELMOR_BINARY, {}, st.dir(), hl::test::unset({"TEMP"}), "dnin");
  EXPECT_EQ(r.status, 93);
  EXPECT_EQ(r.err, "pelmor: the input ended before the questions were answered; nothing was written\n");
  // The old work files were already removed; the reject file is as it was.
  EXPECT_EQ(st.files(), (std::vector<std::string>{"HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_EQ(st.read("PELMOR.REJ"), crlf({"old reject"}));
  EXPECT_EQ(st.read("HLOOKUP.QX"), crlf({"N0XYZ  .#A 940101", "bad line."}));
}

// A folder typed at "Another directory" holds the work files and the new
// file, whether it ends in "/", "\\" or nothing; the closing line names the
// new file where a shell finds it.
TEST(PelmorExecutable, TypedDirectoryHoldsTheWorkFilesAndIsNamedAsOnDisk) {
  for (const std::string ending : {"", "/", "\\"}) {
    hl::test::Station st;
    st.make_dir("ram");
    SCOPED_TRACE(st.path("ram") + ending);
    st.write("HLOOKUP.QX", crlf({"W1AW  .#B 940101", "N0XYZ  .#A 940101"}));
    auto r = hl::test::run_program(PELMOR_BINARY, {}, st.dir(), hl::test::unset({"TEMP"}),
                                   "A" + st.path("ram") + ending + "\nNIN");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(st.read("ram/HLOOKUP.NEW"), crlf({"N0XYZ  .#A 940101", "W1AW  .#B 940101"}));
    EXPECT_EQ(st.files("ram"), std::vector<std::string>{"HLOOKUP.NEW"});
    EXPECT_EQ(st.files(), std::vector<std::string>{"HLOOKUP.QX"});
    EXPECT_NE(r.out.find("New Hlookup file is now " + st.path("ram/HLOOKUP.NEW") + "\n"), std::string::npos) << r.out;
  }
}

// With standard output a pipe or a log the transcript keeps every line the
// program handles, as it always did: each input line as it is judged (a
// rejected one with its notice), the lines of a bucket of 64000 bytes or
// more as they are split again, every line in sorted order, then every
// duplicate. The expectation follows those rules from what each input line
// is known to be.
TEST(PelmorExecutable, TranscriptOnAPipeKeepsEveryLine) {
  enum Kind { accepted, form_reject, content_reject };
  std::vector<std::pair<std::string, Kind>> input;
  std::mt19937 rng(7);
  const std::vector<std::string> calls = {"W1AW", "N0XYZ", "9A1AA", "2E0ABC", "VE3XY", "K1ABC", "DL1AB"};
  const std::vector<std::string> addresses = {".#NE.USA.NA", ".GBR.EU", ".#SOCA.CA.USA.NOAM { Town }"};
  for (int i = 0; i < 300; ++i) {
    switch (rng() % 8) {
      case 0:
        input.emplace_back(i % 2 ? "no dot here" : "", form_reject);
        break;
      case 1:
        input.emplace_back("K1ABC .#X,Y 940101", form_reject);
        break;
      case 2:
        input.emplace_back(i % 2 ? "n0xyz .#A 940101" : "ABCDE .#A 940101", content_reject);
        break;
      default: {
        // Calls repeat, so there are duplicates by the first seven characters.
        std::string call = calls[rng() % calls.size()] + std::to_string(rng() % 40);
        call.resize(std::max<std::size_t>(call.size(), 7), ' ');
        input.emplace_back(call + " " + addresses[rng() % addresses.size()] + " 9" + std::to_string(40101 + rng() % 9),
                           accepted);
      }
    }
  }
  // A first-level bucket over the split size, its lines among the others.
  for (const auto& line : lines_totalling(64000, {"K0", "KA"})) input.emplace_back(line, accepted);
  std::shuffle(input.begin() + 300, input.end(), rng);

  std::vector<std::string> want, lines, kept;
  for (const auto& [line, kind] : input) {
    lines.push_back(line);
    if (kind == form_reject) want.insert(want.end(), {"Rejected", line.empty() ? "Blank Line" : line});
    if (kind == content_reject) want.insert(want.end(), {"", "Rejected", "", line, ""});
    if (kind == accepted) {
      want.push_back(line);
      kept.push_back(line);
    }
  }
  long long k_bytes = 0;
  for (const auto& line : kept)
    if (line[0] == 'K') k_bytes += static_cast<long long>(line.size()) + 2;
  ASSERT_GE(k_bytes, 64000);
  for (const auto& line : kept)
    if (line[0] == 'K') want.push_back(line);
  std::sort(kept.begin(), kept.end());
  want.insert(want.end(), kept.begin(), kept.end());
  want.push_back("Checking duplicates");
  int duplicates = 0;
  for (std::size_t i = 1; i < kept.size(); ++i)
    if (kept[i].substr(0, 7) == kept[i - 1].substr(0, 7)) {
      want.push_back(kept[i]);
      ++duplicates;
    }
  ASSERT_GT(duplicates, 10);
  int rejects = 0;
  for (const auto& [line, kind] : input) rejects += kind != accepted && !line.empty();

  Station st;
  st.write("HLOOKUP.QX", crlf(lines));
  auto r = run_pelmor_binary(st, {}, "\r\rIN");
  EXPECT_EQ(r.status, 0) << r.err;
  want.push_back("Found & deleted  " + std::to_string(duplicates) + "  duplicates");
  want.push_back(" " + std::to_string(rejects) + " Rejected files have been added to PELMOR.REJ");
  want.insert(want.end(),
              {"", "Final compilation is taking place", "New Hlookup file is now " + st.dir() + "/HLOOKUP.NEW",
               "Be sure to replace your present HLOOKUP.QX file with it now !"});
  const std::string start = "Removing old Pelmor files\n";
  const std::size_t at = r.out.find(start);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string expected;
  for (const auto& line : want) expected += line + "\n";
  const std::string got = r.out.substr(at + start.size());
  EXPECT_EQ(got.size(), expected.size());
  // The first differing line, rather than two transcripts of thousands of lines.
  std::istringstream g(got), e(expected);
  std::string gl, el;
  for (int n = 1; std::getline(e, el); ++n) {
    ASSERT_TRUE(std::getline(g, gl)) << "transcript ends before line " << n << ": " << el;
    ASSERT_EQ(gl, el) << "line " << n;
  }
  EXPECT_FALSE(std::getline(g, gl)) << "more than expected: " << gl;
}

}  // namespace
}  // namespace hl::maint::test
