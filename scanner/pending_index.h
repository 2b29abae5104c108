// SPDX-License-Identifier: GPL-3.0-or-later
// The reconciliation's own index of the call signs it still looks for; not
// for use outside scanner/reconcile.cpp and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scanner/harvest.h"

namespace hl {

// The pending rows of the station table by call sign, built once a run.
class PendingIndex {
 public:
  explicit PendingIndex(const StationTable& table);
  // Adds to found the rows from index first on (0 for all) whose call sign
  // followed by a blank begins a line of text.
  void collect(std::string_view text, std::size_t first, std::set<std::size_t>& found) const;

 private:
  // A call sign of up to kShortCall bytes as one number: its bytes, the
  // first lowest, and its length in the top byte.
  static constexpr std::size_t kShortCall = 7;
  static std::uint64_t short_key(std::string_view call);
  // Most lines of a piece begin with no pending call: a bit per hash of the
  // short pending calls turns them away before the map is asked.
  static constexpr int kSketchShift = 16;
  static constexpr std::size_t kSketchBits = std::size_t{1} << kSketchShift;
  static std::size_t sketch(std::uint64_t key);
  void add_rows_of(std::uint64_t key, std::size_t first, std::set<std::size_t>& found) const;
  void collect_long(std::string_view text, std::size_t at, std::size_t first, std::set<std::size_t>& found) const;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::unordered_map<std::uint64_t, std::vector<std::size_t>> short_rows_;
  // Longer call signs, which no station table the harvest makes holds.
  std::unordered_map<std::string, std::vector<std::size_t>, Hash, std::equal_to<>> long_rows_;
  std::vector<std::uint64_t> seen_ = std::vector<std::uint64_t>(kSketchBits / 64);
  std::size_t longest_ = 0;
};

}  // namespace hl
