// SPDX-License-Identifier: GPL-3.0-or-later
// What a terminal shows after a program's output: a small emulator of the
// sequences the console writes (cursor moves, clears, scroll regions, line
// ends, wrapping), so a test can read the rows a sysop would see.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hl::test {

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns);

  void feed(std::string_view bytes);

  // Row r (from 1) without trailing blanks; the cells hold UTF-8 characters.
  std::string row(int r) const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return col_; }
  // How many colour (SGR) sequences other than a reset were written.
  int colour_changes() const { return colour_changes_; }

 private:
  void sequence(char final_byte, const std::string& params);
  void put(std::string cell);
  void line_feed();
  void scroll_up();

  int rows_, columns_;
  std::vector<std::vector<std::string>> cells_;
  int row_ = 1, col_ = 1;
  bool wrap_pending_ = false;
  int top_ = 1, bottom_;
  int colour_changes_ = 0;
  std::string pending_;  // an unfinished sequence or character
};

}  // namespace hl::test
