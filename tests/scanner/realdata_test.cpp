// SPDX-License-Identifier: GPL-3.0-or-later
// The harvest on routing lines and messages gathered from real stations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "scanner/harvest.h"
#include "tests/support/station.h"

namespace hl {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(RealData, EveryKnownPairIsHarvestedFromItsRoutingLine) {
  std::string dir = test::realdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no real data here";
  // Each line on its own, so that every line gives its pair.
  std::set<std::pair<std::string, std::string>> harvested;
  for (const std::string& line : lines_of(fs::path(dir) / "rlines.txt")) {
    Harvester h("??????? ", 1000, false);
    h.begin_message();
    h.take_line(line);
    for (const StationRow& row : h.table()) {
      EXPECT_EQ(row.call.size(), kStationKeyWidth) << line;
      EXPECT_EQ(row.address.front(), '.') << line;
      EXPECT_EQ(row.address.find(' '), std::string::npos) << line;
      harvested.insert({row.call.substr(0, row.call.find(' ')), row.address});
    }
  }
  int pairs = 0;
  for (const std::string& pair : lines_of(fs::path(dir) / "haddrs_from_rlines.txt")) {
    std::size_t tab = pair.find('\t');
    if (tab == std::string::npos) continue;
    ++pairs;
    std::string call = pair.substr(0, tab), address = pair.substr(tab + 1);
    for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(harvested.count({call, address})) << call << " " << address;
  }
  EXPECT_GT(pairs, 100);
}

TEST(RealData, EveryRealRoutingLineStillGivesItsRowUnderTheByteRules) {
  std::string dir = test::realdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no real data here";
  // Real stations write no control or 8-bit bytes in calls and addresses:
  // the rows taken from the real lines are as many as before those rules.
  std::size_t rows = 0, lines = 0;
  for (const std::string& line : lines_of(fs::path(dir) / "rlines.txt")) {
    Harvester h("??????? ", 1000, false);
    h.begin_message();
    h.take_line(line);
    ++lines;
    rows += h.table().size();
    for (const StationRow& row : h.table()) {
      for (char c : row.call + row.address) {
        auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b == ' ' || (b > 32 && b < 127)) << line;
      }
    }
  }
  EXPECT_EQ(lines, 358u);
  EXPECT_EQ(rows, 342u);
}

TEST(RealData, BracketedPlacesTakenAndPassedOver) {
  std::string dir = test::realdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no real data here";
  std::vector<fs::path> files = {fs::path(dir) / "rlines.txt"};
  for (const auto& e : fs::directory_iterator(fs::path(dir) / "messages")) files.push_back(e.path());
  std::set<std::string> taken, passed_over;
  for (const fs::path& file : files) {
    for (const std::string& line : lines_of(file)) {
      Harvester h("??????? ", 1000, false);
      h.begin_message();
      h.take_line(line);
      if (h.table().empty()) continue;
      std::size_t open = line.find('[');
      if (open == std::string::npos || line.find(']', open) == std::string::npos) {
        EXPECT_EQ(h.table()[0].place, "") << line;
        continue;
      }
      std::string raw = line.substr(open, line.find(']', open) - open + 1);
      (h.table()[0].place.empty() ? passed_over : taken).insert(h.table()[0].place.empty() ? raw : h.table()[0].place);
    }
  }
  const std::set<std::string> places = {"CASTELSARRASIN",
                                        "CATERHAM SURREY GBR",
                                        "DEN HAAG",
                                        "GRAND TERRACE CA",
                                        "HARTLAND",
                                        "HH-AIRPORT",
                                        "JOURE",
                                        "LA PLATA",
                                        "LAMANVA",
                                        "MILTON KEYNES",
                                        "MUENCHEN-NORD",
                                        "PARIS",
                                        "PONT SAINT MARTIN",
                                        "QUEBEC",
                                        "RACINE WI",
                                        "ROME",
                                        "SALTO",
                                        "SALZWEDEL",
                                        "ST ANNALAND",
                                        "TOKYO",
                                        "UDEN",
                                        "VITORIA",
                                        "WAIMATE"};
  EXPECT_EQ(taken, places);
  // Numbers, locators, operators' notes and program banners.
  for (const char* raw : {"[]", "[164113]", "[Pactor-Belgium WFBB]", "[OpenBCM]", "[Kempsey, QF68JX]",
                          "[Mailbox Salzwedel]", "[The Basel Area BBS]", "[E|JO31MK]", "[Den Helder JO22JX]"})
    EXPECT_TRUE(passed_over.count(raw)) << raw;
  EXPECT_EQ(passed_over.size(), 23u);
}

TEST(RealData, RealMessagesYieldThePairsOfTheirLeadingRoutingLines) {
  std::string dir = test::realdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no real data here";
  struct Case {
    const char* file;
    long long headers;
    std::size_t pairs;
    std::string first_call, first_address;  // "" when no pair
  };
  const Case cases[] = {
      // "@:" and "nnnn@" forms from BPQ and FBB stores, lines in front of the first blank.
      {"002.txt", 7, 7, "GE8PZT ", ".#24.GBR.EU"},
      {"004.txt", 9, 9, "KA6FUB ", ".#NOCAL.CA.USA.NA"},
      // A call sign written with a non-ASCII zero has no digit: rejected.
      {"006.txt", 10, 9, "N0LLY  ", ".#NEKS.KS.USA.NOAM"},
      // The call sign repeated in the address stays part of it.
      {"023.txt", 2, 2, "GB7IOW ", ".GB7IOW.#48.GBR.EURO"},
      // Early routing lines with a place name instead of an address.
      {"029.txt", 2, 0, "", ""},
      // Two other lines before the routing lines are allowed.
      {"064.txt", 3, 3, "N6QMY  ", ".#NOCAL.CA.USA.NA"},
      // Routing lines after a header block of more than three lines are never reached.
      {"012.txt", 0, 0, "", ""},
      {"030.txt", 0, 0, "", ""},
      // Damaged text: the lines still read pass the same rules.
      {"077.txt", 10, 8, "N0LLY  ", ".#NEKS.KS.USA.NOAM"},
  };
  PosixFileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Harvester h("??????? ", 1000, false);
    h.begin_message();
    auto lines = fs.open_lines((fs::path(dir) / "messages" / c.file).string());
    std::string line;
    LineResult result = LineResult::next_line;
    while (result == LineResult::next_line && lines->next_line(line)) result = h.take_line(line);
    EXPECT_EQ(h.headers_read(), c.headers);
    ASSERT_EQ(h.table().size(), c.pairs);
    if (c.pairs == 0) continue;
    EXPECT_EQ(h.table()[0].call, c.first_call);
    EXPECT_EQ(h.table()[0].address, c.first_address);
  }
}

TEST(RealData, WholeRunOverRealMessagesEndsNormally) {
  std::string dir = test::realdata_dir();
  if (dir.empty()) GTEST_SKIP() << "no real data here";
  test::Station s;
  s.write("PARMS.QX", test::crlf({"QX_SIGN=N0SYS", "H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=MAIL/"}));
  int n = 0;
  for (const auto& e : fs::directory_iterator(fs::path(dir) / "messages")) {
    std::ifstream f(e.path(), std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    s.write("MAIL/QX" + std::to_string(100 + std::stoi(e.path().stem().string())) + ".MSG", text.str());
    ++n;
  }
  test::RunResult r = test::run_program(TOVRIN_BINARY, {"UD"}, s.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(s.read("LAST.HDR"), " " + std::to_string(100 + n) + "\r\n 1000\r\n");
  // Every entry written is a well-formed dated H-lookup line.
  int entries = 0;
  for (const std::string& line : lines_of(s.path("HLOOKUP.QX"))) {
    ++entries;
    EXPECT_EQ(line.find_first_of(" ", 0), line.find("     ")) << line;
    EXPECT_EQ(line[12], '.') << line;
    EXPECT_EQ(line[line.size() - 7], ' ') << line;
  }
  EXPECT_GT(entries, 20);
}

}  // namespace
}  // namespace hl
