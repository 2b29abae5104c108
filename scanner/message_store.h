// SPDX-License-Identifier: GPL-3.0-or-later
// A store of messages, as tovrin meets it: the QX<n>.MSG folder of the
// station's own mailbox, or the store of another mailbox (FBB, BPQ, BCM,
// JNOS). A store lists its new messages in order and opens one at the line
// where its routing lines stand; the harvest reads on from there the same
// way for every kind.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/file_system.h"

namespace hl {

enum class StoreKind { qx, fbb, bpq, bcm, jnos };

// The kind a ;TOVRIN_STORE value names, in any case; "" is QX. nullopt for
// a name tovrin does not know.
std::optional<StoreKind> store_kind_named(std::string_view value);
inline constexpr const char* kStoreNames = "QX, FBB, BPQ, BCM, JNOS";

// A message that a store lists as new.
struct StoredMessage {
  long long number = 0;      // its place in the store's order: what LAST.HDR keeps
  std::string name;          // the file name as stored (BCM: with its board's folder)
  std::string progress;      // what the progress field shows while it is read
  std::string path;          // the file it is in
  long long first_line = 0;  // JNOS: the line of the area file that starts it
};

// What the run tells its store.
struct StoreQuestion {
  long long last_message = 0;       // after option R and the clamps
  bool numbers_may_go_down = true;  // false under option R: its number is the sysop's
  std::string state_path;           // LAST.HDR: when it changed is when the last run ended
  FileTime run_began{};
};

struct NewMessages {
  std::vector<StoredMessage> messages;  // ascending, at most kPendingListSize
  // What LAST.HDR keeps once every listed message is read: never past a
  // message still being written.
  long long resume_number = 0;
  // The store's numbers went down since the last run (BPQ and FBB
  // renumber): only the messages stored after it are listed.
  bool renumbered = false;
  long long newest = 0;  // the highest number in the store
  // A listed message is numbered below the last message: the store's
  // counter (JNOS's) went past its end and began again.
  bool wrapped = false;
};

class MessageStore {
 public:
  virtual ~MessageStore() = default;
  // The messages numbered above the last message, or, in a renumbered store,
  // those stored after the last run. Read only: nothing in the store is
  // created, changed or locked.
  virtual NewMessages list_new(const StoreQuestion& question) = 0;
  // The message's lines from where its routing lines stand (what its
  // mailbox writes before them passed over), or nullptr when the message is
  // passed over (it is gone, or its name is not the one its number forms).
  virtual std::unique_ptr<LineReader> open(const StoredMessage& message) = 0;
};

// fs names each file it touches for the error trap; msg_dir is the store's
// folder as a prefix.
std::unique_ptr<MessageStore> make_message_store(StoreKind kind, FileSystem& fs, const std::string& msg_dir,
                                                 Console& console);

// The report's line about a renumbered store or a counter that wrapped.
std::string renumbered_note(const NewMessages& found, long long last_message);

}  // namespace hl
