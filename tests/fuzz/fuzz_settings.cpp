// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of PARMS.QX, LAST.HDR, the command tail and UPDATE.NOT.
#include "scanner/settings.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/memory_file_system.h"

namespace hl::fuzz {

// Input: PARMS.QX, LAST.HDR, the command tail and UPDATE.NOT, separated by
// "\n~~~~\n".
void settings_one(std::string_view input) {
  std::vector<std::string> parts = split_parts(input, 4);
  parts.resize(4);
  test::MemoryFileSystem fs;
  fs.put("PARMS.QX", parts[0]);
  fs.put("LAST.HDR", parts[1]);
  if (!parts[3].empty()) fs.put("UPDATE.NOT", parts[3]);

  RunSettings s = read_settings(*fs.open_lines("PARMS.QX"));
  for (const std::string* v : {&s.base_dir, &s.qx_sign, &s.hlookup_path, &s.msg_file, &s.msg_dir}) {
    check(v->size() <= kSettingValueWidth, "a setting is at most 60 characters", input);
    check(v->empty() || (v->front() != ' ' && v->back() != ' '), "no blanks around a setting", input);
  }
  // Paths keep their case, so that the folder of exactly that name is found.
  for (const std::string* v : {&s.qx_sign, &s.msg_file})
    for (char c : *v) check(!(c >= 'a' && c <= 'z'), "call sign and message-file name are upper case", input);

  SavedState saved = read_saved_state(*fs.open_lines("LAST.HDR"));
  TovrinOptions o = parse_options(parts[2]);
  if (o.restart) saved.last_message = o.restart_number;
  if (!too_large_for_message_number(saved.last_message)) {
    SavedState c = clamped(saved);
    check(c.last_message >= 2, "last message at least 2", input);
    check(c.header_limit != 0 && c.header_limit <= 10000, "header limit set and at most 10000", input);
    std::string text = saved_state_text(c.last_message, c.header_limit);
    // What a run writes back reads as what it wrote.
    fs.put("LAST.HDR", text);
    SavedState again = read_saved_state(*fs.open_lines("LAST.HDR"));
    check(again.last_message == c.last_message && again.header_limit == c.header_limit,
          "LAST.HDR reads back as written", input);
  }

  std::string list = read_exclusion_list(fs, "UPDATE.NOT");
  check(list.rfind("???????", 0) == 0 && list.back() == ' ', "exclusion list framed", input);
  for (char c : list) check(!(c >= 'a' && c <= 'z'), "exclusion list is upper case", input);
}

}  // namespace hl::fuzz
