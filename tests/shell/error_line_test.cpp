// SPDX-License-Identifier: GPL-3.0-or-later
// The one line on standard error that names a failure: "tovrin: FILE:
// message", "pelmor: FILE: message". It is left out when standard error is
// the terminal the row-12 screen is on, so the screen stays as drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "common/program_shell.h"
#include "maint/pelmor.h"
#include "scanner/run.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/pty.h"
#include "tests/support/station.h"
#include "tests/support/virtual_screen.h"

namespace hl::test {
namespace {

std::optional<std::string> no_variable(const std::string&) { return std::nullopt; }

// tovrin in process on st; what it wrote on standard error.
std::string tovrin_error_line(const Station& st, bool err_is_screen) {
  ScopedChdir here(st.dir());
  PosixFileSystem fs;
  VirtualScreen screen;
  FixedClock clock;
  AbsentService service;
  std::ostringstream out, err;
  TovrinContext ctx{{fs, screen, clock, no_variable, "", out, nullptr, err, err_is_screen}, service};
  EXPECT_NE(run_tovrin(ctx), 0);
  EXPECT_EQ(screen.row(12).substr(11, 17), "Execution Error #");
  return err.str();
}

std::string pelmor_error_line(const Station& st, bool err_is_screen) {
  ScopedChdir here(st.dir());
  PosixFileSystem fs;
  VirtualScreen screen;
  FixedClock clock;
  std::ostringstream out, err;
  ProgramContext ctx{fs, screen, clock, no_variable, "A", out, nullptr, err, err_is_screen};
  EXPECT_NE(maint::run_pelmor(ctx), 0);
  EXPECT_EQ(screen.row(12).substr(11, 17), "Execution Error #");
  return err.str();
}

TEST(ErrorLine, NamesTheProgramTheFileAndTheMessage) {
  const struct {
    const char* row;
    std::function<void(Station&)> build;
    bool pelmor;
    std::string line;
  } cases[] = {
      {"tovrin without PARMS.QX", [](Station&) {}, false, "tovrin: PARMS.QX: File NOT found   { PARMS.QX }\n"},
      // The line names the folder that is missing, where the report names
      // the MSG_FILE setting or nothing.
      {"tovrin with a missing message folder and no MSG_FILE",
       [](Station& s) {
         s.write("PARMS.QX", crlf({"H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=NOWHERE/"}));
       },
       false, "tovrin: NOWHERE/: Path not found\n"},
      {"tovrin with a missing message folder",
       [](Station& s) {
         s.write("PARMS.QX", crlf({"H_LOOKUP_FILE=HLOOKUP.QX", "MSG_FILE=QX*.MSG", "MSG_DIR=NOWHERE/"}));
       },
       false, "tovrin: NOWHERE/: Path not found\n"},
      // The report and the line both name the state file.
      {"tovrin with a folder where LAST.HDR should be",
       [](Station& s) {
         s.write("PARMS.QX", crlf({"H_LOOKUP_FILE=HLOOKUP.QX", "MSG_DIR=MAIL/"}));
         s.make_dir("LAST.HDR");
       },
       false, "tovrin: LAST.HDR: Path/File access error\n"},
      {"pelmor A without HLOOKUP.QX", [](Station&) {}, true, "pelmor: HLOOKUP.QX: File NOT found   { HLOOKUP.QX }\n"},
  };
  for (const auto& c : cases) {
    for (bool err_is_screen : {false, true}) {
      Station st;
      c.build(st);
      std::string line = c.pelmor ? pelmor_error_line(st, err_is_screen) : tovrin_error_line(st, err_is_screen);
      EXPECT_EQ(line, err_is_screen ? "" : c.line) << c.row << (err_is_screen ? ", standard error on the screen" : "");
    }
  }
}

// tovrin without PARMS.QX on a pseudo-terminal; with err_to_pipe its
// standard error goes to a pipe instead. Returns what the terminal showed
// and what the pipe got.
struct PipedRun {
  std::string screen, err;
  int status = -1;
};

PipedRun tovrin_on_terminal(const Station& st, bool err_to_pipe) {
  int pipe_fds[2];
  EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  TerminalOptions options;
  options.answer_column = 3;  // the cursor stands at row 7, column 3
  if (err_to_pipe) options.error_fd = pipe_fds[1];
  TerminalSession tovrin(TOVRIN_BINARY, {}, st.dir(), options);
  close(pipe_fds[1]);
  TerminalRun run = tovrin.finish();
  PipedRun r{run.output, "", run.status};
  char buf[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  return r;
}

TEST(ErrorLine, LeftOutWhenStandardErrorIsTheTerminalOfTheScreen) {
  Station st;
  PipedRun r = tovrin_on_terminal(st, false);
  EXPECT_EQ(r.status, 53);
  EXPECT_NE(r.screen.find("\x1b[12;12HExecution Error # 53  File NOT found   { PARMS.QX }"), std::string::npos)
      << r.screen;
  EXPECT_EQ(r.screen.find("tovrin: "), std::string::npos) << r.screen;
  // The run ends with the cursor back where it stood.
  EXPECT_EQ(r.screen.substr(r.screen.size() - 6), "\x1b[7;3H");
}

TEST(ErrorLine, WrittenWhenStandardErrorGoesElsewhere) {
  Station st;
  PipedRun r = tovrin_on_terminal(st, true);
  EXPECT_EQ(r.status, 53);
  EXPECT_NE(r.screen.find("\x1b[12;12HExecution Error # 53  File NOT found   { PARMS.QX }"), std::string::npos)
      << r.screen;
  EXPECT_EQ(r.screen.find("tovrin: "), std::string::npos) << r.screen;
  EXPECT_EQ(r.err, "tovrin: PARMS.QX: File NOT found   { PARMS.QX }\n");
}

}  // namespace
}  // namespace hl::test
