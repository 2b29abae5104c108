// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/settings.h"

#include <limits>

#include "common/console.h"
#include "common/text.h"
#include "hfile/entry.h"

namespace hl {

namespace {

// Tested before each line is read, not after: a list of 245 characters still takes one more line
// whole, so the finished list can be longer than this.
constexpr std::size_t kExclusionListLimit = 245;

constexpr const char* kTovrinKeyPrefix = ";TOVRIN_";

// The order in which the keys are tried: the first that matches wins.
const SettingKey kKeys[] = {
    {";TOVRIN_DIR", &RunSettings::base_dir, false, true, "base directory (of LAST.HDR and UPDATE.NOT)"},
    {";TOVRIN_PLACES", &RunSettings::routing_places, false, false, "places from routing lines (ON or YES)"},
    {";TOVRIN_WP", &RunSettings::white_pages_to, false, false, "white-pages updates sent to (SP ...)"},
    {";TOVRIN_STORE", &RunSettings::store, false, false, "message store (QX, FBB, BPQ, BCM or JNOS)"},
    {"QX_SIGN", &RunSettings::qx_sign, true, false, "mailbox call sign"},
    {"H_LOOKUP_FILE", &RunSettings::hlookup_path, true, true, "H-lookup file"},
    {"MSG_FILE", &RunSettings::msg_file, true, false, "message-file name"},
    {"MSG_DIR", &RunSettings::msg_dir, true, true, "message folder"},
};

// A line without "=" gives its own beginning as the value, key included. The width is cut before
// the trimming, so blanks right after "=" use up part of it.
std::string setting_value(const std::string& line) {
  std::size_t eq = line.find('=');
  std::size_t from = eq == std::string::npos ? 0 : eq + 1;
  return trim_blanks(std::string_view(line).substr(from, kSettingValueWidth));
}

}  // namespace

std::span<const SettingKey> setting_keys() { return kKeys; }

// Reading ends once kCountedSettingLines lines have matched a counted key, repeats included, so a
// ;TOVRIN_ line below that point has no effect. A key given twice keeps its later value. With
// lines_read the rest of the file is read too, but only recorded.
RunSettings read_settings(LineReader& lines, std::vector<SettingsLine>* lines_read) {
  RunSettings s;
  int counted = 0;
  int number = 0;
  std::string line;
  while ((counted < kCountedSettingLines || lines_read) && lines.next_line(line)) {
    ++number;
    if (counted >= kCountedSettingLines) {
      // lines_read cannot be null here: without it the loop condition has already ended the
      // reading at this count.
      lines_read->push_back({number, line, LineUse::after_counted_lines, nullptr});
      continue;
    }
    std::string written = trim_left_blanks(line);
    std::string upper = to_upper(written);
    const SettingKey* matched = nullptr;
    for (const SettingKey& k : kKeys) {
      if (!has_prefix(upper, k.key)) continue;
      // Paths keep their case as written. Other values come from the upper-cased line, which lets
      // takes_routing_places compare with "ON" and "YES" alone.
      s.*k.field = setting_value(k.path ? written : upper);
      if (k.counted) ++counted;
      matched = &k;
      break;
    }
    if (!lines_read) continue;
    LineUse use = matched                               ? LineUse::setting
                  : has_prefix(upper, kTovrinKeyPrefix) ? LineUse::unknown_tovrin_key
                                                        : LineUse::no_key;
    lines_read->push_back({number, line, use, matched});
  }
  return s;
}

bool takes_routing_places(const RunSettings& s) { return s.routing_places == "ON" || s.routing_places == "YES"; }

// "1200,500" on one line and "1200" and "500" on two give the same state. An empty file gives the
// defaults of SavedState.
SavedState read_saved_state(LineReader& lines) {
  // Two fields, separated by a comma or a line end.
  SavedState s;
  std::string line;
  if (!lines.next_line(line)) return s;
  std::string second;
  std::size_t comma = line.find(',');
  if (comma != std::string::npos) {
    // Copied before the resize below cuts it off the line.
    second = line.substr(comma + 1);
    line.resize(comma);
  } else if (!lines.next_line(second)) {
    second.clear();
  }
  s.last_message = whole_value(trim_left_blanks(line));
  // The second field is read as a number: it ends at a blank or a comma.
  std::string number = trim_left_blanks(second);
  std::size_t end = number.find_first_of(" ,");
  if (end != std::string::npos) number.resize(end);
  s.header_limit = whole_value(number);
  return s;
}

std::string saved_state_text(long long stored_message, long long header_limit) {
  return signed_decimal(stored_message) + kLineEnd + signed_decimal(header_limit) + kLineEnd;
}

// Letters count wherever they stand: "ud s" sets update_message and echo, and the first R anywhere
// in the tail sets restart.
TovrinOptions parse_options(std::string_view tail) {
  std::string t = to_upper(tail);
  TovrinOptions o;
  std::size_t r = t.find('R');
  if (r != std::string::npos) {
    o.restart = true;
    std::string_view number = std::string_view(t).substr(r + 1);
    // A decimal number: "&H" does not start a hexadecimal one here.
    std::size_t first = number.find_first_not_of(" \t\n");
    o.restart_number = first != std::string_view::npos && number[first] == '&' ? 0 : whole_value(number);
  }
  o.echo = t.find('S') != std::string::npos;
  o.update_message = t.find("UD") != std::string::npos;
  o.keep_report = t.find('O') != std::string::npos;
  return o;
}

// Has to be asked before clamped, which sets no upper bound on last_message.
bool too_large_for_message_number(long long number) { return number == std::numeric_limits<long long>::max(); }

// A header limit of 0 becomes 1000 and one of 25000 becomes 10000; last_message is only ever
// raised, to lowest.
SavedState clamped(SavedState s, long long lowest) {
  if (s.last_message <= lowest) s.last_message = lowest;
  if (s.header_limit == 0) s.header_limit = 1000;
  if (s.header_limit > 10000) s.header_limit = 10000;
  return s;
}

std::string read_exclusion_list(FileSystem& fs, const std::string& path) {
  std::string list = "???????";
  if (fs.exists(path)) {
    auto lines = fs.open_lines(path);
    std::string line;
    while (list.size() <= kExclusionListLimit && lines->next_line(line)) list += " " + to_upper(line);
  }
  return list + " ";
}

std::string message_progress_text(long long number) {
  return pad_to("QX" + std::to_string(number) + ".MSG", kProgressWidth);
}

}  // namespace hl
