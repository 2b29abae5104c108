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
