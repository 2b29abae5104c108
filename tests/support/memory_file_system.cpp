// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/memory_file_system.h"

#include <algorithm>

#include "common/bounded_lines.h"
#include "common/errors.h"
#include "common/text.h"

namespace hl::test {

// Keeps a whole file system in memory: files_ maps a folded path to the file's bytes, serial and
// name as spelled by the caller, and folders_ holds the folded folders. Folding makes lookups
// ignore case and slash direction, so "mail\qx3.msg" and ".\MAIL/QX3.MSG" are the same file.
// Readers work on a copy of the bytes, while writers append straight to the stored file by its
// key. Lookups that fail tell a missing folder from a missing file.
std::string folded_path(std::string_view path) {
  std::string f = to_upper(path);
  for (char& c : f)
    if (c == '\\') c = '/';
  while (f.rfind("./", 0) == 0) f.erase(0, 2);
  return f;
}

namespace {

// The folded folder of a folded path, "" for the current one.
std::string folder_of(const std::string& key) {
  // "MAIL/QX3.MSG" gives "MAIL", and "HLOOKUP.QX" gives "".
  std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// Lines as the real reader gives them: a line ends at LF, a CR before it is
// dropped, a line that starts with Ctrl-Z ends the file, a line longer than
// kLongestLine is its first kLongestLine bytes.
class MemoryLineReader : public LineReader {
 public:
  // Owns its bytes, so later writes to the file or its removal do not affect a reader already
  // open.
  explicit MemoryLineReader(std::string bytes) : bytes_(std::move(bytes)) {}
  bool next_line(std::string& line) override {
    line.clear();
    if (pos_ >= bytes_.size() || bytes_[pos_] == 26) {
      // Moving to the end keeps later calls returning false after a Ctrl-Z. A Ctrl-Z inside a line
      // is ordinary text.
      pos_ = bytes_.size();
      return false;
    }
    std::size_t nl = bytes_.find('\n', pos_);
    // The last line needs no LF: "A\r\nB" gives "A" and "B". A final LF adds no empty line.
    std::size_t end = nl == std::string::npos ? bytes_.size() : nl;
    line.assign(bytes_, pos_, end - pos_);
    pos_ = nl == std::string::npos ? bytes_.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The position is already past the LF, so the rest of an overlong line is dropped, not
    // returned as another line.
    if (line.size() > kLongestLine) line.resize(kLongestLine);
    return true;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

class MemoryWriter : public FileWriter {
 public:
  // Holds the key rather than a reference to the file, because the entry can be erased while the
  // writer is open. The file system must outlive the writer.
  MemoryWriter(MemoryFileSystem& fs, std::string key) : fs_(fs), key_(std::move(key)) {}
  void write(std::string_view bytes) override { fs_.append_to(key_, bytes); }
  // Nothing is buffered: written bytes are visible at once, so sync and close have nothing to do.
  void sync() override {}
  void close() override {}

 private:
  MemoryFileSystem& fs_;
  std::string key_;
};

}  // namespace

void MemoryFileSystem::add_directory(const std::string& path) {
  std::string key = folded_path(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  // Adds the parents too: "A/B/C" enters A/B/C, A/B and A, so each level passes the folder checks.
  while (!key.empty()) {
    folders_.insert(key);
    key = folder_of(key);
  }
}

void MemoryFileSystem::put(const std::string& path, std::string bytes) {
  std::string key = folded_path(path);
  add_directory(folder_of(key));
  auto it = files_.find(key);
  if (it == files_.end()) {
    files_[key] = {path, std::move(bytes), ++serials_};
  } else {
    it->second.bytes = std::move(bytes);
    // A new serial marks replaced contents as a different file to file_identity, even at the same
    // size. The first spelling of the name stays.
    it->second.serial = ++serials_;
  }
}

std::optional<std::string> MemoryFileSystem::get(const std::string& path) const {
  auto it = files_.find(folded_path(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes;
}

std::vector<std::string> MemoryFileSystem::paths() const {
  std::vector<std::string> all;
  for (const auto& [key, file] : files_) all.push_back(file.name);
  return all;
}

void MemoryFileSystem::require_folder_of(const std::string& key) const {
  std::string folder = folder_of(key);
  // The current folder has an empty name and always passes.
  if (!folder.empty() && !folders_.count(folder)) raise_error(kPathNotFound, key);
}

MemoryFileSystem::File& MemoryFileSystem::file_of(const std::string& path) {
  std::string key = folded_path(path);
  auto it = files_.find(key);
  if (it != files_.end()) return it->second;
  // The folder is checked first, so a missing folder raises kPathNotFound and only a missing file
  // in a known folder raises kFileNotFound.
  require_folder_of(key);
  raise_error(kFileNotFound, key);
}

bool MemoryFileSystem::exists(const std::string& path) { return files_.count(folded_path(path)) > 0; }

bool MemoryFileSystem::directory_exists(const std::string& path) {
  std::string key = folded_path(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key.empty() || folders_.count(key) > 0;
}

// Each failure names the file as the caller gave it, as the real file
// system's do.
std::unique_ptr<LineReader> MemoryFileSystem::open_lines(const std::string& path) {
  FileLabel named(path);
  return std::make_unique<MemoryLineReader>(file_of(path).bytes);
}

std::unique_ptr<FileWriter> MemoryFileSystem::open_writer(const std::string& path, WriteMode mode) {
  FileLabel named(path);
  std::string key = folded_path(path);
  require_folder_of(key);
  auto it = files_.find(key);
  if (it == files_.end()) {
    // The file exists, empty, from the moment it is opened, before the first write.
    files_[key] = {path, "", ++serials_};
  } else if (mode == WriteMode::truncate) {
    // Keeps the serial, unlike put. In the other mode the old bytes stay and writes go after them.
    it->second.bytes.clear();
  }
  return std::make_unique<MemoryWriter>(*this, key);
}

void MemoryFileSystem::append_to(const std::string& key, std::string_view bytes) {
  auto it = files_.find(key);
  // Removed while open: the bytes go nowhere, as with an unlinked file.
  if (it != files_.end()) it->second.bytes.append(bytes);
}

long long MemoryFileSystem::size(const std::string& path) {
  FileLabel named(path);
  return static_cast<long long>(file_of(path).bytes.size());
}

std::string MemoryFileSystem::read_at(const std::string& path, long long offset, std::size_t count) {
  FileLabel named(path);
  const std::string& bytes = file_of(path).bytes;
  // Reading at or past the end gives an empty string, not an error. A count that is too large is
  // cut: offset 3, count 10 in "ABCDE" gives "DE".
  if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return "";
  return bytes.substr(static_cast<std::size_t>(offset), count);
}

void MemoryFileSystem::remove(const std::string& path) {
  FileLabel named(path);
  // Called only for its error when the file is missing, as erase would pass over that silently.
  file_of(path);
  files_.erase(folded_path(path));
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  FileLabel named(to);
  // A copy, because the entry is erased before its contents are stored under the new name.
  File moved = file_of(from);
  std::string to_key = folded_path(to);
  // Must come before the erase, so that a missing target folder leaves the source in place.
  require_folder_of(to_key);
  // Erasing before the target lookup lets a rename that changes only case, "a.msg" to "A.MSG",
  // take the new spelling although both share one key.
  files_.erase(folded_path(from));
  auto it = files_.find(to_key);
  if (it == files_.end()) {
    files_[to_key] = {to, std::move(moved.bytes), moved.serial};
  } else {
    it->second.bytes = std::move(moved.bytes);
    // The serial moves with the contents, so the file keeps its identity under the new name.
    it->second.serial = moved.serial;
  }
}

void MemoryFileSystem::truncate(const std::string& path, long long size) {
  std::string& bytes = file_of(path).bytes;
  // Only shortens: a negative size, or one not below the current length, changes nothing.
  if (size >= 0 && static_cast<std::size_t>(size) < bytes.size()) bytes.resize(static_cast<std::size_t>(size));
}

std::string MemoryFileSystem::file_identity(const std::string& path) {
  auto it = files_.find(folded_path(path));
  if (it == files_.end()) return {};
  // Serial and length together, such as "3:120", so an append changes the identity although the
  // serial stays. A missing file gives an empty string.
  return std::to_string(it->second.serial) + ":" + std::to_string(it->second.bytes.size());
}

std::vector<std::string> MemoryFileSystem::list(const std::string& pattern) {
  auto [dir, name_pattern] = split_directory(pattern);
  FileLabel named(dir.empty() ? pattern : dir);
  std::string folder = folded_path(dir);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!folder.empty() && !folders_.count(folder)) raise_error(kPathNotFound, folder);
  std::vector<std::string> names;
  for (const auto& [key, file] : files_) {
    // Only files directly in the folder count, not those in its subfolders.
    if (folder_of(key) != folder) continue;
    // Uses the stored spelling. Without a slash, npos + 1 wraps to 0 and the whole name is taken.
    std::string name = file.name.substr(file.name.find_last_of("/\\") + 1);
    if (wildcard_match(name_pattern, name)) names.push_back(name);
  }
  // Sorted by the bytes of the stored spelling, so "B.MSG" comes before "a.msg".
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> MemoryFileSystem::list_folders(const std::string& path) {
  std::string folder = folded_path(path);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!folder.empty() && !folders_.count(folder)) raise_error(kPathNotFound, folder);
  std::vector<std::string> names;
  // Folder names come back folded, as no original spelling is kept for them.
  for (const std::string& key : folders_)
    if (folder_of(key) == folder) names.push_back(key.substr(key.rfind('/') + 1));
  return names;
}

FileTime MemoryFileSystem::modified_time(const std::string& path) {
  // Called for its errors only. Existing files all get the same default time, so times cannot tell
  // them apart.
  file_of(path);
  return FileTime{};
}

}  // namespace hl::test
