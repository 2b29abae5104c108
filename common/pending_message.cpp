// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/pending_message.h"

#include <charconv>

namespace hl {

namespace {

// The side file: one line "PENDING <message bytes> <target size before>
// <identity of the changed file, or -> <changed file>", one line with the
// name the new file waits under, then the message.
constexpr std::string_view kMark = "PENDING ";
// Far more than any message a run writes: a longer side file is not one
// that prepare() finished.
constexpr long long kLongestSideFile = 16LL << 20;

struct SideFile {
  long long length = -1;
  long long size_before = 0;
  std::string identity;
  std::string changed_file;
  std::string new_file;
  std::string message;
};

bool next_number(std::string_view& text, long long& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data() || end == text.data() + text.size() || *end != ' ' || value < 0)
    return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return true;
}

// False for a side file that its writer did not finish: it was cut short
// before the replacement it announces could start.
bool parse(std::string_view text, SideFile& side) {
  std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos || text.substr(0, kMark.size()) != kMark) return false;
  std::string_view head = text.substr(kMark.size(), lf - kMark.size());
  if (!next_number(head, side.length) || !next_number(head, side.size_before)) return false;
  std::size_t blank = head.find(' ');
  if (blank == std::string_view::npos || blank == 0 || blank + 1 == head.size()) return false;
  side.identity = head.substr(0, blank);
  side.changed_file = head.substr(blank + 1);
  std::size_t end_of_name = text.find('\n', lf + 1);
  if (end_of_name == std::string_view::npos || end_of_name == lf + 1) return false;
  side.new_file = text.substr(lf + 1, end_of_name - lf - 1);
  side.message = text.substr(end_of_name + 1);
  return static_cast<long long>(side.message.size()) == side.length;
}

}  // namespace

PendingMessage::PendingMessage(FileSystem& fs, std::string target, std::string side)
    : fs_(fs), target_(std::move(target)), side_(std::move(side)) {}

bool PendingMessage::recover() {
  if (!fs_.exists(side_)) return false;
  long long size = fs_.size(side_);
  SideFile side;
  bool whole = size <= kLongestSideFile && parse(fs_.read_at(side_, 0, static_cast<std::size_t>(size)), side);
  // Still the very file that was to be replaced, or the new file still
  // waiting under its own name (another job may have rewritten the changed
  // file since): the replacement never happened, and neither did what the
  // message announces.
  bool replaced = whole && (side.identity == "-" || fs_.file_identity(side.changed_file) != side.identity) &&
                  !fs_.exists(side.new_file);
  bool appended = replaced && deliver(side.message, side.size_before);
  remove_side_file();
  return appended;
}

void PendingMessage::prepare(std::string_view message, const std::string& changed_file, const std::string& new_file) {
  message_ = message;
  size_before_ = fs_.exists(target_) ? fs_.size(target_) : 0;
  std::string identity = fs_.file_identity(changed_file);
  std::string text = std::string(kMark) + std::to_string(message_.size()) + " " + std::to_string(size_before_) + " " +
                     (identity.empty() ? "-" : identity) + " " + changed_file + "\n" + new_file + "\n" + message_;
  try {
    auto out = fs_.open_writer(side_, WriteMode::truncate);
    out->write(text);
    out->sync();
    out->close();
    fs_.sync_directory(side_);
  } catch (...) {
    withdraw();
    throw;
  }
  prepared_ = true;
}

void PendingMessage::send() {
  if (!prepared_) return;
  deliver(message_, size_before_);
  remove_side_file();
  prepared_ = false;
  message_.clear();
}

void PendingMessage::withdraw() noexcept {
  prepared_ = false;
  message_.clear();
  try {
    if (fs_.exists(side_)) fs_.remove(side_);
  } catch (...) {
  }
}

bool PendingMessage::deliver(std::string_view message, long long size_before) {
  const bool existed = fs_.exists(target_);
  long long size = existed ? fs_.size(target_) : 0;
  const long long length = static_cast<long long>(message.size());
  // Appended before the side file could be removed: not again.
  if (size >= length && fs_.read_at(target_, size - length, message.size()) == message) return false;
  if (size > size_before && size < size_before + length &&
      fs_.read_at(target_, size_before, static_cast<std::size_t>(size - size_before)) ==
          message.substr(0, static_cast<std::size_t>(size - size_before))) {
    fs_.truncate(target_, size_before);
    size = size_before;
  }
  // Otherwise the target was taken away or changed by another since: the
  // message goes after whatever is there now, rather than being lost.
  append_whole(fs_, target_, message);
  return true;
}

void PendingMessage::remove_side_file() {
  fs_.remove(side_);
  fs_.sync_directory(side_);
}

void append_whole(FileSystem& fs, const std::string& path, std::string_view bytes) {
  const bool existed = fs.exists(path);
  const long long size = existed ? fs.size(path) : 0;
  try {
    auto out = fs.open_writer(path, WriteMode::append);
    out->write(bytes);
    out->sync();
    out->close();
    if (!existed) fs.sync_directory(path);
  } catch (...) {
    // Never a message cut inside: back to where it was.
    try {
      if (existed) fs.truncate(path, size);
      else if (fs.exists(path)) fs.remove(path);
    } catch (...) {
    }
    throw;
  }
}

}  // namespace hl
