// SPDX-License-Identifier: GPL-3.0-or-later
// The harvest of routing lines: any message bytes give only rows that can
// stand in a lookup file, and never more than the table holds.
#include "scanner/harvest.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/memory_file_system.h"

namespace hl::fuzz {

namespace {

bool clean(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 33 || b > 126) return false;
  }
  return true;
}

bool letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// Input: messages separated by "\n~~~~\n", read as the real reader reads a
// message file; the first byte chooses the header limit and "UD".
void harvest_one(std::string_view input) {
  if (input.empty()) return;
  auto flags = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  long long limit = (flags & 0x7F) == 0 ? 1000 : (flags & 0x7F);
  Harvester h("??????? N0XYZ ", limit, (flags & 0x80) != 0);
  test::MemoryFileSystem fs;
  long long lines_read = 0;
  for (const std::string& message : split_parts(input, 1000)) {
    fs.put("QX3.MSG", message);
    auto lines = fs.open_lines("QX3.MSG");
    h.begin_message();
    std::string line;
    LineResult result = LineResult::next_line;
    while (result == LineResult::next_line && lines->next_line(line)) {
      ++lines_read;
      result = h.take_line(line);
    }
    if (result == LineResult::harvest_ends) break;
  }
  check(h.table().size() <= kStationTableSize, "table holds at most 800 rows", input);
  check(h.headers_read() <= lines_read, "headers read counts lines", input);
  for (const StationRow& row : h.table()) {
    check(row.call.size() == kStationKeyWidth, "call column is 7 wide", input);
    std::string call = row.call.substr(0, row.call.find(' '));
    check(call.size() >= 2 && row.call.find_first_not_of(' ', call.size()) == std::string::npos,
          "call sign then blanks only", input);
    check(clean(call) && letter_or_digit(call[0]), "call sign of printable bytes, letter or digit first", input);
    check(call.find_first_of("0123456789") != std::string::npos, "call sign holds a digit", input);
    check(row.address.size() >= 3 && row.address[0] == '.', "address begins with a dot, 3 or more long", input);
    check(clean(row.address), "address of printable bytes", input);
    for (char c : row.call + row.address) check(!(c >= 'a' && c <= 'z'), "rows are upper case", input);
  }
}

}  // namespace hl::fuzz
