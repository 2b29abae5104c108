// SPDX-License-Identifier: GPL-3.0-or-later
// Lines from memory, for the readers that take a LineReader.
#pragma once

#include <string>
#include <vector>

#include "common/file_system.h"

namespace hl::test {

class LineSource : public LineReader {
 public:
  explicit LineSource(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  bool next_line(std::string& line) override {
    if (next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
  }
  std::size_t taken() const { return next_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

}  // namespace hl::test
