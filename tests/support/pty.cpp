// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace hl::test {

// Runs a program on a pseudo-terminal: the constructor opens the pair and forks, and the child
// takes the slave side as its terminal while the parent keeps the master. Output enters through
// read_some, which gathers it in run_.output and answers the cursor query; wait_for and finish
// both loop on it. finish reaps the child and sets pid_ to -1, which tells the destructor that
// there is nothing left to kill.
int open_pty(std::string& slave_name) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  grantpt(master);
  unlockpt(master);
  slave_name = ptsname(master);
  return master;
}

void become_pty_child(const std::string& slave_name, int master) {
  // A new session must come first: only a session leader without a controlling terminal can take
  // one with TIOCSCTTY.
  setsid();
  int slave = open(slave_name.c_str(), O_RDWR);
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  close(master);
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
}

void set_window_size(int master, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master, TIOCSWINSZ, &size);
}

namespace {

bool line_mode_with_echo(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

// The session leader of TerminalOptions::job_control.
[[noreturn]] void lead_the_job(const std::string& program, const std::vector<std::string>& args) {
  pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    exec_program(program, args);
  }
  // Parent and child both set the group, so it exists before tcsetpgrp here and before exec there,
  // whichever runs first.
  setpgid(job, job);
  // Once the job holds the foreground, this leader is a background process that still writes to
  // the terminal, and SIGTTOU could stop it. It is ignored only after the fork, because the job
  // would keep an ignored signal through exec.
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(0, job);
  int status = 0;
  int stopped_cooked = 0;
  while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
    // One stop in line mode with echo makes the sum 1, the single value that adds nothing to the
    // exit code below. No stop (0), two such stops (2) or a stop in another mode (100) add 10, so
    // exit code 3 becomes 13.
    stopped_cooked += line_mode_with_echo(0) ? 1 : 100;
    ssize_t w = write(1, kContinued, std::strlen(kContinued));
    (void)w;
    kill(-job, SIGCONT);
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 64;
  _exit(code + (stopped_cooked == 1 ? 0 : 10));
}

}  // namespace

TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& dir, const TerminalOptions& options)
    : answer_row_(options.answer_row), answer_column_(options.answer_column) {
  master_ = open_pty(slave_name_);
  if (master_ < 0) return;
  // Set before the fork, so the program finds the size at its first look.
  if (options.rows > 0) set_window_size(master_, options.rows, options.columns);
  pid_ = fork();
  if (pid_ == 0) {
    become_pty_child(slave_name_, master_);
    if (options.error_fd >= 0) dup2(options.error_fd, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    apply_in_child(options.env);
    if (options.job_control) lead_the_job(program, args);
    exec_program(program, args);
  }
}

TerminalSession::~TerminalSession() {
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool TerminalSession::read_some() {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, 10000) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  run_.output.append(buf, static_cast<std::size_t>(n));
  // The whole output is searched, so a query split between two reads is still found. Row 7 and
  // column 1 give ESC [7;1R, sent once per session.
  if (answer_row_ > 0 && !answered_ && run_.output.find("\x1b[6n") != std::string::npos) {
    answered_ = true;
    std::string reply = "\x1b[" + std::to_string(answer_row_) + ";" + std::to_string(answer_column_) + "R";
    ssize_t w = write(master_, reply.data(), reply.size());
    (void)w;
  }
  return true;
}

// Counts from the start of the session, not from the last call, so waiting for a prompt's second
// showing needs times = 2. Overlapping matches count too.
bool TerminalSession::wait_for(const std::string& part, std::size_t times) {
  auto count = [&] {
    std::size_t n = 0;
    for (std::size_t at = run_.output.find(part); at != std::string::npos; at = run_.output.find(part, at + 1)) ++n;
    return n;
  };
  while (count() < times)
    if (!read_some()) return false;
  return true;
}

void TerminalSession::send(const std::string& bytes, int after_ms) {
  usleep(static_cast<useconds_t>(after_ms) * 1000);
  ssize_t w = write(master_, bytes.data(), bytes.size());
  (void)w;
}

bool TerminalSession::raw_without_echo() const {
  int slave = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  bool got = slave >= 0 && tcgetattr(slave, &t) == 0;
  if (slave >= 0) close(slave);
  return got && (t.c_lflag & (ICANON | ECHO)) == 0;
}

TerminalRun TerminalSession::finish() {
  // Drained before waitpid, because a program blocked on a full terminal buffer would never exit.
  while (read_some()) {
  }
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    run_.wait_status = status;
    run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int slave = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  run_.canonical_after = slave >= 0 && line_mode_with_echo(slave);
  if (slave >= 0) close(slave);
  return run_;
}

TerminalRun run_on_terminal(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                            int rows, int columns, int answer_row, const EnvChanges& env) {
  TerminalOptions options;
  options.rows = rows;
  options.columns = columns;
  options.answer_row = answer_row;
  options.env = env;
  return TerminalSession(program, args, dir, options).finish();
}

}  // namespace hl::test
