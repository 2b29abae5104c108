// SPDX-License-Identifier: GPL-3.0-or-later
// The real pelmor binary on a pseudo-terminal: single keys without Enter,
// keys that send several bytes, Ctrl-C and Ctrl-Z at a prompt.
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

namespace hl::maint::test {
namespace {

constexpr const char* kQuestionOne = "<A>nother directory or <Q>uit ? ";
constexpr const char* kBanner = "Pelmor V2.13B ";
constexpr const char* kContinued = "[continued]";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool canonical_with_echo(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

// pelmor in a station folder on a pseudo-terminal. With job_control, a
// small session leader runs it in a process group of its own, as a shell
// does, so that Ctrl-Z really stops it; the leader then checks the
// terminal mode, writes kContinued and lets it go on.
class PtyPelmor {
 public:
  PtyPelmor(const std::string& dir, bool job_control = false) {
    master_ = hl::test::open_pty(slave_name_);
    pid_ = fork();
    if (pid_ == 0) child(dir, job_control);
  }
  ~PtyPelmor() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  // Reads until part has been written times times in all; false after
  // five seconds without it.
  bool wait_for(const std::string& part, std::size_t times = 1) {
    while (count_of(output, part) < times)
      if (!read_some()) return false;
    return true;
  }
  void send(const std::string& bytes) {
    usleep(50000);  // the prompt is written before the key is read
    ssize_t w = write(master_, bytes.data(), bytes.size());
    (void)w;
  }
  // Reads to the end and returns the wait status; canonical_after tells
  // how the terminal was left.
  int finish() {
    while (read_some()) {
    }
    int status = -1;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    int slave = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
    canonical_after = slave >= 0 && canonical_with_echo(slave);
    if (slave >= 0) close(slave);
    return status;
  }

  std::string output;
  bool canonical_after = false;

 private:
  bool read_some() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output.append(buf, static_cast<std::size_t>(n));
    // The cursor query at start: answer row 7, column 3.
    if (!answered_ && output.find("\x1b[6n") != std::string::npos) {
      answered_ = true;
      ssize_t w = write(master_, "\x1b[7;3R", 6);
      (void)w;
    }
    return true;
  }

  [[noreturn]] void child(const std::string& dir, bool job_control) {
    hl::test::become_pty_child(slave_name_, master_);
    if (chdir(dir.c_str()) != 0) _exit(126);
    unsetenv("TEMP");
    if (!job_control) run_pelmor();
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      run_pelmor();
    }
    setpgid(job, job);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, job);
    int status = 0;
    int stopped_cooked = 0;
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
      stopped_cooked += canonical_with_echo(0) ? 1 : 100;
      ssize_t w = write(1, kContinued, std::string(kContinued).size());
      (void)w;
      kill(-job, SIGCONT);
    }
    // The job's own status, plus 10 when a stop left the terminal raw.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 64;
    _exit(code + (stopped_cooked == 1 ? 0 : 10));
  }
  [[noreturn]] static void run_pelmor() {
    execl(PELMOR_BINARY, PELMOR_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }

  int master_ = -1;
  std::string slave_name_;
  pid_t pid_ = -1;
  bool answered_ = false;
};

class PelmorTerminal : public ::testing::Test {
 protected:
  void SetUp() override { station.write("HLOOKUP.QX", "N0XYZ .#A 940101\r\n"); }
  hl::test::Station station;
};

TEST_F(PelmorTerminal, KeysWorkWithoutEnterAndEveryKeystrokeIsOneKey) {
  PtyPelmor p(station.dir());
  ASSERT_TRUE(p.wait_for(kQuestionOne)) << p.output;
  p.send("\x1b[D");  // Left arrow: an other key, not "D"
  ASSERT_TRUE(p.wait_for(kQuestionOne, 2)) << p.output;
  p.send("\xc3\xa4");  // one character, two bytes
  ASSERT_TRUE(p.wait_for(kQuestionOne, 3)) << p.output;
  p.send("\x1bOP");  // F1
  ASSERT_TRUE(p.wait_for(kQuestionOne, 4)) << p.output;
  p.send("q");
  int status = p.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(count_of(p.output, kBanner), 4u);
  EXPECT_EQ(p.output.find("Do you wish to input a Filename.ext"), std::string::npos);
  EXPECT_TRUE(p.canonical_after);
  // The quit clears the screen and puts the cursor back where the run started.
  EXPECT_EQ(p.output.substr(p.output.rfind("\x1b[2J")).rfind("\x1b[2J\x1b[H\x1b[7;3H", 0), 0u);
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

TEST_F(PelmorTerminal, CtrlCAtAPromptGivesTheTerminalBackWithItsColours) {
  PtyPelmor p(station.dir());
  ASSERT_TRUE(p.wait_for(kQuestionOne)) << p.output;
  EXPECT_NE(p.output.find("\x1b[93;104m"), std::string::npos);  // yellow on light blue
  p.send("\x03");
  int status = p.finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(p.canonical_after);
  std::size_t reset = p.output.rfind("\x1b[0m");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_GT(reset, p.output.rfind("\x1b[93;104m"));
}

TEST_F(PelmorTerminal, CtrlZAtAPromptHandsBackACookedTerminalAndResumesRaw) {
  PtyPelmor p(station.dir(), true);
  ASSERT_TRUE(p.wait_for(kQuestionOne)) << p.output;
  p.send("\x1a");
  ASSERT_TRUE(p.wait_for(kContinued)) << p.output;
  p.send("q");  // no Enter: the prompt reads single keys again
  int status = p.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << p.output;
  EXPECT_TRUE(p.canonical_after);
  // Colours reset for the shell while stopped, and set again after.
  std::size_t stop = p.output.find(kContinued);
  EXPECT_NE(p.output.rfind("\x1b[0m", stop), std::string::npos);
  EXPECT_NE(p.output.find("\x1b[93;104m", stop), std::string::npos);
}

}  // namespace
}  // namespace hl::maint::test
