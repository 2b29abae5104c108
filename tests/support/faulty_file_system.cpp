// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/faulty_file_system.h"

#include "common/errors.h"

namespace hl::test {

namespace {

// Injects failures in front of a real file system, which does the actual work. Each overridden
// operation first goes through check, which logs it, calls the hook and raises a matching fault,
// and only then reaches the target. Writers handed out report back to the same FaultyFileSystem,
// so they share its faults, its log and one disk budget, and it must outlive them.
class FaultyWriter : public FileWriter {
 public:
  FaultyWriter(FaultyFileSystem& fs, std::unique_ptr<FileWriter> real, std::string path)
      : fs_(fs), real_(std::move(real)), path_(std::move(path)) {}
  void write(std::string_view bytes) override {
    fs_.check("write", path_);
    // The budget is taken only after check passes, so an injected write fault uses up no space.
    // With 10 bytes left, writes of 8 and 5 bytes store 8 and then 2, and the second raises
    // kDiskFull.
    long long allowed = fs_.take_disk_budget(static_cast<long long>(bytes.size()));
    if (allowed < static_cast<long long>(bytes.size())) {
      real_->write(bytes.substr(0, static_cast<std::size_t>(allowed)));
      raise_error(kDiskFull, "injected: disk full", "", path_);
    }
    real_->write(bytes);
  }
  void sync() override {
    fs_.check("sync", path_);
    real_->sync();
  }
  void close() override {
    fs_.check("close", path_);
    real_->close();
  }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<FileWriter> real_;
  std::string path_;
};

}  // namespace

void FaultyFileSystem::fail(std::string op, std::string path_part, int number, int skip, bool every_time) {
  // Faults are tried in the order they were added; one that fires ends the call, so later ones do
  // not count it.
  faults_.push_back({std::move(op), std::move(path_part), number, skip, every_time});
}

bool FaultyFileSystem::logged(std::string_view op_and_path_part) const {
  for (const auto& l : log_)
    if (l.find(op_and_path_part) != std::string::npos) return true;
  return false;
}

void FaultyFileSystem::check(const std::string& op, const std::string& path, const std::string& name) {
  // Logging comes before the faults, so the log also holds operations that were refused.
  log_.push_back(op + " " + path);
  if (before_each_) before_each_(log_.back());
  for (auto& f : faults_) {
    if (f.op != op || path.find(f.path_part) == std::string::npos) continue;
    // Only matching calls count down. With skip 2 the first two pass and the third fires; an
    // every_time fault then stays at or below zero and keeps firing.
    if (f.skip-- > 0) continue;
    int number = f.number;
    // A count this large stands for a spent fault, which stays in the list.
    if (!f.every_time) f.skip = 1 << 30;  // fire once
    raise_error(number, "injected: " + op + " " + path, "", name.empty() ? path : name);
  }
}

long long FaultyFileSystem::take_disk_budget(long long wanted) {
  // A negative budget means no limit. Otherwise it falls no lower than 0, after which only empty
  // writes succeed.
  if (disk_budget_ < 0) return wanted;
  long long given = wanted < disk_budget_ ? wanted : disk_budget_;
  disk_budget_ -= given;
  return given;
}

std::unique_ptr<LineReader> FaultyFileSystem::open_lines(const std::string& path) {
  check("open_lines", path);
  return target().open_lines(path);
}

std::unique_ptr<FileWriter> FaultyFileSystem::open_writer(const std::string& path, WriteMode mode) {
  check("open_writer", path);
  return std::make_unique<FaultyWriter>(*this, target().open_writer(path, mode), path);
}

long long FaultyFileSystem::size(const std::string& path) {
  check("size", path);
  return target().size(path);
}

std::string FaultyFileSystem::read_at(const std::string& path, long long offset, std::size_t count) {
  check("read_at", path);
  return target().read_at(path, offset, count);
}

void FaultyFileSystem::remove(const std::string& path) {
  check("remove", path);
  target().remove(path);
}

void FaultyFileSystem::truncate(const std::string& path, long long size) {
  check("truncate", path);
  target().truncate(path, size);
}

void FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  // Both names go into the matched text, so a fault can be aimed at either the source or the
  // target.
  check("rename", from + " " + to, to);
  target().rename(from, to);
}

// A second name is made and then renamed into place: a refused rename
// refuses it too.
bool FaultyFileSystem::replace_with_link(const std::string& existing, const std::string& to,
                                         const std::string& temporary_name) {
  check("replace_with_link", existing + " " + to, to);
  // Logs a second entry for the one call. Both checks come before the target is touched, so a
  // refusal leaves the files as they were.
  check("rename", temporary_name + " " + to, to);
  return target().replace_with_link(existing, to, temporary_name);
}

void FaultyFileSystem::sync_directory(const std::string& path) {
  check("sync_directory", path);
  target().sync_directory(path);
}

std::vector<std::string> FaultyFileSystem::list(const std::string& pattern) {
  // A pattern without a folder part has no folder to name, so the failure then names the pattern
  // itself.
  const std::string folder = split_directory(pattern).first;
  check("list", pattern, folder.empty() ? pattern : folder);
  return target().list(pattern);
}

std::vector<std::string> FaultyFileSystem::list_folders(const std::string& path) {
  check("list_folders", path);
  return target().list_folders(path);
}

FileTime FaultyFileSystem::modified_time(const std::string& path) {
  check("modified_time", path);
  return target().modified_time(path);
}

}  // namespace hl::test
