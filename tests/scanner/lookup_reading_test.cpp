// SPDX-License-Identifier: GPL-3.0-or-later
// How the reconciliation takes in the lookup file: the full chunks cut from
// large blocks exactly as reading each alone gives them, and the pending
// call signs found at the start of the lines of a piece.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "scanner/pending_index.h"
#include "scanner/reconcile.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/station.h"

namespace hl {
namespace {

StationTable table_of(const std::vector<std::string>& calls) {
  StationTable table;
  for (const std::string& call : calls) table.push_back({call, ".#A.B", ""});
  return table;
}

// The rows a piece picks, by the plain definition: each line's text up to
// its first blank (none when a line feed or the end comes first) against
// each row's call sign without its padding.
std::set<std::size_t> rows_beginning_lines(const StationTable& table, std::string_view text, std::size_t first) {
  std::set<std::size_t> found;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of(" \n", at);
    if (end != std::string_view::npos && text[end] == ' ') {
      for (std::size_t j = first; j < table.size(); ++j) {
        std::string call = trim_right_blanks(table[j].call);
        if (!call.empty() && text.substr(at, end - at) == call) found.insert(j);
      }
    }
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return found;
}

std::set<std::size_t> collected(const StationTable& table, std::string_view text, std::size_t first = 0) {
  std::set<std::size_t> found;
  PendingIndex(table).collect(text, first, found);
  return found;
}

TEST(PendingIndex, FindsTheRowsWhoseCallAndABlankBeginALine) {
  struct Case {
    const char* name;
    std::vector<std::string> calls;
    std::string text;
    std::size_t first;
    std::set<std::size_t> want;
  };
  const Case cases[] = {
      {"call and a blank begin the line", {"N0ABC"}, "N0ABC       .#A 940101\r\n", 0, {0}},
      {"padded row", {"N0AB   "}, "N0AB        .#A\r\n", 0, {0}},
      {"no blank after the call", {"N0ABC"}, "N0ABC\r\nN0ABC.#A\r\nN0ABC", 0, {}},
      {"a CR after the call", {"N0ABC"}, "N0ABC\r .#A\r\n", 0, {}},
      {"a longer call beginning the same", {"N0AB"}, "N0ABC .#A\r\n", 0, {}},
      {"a shorter call", {"N0ABC"}, "N0AB .#A\r\n", 0, {}},
      {"later lines", {"K1A", "K2B"}, "X .A\r\nK2B .B\r\nK1A .C\r\n", 0, {0, 1}},
      {"a blank before the call", {"K1A"}, " K1A .A\r\n", 0, {}},
      {"the call inside a line", {"K1A"}, "X K1A .A\r\n", 0, {}},
      {"lower case is another call", {"K1A"}, "k1a .A\r\n", 0, {}},
      {"text shorter than a word", {"K1A"}, "K1A .", 0, {0}},
      {"text ending in the call and its blank", {"K1A"}, "Q\nK1A ", 0, {0}},
      {"text ending in the call", {"K1A"}, "Q\nK1A", 0, {}},
      {"blank lines before", {"K1A"}, "\n\r\n\nK1A .A", 0, {0}},
      {"rows of one call from first on", {"K1A", "K1A", "K2B", "K1A"}, "K1A .A\n", 1, {1, 3}},
      {"seven bytes", {"KA1BCDE"}, "KA1BCDE .A\n", 0, {0}},
      {"eight bytes and more",
       {"KA1BCDEF", "KA1BCDEFGHIJ", "KA1BCDEFG"},
       "KA1BCDEF .A\nKA1BCDEFGHIJ .B\nKA1BCDEFGH .C\n",
       0,
       {0, 1}},
      {"eight bytes without a blank after them", {"KA1BCDEF"}, "KA1BCDEF", 0, {}},
      {"bytes above 127",
       {"K\xc4"
        "1"},
       "K\xc4"
       "1 .A\n",
       0,
       {0}},
      {"a NUL is a byte of the call", {std::string("K1\0", 3), "K2"}, std::string("K1 .A\nK2\0 .B\n", 12), 0, {}},
      {"empty and blank calls are never found", {"", "   "}, " .A\n\n .B\n", 0, {}},
  };
  for (const Case& c : cases) {
    StationTable table = table_of(c.calls);
    EXPECT_EQ(collected(table, c.text, c.first), c.want) << c.name;
    EXPECT_EQ(rows_beginning_lines(table, c.text, c.first), c.want) << c.name << " (the definition itself)";
  }
}

// Texts and call signs made of a few bytes, so that calls, blanks and line
// ends meet in every order, at every distance from the end of the text.
TEST(PendingIndex, AgreesWithThePlainDefinitionOnGeneratedPieces) {
  std::mt19937 rng(19);
  const std::string bytes = "K1A B\n\r\n  K1A";
  const std::string call_bytes = "K1AB";
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> calls;
    for (int i = 0, n = static_cast<int>(rng() % 5) + 1; i < n; ++i) {
      std::string call;
      for (std::size_t k = 0, len = rng() % 11 + 1; k < len; ++k) call += call_bytes[rng() % call_bytes.size()];
      calls.push_back(call);
    }
    std::string text;
    for (std::size_t k = 0, len = rng() % 60; k < len; ++k) {
      if (rng() % 4 == 0) text += calls[rng() % calls.size()] + " ";
      else text += bytes[rng() % bytes.size()];
    }
    StationTable table = table_of(calls);
    std::size_t first = rng() % (calls.size() + 1);
    ASSERT_EQ(collected(table, text, first), rows_beginning_lines(table, text, first))
        << "text " << testing::PrintToString(text) << " calls " << testing::PrintToString(calls);
  }
}

// Lines that meet the chunk ends in every way: across them, blank lines
// and blanks where a chunk begins, a CR inside a line, lower case, a line
// feed alone, lines of thousands of bytes; odd seeds end without CR LF.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string awkward_lookup(unsigned seed, std::size_t size, std::vector<std::string>& calls) {
  std::mt19937 rng(seed);
  std::string file;
  for (int n = 0; file.size() < size; ++n) {
    char call[16];
    std::snprintf(call, sizeof call, "K%dB%04d", n % 10, n % 10000);
    std::string field = call + std::string(12 - std::string(call).size(), ' ');
    const unsigned kind = rng() % 9;
    if (kind > 1) calls.emplace_back(call);
    switch (kind) {
      case 0:
        file += "\r\n";
        break;
      case 1:
        file += "\r\n\r\n   \r\n";
        break;
      case 2:
        file += field + ".#CR.A\rB 940101\r\n";
        break;
      case 3:
        file += lower(field) + ".#low.er { somewhere } 940101\r\n";
        break;
      case 4:
        file += field + ".#L { " + std::string(rng() % 3000, 'Y') + " } 940101\r\n";
        break;
      case 5:
        file += field + ".#LF.ONLY 940101\n";
        break;
      default:
        file += field + ".#R" + std::string(rng() % 30, 'R') + ".CA 940101\r\n";
        break;
    }
  }
  if (seed % 2 == 1) file.resize(file.size() - 2);
  return file;
}

struct Outcome {
  std::string lookup;
  std::vector<std::string> events;
  ReconcileResult result;
  bool operator==(const Outcome& o) const {
    return lookup == o.lookup && events == o.events && result.entries_changed == o.result.entries_changed &&
           result.installed == o.result.installed && result.expected_size == o.result.expected_size &&
           result.new_size == o.result.new_size;
  }
};

class Recorded : public EntryEvents {
 public:
  void entry_found(std::string_view call) override { events.push_back("found " + std::string(call)); }
  void entry_changed(std::string_view old_line, std::string_view field, std::string_view address,
                     std::string_view tail) override {
    events.push_back("changed " + std::string(old_line) + " -> " + std::string(field) + std::string(address) +
                     std::string(tail));
  }
  void entry_appended(std::string_view field, std::string_view address, std::string_view tail) override {
    events.push_back("appended " + std::string(field) + std::string(address) + std::string(tail));
  }
  std::vector<std::string> events;
};

// One reconciliation of file with rows for every 13th call sign of it
// (a new address) and two new stations, reading read_block bytes at a time.
Outcome reconcile_file(FileSystem& fs, test::Station& station, const std::string& file,
                       const std::vector<std::string>& calls, std::size_t read_block) {
  station.write("HLOOKUP.QX", file);
  StationTable table;
  for (std::size_t i = 0; i < calls.size(); i += 13) table.push_back({pad_to(calls[i], 7), ".#NEW.ADDR", ""});
  table.push_back({"N0NEW  ", ".#X.Y", ""});
  table.push_back({"N0NEXT ", ".#X.Z", ""});
  Recorded recorded;
  ReconcileInput input{fs,
                       station.path("HLOOKUP.QX"),
                       table,
                       [](std::string_view) { return std::string(); },
                       [] { return std::string("941231"); },
                       nullptr,
                       read_block};
  Outcome o;
  o.result = reconcile(input, recorded);
  o.lookup = station.read("HLOOKUP.QX");
  o.events = std::move(recorded.events);
  return o;
}

TEST(LookupReading, BlocksOfEverySizeGiveWhatReadingEachChunkAloneGives) {
  PosixFileSystem fs;
  test::Station station;
  const struct {
    unsigned seed;
    std::size_t size;
  } files[] = {{1, 3 * kChunkSize + 500}, {2, 15 * kChunkSize}, {3, kReadBlockSize + 30 * kChunkSize}};
  // A block of kChunkSize bytes is one chunk's read, as each was read alone.
  const std::size_t blocks[] = {kChunkSize + 1,     kChunkSize + 37, 2 * kChunkSize - 1, 2 * kChunkSize,
                                3 * kChunkSize + 5, 65536,           kReadBlockSize};
  for (const auto& f : files) {
    SCOPED_TRACE(f.seed);
    std::vector<std::string> calls;
    const std::string file = awkward_lookup(f.seed, f.size, calls);
    const Outcome alone = reconcile_file(fs, station, file, calls, kChunkSize);
    ASSERT_TRUE(alone.result.installed);
    ASSERT_GT(alone.result.entries_changed, 5);
    for (std::size_t block : blocks) {
      SCOPED_TRACE(block);
      EXPECT_TRUE(reconcile_file(fs, station, file, calls, block) == alone);
    }
  }
}

// A large lookup file costs a few large reads, not one per chunk.
TEST(LookupReading, LargeLookupFileIsReadInAFewLargeReads) {
  PosixFileSystem real;
  test::FaultyFileSystem fs(real);
  test::Station station;
  std::vector<std::string> calls;
  const std::string file = awkward_lookup(4, 2 * kReadBlockSize + kChunkSize, calls);
  reconcile_file(fs, station, file, calls, kReadBlockSize);
  std::size_t reads = 0;
  for (const std::string& entry : fs.log()) reads += entry.rfind("read_at ", 0) == 0;
  // The blocks the full chunks take (each begins where a chunk does) and
  // the final read.
  EXPECT_LE(reads, file.size() / kReadBlockSize + 2);
}

}  // namespace
}  // namespace hl
