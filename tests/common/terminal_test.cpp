// The console layer on a real pseudo-terminal and on a pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty.h"
#include "tests/support/station.h"

namespace hl {
namespace {

struct PtyRun {
  std::string output;
  int status = -1;
  bool canonical_after = false;
};

// Runs the probe on a pseudo-terminal. answer_dsr: reply to the cursor
// query with row 7, column 3. keys: sent once the probe asks for a key;
// interrupt: send Ctrl-C instead.
PtyRun run_on_pty(const std::string& mode, bool answer_dsr, const std::string& keys, bool interrupt = false) {
  PtyRun r;
  std::string slave_name;
  int master = test::open_pty(slave_name);
  EXPECT_GE(master, 0);
  pid_t pid = fork();
  if (pid == 0) {
    test::become_pty_child(slave_name, master);
    execl(CONSOLE_PROBE, CONSOLE_PROBE, mode.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool answered = false, sent = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    r.output.append(buf, static_cast<std::size_t>(n));
    if (answer_dsr && !answered && r.output.find("\x1b[6n") != std::string::npos) {
      answered = true;
      ssize_t w = write(master, "\x1b[7;3R", 6);
      (void)w;
    }
    if (!sent && r.output.find("key? ") != std::string::npos) {
      sent = true;
      usleep(100000);
      if (interrupt) {
        // Check the mode while the probe waits for its key: raw, no echo.
        int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(slave, &t);
        close(slave);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        ssize_t w = write(master, "\x03", 1);
        (void)w;
      } else {
        ssize_t w = write(master, keys.data(), keys.size());
        (void)w;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = status;
  int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    termios t{};
    if (tcgetattr(slave, &t) == 0) r.canonical_after = (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
    close(slave);
  }
  close(master);
  return r;
}

TEST(TerminalConsole, PositionsTextAndPutsTheCursorBackWhereItWas) {
  PtyRun r = run_on_pty("", true, "");
  EXPECT_NE(r.output.find("\x1b[6n"), std::string::npos);
  EXPECT_NE(r.output.find("\x1b[24;1HSRV>:probe status"), std::string::npos);
  EXPECT_NE(r.output.find("\x1b[24;69HQX12.MSG   "), std::string::npos);
  EXPECT_NE(r.output.find("error line"), std::string::npos);
  // The cursor goes back to the answered position at the end.
  EXPECT_NE(r.output.rfind("\x1b[7;3H"), std::string::npos);
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
}

TEST(TerminalConsole, OutsideTextCannotSendControlSequences) {
  PtyRun r = run_on_pty("", true, "");
  EXPECT_EQ(r.output.find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(r.output.find('\x07'), std::string::npos);
  EXPECT_NE(r.output.find("outside ?]0;pwned? text \xe2\x88\x9a"), std::string::npos);
}

TEST(TerminalConsole, SilentTerminalFallsBackToTheTopLeftCorner) {
  PtyRun r = run_on_pty("", false, "");
  EXPECT_NE(r.output.rfind("\x1b[1;1H"), std::string::npos);
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
}

TEST(TerminalConsole, SingleKeyIsReadRawAndTheModeIsRestored) {
  PtyRun r = run_on_pty("key", true, "y");
  EXPECT_NE(r.output.find("key=121"), std::string::npos);
  EXPECT_EQ(r.output.find("key? y"), std::string::npos);  // no echo
  EXPECT_TRUE(r.canonical_after);
}

TEST(TerminalConsole, InterruptAtAKeyPromptRestoresTheTerminalMode) {
  PtyRun r = run_on_pty("key", true, "", true);
  EXPECT_TRUE(WIFSIGNALED(r.status));
  EXPECT_TRUE(r.canonical_after);
}

TEST(PlainConsole, LinesWithoutControlSequencesErrorsOnStderr) {
  test::Station s;
  test::RunResult r = test::run_program(CONSOLE_PROBE, {}, s.dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "SRV>:probe status\noutside ?]0;pwned? text \xe2\x88\x9a\n");
  EXPECT_EQ(r.err, "error line\n");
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
