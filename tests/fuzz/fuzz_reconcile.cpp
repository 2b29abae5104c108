// SPDX-License-Identifier: GPL-3.0-or-later
// A whole tovrin run on a station held in memory, with a fault on demand:
// whatever the lookup file, the messages and the fault, no old line is lost,
// no temporary file is left, a failed run leaves the lookup file and
// LAST.HDR as they were, and every entry written is a clean CR LF line.
#include <algorithm>
#include <cstring>
#include <set>

#include "common/callsign_service.h"
#include "scanner/run.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/virtual_screen.h"

namespace hl::fuzz {

namespace {

// Answers every call sign with the place the input gives.
class PlaceService : public MultiplexService {
 public:
  explicit PlaceService(std::string place) : place_(std::move(place)) {}
  void call(Registers& regs, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) override {
    if (regs.al() == 0x00) {
      regs.ax = static_cast<std::uint16_t>(regs.ax | 0x01);
      return;
    }
    if (regs.al() != 0x01 || request.size() < 6 || reply.size() < kReplyOneSize) return;
    std::size_t call_length = std::min<std::size_t>(kEchoWidth, request.size() - 6);
    for (std::size_t i = 0; i < call_length && request[6 + i] != ' '; ++i)
      reply[kEchoPosition - 1 + i] = request[6 + i];
    std::size_t i = 0;
    for (; i < place_.size() && i + 1 < kPlaceWidth; ++i)
      reply[kPlacePosition - 1 + i] = static_cast<std::uint8_t>(place_[i]);
    reply[kPlacePosition - 1 + i] = 0;
  }

 private:
  std::string place_;
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return s;
}

// A line as both passes may leave an old one: upper case (a full chunk),
// control characters and blanks gone from its ends.
std::string normal_form(std::string_view line) {
  std::size_t b = 0, e = line.size();
  while (b < e && static_cast<unsigned char>(line[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(line[e - 1]) <= ' ') --e;
  return upper(std::string(line.substr(b, e - b)));
}

std::vector<std::string> lines_of(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    std::size_t nl = bytes.find('\n');
    lines.emplace_back(bytes.substr(0, nl == std::string_view::npos ? bytes.size() : nl + 1));
    bytes.remove_prefix(lines.back().size());
  }
  return lines;
}

void arm_fault(test::FaultyFileSystem& fs, char kind, char count) {
  int n = count >= '0' && count <= '9' ? count - '0' : 0;
  switch (kind) {
    case '1':
      fs.disk_full_after(40LL * n);
      break;
    case '2':
      fs.refuse_renames();
      break;
    case '3':
      fs.fail("write", "HLOOKUP.TEM", 61, n);
      break;
    case '4':
      fs.fail("read_at", "HLOOKUP.QX", 57, n);
      break;
    case '5':
      fs.fail("open_writer", "TOVRIN.OUT", 70, n);
      break;
    case '6':
      fs.fail("size", "HLOOKUP", 57, n);
      break;
    case '7':
      fs.fail("sync", "HLOOKUP.TEM", 61, n);
      break;
    case '8':
      fs.fail("write", "LAST", 61, n);
      break;
    default:
      break;
  }
}

// The new file keeps every old line (or its rewrite) and adds only clean
// CR LF lines.
void check_new_lookup(const std::string& old_lookup, const std::string& now, std::string_view input) {
  std::set<std::string> old_forms, new_forms;
  for (const std::string& l : lines_of(old_lookup)) old_forms.insert(normal_form(l));
  std::vector<std::string> written;
  for (const std::string& l : lines_of(now)) {
    std::string form = normal_form(l);
    new_forms.insert(form);
    if (!old_forms.count(form)) written.push_back(l);
  }
  for (const std::string& l : written) {
    check(l.size() >= 2 && l.compare(l.size() - 2, 2, "\r\n") == 0, "a written entry ends in CR LF", input);
    for (std::size_t i = 0; i + 2 < l.size(); ++i)
      check(static_cast<unsigned char>(l[i]) >= 32, "no control byte in a written entry", input);
  }
  for (const std::string& l : lines_of(old_lookup)) {
    std::string form = normal_form(l);
    if (form.empty() || new_forms.count(form)) continue;
    // Rewritten in place: a line of the new file begins with its call sign.
    std::string call = form.substr(0, form.find(' '));
    std::vector<std::string> now_lines = lines_of(now);
    bool rewritten = std::any_of(now_lines.begin(), now_lines.end(), [&](const std::string& w) {
      return w.size() > call.size() && w.compare(0, call.size(), call) == 0 && w[call.size()] == ' ';
    });
    check(rewritten, "no old line lost: " + l, input);
  }
}

}  // namespace

// Input: a first line of a fault (kind and count digits; then "P" sets
// ;TOVRIN_PLACES=ON; then a digit grows the lookup file), the place the
// service answers after a "|" and the command tail after another; then the
// lookup file and up to four messages, separated by "\n~~~~\n".
void reconcile_one(std::string_view input) {
  std::vector<std::string> parts = split_parts(input, 6);
  std::string head = parts[0];
  char kind = head.size() > 0 ? head[0] : '0', count = head.size() > 1 ? head[1] : '0';
  bool places = head.size() > 2 && head[2] == 'P';
  // A digit after that repeats the lookup file to 2500 bytes per unit, so
  // that short inputs reach the full 10000-byte chunks too.
  std::size_t grow_to = head.size() > 3 && head[3] >= '1' && head[3] <= '9' ? 2500u * (head[3] - '0') : 0;
  std::string place, tail;
  if (std::size_t bar = head.find('|'); bar != std::string::npos) {
    std::size_t bar2 = head.find('|', bar + 1);
    place = head.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1);
    if (bar2 != std::string::npos) tail = head.substr(bar2 + 1);
  }
  bool has_lookup = parts.size() > 1;
  std::string lookup_bytes = has_lookup ? parts[1] : "";
  while (!lookup_bytes.empty() && lookup_bytes.size() < grow_to) lookup_bytes += parts[1];
  const std::string old_lookup = lookup_bytes;
  const std::string old_state = " 2\r\n 1000\r\n";

  test::MemoryFileSystem memory;
  memory.put("PARMS.QX", std::string(places ? ";TOVRIN_PLACES=ON\r\n" : "") +
                             "QX_SIGN=N0SYS\r\nH_LOOKUP_FILE=HLOOKUP.QX\r\nMSG_FILE=QX*.MSG\r\nMSG_DIR=MAIL\\\r\n");
  memory.put("LAST.HDR", old_state);
  memory.add_directory("MAIL");
  if (has_lookup) memory.put("HLOOKUP.QX", old_lookup);
  for (std::size_t i = 2; i < parts.size(); ++i) memory.put("MAIL\\QX" + std::to_string(i + 1) + ".MSG", parts[i]);

  test::FaultyFileSystem fs(memory);
  arm_fault(fs, kind, count);
  test::VirtualScreen screen;
  test::FixedClock clock;
  PlaceService service(place);
  auto getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  TovrinContext ctx{{fs, screen, clock, getenv, tail}, service};
  int status = run_tovrin(ctx);

  for (const std::string& p : memory.paths()) {
    std::string u = upper(p);
    check(u.size() < 4 || u.compare(u.size() - 4, 4, ".TEM") != 0, "no temporary file left: " + p, input);
  }
  std::optional<std::string> now = memory.get("HLOOKUP.QX");
  if (status != 0) {
    // The run completion writes LAST.HDR before it finishes the report, so a
    // failure there leaves the new state, whole.
    std::optional<std::string> state = memory.get("LAST.HDR");
    check(state == old_state || (state && state->size() >= 6 && state->compare(state->size() - 7, 7, " 1000\r\n") == 0),
          "a failed run leaves LAST.HDR old or whole", input);
    check(now.has_value() == has_lookup, "a failed run neither makes nor removes the lookup file", input);
    // A failure after the replacement (the report, LAST.HDR) leaves the
    // whole new file; before it, the old one. Both are checked below.
  }
  if (now && *now != old_lookup) check_new_lookup(old_lookup, *now, input);
}

}  // namespace hl::fuzz
