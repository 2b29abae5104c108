// SPDX-License-Identifier: GPL-3.0-or-later
// An 80 by 25 screen in memory with scripted keys and typed lines, so a test
// can read what the sysop would see at any row and column after a run.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "common/console.h"

namespace hl::test {

class VirtualScreen : public Console {
 public:
  struct Write {
    Position at;
    std::string text;
  };

  explicit VirtualScreen(Position start = {1, 1});

  Position cursor() override { return pos_; }
  void move_to(int row, int col) override;
  void clear() override;
  void set_colors(int foreground, int background) override;
  void write(std::string_view text) override;
  void end_line() override;
  void show_status(std::string_view text) override { write_at(kStatusRow, 1, text); }
  void show_progress(std::string_view text) override {
    write_at(kStatusRow, kProgressColumn, text);
    progress_.emplace_back(text);
  }
  void write_echo_line(std::string_view text) override;
  void begin_error_report() override { error_reports_++; }
  void bell() override { bells_++; }
  void tone(int hertz) override { tones_.push_back(hertz); }
  int read_key() override;
  std::optional<std::string> read_line() override;
  bool keeps_every_line() const override { return false; }

  // Script the input: keys are taken one byte each; "\r" is Enter.
  void push_keys(std::string_view keys);
  void push_line(std::string line);

  // Row r (1-based) as 80 characters.
  std::string row(int r) const;
  // Row r with its trailing blanks removed.
  std::string row_trimmed(int r) const;
  // len characters from row r, column c.
  std::string text_at(int r, int c, int len) const;
  // Every text written, with the position it was written at, in order.
  const std::vector<Write>& writes() const { return writes_; }
  // Every echo line, in order.
  const std::vector<std::string>& echo_lines() const { return echo_lines_; }
  // Every text shown in the progress field, in order.
  const std::vector<std::string>& progress() const { return progress_; }
  // True when some write, in order, contains each of the texts.
  bool wrote(std::string_view text) const;

  int bells() const { return bells_; }
  const std::vector<int>& tones() const { return tones_; }
  int clears() const { return clears_; }
  int error_reports() const { return error_reports_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  std::size_t keys_left() const { return keys_.size(); }
  std::size_t lines_left() const { return lines_.size(); }
  int keys_read() const { return keys_read_; }

 private:
  void put(unsigned char c);
  void next_row();

  std::array<std::array<char, kScreenColumns>, kScreenRows> cells_;
  Position pos_;
  int fg_ = 7, bg_ = 0;
  std::vector<Write> writes_;
  std::vector<std::string> progress_;
  std::vector<std::string> echo_lines_;
  std::deque<int> keys_;
  std::deque<std::string> lines_;
  int bells_ = 0, clears_ = 0, error_reports_ = 0, keys_read_ = 0;
  std::vector<int> tones_;
};

}  // namespace hl::test
