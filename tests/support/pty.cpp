// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/environment.h"
#include "tests/support/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hl::test {

int open_pty(std::string& slave_name) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  grantpt(master);
  unlockpt(master);
  slave_name = ptsname(master);
  return master;
}

void become_pty_child(const std::string& slave_name, int master) {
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

}  // namespace hl::test

#include <poll.h>
#include <sys/wait.h>

namespace hl::test {

void set_window_size(int master, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master, TIOCSWINSZ, &size);
}

TerminalRun run_on_terminal(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                            int rows, int columns, int answer_row, const std::map<std::string, std::string>& env) {
  TerminalRun r;
  std::string slave_name;
  int master = open_pty(slave_name);
  if (master < 0) return r;
  if (rows > 0) set_window_size(master, rows, columns);
  pid_t pid = fork();
  if (pid == 0) {
    become_pty_child(slave_name, master);
    if (chdir(dir.c_str()) != 0) _exit(126);
    apply_in_child(env);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  bool answered = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    r.output.append(buf, static_cast<std::size_t>(n));
    if (!answered && r.output.find("\x1b[6n") != std::string::npos) {
      answered = true;
      std::string reply = "\x1b[" + std::to_string(answer_row) + ";1R";
      ssize_t w = write(master, reply.data(), reply.size());
      (void)w;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(master);
  return r;
}

}  // namespace hl::test
