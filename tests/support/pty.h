// Running a program on a pseudo-terminal in a test.
#pragma once

#include <string>

namespace hl::test {

// Opens a pseudo-terminal; returns the master descriptor (-1 on failure) and
// sets slave_name.
int open_pty(std::string& slave_name);

// In a forked child: makes the slave its controlling terminal and its
// standard input, output and error, in a UTF-8 locale.
void become_pty_child(const std::string& slave_name, int master);

}  // namespace hl::test
