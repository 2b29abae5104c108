// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/message_store.h"

#include <algorithm>

#include "common/text.h"
#include "scanner/harvest.h"
#include "scanner/mailbox_stores.h"

namespace hl {

namespace {

// The station's own mailbox: QX<n>.MSG files in one folder, found by the
// message search and read as they stand.
class QxStore : public MessageStore {
 public:
  QxStore(FileSystem& fs, std::string msg_dir, Console& console)
      : fs_(fs), msg_dir_(std::move(msg_dir)), console_(console) {}

  // A file named QX007.MSG has number 7 and forms QX7.MSG. It is still listed and still moves the
  // resume number on, though open() then turns it away because its name differs from the formed
  // one.
  NewMessages list_new(const StoreQuestion& question) override {
    NewMessages found;
    for (MessageFile& file : search_messages(fs_, msg_dir_, question.last_message, console_)) {
      std::string formed = "QX" + std::to_string(file.number) + ".MSG";
      found.messages.push_back({file.number, std::move(file.name), formed, msg_dir_ + formed});
    }
    found.resume_number = found.messages.empty() ? question.last_message : found.messages.back().number;
    found.newest = found.resume_number;
    return found;
  }

  std::unique_ptr<LineReader> open(const StoredMessage& message) override {
    // Names written with leading zeros are not the formed name: passed over.
    if (!equals_ignoring_case(message.name, message.progress)) return nullptr;
    // The formed name, which the path resolution finds whatever its stored case.
    if (!fs_.exists(message.path)) return nullptr;
    return fs_.open_lines(message.path);
  }

 private:
  FileSystem& fs_;
  std::string msg_dir_;
  Console& console_;
};

}  // namespace

std::optional<StoreKind> store_kind_named(std::string_view value) {
  static const std::pair<const char*, StoreKind> kinds[] = {{"QX", StoreKind::qx},
                                                            {"FBB", StoreKind::fbb},
                                                            {"BPQ", StoreKind::bpq},
                                                            {"BCM", StoreKind::bcm},
                                                            {"JNOS", StoreKind::jnos}};
  // Tested ahead of the table because no name in it is empty: "" would otherwise end as nullopt.
  if (value.empty()) return StoreKind::qx;
  for (const auto& [name, kind] : kinds)
    if (equals_ignoring_case(value, name)) return kind;
  return std::nullopt;
}

std::unique_ptr<MessageStore> make_message_store(StoreKind kind, FileSystem& fs, const std::string& msg_dir,
                                                 Console& console) {
  // The flag to make_numbered_store picks FBB's ten mail folders (true) or BPQ's single folder
  // (false). QX leaves the switch by break, so the return below it serves any value without a
  // case.
  switch (kind) {
    case StoreKind::fbb:
      return make_numbered_store(fs, msg_dir, true);
    case StoreKind::bpq:
      return make_numbered_store(fs, msg_dir, false);
    case StoreKind::bcm:
      return make_bcm_store(fs, msg_dir);
    case StoreKind::jnos:
      return make_jnos_store(fs, msg_dir);
    case StoreKind::qx:
      break;
  }
  return make_qx_store(fs, msg_dir, console);
}

std::unique_ptr<MessageStore> make_qx_store(FileSystem& fs, const std::string& msg_dir, Console& console) {
  return std::make_unique<QxStore>(fs, msg_dir, console);
}

// Expects a result with wrapped or renumbered set: whatever is not wrapped is worded as
// renumbered.
std::string renumbered_note(const NewMessages& found, long long last_message) {
  if (found.wrapped)
    return "the message counter of the store wrapped past its end: took the messages numbered after LAST.HDR's" +
           signed_decimal(last_message) + " in its order; LAST.HDR goes on from" + signed_decimal(found.resume_number);
  // Numbers also go down when the newest messages were deleted: then
  // nothing was stored since, and nothing is taken either.
  return "the message store was renumbered (or its newest messages deleted): its newest message," +
         signed_decimal(found.newest) + ", is below LAST.HDR's" + signed_decimal(last_message) +
         "; took as new only the" + signed_decimal(static_cast<long long>(found.messages.size())) +
         (found.messages.size() == 1 ? " message" : " messages") + " stored after the last run; LAST.HDR goes on from" +
         signed_decimal(found.resume_number);
}

// A file last changed exactly kSettleTime before the run counts as finished; one with a time later
// than the run's start counts as still being written.
bool still_being_written(FileTime when, FileTime run_began) { return when > run_began - kSettleTime; }

std::string below(const std::string& prefix, std::string_view name) {
  // The prefix must already end in its separator, as none is put between it and the name:
  // "/store/" and "mail3" give "/store/mail3/". The empty test keeps back() off an empty string.
  char separator = !prefix.empty() && prefix.back() == '\\' ? '\\' : '/';
  return prefix + std::string(name) + separator;
}

NewMessages choose_new(std::vector<StoredMessage> all, const StoreQuestion& question, const ChoiceRules& rules) {
  NewMessages found;
  for (const StoredMessage& m : all) found.newest = std::max(found.newest, m.number);
  // An empty list leaves newest at 0, which would look like numbers gone down. NumberedStore
  // passes one whenever nothing is new, and the resume number would then fall to 0.
  found.renumbered =
      rules.numbers_go_down && question.numbers_may_go_down && !all.empty() && found.newest < question.last_message;
  // How far after the last message a number comes in the counter's order.
  auto after_last = [&](const StoredMessage& m) {
    long long d = m.number - question.last_message;
    // % keeps the sign of a negative difference, so the cycle is added and the remainder taken
    // again. With a cycle of 1000 and last message 998, number 3 gives -995 and then 5.
    return rules.cycle > 0 ? ((d % rules.cycle) + rules.cycle) % rules.cycle : d;
  };
  auto is_new = [&](const StoredMessage& m) {
    // Numbers say nothing about age here, so the file's time decides. This rule is called only for
    // a renumbered store; a store whose numbers never go down need not set it.
    if (found.renumbered) return rules.stored_after_last_run(m);
    long long d = after_last(m);
    // Half the cycle parts new from old: with a cycle of 1000 and last message 998, number 3 is 5
    // ahead and new, while 990 comes out 992 ahead and is old.
    return d > 0 && (rules.cycle == 0 || d < rules.cycle / 2);
  };
  std::vector<StoredMessage> fresh;
  for (StoredMessage& m : all)
    if (is_new(m)) fresh.push_back(std::move(m));
  auto in_order = [&](const StoredMessage& a, const StoredMessage& b) {
    long long da = after_last(a), db = after_last(b);
    // Names settle equal numbers, such as m_000012.mes and m_0000012.mes, so the order is the same
    // on every run.
    return da != db ? da < db : a.name < b.name;
  };
  // The lowest numbers first, so that a later run takes up the rest.
  bool capped = fresh.size() > kPendingListSize;
  if (capped) {
    std::partial_sort(fresh.begin(), fresh.begin() + kPendingListSize, fresh.end(), in_order);
    fresh.resize(kPendingListSize);
  } else {
    std::sort(fresh.begin(), fresh.end(), in_order);
  }
  std::optional<long long> waiting;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (rules.being_written(fresh[i])) {
      waiting = fresh[i].number;
      // The list is cut here even if later messages are finished, since one resume number cannot
      // leave a gap: of 5, 6 and 7 with 6 unfinished, only 5 is listed, and 6 and 7 wait for a
      // later run.
      fresh.resize(i);
      break;
    }
  }
  if (!found.renumbered) {
    found.resume_number = fresh.empty() ? question.last_message : fresh.back().number;
  } else if (waiting) {
    // The unfinished message may have been the first, leaving nothing listed to take a number
    // from, and the old last message lies above the whole store. One below the waiting number lets
    // the next run find it.
    found.resume_number = *waiting - 1;
  } else {
    // With nothing held back the newest number is kept even when no message was listed; keeping
    // the old one would make the store look renumbered again next time.
    found.resume_number = capped ? fresh.back().number : found.newest;
  }
  // A renumbered store also lists numbers below the last message, so only a store with a cycle is
  // tested for wrapping.
  if (rules.cycle > 0)
    for (const StoredMessage& m : fresh) found.wrapped = found.wrapped || m.number < question.last_message;
  found.messages = std::move(fresh);
  return found;
}

}  // namespace hl
