// SPDX-License-Identifier: GPL-3.0-or-later
// A message that announces a file's replacement and must reach its target
// file (the update message NETCOL.OUT, say) exactly once, whatever ends the
// run: it is made durable in a side file before the replacement, appended
// whole after it, and the side file is removed only once the append is on
// the disk. A run that finds a side file left behind finishes its work
// first.
#pragma once

#include <string>
#include <string_view>

#include "common/file_system.h"

namespace hl {

// Appends bytes to path and forces them to the disk, whole or not at all: a
// failure (a full disk) cuts path back to what it held, or removes it when
// the append made it, and is raised again.
void append_whole(FileSystem& fs, const std::string& path, std::string_view bytes);

class PendingMessage {
 public:
  // target: the file messages are appended to; side: where one waits.
  PendingMessage(FileSystem& fs, std::string target, std::string side);

  // Before anything else of a run, under the station lock: a side file
  // that an earlier run left is appended to the target when the
  // replacement it announces took place (and is not appended already),
  // and dropped when it did not. True when it appended.
  bool recover();

  // Just before changed_file is replaced by new_file (renamed over it):
  // message goes to the side file, which is forced to the disk with its
  // folder entry.
  void prepare(std::string_view message, const std::string& changed_file, const std::string& new_file);
  // After the replacement: the prepared message is appended to the target
  // whole (a failure cuts the target back to where it was), forced to the
  // disk, and the side file removed. Nothing prepared, nothing done.
  void send();
  // The replacement did not take place: the side file is removed; a
  // failure to remove it is dropped, as recover() then drops the file.
  void withdraw() noexcept;

 private:
  // Appends message unless the target already ends with it; a target cut
  // inside it (a full disk, a kill while appending) is cut back to
  // size_before first. False when it was there already.
  bool deliver(std::string_view message, long long size_before);
  void remove_side_file();

  FileSystem& fs_;
  std::string target_;
  std::string side_;
  std::string message_;        // prepared and not yet sent
  long long size_before_ = 0;  // of the target when the message was prepared
  bool prepared_ = false;
};

}  // namespace hl
