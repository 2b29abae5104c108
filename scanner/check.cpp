// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/check.h"

#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "scanner/message_store.h"
#include "scanner/run.h"

namespace hl {

namespace {

// The key a line would have set with a ';' in front: TOVRIN_DIR=state/.
const SettingKey* key_without_semicolon(const std::string& line) {
  // The line is upper-cased and loses its leading blanks first, so "  tovrin_dir=state/" is
  // recognised too. Each key is then compared from its second character on; keys that have no ';'
  // are passed over.
  std::string upper = to_upper(trim_left_blanks(line));
  for (const SettingKey& k : setting_keys())
    if (k.key[0] == ';' && has_prefix(upper, k.key + 1)) return &k;
  return nullptr;
}

// Built from the settings table, so the message follows the table when a key is added or removed.
std::string tovrin_keys() {
  std::string keys;
  for (const SettingKey& k : setting_keys())
    if (has_prefix(k.key, ";TOVRIN_")) keys += (keys.empty() ? "" : ", ") + std::string(k.key);
  return keys;
}

// The keys whose lines count towards the limit after which reading stops, for the message in
// why_ignored.
std::string counted_keys() {
  std::string keys;
  for (const SettingKey& k : setting_keys())
    if (k.counted) keys += (keys.empty() ? "" : ", ") + std::string(k.key);
  return keys;
}

std::string why_ignored(const SettingsLine& l) {
  switch (l.use) {
    case LineUse::setting:
      break;
    case LineUse::no_key:
      // A line that lacks just the semicolon gets a hint naming the right key; others fall through
      // to the plain answer.
      if (const SettingKey* k = key_without_semicolon(l.text))
        return std::string("ignored: no key matched (the key is ") + k->key + ", with its ';')";
      return "ignored: no key matched";
    case LineUse::unknown_tovrin_key:
      return "ignored: no ;TOVRIN_ key tovrin knows (they are " + tovrin_keys() + ")";
    case LineUse::after_counted_lines:
      return "ignored: after the fourth counted line (" + counted_keys() + "), reading stopped";
  }
  // Reached for LineUse::setting, which tell_lines does not pass here.
  return "";
}

void tell_lines(std::ostream& out, const std::vector<SettingsLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const SettingsLine& l = lines[i];
    out << "  line " << l.number << ": " << (l.text.empty() ? "(empty)" : l.text) << "\n      ";
    if (l.use != LineUse::setting) {
      out << why_ignored(l) << "\n";
      continue;
    }
    bool replaced = false;
    for (std::size_t j = i + 1; j < lines.size(); ++j) replaced = replaced || lines[j].key == l.key;
    out << "sets " << l.key->key << (replaced ? ", replaced by a later line" : "") << "\n";
  }
}

// text in a column of width characters; a longer text is kept whole.
std::string column(const std::string& text, std::size_t width) {
  // A text that fills the width exactly also gets one blank, so neighbouring columns do not run
  // together: with width 15, 10 characters get 5 blanks and 15 characters get 1.
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text + " ";
}

std::string shown(const std::string& value, const char* when_empty) {
  return value.empty() ? std::string("(empty: ") + when_empty + ")" : value;
}

}  // namespace

// Carries on after a problem so that one call reports them all. Just a missing settings file
// returns early, since everything below depends on its contents.
int check_station(TovrinContext& ctx) {
  std::ostream& out = ctx.out;
  FileSystem& fs = ctx.fs;
  int stop = 0;  // the error number a run would end with; 0 while none
  std::vector<std::string> problems, remarks;
  auto problem = [&](int number, const std::string& text) {
    // The first problem fixes the status and later ones add text alone, so the order of the checks
    // matters: with an unknown store and a missing message folder both are listed, but
    // kUnknownStoreStatus is returned.
    if (stop == 0) stop = number;
    problems.push_back(text);
  };

  out << tovrin_text().name << " " << tovrin_text().own_option << " in " << fs.current_directory() << "\n";
  if (!fs.exists(kSettingsFile)) {
    out << kSettingsFile << ": missing\n";
    out << "A run could not start: " << kSettingsFile << ": " << error_message(kFileNotFound, kSettingsFile) << "\n";
    return kFileNotFound;
  }
  std::vector<SettingsLine> lines;
  RunSettings settings = read_settings(*fs.open_lines(kSettingsFile), &lines);
  out << kSettingsFile << ", line by line:\n";
  tell_lines(out, lines);

  // As the run joins them: an existing folder gets its separator.
  settings.base_dir = folder_prefix(fs, settings.base_dir);
  settings.msg_dir = folder_prefix(fs, settings.msg_dir);
  out << "Settings as a run uses them:\n";
  for (const SettingKey& k : setting_keys()) {
    // The table entry holds a pointer to the member of RunSettings, so a new setting is listed
    // without a change here.
    std::string value = settings.*k.field;
    out << "  " << column(k.key, 15) << column(shown(value, k.path ? "the current directory" : "not set"), 30) << " "
        << k.meaning << "\n";
  }
  if (!store_kind_named(settings.store))
    problem(kUnknownStoreStatus,
            ";TOVRIN_STORE=" + settings.store + " names no message store tovrin reads (" + kStoreNames + ")");
  // A remark leaves stop untouched: a missing call sign does not keep a run from starting.
  if (settings.qx_sign.empty())
    remarks.push_back("QX_SIGN is not set: the report and the update message name no mailbox call sign");

  out << "Files:\n";
  // Gives an empty string for a bare file name, which folder_exists below takes as the current
  // directory.
  auto folder_of = [](const std::string& path) { return split_directory(path).first; };
  auto tell = [&](const char* what, const std::string& path, bool exists, const char* when_missing) {
    out << "  " << column(what, 16) << column(path.empty() ? "." : path, 30) << " "
        << (exists ? "exists" : std::string("missing: ") + when_missing) << "\n";
  };
  auto folder_exists = [&](const std::string& folder) { return folder.empty() || fs.directory_exists(folder); };

  if (!folder_exists(settings.base_dir))
    problem(kPathNotFound, ";TOVRIN_DIR " + settings.base_dir + ": " + error_message(kPathNotFound, ""));
  const std::string state_path = settings.base_dir + kStateFile;
  bool state_exists = fs.exists(state_path);
  const std::optional<StoreKind> kind = store_kind_named(settings.store);
  // A store name that is not recognised is treated like qx here. Testing !kind first also keeps
  // the empty optional from being dereferenced; the problem itself was recorded above.
  const long long lowest = !kind || *kind == StoreKind::qx ? 2 : 0;
  tell("LAST.HDR", state_path, state_exists,
       lowest == 2 ? "a run creates it (last message 2, header limit 1000)"
                   : "a run creates it (last message 0, header limit 1000)");
  if (state_exists) {
    // Passed through clamped with this store's lowest number, so the figures shown may differ from
    // those in the file.
    SavedState used = clamped(read_saved_state(*fs.open_lines(state_path)), lowest);
    out << "      last message " << used.last_message << ", header limit " << used.header_limit
        << " (as a run uses them)\n";
  }
  const std::string exclusion_path = settings.base_dir + kExclusionFile;
  // A missing exclusion file is reported in the list but is not a problem.
  tell("UPDATE.NOT", exclusion_path, fs.exists(exclusion_path), "nothing is excluded");

  if (settings.hlookup_path.empty()) {
    problem(kBadFileName, "H_LOOKUP_FILE is not set: a run that finds new messages ends with error 64, " +
                              error_message(kBadFileName, ""));
  } else {
    // A folder of that name: the run cannot open it as a file.
    if (fs.directory_exists(settings.hlookup_path))
      problem(kPathFileAccessError, settings.hlookup_path + ": a folder, not an H-lookup file (" +
                                        error_message(kPathFileAccessError, "") + ")");
    // Only the folder has to exist. For data/HLOOKUP.QX with data present, a missing file is
    // listed as one a run creates; without data, a problem is recorded as well.
    bool folder = folder_exists(folder_of(settings.hlookup_path));
    tell("H-lookup file", settings.hlookup_path, fs.exists(settings.hlookup_path),
         folder ? "a run creates it" : "and so is its folder");
    if (!folder)
      problem(kPathNotFound, folder_of(settings.hlookup_path) + ": " + error_message(kPathNotFound, "") +
                                 " (the folder of the H-lookup file and of its lock)");
  }
  // An empty msg_dir passes as the current directory and is shown as ".".
  bool messages = folder_exists(settings.msg_dir);
  tell("message folder", settings.msg_dir, messages, "a run stops at it");
  if (!messages) problem(kPathNotFound, settings.msg_dir + ": " + error_message(kPathNotFound, ""));

  // Held back until the whole listing is out, so notes and problems stand together at the end,
  // each group in the order it was found.
  for (const std::string& r : remarks) out << "Note: " << r << "\n";
  for (const std::string& p : problems) out << "Problem: " << p << "\n";
  if (stop == 0) {
    out << "A run could start.\n";
  } else {
    out << "A run could not start (status " << stop << ").\n";
  }
  // The same number as in the last line of the report, or 0 when there were at most notes.
  return stop;
}

}  // namespace hl
