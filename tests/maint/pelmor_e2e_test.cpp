// The real pelmor binary on station folders, driven by its command tail and
// by keys on standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "common/clock.h"
#include "hfile/entry.h"
#include "tests/maint/lookup_maker.h"
#include "tests/support/station.h"

namespace hl::maint::test {
namespace {

using hl::test::crlf;

class PelmorBinary : public ::testing::Test {
 protected:
  hl::test::Station station;
  hl::test::RunResult run(const std::vector<std::string>& args, const std::string& keys = "") {
    return hl::test::run_program(PELMOR_BINARY, args, station.dir(), {{"TEMP", "\x01"}}, keys);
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
    "no dot here", "N0XYZ.#ABC.XX", "N0XYZ ABC.XX 940101", "N0XYZ                        .#A", "K1ABC .#X,Y 940101",
    "N0XYZ.#ABC",  "N0XYZ- .#A 940101", "n0xyz .#A 940101", "N0XY:Z .#A 940101", "ABCDE .#A 940101",
};
const std::vector<std::string> kMixedResult{
    "0AB1 .#Q 000101",
    "K1ABC       .#X.Y { Town } 250101",
    "N0XYZ       .#ABC.XX 940101",
    "N0XYZ-1     .#A.B",
    "N0XYZ/P     .#A.B",
    "W1AW        .#NE.USA.NA 940101",
};

TEST_F(PelmorBinary, AutomaticRunInstallsTheCheckedFileAndKeepsTheOldOne) {
  write_lookup(kMixedInput);
  station.write("HLOOKUP.OLD", "older\r\n");
  station.write("PELMOR.REJ", "earlier run\r\n");
  auto r = run({"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(kMixedResult));
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(kMixedInput));
  EXPECT_EQ(station.read("PELMOR.REJ"), "earlier run\r\n" + crlf(kMixedRejects));
  EXPECT_EQ(station.files(), (std::vector<std::string>{"HLOOKUP.OLD", "HLOOKUP.QX", "PELMOR.REJ"}));
  EXPECT_TRUE(has_line(r.out, "SRV>:Pelmor V2.13B Processing Hlookup.qx")) << r.out;
  EXPECT_TRUE(has_line(r.out, " 10 Rejected files have been added to PELMOR.REJ")) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(PelmorBinary, AutomaticRunWithoutOldFileAndWithoutRejects) {
  write_lookup({"N0XYZ .#A 940101", "K1ABC .#B 940101"});
  auto r = run({"/a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf({"K1ABC .#B 940101", "N0XYZ .#A 940101"}));
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
  EXPECT_EQ(r.out.find("Rejected"), std::string::npos);
}

TEST_F(PelmorBinary, EachDateModeThroughTheDialogs) {
  const std::vector<std::string> input{
      "N0XYZ       .#ABC.XX.USA.NA 940512", "K1ABC       .#DEF.XX { Town } 050607", "W1AW        .#NE.USA.NA",
      "AA1AA       .#Q 12345",              "KA1AA .#Z 991231",
  };
  struct Row {
    std::string key;
    std::vector<std::string> result;  // "@" stands for today's stamp
  } rows[] = {
      {"U", {"AA1AA       .#Q 12345", "K1ABC       .#DEF.XX { Town } 050607", "KA1AA .#Z 991231",
             "N0XYZ       .#ABC.XX.USA.NA 940512", "W1AW        .#NE.USA.NA @"}},
      {"\n", {"AA1AA       .#Q 12345", "K1ABC       .#DEF.XX { Town } 050607", "KA1AA .#Z 991231",
              "N0XYZ       .#ABC.XX.USA.NA 940512", "W1AW        .#NE.USA.NA @"}},
      {"t", {"AA1AA       .#Q 12345 @", "K1ABC       .#DEF.XX { Town } @", "KA1AA .#Z @",
             "N0XYZ       .#ABC.XX.USA.NA @", "W1AW        .#NE.USA.NA @"}},
      {"I", {"AA1AA       .#Q 12345", "K1ABC       .#DEF.XX { Town } 050607", "KA1AA .#Z 991231",
             "N0XYZ       .#ABC.XX.USA.NA 940512", "W1AW        .#NE.USA.NA"}},
      {"R", {"AA1AA       .#Q 12345", "K1ABC       .#DEF.XX { Town }", "KA1AA .#Z", "N0XYZ       .#ABC.XX.USA.NA",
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
  EXPECT_EQ(station.read("HLOOKUP.NEW"),
            crlf({"AA1AA .#D 050607", "KB1AA .#E", "KC1AA .#F 12345", "W1AW .#C 000101"}));
  EXPECT_EQ(station.read("PELMOR.REJ"), crlf({"N0XYZ .#A 891231", "K1ABC .#B 991231", "n0abc .#G 850101"}));
  EXPECT_TRUE(has_line(r.out, "Rejected because of Date")) << r.out;
  EXPECT_TRUE(has_line(r.out, " 3 Rejected files have been added to PELMOR.REJ")) << r.out;
}

TEST_F(PelmorBinary, BucketsEitherSideOfTheSplitSizeComeOutSorted) {
  for (std::size_t size : {63999u, 64000u}) {
    auto lines = bucket_lines('K', size);
    ASSERT_EQ(crlf(lines).size(), size);
    lines.push_back("N0XYZ .#A 940101");
    lines.push_back("AA1AA .#A 940101");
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

  const std::string long_line = "K1ABC .#" + std::string(70000, 'X') + " 940101";
  write_lookup({"K1ABC .#Z 940101", long_line, "N0XYZ .#A 940101"});
  r = run({"A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(station.read("HLOOKUP.QX") == crlf({long_line, "N0XYZ .#A 940101"}));  // the long line sorts first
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
    ASSERT_EQ(l.back(), '\r');
    result.push_back(l.substr(0, l.size() - 1));
  }
  EXPECT_TRUE(std::is_sorted(result.begin(), result.end()));
  std::set<std::string> keys;
  for (const auto& l : result) EXPECT_TRUE(keys.insert(l.substr(0, 7)).second) << l;
  std::istringstream rejects(station.read("PELMOR.REJ"));
  std::size_t rejected = 0;
  for (std::string l; std::getline(rejects, l);) ++rejected;
  std::set<std::string> input_keys;
  for (const auto& l : lines)
    if (l.find(',') == std::string::npos) input_keys.insert(l.substr(0, 7));
  EXPECT_LE(result.size() + rejected, lines.size());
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
  expected.erase(std::unique(expected.begin(), expected.end(),
                             [](const std::string& a, const std::string& b) { return a.substr(0, 7) == b.substr(0, 7); }),
                 expected.end());
  ASSERT_LT(expected.size(), lines.size());  // the real list names some stations twice
  EXPECT_EQ(station.read("HLOOKUP.QX"), crlf(expected));
  EXPECT_EQ(station.read("HLOOKUP.OLD"), crlf(lines));
  EXPECT_FALSE(station.exists("PELMOR.REJ"));
  EXPECT_EQ(r.out.find("Rejected"), std::string::npos);
}

}  // namespace
}  // namespace hl::maint::test
