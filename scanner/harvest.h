// SPDX-License-Identifier: GPL-3.0-or-later
// The message search and the harvest of routing lines into the station table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/file_system.h"
#include "hfile/entry.h"

namespace hl {

inline constexpr std::size_t kStationTableSize = 800;
inline constexpr std::size_t kPendingListSize = 500;
inline constexpr std::size_t kSeenListLimit = 32000;
inline constexpr int kNonRoutingLinesPerMessage = 4;
// The longest address an H-lookup line of at most 9999 bytes can hold after
// its call field, with " " + stamp and CR LF: a longer one is no station's,
// and its entry would stop every later run at that line.
inline constexpr std::size_t kLongestAddress = 9999 - kCallFieldWidth - (1 + kStampWidth) - 2;
static_assert(kLongestAddress == 9978);

// One harvested pair. call is upper case padded to 7 characters; an empty
// call marks a row that the reconciliation has consumed or dropped.
struct StationRow {
  std::string call;
  std::string address;
  std::string place{};  // routing_place of the line it came from
};
using StationTable = std::vector<StationRow>;

// A new message file found by the search.
struct MessageFile {
  long long number = 0;
  std::string name;  // as stored
  bool operator<(const MessageFile& o) const { return number != o.number ? number < o.number : name < o.name; }
};

// The message files numbered above last_message: the 500 lowest-numbered,
// in ascending order, so that a later run takes up the rest. Each listed
// name is shown in the progress field.
std::vector<MessageFile> search_messages(FileSystem& fs, const std::string& msg_dir, long long last_message,
                                         Console& console);

// The number a message file name stands for: the leading number after its
// first two characters, 0 when there is none.
long long message_number(std::string_view name);

// The station's own place from the text after its address: the first
// bracketed text there, folded as the callbook folds a place (upper-case
// ASCII, commas to blanks, cut to kPlaceLength), when it reads as a place
// name: two letters or more, nothing but letters, blanks and the marks
// - . ' (so no digits, locators or operator notes), and no word of a
// mailbox program's banner (BBS, BOX, BCM, FBB, ...). Empty otherwise.
std::string routing_place(std::string_view after_address);

// The place of the first row of table still standing for call (blanks
// after it ignored), or "".
std::string routing_place_of(const StationTable& table, std::string_view call);

// What a line does to the message in hand.
enum class LineResult { next_line, message_ends, harvest_ends };

// Takes the pairs from the routing lines of one message after another.
class Harvester {
 public:
  Harvester(std::string exclusion_list, long long header_limit, bool stop_at_netcol)
      : exclusion_(std::move(exclusion_list)), header_limit_(header_limit), stop_at_netcol_(stop_at_netcol) {}

  void begin_message() { non_routing_ = 0; }
  LineResult take_line(std::string line);

  StationTable& table() { return table_; }
  long long headers_read() const { return headers_read_; }

 private:
  std::string exclusion_;
  long long header_limit_;
  bool stop_at_netcol_;
  StationTable table_;
  std::string seen_;
  long long headers_read_ = 0;
  int non_routing_ = 0;
};

}  // namespace hl
