// In-process pelmor runs in a fresh station folder, on a virtual screen with
// a fixed clock, through a file system that fails on demand.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "maint/commands.h"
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

// Records every command line and passes it on (or not, when next is null).
class RecordingCommandRunner : public CommandRunner {
 public:
  explicit RecordingCommandRunner(CommandRunner* next = nullptr) : next_(next) {}
  void pass_to(CommandRunner* next) { next_ = next; }
  int run(const std::string& line) override {
    lines.push_back(line);
    return next_ ? next_->run(line) : 0;
  }
  std::vector<std::string> lines;

 private:
  CommandRunner* next_;
};

class PelmorTest : public ::testing::Test {
 protected:
  hl::test::Station station;
  PosixFileSystem posix;
  hl::test::FaultyFileSystem fs{posix};
  hl::test::VirtualScreen screen{Position{5, 1}};
  hl::test::FixedClock clock{DateTime{2026, 12, 23, 10, 0, 0}};
  RecordingCommandRunner commands;
  std::map<std::string, std::string> env;
  std::ostringstream out;

  int run_pelmor(const std::string& tail = "") { return run_on(fs, tail); }
  // A run on another file system (a fresh fault injector, say).
  int run_on(FileSystem& files, const std::string& tail) {
    hl::test::ScopedChdir cd(station.dir());
    InProcessCommandRunner sorter{files, screen};
    commands.pass_to(&sorter);
    PelmorContext ctx{files,
                      screen,
                      clock,
                      commands,
                      hl::test::environment_of(env),
                      tail,
                      out};
    return hl::maint::run_pelmor(ctx);
  }
  void write_lookup(const std::vector<std::string>& lines) { station.write("HLOOKUP.QX", hl::test::crlf(lines)); }
  std::string screen_row(int r) const { return screen.row_trimmed(r); }
};

}  // namespace hl::maint::test
