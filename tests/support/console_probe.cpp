// SPDX-License-Identifier: GPL-3.0-or-later
// A small program that drives the system console the way the programs do,
// so a test can run it under a pseudo-terminal or a pipe and read the bytes.
#include <csignal>
#include <string>

#include "common/console.h"

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  auto console = hl::make_system_console();
  hl::Position start = console->cursor();
  if (mode == "colour") console->set_colors(14, 9);
  console->show_status("SRV>:probe status" + std::string(62, ' '));
  console->show_progress("QX12.MSG   ");
  if (mode == "burst" || mode == "signal" || mode == "scroll") {
    // A run's worth of progress texts, far faster than anyone reads them,
    // with echo lines among them.
    for (int i = 1; i <= 5000; ++i) {
      std::string name = "QX" + std::to_string(i) + ".MSG";
      console->show_progress(name + std::string(11 - name.size(), ' '));
      if (i % 100 == 0) console->write_echo_line("echo line " + std::to_string(i / 100));
    }
    if (mode == "signal") std::raise(SIGTERM);
    if (mode == "scroll") {
      // Lines written at the bottom row scroll the whole screen again.
      console->move_to(hl::kScreenRows, 1);
      console->write_line("after one");
      console->write_line("after two");
    }
    console->move_to(start.row, start.col);
    return 0;
  }
  if (mode == "layout") {
    // What tovrin's run does with the screen: progress, echoed lines, the
    // cursor put back where it was (row 24 counts as 25).
    for (int i = 1; i <= 30; ++i) console->write_echo_line("echo line " + std::to_string(i));
    console->move_to(start.row == hl::kStatusRow ? hl::kScreenRows : start.row, start.col);
    return 0;
  }
  console->write_line("outside \x1b]0;pwned\x07 text \xfb");
  if (mode == "echo")
    for (int i = 1; i <= 30; ++i) console->write_echo_line("echo line " + std::to_string(i));
  if (mode == "key") {
    console->write("key? ");
    int k = console->read_key();
    console->write_line("key=" + std::to_string(k));
  }
  console->begin_error_report();
  console->write_line("error line   ");
  console->move_to(start.row, start.col);
  return 0;
}
