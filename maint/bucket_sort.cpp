// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/bucket_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <queue>
#include <vector>

#include "hfile/entry.h"
#include "maint/buckets.h"
#include "maint/chunked_lines.h"

namespace hl::maint {

namespace {

// One line of the sort area: its first eight bytes as a number that orders
// as the bytes do (so most comparisons never touch the text), and where the
// line stands.
struct IndexEntry {
  // Two 32-bit fields beside the prefix keep an entry small; each line in memory costs one entry
  // on top of its text.
  std::uint64_t prefix;
  std::uint32_t offset;
  std::uint32_t length;
};

// The first byte lands in the highest place, and bytes count as unsigned, as they do when string
// views are compared. A short line is filled up with zeros, so "A" and "A" followed by a zero byte
// get the same number; Area::sort settles such ties on the full text.
std::uint64_t prefix_of(std::string_view line) {
  std::uint64_t p = 0;
  std::size_t n = std::min<std::size_t>(line.size(), 8);
  for (std::size_t i = 0; i < 8; ++i) p = (p << 8) | (i < n ? static_cast<unsigned char>(line[i]) : 0u);
  return p;
}

std::string run_file(const std::string& work_dir, std::size_t n) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%05zu", kRunFilePrefix, n);
  return work_dir + name + kBucketExtension;
}

}  // namespace

// One block of memory: the lines grow from its front, their index from its
// back, so neither can take the other's room.
class BucketSorter::Area {
 public:
  explicit Area(std::size_t bytes)
      : entries_(bytes / sizeof(IndexEntry)),
        block_(new IndexEntry[entries_]),
        text_(reinterpret_cast<char*>(block_.get())) {}
  bool empty() const { return count_ == 0; }
  // false when the line does not fit.
  bool add(std::string_view line) {
    // Room is counted for the text and for the index with the new entry included, so a refused
    // line leaves the area unchanged and can be offered again after clear().
    std::size_t index_bytes = (count_ + 1) * sizeof(IndexEntry);
    if (used_ + line.size() + index_bytes > entries_ * sizeof(IndexEntry)) return false;
    // Entries fill the block downwards: with 100 entries the first line gets slot 99, the second
    // slot 98. first() therefore points at the newest one until sort() runs.
    IndexEntry* e = block_.get() + entries_ - 1 - count_;
    *e = {prefix_of(line), static_cast<std::uint32_t>(used_), static_cast<std::uint32_t>(line.size())};
    // The text is copied, so the caller's view may go stale after this.
    std::memcpy(text_ + used_, line.data(), line.size());
    used_ += line.size();
    ++count_;
    return true;
  }
  void sort() {
    std::sort(first(), block_.get() + entries_, [this](const IndexEntry& a, const IndexEntry& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return view(a) < view(b);
    });
  }
  template <typename F>
  void for_each(F&& f) const {
    for (const IndexEntry* e = first(); e != block_.get() + entries_; ++e) f(view(*e));
  }
  void clear() { used_ = count_ = 0; }

 private:
  IndexEntry* first() const { return block_.get() + entries_ - count_; }
  std::string_view view(const IndexEntry& e) const { return std::string_view(text_ + e.offset, e.length); }
  std::size_t entries_;
  std::unique_ptr<IndexEntry[]> block_;
  char* text_;
  std::size_t used_ = 0, count_ = 0;
};

BucketSorter::BucketSorter(Session& s, std::string work_dir, std::size_t budget)
    : s_(s), work_dir_(std::move(work_dir)), budget_(budget), area_(std::make_unique<Area>(budget)) {}

// Stands here because destroying the pointer to Area needs the complete type.
BucketSorter::~BucketSorter() = default;

// Sorts in memory when text and index fit the budget, otherwise through run files. bytes and lines
// must not understate the bucket, as the in-memory path does not look at what add returns. The
// sink gets views that hold only during its call.
void BucketSorter::sort(const std::string& bucket, long long bytes, long long lines, const LineSink& sink) {
  const auto needs =
      static_cast<unsigned long long>(bytes) + static_cast<unsigned long long>(lines) * sizeof(IndexEntry);
  if (needs > budget_) {
    sort_in_runs(bucket, sink);
    return;
  }
  area_->clear();
  ChunkedLines in(s_.fs, bucket);
  std::string_view line;
  while (in.next(line)) area_->add(line);  // the sizes say it fits
  area_->sort();
  area_->for_each(sink);
}

void BucketSorter::sort_in_runs(const std::string& bucket, const LineSink& sink) {
  std::vector<std::string> runs;
  auto write_run = [&](const std::function<void(FileWriter&)>& lines) {
    // The name is made before the push, so numbering starts at 1. Each bucket starts over with the
    // same names, which truncate mode allows.
    runs.push_back(run_file(work_dir_, runs.size() + 1));
    auto out = s_.fs.open_writer(runs.back(), WriteMode::truncate);
    lines(*out);
    out->close();
  };
  auto sorted_run = [&] {
    area_->sort();
    write_run([&](FileWriter& out) {
      area_->for_each([&](std::string_view l) {
        out.write(l);
        out.write(kLineEnd);
      });
    });
    area_->clear();
  };
  {
    area_->clear();
    ChunkedLines in(s_.fs, bucket);
    std::string_view line;
    while (in.next(line)) {
      // A refused line closes the current run and is tried again in the emptied area. The view
      // stays good meanwhile, because the reader has not moved on.
      if (area_->add(line)) continue;
      if (!area_->empty()) sorted_run();
      if (area_->add(line)) continue;
      // A line larger than the whole area is a run by itself.
      write_run([&](FileWriter& out) {
        out.write(line);
        out.write(kLineEnd);
      });
    }
    // The last lines never met a refusal, so they are written here.
    if (!area_->empty()) sorted_run();
  }

  // Each run's next line waits in the heap, lowest first.
  std::size_t piece = std::clamp<std::size_t>(kMergeBuffers / runs.size(), 4096, kReadPiece);
  std::vector<std::unique_ptr<ChunkedLines>> readers;
  std::vector<std::string_view> current(runs.size());
  // priority_queue puts the greatest on top; comparing with > turns that round, so the lowest line
  // comes out first.
  auto later = [&](std::size_t a, std::size_t b) { return current[a] > current[b]; };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    readers.push_back(std::make_unique<ChunkedLines>(s_.fs, runs[i], piece));
    if (readers[i]->next(current[i])) heap.push(i);
  }
  while (!heap.empty()) {
    std::size_t i = heap.top();
    // The run leaves the heap before its line changes: the heap orders by current, and changing an
    // entry still inside would break that order. The sink also has to be done before next()
    // replaces the view. Equal lines from different runs are all passed on.
    heap.pop();
    sink(current[i]);
    if (readers[i]->next(current[i])) heap.push(i);
  }
  // The readers go before the files they read are removed.
  readers.clear();
  for (const auto& r : runs) s_.fs.remove(r);
}

}  // namespace hl::maint
