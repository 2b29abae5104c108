// SPDX-License-Identifier: GPL-3.0-or-later
// FBB and BPQ keep message n as m_<n, six digits>.mes: FBB in the folder
// mail<n mod 10>, BPQ all in one folder. FBB's file is the body itself; a
// BPQ message in B2 form starts with a header block that ends at its first
// empty line, and its routing lines follow.
#include <algorithm>
#include <string>
#include <utility>

#include "common/text.h"
#include "scanner/mailbox_stores.h"

namespace hl {

namespace {

// A first line taken to look at, given back before the rest.
class LineGivenBack : public LineReader {
 public:
  LineGivenBack(std::string first, std::unique_ptr<LineReader> rest)
      : first_(std::move(first)), rest_(std::move(rest)) {}
  bool next_line(std::string& line) override {
    if (given_) return rest_->next_line(line);
    given_ = true;
    line = std::move(first_);
    return true;
  }

 private:
  std::string first_;
  std::unique_ptr<LineReader> rest_;
  bool given_ = false;
};

class NumberedStore : public MessageStore {
 public:
  NumberedStore(FileSystem& fs, std::string msg_dir, bool ten_folders)
      : fs_(fs), msg_dir_(std::move(msg_dir)), ten_folders_(ten_folders) {}

  NewMessages list_new(const StoreQuestion& question) override {
    std::vector<Folder> folders;
    if (ten_folders_) {
      // Listing the store first fails on a store that is not there.
      for (const std::string& folder : fs_.list_folders(msg_dir_)) {
        if (folder.size() != 5 || !equals_ignoring_case(folder.substr(0, 4), "mail") || folder[4] < '0' ||
            folder[4] > '9')
          continue;
        folders.push_back({below(msg_dir_, folder), folder + "/", {}});
      }
    } else {
      folders.push_back({msg_dir_, "", {}});
    }
    long long newest = 0;
    for (Folder& f : folders) {
      for (std::string& name : fs_.list(f.path + "m_*.mes")) {
        std::optional<long long> number = numbered_message_file(name);
        if (!number) continue;
        newest = std::max(newest, *number);
        f.files.emplace_back(*number, std::move(name));
      }
    }
    // Only a renumbered store needs the old messages too (by their file
    // times); otherwise the new numbers are all there is to take, and a
    // large store is not copied.
    bool renumbered = question.numbers_may_go_down && newest > 0 && newest < question.last_message;
    std::vector<StoredMessage> all;
    for (Folder& f : folders) {
      for (auto& [number, name] : f.files) {
        if (!renumbered && number <= question.last_message) continue;
        std::string shown = to_upper(name.substr(0, name.size() - 4));
        all.push_back({number, f.name_prefix + name, std::move(shown), f.path + name});
      }
    }
    ChoiceRules rules;
    rules.numbers_go_down = true;
    rules.being_written = [&](const StoredMessage& m) {
      return still_being_written(fs_.modified_time(m.path), question.run_began);
    };
    // A renumbered file keeps the time it was stored at.
    FileTime last_run{};
    bool last_run_known = false;
    rules.stored_after_last_run = [&](const StoredMessage& m) {
      if (!last_run_known) {
        last_run = fs_.modified_time(question.state_path);
        last_run_known = true;
      }
      return fs_.modified_time(m.path) > last_run;
    };
    return choose_new(std::move(all), question, rules);
  }

  std::unique_ptr<LineReader> open(const StoredMessage& message) override {
    if (!fs_.exists(message.path)) return nullptr;
    auto lines = fs_.open_lines(message.path);
    if (ten_folders_) return lines;
    std::string first;
    if (!lines->next_line(first)) return lines;
    if (has_prefix(first, "R:")) return std::make_unique<LineGivenBack>(std::move(first), std::move(lines));
    // A B2 message: its header block ends at the first empty line.
    while (!first.empty() && lines->next_line(first)) {
    }
    return lines;
  }

 private:
  struct Folder {
    std::string path;         // as a prefix
    std::string name_prefix;  // FBB: "mail<d>/"
    std::vector<std::pair<long long, std::string>> files;
  };

  FileSystem& fs_;
  std::string msg_dir_;
  bool ten_folders_;
};

}  // namespace

std::optional<long long> numbered_message_file(std::string_view name) {
  if (name.size() < 12 || !equals_ignoring_case(name.substr(0, 2), "m_") ||
      !equals_ignoring_case(name.substr(name.size() - 4), ".mes"))
    return std::nullopt;
  std::string_view digits = name.substr(2, name.size() - 6);
  // Beyond 18 digits a number would not fit; no mailbox counts that far.
  if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  long long n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

std::unique_ptr<MessageStore> make_numbered_store(FileSystem& fs, const std::string& msg_dir, bool ten_folders) {
  return std::make_unique<NumberedStore>(fs, msg_dir, ten_folders);
}

}  // namespace hl
