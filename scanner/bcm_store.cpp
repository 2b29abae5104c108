// SPDX-License-Identifier: GPL-3.0-or-later
// BCM keeps each message as a file in info/<board>/ or user/<call>/, named
// by a seven-digit base-36 code of the time it was stored. The file starts
// with four lines of BCM's own (the addresses, the destination boxes, the
// "read by" line, the subject); the routing lines follow them. Reading a
// message rewrites its "read by" line, so its file time says nothing about
// when it was stored: only the code orders the messages.
#include <string>

#include "common/text.h"
#include "scanner/mailbox_stores.h"

namespace hl {

namespace {

constexpr int kBcmHeaderLines = 4;
constexpr std::size_t kBcmNameLength = 7;

int base36_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

class BcmStore : public MessageStore {
 public:
  BcmStore(FileSystem& fs, std::string msg_dir) : fs_(fs), msg_dir_(std::move(msg_dir)) {}

  NewMessages list_new(const StoreQuestion& question) override {
    std::vector<StoredMessage> all;
    for (const std::string& part : fs_.list_folders(msg_dir_)) {
      if (!equals_ignoring_case(part, "info") && !equals_ignoring_case(part, "user")) continue;
      std::string part_dir = below(msg_dir_, part);
      for (const std::string& box : fs_.list_folders(part_dir)) {
        std::string box_dir = below(part_dir, box);
        // list.bcm and check.bcm, BCM's indexes, are no such name.
        for (std::string& name : fs_.list(box_dir + "*")) {
          std::optional<long long> order = bcm_time_order(name);
          if (!order) continue;
          std::string shown = to_upper(name);
          all.push_back({*order, part + "/" + box + "/" + name, std::move(shown), box_dir + name});
        }
      }
    }
    ChoiceRules rules;
    rules.being_written = [&](const StoredMessage& m) {
      return still_being_written(fs_.modified_time(m.path), question.run_began);
    };
    return choose_new(std::move(all), question, rules);
  }

  std::unique_ptr<LineReader> open(const StoredMessage& message) override {
    if (!fs_.exists(message.path)) return nullptr;
    auto lines = fs_.open_lines(message.path);
    std::string skipped;
    for (int i = 0; i < kBcmHeaderLines && lines->next_line(skipped); ++i) {
    }
    return lines;
  }

 private:
  FileSystem& fs_;
  std::string msg_dir_;
};

}  // namespace

std::optional<long long> bcm_time_order(std::string_view name) {
  if (name.size() != kBcmNameLength) return std::nullopt;
  int d[kBcmNameLength];
  for (std::size_t i = 0; i < kBcmNameLength; ++i)
    if ((d[i] = base36_digit(name[i])) < 0) return std::nullopt;
  // The second digit's upper part counts the year's runs of 36 from 2026.
  long long year = d[0] + 1990 + 36 * (d[1] / 16);
  int month = d[1] % 16, day = d[2], hour = d[3];
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || d[4] > 29 || d[5] > 29) return std::nullopt;
  int minute = d[4] * 2 + d[5] / 15, slot = d[5] % 15, running = d[6];
  long long order = year;
  for (int part : {month, day, hour, minute, slot, running}) order = order * 100 + part;
  return order;
}

std::unique_ptr<MessageStore> make_bcm_store(FileSystem& fs, const std::string& msg_dir) {
  return std::make_unique<BcmStore>(fs, msg_dir);
}

}  // namespace hl
