// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/virtual_screen.h"

namespace hl::test {

VirtualScreen::VirtualScreen(Position start) : pos_(start) {
  for (auto& r : cells_) r.fill(' ');
}

// Clamps both coordinates into the grid, because put() indexes the cells without a check of its
// own.
void VirtualScreen::move_to(int row, int col) {
  pos_ = {row < 1 ? 1 : (row > kScreenRows ? kScreenRows : row),
          col < 1 ? 1 : (col > kScreenColumns ? kScreenColumns : col)};
}

void VirtualScreen::clear() {
  for (auto& r : cells_) r.fill(' ');
  pos_ = {1, 1};
  clears_++;
}

void VirtualScreen::set_colors(int foreground, int background) {
  fg_ = foreground;
  bg_ = background;
}

void VirtualScreen::write(std::string_view text) {
  // Logged before the loop, since put() moves pos_. The log keeps the raw text, while the cells
  // get '?' for control characters.
  writes_.push_back({pos_, std::string(text)});
  for (unsigned char c : text) put(c);
}

void VirtualScreen::put(unsigned char c) {
  // What the sysop sees: control characters never reach the screen raw.
  if (c < 32 || c == 127) c = '?';
  cells_[pos_.row - 1][pos_.col - 1] = static_cast<char>(c);
  // Wraps as soon as the last column is filled, so a character in the last cell of the bottom row
  // scrolls the screen at once.
  if (++pos_.col > kScreenColumns) {
    pos_.col = 1;
    next_row();
  }
}

void VirtualScreen::next_row() {
  if (pos_.row < kScreenRows) {
    ++pos_.row;
    return;
  }
  // On the last row the contents move up and pos_.row stays as it is.
  for (int r = 0; r + 1 < kScreenRows; ++r) cells_[r] = cells_[r + 1];
  cells_[kScreenRows - 1].fill(' ');
}

void VirtualScreen::write_echo_line(std::string_view text) {
  echo_lines_.emplace_back(text);
  // Only rows 1 to kLastEchoRow scroll; the rows below keep their text and the cursor does not
  // move.
  for (int r = 0; r + 1 < kLastEchoRow; ++r) cells_[r] = cells_[r + 1];
  cells_[kLastEchoRow - 1].fill(' ');
  writes_.push_back({{kLastEchoRow, 1}, std::string(text)});
  // Text past the last column is cut from the cells, but echo_lines_ and writes_ hold it whole.
  for (std::size_t i = 0; i < text.size() && i < static_cast<std::size_t>(kScreenColumns); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    cells_[kLastEchoRow - 1][i] = static_cast<char>(c < 32 || c == 127 ? '?' : c);
  }
}

void VirtualScreen::end_line() {
  pos_.col = 1;
  next_row();
}

int VirtualScreen::read_key() {
  // Running out of scripted keys returns kEndOfInput and does not add to keys_read_.
  if (keys_.empty()) return kEndOfInput;
  int k = keys_.front();
  keys_.pop_front();
  keys_read_++;
  return k;
}

std::optional<std::string> VirtualScreen::read_line() {
  if (lines_.empty()) return std::nullopt;
  std::string line = lines_.front();
  lines_.pop_front();
  // Shows the typed line at the cursor as a console would, so it also lands in writes_ and wrote()
  // can find it.
  write(line);
  end_line();
  return line;
}

void VirtualScreen::push_keys(std::string_view keys) {
  // Each '\r' and each '\n' becomes its own Enter, so "\r\n" queues two.
  for (unsigned char c : keys) keys_.push_back(c == '\r' || c == '\n' ? kEnterKey : c);
}

void VirtualScreen::push_line(std::string line) { lines_.push_back(std::move(line)); }

std::string VirtualScreen::row(int r) const { return std::string(cells_[r - 1].begin(), cells_[r - 1].end()); }

std::string VirtualScreen::row_trimmed(int r) const {
  std::string s = row(r);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string VirtualScreen::text_at(int r, int c, int len) const { return row(r).substr(c - 1, len); }

bool VirtualScreen::wrote(std::string_view text) const {
  // The text must lie within a single write; a phrase split over two calls is not found.
  for (const auto& w : writes_)
    if (w.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace hl::test
