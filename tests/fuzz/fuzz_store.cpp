// SPDX-License-Identifier: GPL-3.0-or-later
// The message stores of FBB, BPQ, BCM and JNOS: any files in a store give
// new messages in the store's order, within the pending list, that open
// (or are passed over) and end.
#include <chrono>

#include "scanner/harvest.h"
#include "scanner/mailbox_stores.h"
#include "scanner/message_store.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/memory_file_system.h"

namespace hl::fuzz {

// Input: the first byte chooses the kind (its low two bits: FBB, BPQ, BCM,
// JNOS) and the last message number (the rest of it); then files separated
// by "\n~~~~\n", each its path below the store, a line end, its bytes.
void store_one(std::string_view input) {
  if (input.empty()) return;
  auto flags = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);
  const StoreKind kinds[] = {StoreKind::fbb, StoreKind::bpq, StoreKind::bcm, StoreKind::jnos};
  StoreKind kind = kinds[flags & 3];
  long long last = 2 + (flags >> 2);
  test::MemoryFileSystem fs;
  fs.add_directory("STORE");
  fs.put("LAST.HDR", "");  // a run has made it by now
  for (const std::string& part : split_parts(input, 200)) {
    std::size_t nl = part.find('\n');
    std::string name = part.substr(0, nl);
    if (name.empty() || name.size() > 60 || name.find("..") != std::string::npos || name.back() == '/') continue;
    fs.put("STORE/" + name, nl == std::string::npos ? "" : part.substr(nl + 1));
  }
  std::unique_ptr<MessageStore> store = kind == StoreKind::bcm ? make_bcm_store(fs, "STORE/")
                                        : kind == StoreKind::jnos
                                            ? make_jnos_store(fs, "STORE/")
                                            : make_numbered_store(fs, "STORE/", kind == StoreKind::fbb);
  NewMessages found = store->list_new({last, true, "LAST.HDR", std::chrono::system_clock::now()});
  check(found.messages.size() <= kPendingListSize, "at most the pending list", input);
  check(!found.renumbered || kind == StoreKind::fbb || kind == StoreKind::bpq, "only FBB and BPQ renumber", input);
  for (std::size_t i = 0; i + 1 < found.messages.size(); ++i)
    if (kind != StoreKind::jnos)
      check(found.messages[i].number <= found.messages[i + 1].number, "listed in the store's order", input);
  if (!found.renumbered && kind != StoreKind::jnos) {
    for (const StoredMessage& m : found.messages) check(m.number > last, "new means above the last", input);
    check(found.resume_number >= last, "LAST.HDR does not go back", input);
  }
  for (const StoredMessage& m : found.messages) {
    auto lines = store->open(m);
    if (!lines) continue;
    std::string line;
    for (int n = 0; lines->next_line(line); ++n) {
      check(n < 100000, "a message ends", input);
      if (kind == StoreKind::jnos) check(line.rfind("From ", 0) != 0, "a JNOS message ends at the next", input);
    }
  }
}

}  // namespace hl::fuzz
