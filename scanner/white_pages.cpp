// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/white_pages.h"

#include <array>

#include "common/text.h"
#include "hfile/entry.h"
#include "scanner/reconcile.h"

namespace hl {

namespace {

// Calls BPQ passes over (its list of bad calls), matched as the start of a
// call sign so that either way of reading the list leaves them out.
constexpr std::array<std::string_view, 9> kCallsBpqPassesOver = {"SYSOP", "SYSTEM", "RMS",   "SWITCH", "SMTP",
                                                                 "AMPR",  "FILE",   "MCAST", "SYNC"};
constexpr std::size_t kShortestCall = 3;
constexpr std::size_t kLongestCall = 6;

std::string crlf_line(std::string_view text) { return std::string(text) + "\r\n"; }

bool is_letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The words of a text; every byte that is no printable ASCII separates them
// as a blank does, so the readers' blank-separated fields stay as written.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b > 32 && b < 127) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool reads_as_postal_code(std::string_view word) {
  if (word.empty() || word.size() > kWhitePagesPostalLimit) return false;
  bool digit = false;
  for (char c : word) {
    if (!is_letter_or_digit(c)) return false;
    digit = digit || is_digit(c);
  }
  return digit;
}

// The callbook keeps at most this many characters of a postal code, a blank
// among them where a US ZIP field holds a foreign code ("M5V 3").
constexpr std::size_t kStoredPostalLength = 6;

// The words joined by one blank, as many as fit in kWhitePagesPlaceLimit;
// a first word longer than that is cut.
std::string place_of(const std::vector<std::string>& words) {
  std::string place;
  for (const std::string& w : words) {
    std::size_t with = place.empty() ? w.size() : place.size() + 1 + w.size();
    if (with > kWhitePagesPlaceLimit) {
      if (place.empty()) place = w.substr(0, kWhitePagesPlaceLimit);
      break;
    }
    if (!place.empty()) place += ' ';
    place += w;
  }
  return place;
}

std::string call_problem(std::string_view call) {
  if (call.size() < kShortestCall || call.size() > kLongestCall) return "the call sign is not 3 to 6 characters long";
  for (char c : call)
    if (!is_letter_or_digit(c)) return "the call sign holds other characters than letters and digits";
  for (std::string_view bad : kCallsBpqPassesOver)
    if (has_prefix(call, bad)) return "BPQ passes over a call sign beginning " + std::string(bad);
  return {};
}

}  // namespace

std::optional<WhitePagesEntry> entry_of_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::size_t call_end = line.find_first_of(" .");
  if (call_end == 0 || call_end == std::string_view::npos) return std::nullopt;
  std::size_t dot = line.find_first_not_of(' ', call_end);
  if (dot == std::string_view::npos || line[dot] != '.') return std::nullopt;
  std::size_t address_end = line.find(' ', dot);
  if (address_end == std::string_view::npos) address_end = line.size();
  WhitePagesEntry e;
  e.call = std::string(line.substr(0, call_end));
  e.address = std::string(line.substr(dot, address_end - dot));
  e.location = location_in_line(line);
  if (line_is_dated(line)) e.stamp = std::string(line.substr(line.size() - kStampWidth));
  return e;
}

PostalAndPlace postal_and_place(std::string_view location) {
  std::vector<std::string> words = words_of(location);
  PostalAndPlace out{"?", "?"};
  if (!words.empty() && reads_as_postal_code(words.back())) {
    out.postal = words.back();
    words.pop_back();
    // A code of two words comes from the callbook only; a field of the
    // readers holds no blank, so the two become one.
    if (!words.empty() && reads_as_postal_code(words.back()) &&
        words.back().size() + 1 + out.postal.size() <= kStoredPostalLength) {
      out.postal = words.back() + out.postal;
      words.pop_back();
    }
  }
  if (std::string place = place_of(words); !place.empty()) out.place = place;
  return out;
}

// How much of an address over the limit a left-out line quotes.
constexpr std::size_t kShownAddressLength = 80;

std::optional<std::string> white_pages_line(const WhitePagesEntry& entry, std::string& reason) {
  std::string call = to_upper(entry.call);
  std::string call_address = call + to_upper(entry.address);
  reason.clear();
  if (std::string problem = call_problem(call); !problem.empty()) {
    reason = problem;
  } else if (call_address.size() > kWhitePagesAddressLimit) {
    // An address of thousands of characters is named by its start.
    const std::string shown =
        call_address.size() > kShownAddressLength ? call_address.substr(0, kShownAddressLength) + "..." : call_address;
    reason = shown + " is " + std::to_string(call_address.size()) + " characters, over " +
             std::to_string(kWhitePagesAddressLimit);
  } else if (!stamp_date(entry.stamp)) {
    reason = "the entry has no date stamp";
  } else if (*stamp_date(entry.stamp) < 20000000) {
    reason = "its stamp " + entry.stamp + " is before 2000, which BPQ would read as 20" + entry.stamp.substr(0, 2);
  }
  if (!reason.empty()) return std::nullopt;
  PostalAndPlace where = postal_and_place(entry.location);
  return "On " + entry.stamp + " " + call + "/I @ " + call_address + " zip " + where.postal + " ? " + where.place;
}

std::optional<std::string> station_routing_line(const WhitePagesSender& sender) {
  std::string line = "R:" + yymmdd(sender.utc) + "/" + hhmm(sender.utc) + "Z @:" + to_upper(sender.own.call) +
                     to_upper(sender.own.address);
  if (line.size() > kWhitePagesLineLimit) return std::nullopt;
  return line;
}

WhitePagesMessages white_pages_messages(const WhitePagesSender& sender, const std::vector<WhitePagesEntry>& entries) {
  WhitePagesMessages out;
  const std::string head = crlf_line("SP " + sender.to + " < " + sender.sign) + crlf_line("WP Update") +
                           crlf_line(station_routing_line(sender).value_or(""));
  const std::string end = crlf_line("/EX");
  std::string message;
  auto close = [&] {
    if (message.empty()) return;
    out.bytes += message + end;
    ++out.messages;
    message.clear();
  };
  std::string reason;
  for (const WhitePagesEntry& e : entries) {
    std::optional<std::string> line = white_pages_line(e, reason);
    if (!line) {
      out.left_out.push_back(to_upper(e.call) + " left out: " + reason);
      continue;
    }
    std::string text = crlf_line(*line);
    if (!message.empty() && message.size() + text.size() + end.size() > kWhitePagesMessageLimit) close();
    if (message.empty()) message = head;
    message += text;
    ++out.entries;
  }
  close();
  return out;
}

void InstalledEntries::entry_found(std::string_view call_column) { next_.entry_found(call_column); }

void InstalledEntries::entry_changed(std::string_view old_line, std::string_view call_field, std::string_view address,
                                     std::string_view tail) {
  next_.entry_changed(old_line, call_field, address, tail);
  keep(call_field, address, tail);
}

void InstalledEntries::entry_appended(std::string_view call_field, std::string_view address, std::string_view tail) {
  next_.entry_appended(call_field, address, tail);
  keep(call_field, address, tail);
}

void InstalledEntries::keep(std::string_view call_field, std::string_view address, std::string_view tail) {
  WhitePagesEntry e;
  e.call = trim_right_blanks(call_field);
  e.address = std::string(address);
  e.location = location_in_line(tail);
  if (tail.size() >= kStampWidth) e.stamp = std::string(tail.substr(tail.size() - kStampWidth));
  auto [it, first] = by_call_.try_emplace(e.call, entries_.size());
  if (first) {
    entries_.push_back(std::move(e));
  } else {
    entries_[it->second] = std::move(e);
  }
}

const WhitePagesEntry* InstalledEntries::find(std::string_view call) const {
  auto it = by_call_.find(std::string(call));
  return it == by_call_.end() ? nullptr : &entries_[it->second];
}

}  // namespace hl
