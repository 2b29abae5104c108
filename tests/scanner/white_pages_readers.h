// SPDX-License-Identifier: GPL-3.0-or-later
// The neighbour mailboxes' readers of white-pages update messages, as their
// documented reading goes: what FBB, BPQ and JNOS each take from the
// messages of a WPUPDATE.OUT. Tests require each reader to take exactly
// the entries written.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace hl::test {

// One white-pages record as a reader takes it.
struct WpRecord {
  std::string stamp;  // the six characters of the date
  int year = 0;       // the year the reader makes of them (JNOS: 0, it keeps the text)
  std::string call, type, address, zip, name, place;
  bool operator==(const WpRecord&) const = default;
};
std::ostream& operator<<(std::ostream& os, const WpRecord& r);

// A message of the send form "SP|SB TO [@ BBS] [< FROM] [$BID]", its
// subject line, its body lines and /EX.
struct SentMessage {
  std::string to, at, from, bid, subject;
  std::vector<std::string> body;  // each line as in the file, its CR LF included
  std::size_t bytes = 0;          // the whole message, send line to /EX
};

// The messages of a file of send forms; complaint says what is not one
// (a line outside a message, a message without /EX) and is empty otherwise.
std::vector<SentMessage> sent_messages(std::string_view file, std::string& complaint);

// FBB: a message to WP whose subject begins "WP UPDATE" (any case), from
// another call than fbb_call; each body line beginning "On " read with
// "%*s %s %s %*s %s %*s %s %s %[^\n]", dropped when over a limit (line 128,
// address 40, postal code 8, name 12, place 30) or its call is not 3 to 6
// characters; YY below 80 is 20YY.
std::vector<WpRecord> fbb_reads(std::string_view file, const std::string& fbb_call = "N0NBR");

// BPQ: a message to WP; its body seen as CR-ended lines, read from its
// first routing line on, stopping at the first line over 128 characters;
// an "On" line needs eight blank-separated fields and the place after
// them; passed over when its call holds ":" or begins one of BPQ's bad
// calls, or a field is over its limit; the year is always 20YY.
std::vector<WpRecord> bpq_reads(std::string_view file);

// JNOS: each body line beginning "On " read with "%s @ %s zip %s %s" from
// its eleventh character, the date the six characters before, the place
// after the eighth blank; a call without "/type" takes the type of the line
// before.
std::vector<WpRecord> jnos_reads(std::string_view file);

}  // namespace hl::test
