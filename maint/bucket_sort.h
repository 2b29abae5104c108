// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting one bucket file within a fixed memory budget: a bucket that fits
// is read and sorted through an index of its lines; a larger one is sorted
// in runs that fit, written to run files and merged. Either way the lines
// come out in ascending byte order, handed one by one to a callback.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "maint/session.h"

namespace hl::maint {

// Bytes of lines plus their index that one sort holds.
inline constexpr std::size_t kSortBudget = std::size_t{4} * 1024 * 1024;
// Read buffers shared by the runs of one merge.
inline constexpr std::size_t kMergeBuffers = std::size_t{1024} * 1024;
inline constexpr const char* kRunFilePrefix = "RUN";  // RUN00001.HLF, ...

using LineSink = std::function<void(std::string_view)>;

// One sort area, taken once and used for every bucket of the run, so the
// memory a run takes is the budget whatever the sizes of its buckets.
class BucketSorter {
 public:
  BucketSorter(Session& s, std::string work_dir, std::size_t budget = kSortBudget);
  ~BucketSorter();
  // Hands every line of the bucket (written by this run: each line ends in
  // CR LF) to sink in ascending byte order. bytes and lines: its size.
  void sort(const std::string& bucket, long long bytes, long long lines, const LineSink& sink);

 private:
  class Area;
  void sort_in_runs(const std::string& bucket, const LineSink& sink);
  Session& s_;
  std::string work_dir_;
  std::size_t budget_;
  std::unique_ptr<Area> area_;
};

}  // namespace hl::maint
