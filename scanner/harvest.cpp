// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/harvest.h"

#include <algorithm>
#include <queue>

#include "common/folding.h"
#include "common/text.h"
#include "scanner/settings.h"

namespace hl {

namespace {

// A byte that no call sign or address holds: control characters, the
// blank, DEL and every 8-bit byte (a CR-only message, a NUL, a Ctrl-Z).
bool has_foreign_byte(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 33 || b > 126) return true;
  }
  return false;
}

bool is_ascii_letter_or_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A call sign begins with a letter or a digit; anything else (such as
// "/1AB") would also name no work file that pelmor could write.
bool can_be_call_sign(std::string_view call_part) {
  if (!call_part.empty() && call_part.front() == ':') call_part.remove_prefix(1);
  return !call_part.empty() && is_ascii_letter_or_digit(call_part.front()) && !has_foreign_byte(call_part);
}

// Words that name a mailbox program or a station, not a place.
bool is_banner_word(std::string_view word) {
  for (std::string_view part : {"BBS", "BOX", "BCM", "FBB"})
    if (word.find(part) != std::string_view::npos) return true;
  for (std::string_view whole : {"PACTOR", "NODE", "DIGI", "LINUX", "UNIX", "WINLINK", "BPQ", "LINBPQ", "XRLIN", "JNOS",
                                 "TNOS", "XNOS", "MSYS", "PACKET", "SYSOP"})
    if (word == whole) return true;
  return false;
}

bool reads_as_place_name(std::string_view folded) {
  int letters = 0;
  for (char c : folded) {
    if (c >= 'A' && c <= 'Z') {
      ++letters;
    } else if (c != ' ' && c != '-' && c != '.' && c != '\'') {
      return false;
    }
  }
  if (letters < 2) return false;
  // Words as "Pactor-Belgium" or "Linux.BBS" write them, too.
  for (std::size_t at = 0; at < folded.size();) {
    std::size_t end = folded.find_first_of(" -.", at);
    if (end == std::string_view::npos) end = folded.size();
    if (is_banner_word(folded.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

std::string routing_place(std::string_view after_address) {
  std::size_t open = after_address.find('[');
  if (open == std::string_view::npos) return "";
  std::size_t close = after_address.find(']', open + 1);
  if (close == std::string_view::npos) return "";
  std::string_view raw = after_address.substr(open + 1, close - open - 1);
  if (!reads_as_place_name(fold_text(raw))) return "";
  return fold_place(raw);
}

std::string routing_place_of(const StationTable& table, std::string_view call) {
  std::string wanted = trim_right_blanks(call);
  for (const StationRow& row : table)
    if (!row.call.empty() && trim_right_blanks(row.call) == wanted) return row.place;
  return "";
}

long long message_number(std::string_view name) {
  if (name.size() <= 2) return 0;
  std::string_view rest = name.substr(2);
  // A message number is decimal: "&H" does not start a hexadecimal one here.
  std::size_t first = rest.find_first_not_of(" \t");
  if (first != std::string_view::npos && rest[first] == '&') return 0;
  return whole_value(rest);
}

std::vector<MessageFile> search_messages(FileSystem& fs, const std::string& msg_dir, long long last_message,
                                         Console& console) {
  // A max-heap of the lowest numbers seen so far keeps memory bounded
  // however many files the directory holds.
  std::priority_queue<MessageFile> lowest;
  for (std::string& name : fs.list(msg_dir + "qx*.MSG")) {
    long long number = message_number(name);
    // A number too long to hold would become a last message number that
    // nothing can follow: such a name is no message file.
    if (number <= last_message || too_large_for_message_number(number)) continue;
    console.show_progress(pad_to(to_upper(trim_right_blanks(name)), kProgressWidth));
    MessageFile f{number, std::move(name)};
    if (lowest.size() < kPendingListSize) {
      lowest.push(std::move(f));
    } else if (f < lowest.top()) {
      lowest.pop();
      lowest.push(std::move(f));
    }
  }
  std::vector<MessageFile> listed;
  listed.reserve(lowest.size());
  while (!lowest.empty()) {
    listed.push_back(lowest.top());
    lowest.pop();
  }
  std::reverse(listed.begin(), listed.end());
  return listed;
}

LineResult Harvester::take_line(std::string line) {
  line += ' ';
  if (stop_at_netcol_ && line.find("NETCOL") != std::string::npos) return LineResult::message_ends;
  if (!has_prefix(line, "R:")) {
    return ++non_routing_ >= kNonRoutingLinesPerMessage ? LineResult::message_ends : LineResult::next_line;
  }
  ++headers_read_;

  std::string_view part = line;
  if (std::size_t at = part.find('@'); at != std::string_view::npos) part.remove_prefix(at + 1);
  std::size_t dot = part.find('.');
  if (dot == std::string_view::npos || dot > kStationKeyWidth) return LineResult::next_line;
  std::string_view call = part.substr(0, dot);
  if (call.find(' ') != std::string_view::npos || call.size() < 3 ||
      call.find_first_of("0123456789") == std::string_view::npos || !can_be_call_sign(call)) {
    return LineResult::next_line;
  }
  std::string_view address = part.substr(dot);
  address = address.substr(0, address.find(' '));
  if (address.size() < 3) return LineResult::message_ends;
  if (has_foreign_byte(address) || address.size() > kLongestAddress) return LineResult::next_line;

  if (call.front() == ':') call.remove_prefix(1);
  std::string padded = pad_to(call, kStationKeyWidth);
  // Both tests are plain text searches, as written in the line (case kept).
  if (seen_.find(padded) != std::string::npos) return LineResult::next_line;
  if (seen_.size() <= kSeenListLimit) seen_ += padded;
  if (exclusion_.find(trim_right_blanks(padded)) != std::string::npos) return LineResult::next_line;

  std::string_view after_address = part.substr(dot + address.size());
  table_.push_back({to_upper(padded), to_upper(address), routing_place(after_address)});
  if (table_.size() >= kStationTableSize || headers_read_ >= header_limit_) return LineResult::harvest_ends;
  return LineResult::next_line;
}

}  // namespace hl
