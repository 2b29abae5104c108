// SPDX-License-Identifier: GPL-3.0-or-later
// Tovrin's inputs: PARMS.QX, LAST.HDR, the command tail and UPDATE.NOT, and
// the clamps applied to the state before a run uses it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"

namespace hl {

inline constexpr const char* kVersionText = "V2.13F :";
inline constexpr const char* kSettingsFile = "PARMS.QX";
inline constexpr const char* kStateFile = "LAST.HDR";
// Beside LAST.HDR while its new contents are written.
inline constexpr const char* kStateTemporaryFile = "LAST.TEM";
inline constexpr const char* kExclusionFile = "UPDATE.NOT";
inline constexpr std::size_t kSettingValueWidth = 60;
inline constexpr int kCountedSettingLines = 4;

// Values from PARMS.QX, blanks around them removed; empty when the key is
// absent. QX_SIGN and MSG_FILE are upper-cased; the paths keep the case they
// are written in (the path resolution then tries that name first). The
// directories are prefixes joined exactly as written.
struct RunSettings {
  std::string base_dir;          // ;TOVRIN_DIR
  std::string qx_sign;           // QX_SIGN
  std::string hlookup_path;      // H_LOOKUP_FILE
  std::string msg_file;          // MSG_FILE: a counted line, shown by --check; the message search does not use it
  std::string msg_dir;           // MSG_DIR
  std::string routing_places{};  // ;TOVRIN_PLACES
  std::string white_pages_to{};  // ;TOVRIN_WP: where white-pages updates go ("WP @ N0NBR"); empty: none
  std::string store{};           // ;TOVRIN_STORE: the kind of message store MSG_DIR names
};

// A key of PARMS.QX and the setting it feeds. The keys are tried in the
// order of setting_keys() and the first that a line begins with wins; every
// ;TOVRIN_ key tovrin knows is a row of that one table.
struct SettingKey {
  const char* key;
  std::string RunSettings::*field;
  bool counted;         // its lines count towards the four that are read
  bool path;            // the value keeps the case it is written in
  const char* meaning;  // what it sets, as tovrin --check names it
};
std::span<const SettingKey> setting_keys();

// How one line of PARMS.QX was taken, for tovrin --check.
enum class LineUse {
  setting,              // set key's value
  no_key,               // matched no key
  unknown_tovrin_key,   // begins with ;TOVRIN_ but is no key tovrin knows
  after_counted_lines,  // never read: it stands after the fourth counted line
};
struct SettingsLine {
  int number = 0;  // from 1
  std::string text;
  LineUse use = LineUse::no_key;
  const SettingKey* key = nullptr;  // for LineUse::setting
};

// Reads key lines until the end of the file or until the fourth line of a
// counted key (every key but the ;TOVRIN_ ones); a later line of a key
// wins. With lines_read, each line is also told there, the lines after the
// fourth counted one too (read only for the telling).
RunSettings read_settings(LineReader& lines, std::vector<SettingsLine>* lines_read = nullptr);

// ;TOVRIN_PLACES=ON (or YES): a new or changed entry whose call sign the
// callbook does not hold takes the place from its routing line's brackets.
bool takes_routing_places(const RunSettings& s);

// The two numbers of LAST.HDR: stored message number and header limit, 0
// for a field that is missing or not a number.
struct SavedState {
  long long last_message = 0;
  long long header_limit = 0;
};
SavedState read_saved_state(LineReader& lines);
std::string saved_state_text(long long stored_message, long long header_limit);

// The command tail, upper-cased; each option is found anywhere in it.
struct TovrinOptions {
  bool restart = false;          // R
  long long restart_number = 0;  // the number after the first R
  bool echo = false;             // S
  bool update_message = false;   // UD
  bool keep_report = false;      // O
};
TovrinOptions parse_options(std::string_view tail);

// A last message number that no message file can be numbered above: the
// largest whole number, which is also what any longer number reads as.
// The run refuses it with kOverflow, naming LAST.HDR or kCommandLineName.
bool too_large_for_message_number(long long number);
inline constexpr int kOverflow = 6;
inline constexpr const char* kCommandLineName = "command line";

// A last message number of lowest or less becomes lowest (2 for QX<n>.MSG
// files, whose numbering starts above it; 0 for another mailbox's store,
// whose first message is 1); a header limit of 0 becomes 1000 and one above
// 10000 becomes 10000.
SavedState clamped(SavedState s, long long lowest = 2);

// "???????", then a blank and each line of UPDATE.NOT (upper-cased) while
// the text is at most 245 characters long, then one blank.
std::string read_exclusion_list(FileSystem& fs, const std::string& path);

// "QX" + number + ".MSG" as the progress field shows it: 11 characters.
std::string message_progress_text(long long number);

}  // namespace hl
