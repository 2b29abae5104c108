// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of message store behind make_message_store, and what they share:
// choosing the new messages among those a store holds.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/message_store.h"

namespace hl {

// A message file that changed less than this before the run began may still
// be growing: it waits for the next run.
inline constexpr std::chrono::seconds kSettleTime{2};

// True when a file that changed at when is still being written.
bool still_being_written(FileTime when, FileTime run_began);

// From every message a store holds, the new ones: numbered above the last
// message, or, when the store's newest number is below it and numbers may go
// down, those stored_after_last_run tells. With a cycle, numbers count on
// from 0 after cycle - 1: "above" is up to half a cycle after, in the order
// of the counter. The listing ends before the first one being_written, so
// that LAST.HDR does not pass it.
struct ChoiceRules {
  bool numbers_go_down = false;
  long long cycle = 0;
  std::function<bool(const StoredMessage&)> being_written;
  std::function<bool(const StoredMessage&)> stored_after_last_run;
};
NewMessages choose_new(std::vector<StoredMessage> all, const StoreQuestion& question, const ChoiceRules& rules);

// The number of an FBB or BPQ message file name: "m_" + six digits or more +
// ".mes", any case. nullopt for any other name.
std::optional<long long> numbered_message_file(std::string_view name);

// A BCM message file name (seven base-36 digits, any case) as a number that
// orders the time codes: YYYYMMDDhhmm, the 4-second slot of the minute (two
// digits) and the running number (two digits). nullopt for any other name.
std::optional<long long> bcm_time_order(std::string_view name);

// n of the "id AA<n>" on a continuation line of a JNOS Received: header.
std::optional<long long> jnos_message_id(std::string_view continuation);

// The prefix of the folder name in the folder prefix, ending in the
// separator prefix uses ("/" when it has none).
std::string below(const std::string& prefix, std::string_view name);

std::unique_ptr<MessageStore> make_qx_store(FileSystem& fs, const std::string& msg_dir, Console& console);
// FBB (ten = true: the folders mail0 to mail9) and BPQ (the folder itself).
std::unique_ptr<MessageStore> make_numbered_store(FileSystem& fs, const std::string& msg_dir, bool ten_folders);
std::unique_ptr<MessageStore> make_bcm_store(FileSystem& fs, const std::string& msg_dir);
std::unique_ptr<MessageStore> make_jnos_store(FileSystem& fs, const std::string& msg_dir);

}  // namespace hl
