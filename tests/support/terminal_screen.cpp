// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/terminal_screen.h"

#include <cstdlib>
#include <sstream>

namespace hl::test {

namespace {

std::vector<int> numbers(const std::string& params) {
  std::vector<int> out;
  std::stringstream in(params);
  // An empty field becomes 0 so later fields keep their place: ";5" gives {0, 5}. An empty string
  // gives an empty vector.
  for (std::string part; std::getline(in, part, ';');) out.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
  return out;
}

// A field that is missing, zero or negative takes the fallback, so "0;5" with final byte H moves
// to row 1, column 5.
int at(const std::vector<int>& v, std::size_t i, int fallback) { return i < v.size() && v[i] > 0 ? v[i] : fallback; }

}  // namespace

TerminalScreen::TerminalScreen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(rows, std::vector<std::string>(columns, " ")), bottom_(rows) {}

std::string TerminalScreen::row(int r) const {
  std::string out;
  for (const auto& c : cells_[r - 1]) out += c;
  std::size_t end = out.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : out.substr(0, end + 1);
}

void TerminalScreen::scroll_up() {
  // Erasing pulls the rows below the region up by one, and the insert pushes them back. With top_
  // 2 and bottom_ 4, row 2 is lost, row 4 turns blank and row 5 stays put.
  cells_.erase(cells_.begin() + (top_ - 1));
  cells_.insert(cells_.begin() + (bottom_ - 1), std::vector<std::string>(columns_, " "));
}

void TerminalScreen::line_feed() {
  // Only the region's last row scrolls. A cursor below the region moves down and then stays on the
  // last row.
  if (row_ == bottom_) scroll_up();
  else if (row_ < rows_) ++row_;
}

void TerminalScreen::put(std::string cell) {
  // The wrap is held back until another character arrives, so filling the last cell of the bottom
  // row does not scroll by itself.
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 1;
    line_feed();
  }
  cells_[row_ - 1][col_ - 1] = std::move(cell);
  if (col_ == columns_) wrap_pending_ = true;
  else ++col_;
}

void TerminalScreen::sequence(char final_byte, const std::string& params) {
  std::vector<int> n = numbers(params);
  switch (final_byte) {
    case 'H':
    case 'f':
      row_ = std::min(at(n, 0, 1), rows_);
      col_ = std::min(at(n, 1, 1), columns_);
      wrap_pending_ = false;
      break;
    case 'J':
      if (at(n, 0, 0) == 2)
        for (auto& r : cells_) r.assign(columns_, " ");
      break;
    case 'K':
      for (int c = col_; c <= columns_; ++c) cells_[row_ - 1][c - 1] = " ";
      break;
    case 'r':
      top_ = at(n, 0, 1);
      bottom_ = at(n, 1, rows_);
      row_ = 1;
      col_ = 1;
      break;
    case 'm':
      // Both an empty parameter list and a lone 0 are resets and are not counted; "0;1" is.
      if (!(n.empty() || (n.size() == 1 && n[0] == 0))) ++colour_changes_;
      break;
    default:
      break;  // a query (6n) and anything else change nothing on the screen
  }
}

void TerminalScreen::feed(std::string_view bytes) {
  for (char ch : bytes) {
    // Bytes gather in a member, so a sequence or character split between two calls is still
    // completed.
    pending_ += ch;
    const std::string& p = pending_;
    auto b = static_cast<unsigned char>(p[0]);
    if (b == 0x1b) {
      if (p.size() < 2) continue;
      if (p[1] == '[') {
        unsigned char last = static_cast<unsigned char>(p.back());
        // The size test is needed because '[' itself lies in the range of final bytes.
        if (p.size() < 3 || last < 0x40 || last > 0x7e) continue;
        // Drops ESC, '[' and the final byte: "\x1b[2;5H" has 6 bytes and leaves the 3 of "2;5".
        sequence(static_cast<char>(last), p.substr(2, p.size() - 3));
      } else if (p[1] == ']') {
        // An OSC string runs to BEL or ESC backslash and is then dropped without touching the
        // cells.
        if (p.back() != '\x07' && !(p.size() >= 2 && p[p.size() - 2] == 0x1b && p.back() == '\\')) continue;
      }
      pending_.clear();
      continue;
    }
    if (b >= 0x80) {
      // The lead byte gives the UTF-8 length: 0xe2 waits for 3 bytes, which then share one cell.
      std::size_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
      if (p.size() < len) continue;
      put(p);
      pending_.clear();
      continue;
    }
    pending_.clear();
    if (ch == '\r') {
      col_ = 1;
      wrap_pending_ = false;
    } else if (ch == '\n') {
      line_feed();
      wrap_pending_ = false;
    } else if (ch == '\b') {
      if (col_ > 1) --col_;
    } else if (b >= 32 && b != 127) {
      put(std::string(1, ch));
    }
  }
}

}  // namespace hl::test
