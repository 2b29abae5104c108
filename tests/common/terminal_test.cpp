// SPDX-License-Identifier: GPL-3.0-or-later
// The console layer on a real pseudo-terminal and on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <string>

#include "tests/support/pty.h"
#include "tests/support/station.h"
#include "tests/support/terminal_screen.h"

namespace hl {
namespace {

// Runs the probe on a pseudo-terminal. answer_dsr: reply to the cursor
// query with row 7, column 3. keys: sent once the probe asks for a key;
// interrupt: send Ctrl-C instead.
test::TerminalRun run_on_pty(const std::string& mode, bool answer_dsr, const std::string& keys,
                             bool interrupt = false) {
  test::TerminalOptions options;
  options.answer_row = answer_dsr ? 7 : 0;
  options.answer_column = 3;
  test::TerminalSession probe(CONSOLE_PROBE, {mode}, ".", options);
  if (probe.wait_for("key? ")) {
    usleep(100000);
    if (interrupt) {
      // Check the mode while the probe waits for its key: raw, no echo.
      EXPECT_TRUE(probe.raw_without_echo());
      probe.send("\x03", 0);
    } else {
      probe.send(keys, 0);
    }
  }
  return probe.finish();
}

TEST(TerminalConsole, PositionsTextAndPutsTheCursorBackWhereItWas) {
  test::TerminalRun r = run_on_pty("", true, "");
  EXPECT_NE(r.output.find("\x1b[6n"), std::string::npos);
  EXPECT_NE(r.output.find("\x1b[24;1HSRV>:probe status"), std::string::npos);
  EXPECT_NE(r.output.find("\x1b[24;69HQX12.MSG   "), std::string::npos);
  EXPECT_NE(r.output.find("error line"), std::string::npos);
  // The cursor goes back to the answered position at the end.
  EXPECT_NE(r.output.rfind("\x1b[7;3H"), std::string::npos);
  EXPECT_TRUE(WIFEXITED(r.wait_status) && WEXITSTATUS(r.wait_status) == 0);
}

TEST(TerminalConsole, OutsideTextCannotSendControlSequences) {
  test::TerminalRun r = run_on_pty("", true, "");
  EXPECT_EQ(r.output.find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(r.output.find('\x07'), std::string::npos);
  EXPECT_NE(r.output.find("outside ?]0;pwned? text \xe2\x88\x9a"), std::string::npos);
}

TEST(TerminalConsole, SilentTerminalFallsBackToTheTopLeftCorner) {
  test::TerminalRun r = run_on_pty("", false, "");
  EXPECT_NE(r.output.rfind("\x1b[1;1H"), std::string::npos);
  EXPECT_TRUE(WIFEXITED(r.wait_status) && WEXITSTATUS(r.wait_status) == 0);
}

TEST(TerminalConsole, SingleKeyIsReadRawAndTheModeIsRestored) {
  test::TerminalRun r = run_on_pty("key", true, "y");
  EXPECT_NE(r.output.find("key=121"), std::string::npos);
  EXPECT_EQ(r.output.find("key? y"), std::string::npos);  // no echo
  EXPECT_TRUE(r.canonical_after);
}

TEST(TerminalConsole, InterruptAtAKeyPromptRestoresTheTerminalMode) {
  test::TerminalRun r = run_on_pty("key", true, "", true);
  EXPECT_TRUE(WIFSIGNALED(r.wait_status));
  EXPECT_TRUE(r.canonical_after);
}

// The probe on terminals of many sizes: the 80 by 25 layout where it fits,
// its status row on the terminal's last row but one elsewhere, plain lines
// where it does not fit or the terminal is dumb.
TEST(TerminalConsole, LayoutFollowsTheTerminalSize) {
  struct Row {
    const char* name;
    int rows, columns;
    std::map<std::string, std::string> env;
    int status_row;  // 0: plain lines
  } rows[] = {
      {"size not given", 0, 0, {}, 24},
      {"80 by 25", 25, 80, {}, 24},
      {"80 by 24", 24, 80, {}, 23},
      {"120 by 40", 40, 120, {}, 39},
      {"80 by 50", 50, 80, {}, 49},
      {"60 by 20", 20, 60, {}, 0},
      {"79 by 25", 25, 79, {}, 0},
      {"80 by 23", 23, 80, {}, 0},
      {"dumb terminal", 25, 80, {{"TERM", "dumb"}}, 0},
      {"empty TERM", 25, 80, {{"TERM", ""}}, 24},
  };
  for (const Row& row : rows) {
    test::Station s;
    int answer = row.rows > 0 ? row.rows : 25;  // the cursor on the terminal's last row
    test::TerminalRun r =
        test::run_on_terminal(CONSOLE_PROBE, {"layout"}, s.dir(), row.rows, row.columns, answer, row.env);
    EXPECT_EQ(r.status, 0) << row.name;
    if (row.status_row == 0) {
      EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << row.name;
      EXPECT_NE(r.output.find("SRV>:probe status"), std::string::npos) << row.name;
      EXPECT_NE(r.output.find("echo line 30"), std::string::npos) << row.name;
      continue;
    }
    const int height = row.rows > 0 ? row.rows : 25;
    test::TerminalScreen screen(height, row.columns > 0 ? row.columns : 80);
    screen.feed(r.output);
    EXPECT_EQ(screen.row(row.status_row), std::string("SRV>:probe status") + std::string(51, ' ') + "QX12.MSG")
        << row.name;
    // The echo lines scroll above the status row, the last one just above it.
    EXPECT_EQ(screen.row(row.status_row - 1), "echo line 30") << row.name;
    EXPECT_EQ(screen.row(row.status_row - 2), "echo line 29") << row.name;
    // Back where it started, the terminal's last row, below the status row.
    EXPECT_EQ(screen.cursor_row(), height) << row.name;
  }
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Thousands of progress texts and echo lines among them, as a long run
// gives them: the screen ends as if each had been drawn, with a small part
// of the bytes.
TEST(TerminalConsole, ProgressFieldIsNotRedrawnForEveryTextAndEndsWithTheLast) {
  test::Station s;
  test::TerminalRun r = test::run_on_terminal(CONSOLE_PROBE, {"burst"}, s.dir(), 25, 80, 7);
  ASSERT_EQ(r.status, 0);
  test::TerminalScreen screen(25, 80);
  screen.feed(r.output);
  EXPECT_EQ(screen.row(24), "SRV>:probe status" + std::string(51, ' ') + "QX5000.MSG");
  EXPECT_EQ(screen.row(23), "echo line 50");
  EXPECT_EQ(screen.row(22), "echo line 49");
  EXPECT_EQ(screen.row(1), "echo line 28");
  EXPECT_EQ(screen.cursor_row(), 7);
  EXPECT_EQ(screen.cursor_column(), 1);
  // The probe's first text at once, then no more than a few a second (5000
  // would take minutes at that pace).
  EXPECT_NE(r.output.find("\x1b[24;69HQX12.MSG"), std::string::npos);
  EXPECT_LT(count_of(r.output, "\x1b[24;69H"), 500u);
}

TEST(TerminalConsole, EchoLinesSetTheirScrollRegionOnceAndGiveTheWholeScreenBack) {
  test::Station s;
  test::TerminalRun r = test::run_on_terminal(CONSOLE_PROBE, {"burst"}, s.dir(), 25, 80, 7);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.output, "\x1b[1;23r"), 1u);
  // Left before the program ends, after the last echo line.
  EXPECT_GT(r.output.rfind("\x1b[r"), r.output.rfind("echo line 50"));

  // Lines at the bottom row after the echo lines scroll the whole screen.
  r = test::run_on_terminal(CONSOLE_PROBE, {"scroll"}, s.dir(), 25, 80, 7);
  ASSERT_EQ(r.status, 0);
  test::TerminalScreen screen(25, 80);
  screen.feed(r.output);
  EXPECT_EQ(screen.row(24), "after two");
  EXPECT_EQ(screen.row(23), "after one");
  EXPECT_EQ(screen.row(22), "SRV>:probe status" + std::string(51, ' ') + "QX5000.MSG");
  EXPECT_EQ(screen.row(21), "echo line 50");

  // A program ended by a signal gives the shell the whole screen, the
  // cursor where it was.
  r = test::run_on_terminal(CONSOLE_PROBE, {"signal"}, s.dir(), 25, 80, 7);
  EXPECT_EQ(r.status, 128 + SIGTERM);
  const std::size_t last_echo = r.output.rfind("echo line 50");
  ASSERT_NE(last_echo, std::string::npos);
  EXPECT_NE(r.output.find("\x1b"
                          "7\x1b[r\x1b"
                          "8",
                          last_echo),
            std::string::npos);
}

TEST(TerminalConsole, NoColorDropsTheColoursAndKeepsThePositions) {
  for (bool no_color : {false, true}) {
    test::Station s;
    std::map<std::string, std::string> env;
    if (no_color) env["NO_COLOR"] = "1";
    test::TerminalRun r = test::run_on_terminal(CONSOLE_PROBE, {"colour"}, s.dir(), 25, 80, 7, env);
    test::TerminalScreen screen(25, 80);
    screen.feed(r.output);
    EXPECT_EQ(screen.colour_changes(), no_color ? 0 : 1) << no_color;
    EXPECT_NE(r.output.find("\x1b[24;1HSRV>:probe status"), std::string::npos) << no_color;
    EXPECT_NE(r.output.find("\x1b[24;69HQX12.MSG"), std::string::npos) << no_color;
  }
  // An empty NO_COLOR asks for nothing.
  test::Station s;
  test::TerminalRun r = test::run_on_terminal(CONSOLE_PROBE, {"colour"}, s.dir(), 25, 80, 7, {{"NO_COLOR", ""}});
  test::TerminalScreen screen(25, 80);
  screen.feed(r.output);
  EXPECT_EQ(screen.colour_changes(), 1);
}

TEST(TerminalConsole, CheckMarkFollowsTheLocale) {
  const struct {
    const char* locale;
    const char* shown;
  } rows[] = {{"C.UTF-8", "text \xe2\x88\x9a"}, {"C", "text v"}, {"POSIX", "text v"}};
  for (const auto& row : rows) {
    test::Station s;
    test::TerminalRun r = test::run_on_terminal(CONSOLE_PROBE, {}, s.dir(), 25, 80, 7, {{"LC_ALL", row.locale}});
    EXPECT_NE(r.output.find(row.shown), std::string::npos) << row.locale << ": " << r.output;
    if (std::string(row.locale) != "C.UTF-8") {
      EXPECT_EQ(r.output.find("\xe2\x88\x9a"), std::string::npos) << row.locale;
    }
  }
}

TEST(PlainConsole, LinesWithoutControlSequencesErrorsOnStderr) {
  // The check mark follows the locale: UTF-8 where the locale is, ASCII otherwise.
  const struct {
    const char* locale;
    const char* check_mark;
  } rows[] = {{"C.UTF-8", "\xe2\x88\x9a"}, {"C", "v"}, {"POSIX", "v"}};
  for (const auto& row : rows) {
    test::Station s;
    test::RunResult r = test::run_program(CONSOLE_PROBE, {}, s.dir(), {{"LC_ALL", row.locale}});
    EXPECT_EQ(r.status, 0) << row.locale;
    EXPECT_EQ(r.out, std::string("SRV>:probe status\noutside ?]0;pwned? text ") + row.check_mark + "\n") << row.locale;
    EXPECT_EQ(r.err, "error line\n") << row.locale;
  }
}

TEST(PlainConsole, KeysComeFromStandardInputOneByteEach) {
  test::Station s;
  test::RunResult r = test::run_program(CONSOLE_PROBE, {"key"}, s.dir(), {}, "\n");
  EXPECT_NE(r.out.find("key=13"), std::string::npos);
  test::RunResult none = test::run_program(CONSOLE_PROBE, {"key"}, s.dir());
  EXPECT_NE(none.out.find("key=-1"), std::string::npos);
}

}  // namespace
}  // namespace hl
