// SPDX-License-Identifier: GPL-3.0-or-later
// White-pages update messages for the neighbour mailboxes (FBB, BPQ, JNOS):
// one line "On YYMMDD CALL/I @ CALL.ADDRESS zip ZIP ? QTH" per entry, in the
// send form that BPQ's IMPORT and FBB's import file take. From the entries
// and the station's own entry to the bytes of whole messages; no files here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "scanner/entry_events.h"

namespace hl {

// Limits the readers enforce: a line over one is dropped, or (BPQ, a line
// over 128) ends the message's processing.
inline constexpr std::size_t kWhitePagesLineLimit = 128;
inline constexpr std::size_t kWhitePagesAddressLimit = 40;  // CALL.ADDRESS
inline constexpr std::size_t kWhitePagesPostalLimit = 8;
inline constexpr std::size_t kWhitePagesPlaceLimit = 30;
// FBB takes its own updates in pieces of this size: a message holds at most
// this many bytes, line ends and /EX included.
inline constexpr std::size_t kWhitePagesMessageLimit = 5000;

// An entry as the lookup file holds it.
struct WhitePagesEntry {
  std::string call;      // without blanks
  std::string address;   // begins with "."
  std::string location;  // the text between " { " and " } ", empty when none
  std::string stamp;     // YYMMDD, empty when the line has none
};

// The entry of a lookup line (its CR LF may be there): the call sign before
// the first blank or ".", blanks, then the address up to the next blank.
// Nothing when the line holds no call sign followed by an address.
std::optional<WhitePagesEntry> entry_of_line(std::string_view line);

// The postal code and the place in a location text, each "?" when there is
// none. The location is what the callbook gives (place, region, the
// service's postal-code text, postal code: "BOSTON MA 02101",
// "OTTAWA ON K1A0B1", "SPRINGFIELD IL ") or a place from a routing line
// ("JOURE"): the postal code is its last word when that holds a digit and
// only letters and digits, at most 8 of them (no place from a routing line
// holds a digit), and the callbook's code with a blank in it ("M5V 3", a
// foreign code in a US ZIP field: two such words of at most 6 characters
// together) becomes one word ("M5V3"); the place is the words before it, at
// most 30 characters, cut after a word where one ends within them.
struct PostalAndPlace {
  std::string postal;
  std::string place;
};
PostalAndPlace postal_and_place(std::string_view location);

// The line of an entry, or nothing with why it cannot be given to the
// readers in reason: a call sign that is not 3 to 6 letters and digits or
// that BPQ passes over, CALL.ADDRESS over 40 characters, no date stamp, a
// stamp before 2000 (BPQ reads every year as 20YY, so 1994 would become
// 2094 and outrank every later update).
std::optional<std::string> white_pages_line(const WhitePagesEntry& entry, std::string& reason);

// What the messages are sent as and from.
struct WhitePagesSender {
  std::string to;       // what follows "SP ": "WP @ N0NBR"
  std::string sign;     // QX_SIGN
  WhitePagesEntry own;  // the station's own entry: its routing line
  DateTime utc;         // the time of that routing line
};

// The routing line of the station ("R:YYMMDD/hhmmZ @:CALL.ADDRESS"), or
// nothing when it would be over 128 characters.
std::optional<std::string> station_routing_line(const WhitePagesSender& sender);

struct WhitePagesMessages {
  std::string bytes;  // whole messages, CR LF ended lines; empty when no entry fits
  int messages = 0;
  int entries = 0;
  // One text per entry left out: "N0ABC left out: N0ABC.#... is 43 characters, over 40".
  std::vector<std::string> left_out;
};

// The messages that give the readers every entry that can be given, in
// order, each message at most kWhitePagesMessageLimit bytes:
// "SP <to> < <sign>", "WP Update", the station's routing line, the entries'
// lines, "/EX". The sender's routing line must be there
// (station_routing_line).
WhitePagesMessages white_pages_messages(const WhitePagesSender& sender, const std::vector<WhitePagesEntry>& entries);

// Listens to the reconciliation for another listener and keeps each entry
// changed or appended: once the file is installed, the entries this run put
// into it, one per call sign (the last written, where a call sign's entry
// was written twice), in the order they were first written.
class InstalledEntries : public EntryEvents {
 public:
  explicit InstalledEntries(EntryEvents& next) : next_(next) {}

  void entry_found(std::string_view call_column) override;
  void entry_changed(std::string_view old_line, std::string_view call_field, std::string_view address,
                     std::string_view tail) override;
  void entry_appended(std::string_view call_field, std::string_view address, std::string_view tail) override;

  const std::vector<WhitePagesEntry>& entries() const { return entries_; }
  // The entry this run wrote for call, if any.
  const WhitePagesEntry* find(std::string_view call) const;

 private:
  void keep(std::string_view call_field, std::string_view address, std::string_view tail);

  EntryEvents& next_;
  std::vector<WhitePagesEntry> entries_;
  std::unordered_map<std::string, std::size_t> by_call_;
};

}  // namespace hl
