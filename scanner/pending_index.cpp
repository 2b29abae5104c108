// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/pending_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/text.h"

namespace hl {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kEveryHighBit = 0x8080808080808080u;

// Up to eight bytes from p as one number, the first byte lowest.
std::uint64_t load_word(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // A load of a known size is one instruction; most lines have eight bytes.
    if (n == 8) std::memcpy(&w, p, 8);
    else std::memcpy(&w, p, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  }
  return w;
}

// The high bit of each byte of w that equals c; exact up to the first such
// byte (a borrow may mark bytes after it).
std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) {
  std::uint64_t x = w ^ (kEveryByte * c);
  return (x - kEveryByte) & ~x & kEveryHighBit;
}

}  // namespace

std::uint64_t PendingIndex::short_key(std::string_view call) {
  return load_word(call.data(), call.size()) | (std::uint64_t{call.size()} << 56);
}

std::size_t PendingIndex::sketch(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kSketchShift));
}

PendingIndex::PendingIndex(const StationTable& table) {
  for (std::size_t j = 0; j < table.size(); ++j) {
    std::string call = trim_right_blanks(table[j].call);
    if (call.empty()) continue;
    longest_ = std::max(longest_, call.size());
    if (call.size() > kShortCall) {
      long_rows_[call].push_back(j);
      continue;
    }
    std::uint64_t key = short_key(call);
    std::size_t h = sketch(key);
    seen_[h / 64] |= std::uint64_t{1} << (h % 64);
    short_rows_[key].push_back(j);
  }
}

void PendingIndex::add_rows_of(std::uint64_t key, std::size_t first, std::set<std::size_t>& found) const {
  if (auto it = short_rows_.find(key); it != short_rows_.end()) {
    for (std::size_t j : it->second)
      if (j >= first) found.insert(j);
  }
}

void PendingIndex::collect_long(std::string_view text, std::size_t at, std::size_t first,
                                std::set<std::size_t>& found) const {
  std::size_t end = at;
  while (end < text.size() && end - at <= longest_ && text[end] != ' ' && text[end] != '\n') ++end;
  if (end == text.size() || text[end] != ' ') return;
  if (auto it = long_rows_.find(text.substr(at, end - at)); it != long_rows_.end()) {
    for (std::size_t j : it->second)
      if (j >= first) found.insert(j);
  }
}

void PendingIndex::collect(std::string_view text, std::size_t first, std::set<std::size_t>& found) const {
  if (short_rows_.empty() && long_rows_.empty()) return;
  const char* data = text.data();
  for (std::size_t at = 0; at < text.size();) {
    // The first eight bytes of the line at once: where its first blank or
    // line feed stands, and the call before it as one number.
    std::size_t n = std::min<std::size_t>(8, text.size() - at);
    std::uint64_t w = load_word(data + at, n);
    std::uint64_t stop = bytes_equal(w, ' ') | bytes_equal(w, '\n');
    if (stop != 0) {
      std::size_t k = static_cast<std::size_t>(std::countr_zero(stop)) / 8;
      if (k > 0 && data[at + k] == ' ') {
        std::uint64_t key = (w & ((std::uint64_t{1} << (8 * k)) - 1)) | (std::uint64_t{k} << 56);
        std::size_t h = sketch(key);
        if ((seen_[h / 64] >> (h % 64)) & 1) add_rows_of(key, first, found);
      }
    } else if (n == 8 && !long_rows_.empty()) {
      collect_long(text, at, first, found);
    }
    // The line's end, searched for from its start so that the search need
    // not wait for the word above.
    const void* lf = std::memchr(data + at, '\n', text.size() - at);
    if (lf == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
  }
}

}  // namespace hl
