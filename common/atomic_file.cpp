// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/atomic_file.h"

#include <optional>

#include "common/errors.h"

namespace hl {

namespace {

constexpr std::size_t kCopyChunk = 65536;

// A copy of from put in the place of to in one step, written beside the
// file to really is: for a file system that cannot give the file a second
// name, or a file on another disk than from. The report names to for
// making and installing the copy, from for reading it, and the copy for
// writing it. installed is set once the copy has taken to's name.
void copy_into_place(FileSystem& fs, const std::string& from, const std::string& to, const std::string& temporary_name,
                     bool& installed) {
  std::optional<AtomicFile> copy;
  {
    FileLabel making(to);
    copy.emplace(fs, to, temporary_name);
  }
  long long size = fs.size(from);
  for (long long at = 0; at < size; at += kCopyChunk) {
    std::string piece = fs.read_at(from, at, kCopyChunk);
    FileLabel writing(copy->temporary_path());
    copy->write(piece);
  }
  FileLabel installing(to);
  try {
    copy->commit();
  } catch (...) {
    installed = copy->installed();
    throw;
  }
  installed = true;
}

}  // namespace

AtomicFile::AtomicFile(FileSystem& fs, const std::string& path, const std::string& temporary_name,
                       const std::string& spare)
    : fs_(fs), path_(path), target_(fs.real_path(path)) {
  temporary_ = split_directory(target_).first + temporary_name;
  // Opening the temporary file empties it: it must not be the file itself,
  // nor the one to spare.
  const std::string itself = fs_.file_identity(target_);
  const std::string spared = spare.empty() ? std::string() : fs_.file_identity(spare);
  for (;;) {
    std::string identity = fs_.file_identity(temporary_);
    if (identity.empty() || (identity != itself && identity != spared)) break;
    temporary_ += '~';
  }
  out_ = fs_.open_writer(temporary_, WriteMode::truncate);
}

AtomicFile::AtomicFile(FileSystem& fs, const std::string& path, Result result)
    : fs_(fs), path_(path), temporary_(std::move(result.path)), copy_name_(std::move(result.copy_name)), result_(true) {
  // A result left behind as a second name of the file itself (a hard link
  // made by hand) would empty the file when opened, and its backup would
  // then be the new file; one left as a symbolic link would be written where
  // it points and the link itself put in the file's place. Either name is
  // let go first.
  const std::string identity = fs_.file_identity(temporary_);
  if ((!identity.empty() && identity == fs_.file_identity(fs_.real_path(path))) ||
      fs_.real_path(temporary_) != temporary_)
    fs_.remove(temporary_);
  out_ = fs_.open_writer(temporary_, WriteMode::truncate);
}

AtomicFile::~AtomicFile() {
  out_.reset();
  if (done_ || result_) return;
  try {
    fs_.remove(temporary_);
  } catch (...) {
  }
}

void AtomicFile::write(std::string_view bytes) {
  out_->write(bytes);
  size_ += static_cast<long long>(bytes.size());
}

void AtomicFile::close() {
  if (!out_) return;
  out_->sync();
  out_->close();
  out_.reset();
}

void AtomicFile::keep_backup(const std::string& backup_path, const std::string& temporary_name) {
  backup_ = backup_path;
  backup_temporary_ = temporary_name;
}

void AtomicFile::commit() {
  close();
  if (!backup_.empty()) make_backup();
  if (result_) {
    put_result_in_place();
    return;
  }
  fs_.rename(temporary_, target_);
  done_ = true;  // the temporary name is gone now, whatever follows
  installed_ = true;
  fs_.sync_directory(target_);
}

// Every step is a rename, so the backup's name holds either its old
// contents or the file being replaced.
void AtomicFile::make_backup() {
  if (!fs_.replace_with_link(path_, backup_, backup_temporary_)) {
    bool copied = false;
    copy_into_place(fs_, path_, backup_, backup_temporary_, copied);
  }
  fs_.sync_directory(backup_);
}

void AtomicFile::put_result_in_place() {
  try {
    FileLabel installing(temporary_);
    fs_.rename(temporary_, path_);
    installed_ = true;
  } catch (const NumberedError& e) {
    // The file is a link to another disk: the result is copied beside the
    // link's target and renamed there, so the link stays.
    if (e.number() != kRenameAcrossDisks) throw;
    copy_into_place(fs_, temporary_, path_, copy_name_, installed_);
    fs_.remove(temporary_);
  }
  done_ = true;
  FileLabel installing(temporary_);
  fs_.sync_directory(path_);
}

void AtomicFile::discard() {
  out_.reset();
  if (!result_) fs_.remove(temporary_);
  done_ = true;  // after the removal: if it failed, the destructor tries once more
}

}  // namespace hl
