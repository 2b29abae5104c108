// SPDX-License-Identifier: GPL-3.0-or-later
// In-process pelmor runs in a fresh station folder: a virtual screen that
// keeps a picture of each dialog, a fixed clock, a file system that fails on
// demand and keeps each bucket as the sort found it, and the verbs a test
// speaks in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "maint/pelmor.h"
#include "tests/support/environment.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/file_contents.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl {
inline void PrintTo(const Position& p, std::ostream* os) { *os << "row " << p.row << " column " << p.col; }
}  // namespace hl

namespace hl::maint::test {

// The shared test pieces every pelmor test speaks of, named once here.
using hl::test::crlf;
using hl::test::FaultyFileSystem;
using hl::test::FixedClock;
using hl::test::RunResult;
using hl::test::ScopedChdir;
using hl::test::Station;
using hl::test::VirtualScreen;

inline const std::string kToday = "261223";  // the fixture's clock: 23 December 2026

inline const std::string kStatusLine = "SRV>:Pelmor V2.13B Processing Hlookup.qx" + std::string(20, ' ');

// text placed at col on an otherwise blank 80-column row.
inline std::string row_with(int col, const std::string& text) {
  std::string r = std::string(col - 1, ' ') + text;
  r.resize(80, ' ');
  return r;
}

inline std::string first79(const std::string& s) { return s.substr(0, 79); }

// What the duplicate pass leaves of a line: no blanks at either end.
inline std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The lines sorted by bytes, each reduced as the duplicate pass writes it.
inline std::string sorted_crlf(std::vector<std::string> lines) {
  for (auto& l : lines) l = trimmed(l);
  std::sort(lines.begin(), lines.end());
  return hl::test::crlf(lines);
}

// Keys that take the dialogs to processing: default work directory, the
// default input file, the date mode given, no purge.
inline std::string keys_for_mode(char mode) { return std::string("\r\r") + mode + "N"; }

inline const std::vector<std::string> kSmallLookup = {
    "N0XYZ       .#ABC.XX.USA.NA 940512",
    "K1AB        .#B.ST.USA.NA 950101",
};

// Lines of 42 bytes with CR LF under the given call prefixes in turn, the
// last line cut so that the whole comes to exactly total bytes.
inline std::vector<std::string> lines_totalling(long long total, const std::vector<std::string>& prefixes) {
  std::vector<std::string> lines;
  for (int n = 0; total > 0; ++n) {
    long long len = total >= 84 ? 40 : total - 2;
    char call[16];
    std::snprintf(call, sizeof call, "%s%05d", prefixes[n % prefixes.size()].c_str(), n);
    std::string c = std::string(call).substr(0, 7);
    std::string line = c + "     .#" + std::string(len - 21, 'X') + " 941201";
    lines.push_back(line);
    total -= len + 2;
  }
  return lines;
}

inline const std::string kKeeper = "Z9ZZ        .#OK.ST.USA.NA 941201";  // a line every run keeps

// A screen that keeps a picture of itself each time the program waits for
// a key or a typed line, so each dialog can be read as the sysop saw it.
class WatchedScreen : public hl::test::VirtualScreen {
 public:
  struct Shot {
    std::vector<std::string> rows;  // rows[1..25]
    Position cursor;
    int clears = 0;
    int foreground = 0, background = 0;
    bool for_line = false;
    const std::string& row(int r) const { return rows[r]; }
  };
  using hl::test::VirtualScreen::VirtualScreen;
  // A fresh screen between the rows of a table; the pictures go with the old one.
  WatchedScreen& operator=(const hl::test::VirtualScreen& fresh) {
    hl::test::VirtualScreen::operator=(fresh);
    shots.clear();
    return *this;
  }
  int read_key() override {
    shoot(false);
    return hl::test::VirtualScreen::read_key();
  }
  std::optional<std::string> read_line() override {
    shoot(true);
    return hl::test::VirtualScreen::read_line();
  }
  std::vector<Shot> shots;

 private:
  void shoot(bool for_line) {
    Shot s;
    s.rows.push_back("");
    for (int r = 1; r <= 25; ++r) s.rows.push_back(row(r));
    s.cursor = cursor();
    s.clears = clears();
    s.foreground = foreground();
    s.background = background();
    s.for_line = for_line;
    shots.push_back(std::move(s));
  }
};

// The fault-injecting file system that also keeps each bucket file as the
// sort found it, and the order in which the buckets were sorted.
class WatchedFiles : public hl::test::FaultyFileSystem {
 public:
  using hl::test::FaultyFileSystem::FaultyFileSystem;
  std::string read_at(const std::string& path, long long offset, std::size_t count) override {
    bool bucket = path.size() == 5 && wildcard_match("?.HLF", path);
    if (bucket && offset == 0) {
      sorted_buckets.push_back(path);
      bucket_contents[path] = hl::test::read_all(target(), path);
    }
    return hl::test::FaultyFileSystem::read_at(path, offset, count);
  }
  std::vector<std::string> sorted_buckets;
  std::map<std::string, std::string> bucket_contents;
};

// A station folder of its own with pelmor's fakes and the verbs: the
// fixture of the in-process tests, and a fresh one for each row of a table.
class PelmorStation {
 public:
  explicit PelmorStation(Position start = {5, 1}) : screen(start) {}
  PelmorStation(const PelmorStation&) = delete;
  PelmorStation& operator=(const PelmorStation&) = delete;

  hl::test::Station station;
  PosixFileSystem posix;
  WatchedFiles fs{posix};
  WatchedScreen screen;
  hl::test::FixedClock clock{DateTime{2026, 12, 23, 10, 0, 0}};
  std::map<std::string, std::string> env;
  std::ostringstream out;

  int run_pelmor(const std::string& tail = "") { return run_on(fs, tail); }
  // A run on another file system (a fresh fault injector, say).
  int run_on(FileSystem& files, const std::string& tail) {
    hl::test::ScopedChdir cd(station.dir());
    ProgramContext ctx{files, screen, clock, hl::test::environment_of(env), tail, out};
    return hl::maint::run_pelmor(ctx);
  }
  int run_auto() { return run_pelmor("A"); }
  // An interactive run fed with keys, then typed lines, as the run asks.
  int run_keys(const std::string& keys, const std::vector<std::string>& lines = {}) {
    screen.push_keys(keys);
    for (const auto& l : lines) screen.push_line(l);
    return run_pelmor("");
  }
  // Interactive run in the current directory with the given date mode and
  // no purge: keys for dialogs 1 to 4.
  int run_interactive(char mode) {
    screen.push_keys(std::string("DN") + mode + "N");
    return run_pelmor();
  }
  // Interactive run with mode I and the purge-date entries typed in turn;
  // keys are the answers after the entries (the delete question).
  int run_purge(const std::vector<std::string>& entries, const std::string& keys) {
    screen.push_keys("DNIY" + keys);
    for (const auto& e : entries) screen.push_line(e);
    return run_pelmor();
  }
  void write_lookup(const std::vector<std::string>& lines) { station.write("HLOOKUP.QX", hl::test::crlf(lines)); }
  std::string screen_row(int r) const { return screen.row_trimmed(r); }
  std::vector<std::string> work_files(const std::string& subdir = "") const {
    std::vector<std::string> r;
    for (const auto& f : station.files(subdir))
      if (wildcard_match("*.HLF", f)) r.push_back(f);
    return r;
  }
  // The shot taken at the n-th wait for input that shows text somewhere.
  const WatchedScreen::Shot* shot_showing(const std::string& text, int n = 0) const {
    for (const auto& s : screen.shots)
      for (int r = 1; r <= 25; ++r)
        if (s.row(r).find(text) != std::string::npos && n-- == 0) return &s;
    return nullptr;
  }
  // A clean slate between the rows of a table: an empty station and a fresh screen.
  void clear_station() {
    for (const auto& name : station.files()) station.remove(name);
    screen = hl::test::VirtualScreen{Position{5, 1}};
  }
  int count_tone(int hertz) const {
    int n = 0;
    for (int t : screen.tones()) n += t == hertz;
    return n;
  }
};

class PelmorTest : public ::testing::Test, public PelmorStation {};

}  // namespace hl::maint::test
