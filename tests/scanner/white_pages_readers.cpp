// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/scanner/white_pages_readers.h"

#include <array>
#include <cstdio>
#include <sstream>

namespace hl::test {

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// substr clamps to the length of s, so a text shorter than the prefix compares unequal instead of
// throwing.
bool begins(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return std::string(line);
}

// Blanks, CR and LF all separate tokens, so the last one carries no line end and a blank line
// gives an empty vector.
std::vector<std::string> tokens_of(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

// Both callers that make a year test this before std::stoi reads the first two characters. Month
// and day are not checked: "279999" passes.
bool six_digits(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The call and the type of "CALL/T"; the type is empty without a "/".
void split_call(const std::string& field, std::string& call, std::string& type) {
  // Without a slash, find gives npos and substr(0, npos) takes the whole field. "K1ABC/I" gives
  // "K1ABC" and "I".
  std::size_t slash = field.find('/');
  call = field.substr(0, slash);
  type = slash == std::string::npos ? "" : field.substr(slash + 1);
}

// The limits are inclusive, so an address of exactly 40 characters still passes. jnos_reads
// applies none of them.
bool over_field_limits(const WpRecord& r) {
  return r.address.size() > 40 || r.zip.size() > 8 || r.name.size() > 12 || r.place.size() > 30;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const WpRecord& r) {
  return os << "{" << r.stamp << " " << r.year << " " << r.call << "/" << r.type << " @ " << r.address << " zip "
            << r.zip << " " << r.name << " [" << r.place << "]}";
}

std::vector<SentMessage> sent_messages(std::string_view file, std::string& complaint) {
  std::vector<SentMessage> out;
  complaint.clear();
  std::vector<std::string> lines;
  // Each line keeps its LF, and a last line without one runs to the end of the file, so no byte is
  // lost from the counts in SentMessage::bytes.
  for (std::size_t at = 0; at < file.size();) {
    std::size_t lf = file.find('\n', at);
    std::size_t end = lf == std::string_view::npos ? file.size() : lf + 1;
    lines.emplace_back(file.substr(at, end - at));
    at = end;
  }
  for (std::size_t i = 0; i < lines.size();) {
    std::vector<std::string> send = tokens_of(lines[i]);
    // The size test comes first because it guards send[0]. A blank line between messages has no
    // tokens and is a complaint too; the messages completed before it are still returned.
    if (send.size() < 2 || (upper(send[0]) != "SP" && upper(send[0]) != "SB")) {
      complaint = "line " + std::to_string(i + 1) + " begins no message: " + without_line_end(lines[i]);
      return out;
    }
    SentMessage m;
    m.to = send[1];
    for (std::size_t k = 2; k < send.size(); ++k) {
      // "@" and "<" each take the token after them. As the last token, either one falls through to
      // the complaint.
      if (send[k] == "@" && k + 1 < send.size()) m.at = send[++k];
      else if (send[k] == "<" && k + 1 < send.size()) m.from = send[++k];
      else if (send[k][0] == '$') m.bid = send[k].substr(1);
      else {
        complaint = "send line " + std::to_string(i + 1) + " holds " + send[k];
        return out;
      }
    }
    m.bytes = lines[i].size();
    if (++i >= lines.size()) {
      complaint = "message without a subject";
      return out;
    }
    m.subject = without_line_end(lines[i]);
    m.bytes += lines[i++].size();
    // Only "/EX" in capitals ends the body. The subject was taken before this loop, so a message
    // may have an empty body.
    while (i < lines.size() && without_line_end(lines[i]) != "/EX") {
      m.body.push_back(lines[i]);
      m.bytes += lines[i++].size();
    }
    if (i >= lines.size()) {
      complaint = "message without /EX";
      return out;
    }
    m.bytes += lines[i++].size();
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<WpRecord> fbb_reads(std::string_view file, const std::string& fbb_call) {
  std::string complaint;
  std::vector<WpRecord> out;
  for (const SentMessage& m : sent_messages(file, complaint)) {
    if (upper(m.to) != "WP" || !begins(upper(m.subject), "WP UPDATE") || upper(m.from) == upper(fbb_call)) continue;
    for (const std::string& raw : m.body) {
      std::string line = without_line_end(raw);
      if (!begins(line, "On ") || line.size() > 128) continue;
      // An unbounded %s cannot overrun these buffers, since no token is longer than the line it
      // comes from.
      std::vector<char> date(line.size() + 1), call(line.size() + 1), address(line.size() + 1), zip(line.size() + 1),
          name(line.size() + 1), place(line.size() + 1);
      // The %*s fields skip "On", "@" and "zip" without comparing them, and they do not count
      // towards the six. The last conversion takes the rest of the line, inner blanks included; a
      // line with no place gives five and is passed over.
      if (std::sscanf(line.c_str(), "%*s %s %s %*s %s %*s %s %s %[^\n]", date.data(), call.data(), address.data(),
                      zip.data(), name.data(), place.data()) != 6)
        continue;
      WpRecord r;
      r.stamp = date.data();
      split_call(call.data(), r.call, r.type);
      r.address = address.data(), r.zip = zip.data(), r.name = name.data(), r.place = place.data();
      if (!six_digits(r.stamp) || r.call.size() < 3 || r.call.size() > 6 || over_field_limits(r)) continue;
      // "27" gives 2027 and "99" gives 1999.
      int yy = std::stoi(r.stamp.substr(0, 2));
      r.year = yy < 80 ? 2000 + yy : 1900 + yy;
      out.push_back(r);
    }
  }
  return out;
}

std::vector<WpRecord> bpq_reads(std::string_view file) {
  // Compared as prefixes of the upper-cased call, so "SYNC1" is refused as well as "SYNC".
  static constexpr std::array<std::string_view, 9> kBadCalls = {"SYSOP", "SYSTEM", "RMS",   "SWITCH", "SMTP",
                                                                "AMPR",  "FILE",   "MCAST", "SYNC"};
  std::string complaint;
  std::vector<WpRecord> out;
  for (const SentMessage& m : sent_messages(file, complaint)) {
    if (upper(m.to) != "WP") continue;
    // The message as BPQ keeps it: lines end at CR; a line feed is no end.
    std::string text;
    for (const std::string& raw : m.body)
      for (char c : raw)
        if (c != '\n') text += c;
    std::vector<std::string> lines;
    // Text after the last CR is not a line here and is dropped. As the LFs are gone by now, a line
    // ended by LF alone runs into the next one.
    for (std::size_t at = 0, cr; (cr = text.find('\r', at)) != std::string::npos; at = cr + 1)
      lines.push_back(text.substr(at, cr - at));
    bool routed = false;
    for (const std::string& line : lines) {
      // A body without an "R:" line yields nothing, however good its entries are.
      if (!routed && !begins(line, "R:")) continue;
      routed = true;
      // This ends the current message only; the outer loop goes on with the next.
      if (line.size() > 128) break;
      if (!begins(line, "On ")) continue;
      std::vector<std::string> f = tokens_of(line);
      if (f.size() < 9) continue;  // eight fields and the place
      WpRecord r;
      r.stamp = f[1];
      split_call(f[2], r.call, r.type);
      r.address = f[4], r.zip = f[6], r.name = f[7];
      // The place is joined again with single blanks: "BOSTON" and "MA" from f[8] and f[9] give
      // "BOSTON MA".
      for (std::size_t k = 8; k < f.size(); ++k) r.place += (k > 8 ? " " : "") + f[k];
      if (!six_digits(r.stamp) || f[3] != "@" || f[5] != "zip" || r.call.find(':') != std::string::npos) continue;
      bool bad = false;
      for (std::string_view b : kBadCalls) bad = bad || begins(upper(r.call), b);
      if (bad || over_field_limits(r)) continue;
      // There is no pivot as in fbb_reads: "99" becomes 2099.
      r.year = 2000 + std::stoi(r.stamp.substr(0, 2));
      out.push_back(r);
    }
  }
  return out;
}

std::vector<WpRecord> jnos_reads(std::string_view file) {
  std::string complaint;
  std::vector<WpRecord> out;
  // Declared outside both loops, so the type carries over from one message to the next as well as
  // from line to line.
  std::string last_type;
  for (const SentMessage& m : sent_messages(file, complaint)) {
    for (const std::string& raw : m.body) {
      std::string line = without_line_end(raw);
      // In "On 270102 K1ABC/I" the date fills indexes 3 to 8 and the call starts at 10, so the
      // length test makes line[10] a real character.
      if (!begins(line, "On ") || line.size() <= 10) continue;
      std::vector<char> call(line.size() + 1), address(line.size() + 1), zip(line.size() + 1), name(line.size() + 1);
      if (std::sscanf(&line[10], "%s @ %s zip %s %s", call.data(), address.data(), zip.data(), name.data()) != 4)
        continue;
      WpRecord r;
      r.stamp = line.substr(3, 6);
      split_call(call.data(), r.call, r.type);
      if (r.type.empty()) r.type = last_type;
      last_type = r.type;
      r.address = address.data(), r.zip = zip.data(), r.name = name.data();
      std::size_t at = 0;
      // Single blanks are counted, not gaps, so a doubled blank would shift the place. Eight of
      // them pass "On", the date, the call, "@", the address, "zip", the postal code and the name;
      // with fewer, at ends as npos and the place is empty.
      for (int blanks = 0; blanks < 8 && at != std::string::npos; ++blanks) {
        at = line.find(' ', at);
        if (at != std::string::npos) ++at;
      }
      r.place = at == std::string::npos ? "" : line.substr(at);
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace hl::test
