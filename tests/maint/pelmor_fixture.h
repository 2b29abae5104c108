// In-process pelmor runs in a fresh station folder, on a virtual screen with
// a fixed clock, through a file system that fails on demand.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "maint/pelmor.h"
#include "tests/support/environment.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl {
inline void PrintTo(const Position& p, std::ostream* os) { *os << "row " << p.row << " column " << p.col; }
}  // namespace hl

namespace hl::maint::test {

inline const std::string kToday = "261223";  // the fixture's clock: 23 December 2026

class PelmorTest : public ::testing::Test {
 protected:
  hl::test::Station station;
  PosixFileSystem posix;
  hl::test::FaultyFileSystem fs{posix};
  hl::test::VirtualScreen screen{Position{5, 1}};
  hl::test::FixedClock clock{DateTime{2026, 12, 23, 10, 0, 0}};
  std::map<std::string, std::string> env;
  std::ostringstream out;

  int run_pelmor(const std::string& tail = "") { return run_on(fs, tail); }
  // A run on another file system (a fresh fault injector, say).
  int run_on(FileSystem& files, const std::string& tail) {
    hl::test::ScopedChdir cd(station.dir());
    PelmorContext ctx{files,
                      screen,
                      clock,
                      hl::test::environment_of(env),
                      tail,
                      out};
    return hl::maint::run_pelmor(ctx);
  }
  void write_lookup(const std::vector<std::string>& lines) { station.write("HLOOKUP.QX", hl::test::crlf(lines)); }
  std::string screen_row(int r) const { return screen.row_trimmed(r); }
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
  // A clean slate between the rows of a table.
  void reset() {
    for (const auto& name : station.files()) station.remove(name);
    screen = hl::test::VirtualScreen{Position{5, 1}};
  }
  int count_tone(int hertz) const {
    int n = 0;
    for (int t : screen.tones()) n += t == hertz;
    return n;
  }
};

}  // namespace hl::maint::test
