// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/atomic_file.h"

namespace hl {

AtomicFile::AtomicFile(FileSystem& fs, const std::string& path, const std::string& temporary_name)
    : fs_(fs), target_(fs.real_path(path)) {
  temporary_ = split_directory(target_).first + temporary_name;
  // Opening the temporary file empties it: it must not be the file itself.
  for (;;) {
    std::string identity = fs_.file_identity(temporary_);
    if (identity.empty() || identity != fs_.file_identity(target_)) break;
    temporary_ += '~';
  }
  out_ = fs_.open_writer(temporary_, WriteMode::truncate);
}

AtomicFile::~AtomicFile() {
  if (done_) return;
  out_.reset();
  try {
    fs_.remove(temporary_);
  } catch (...) {
  }
}

void AtomicFile::write(std::string_view bytes) {
  out_->write(bytes);
  size_ += static_cast<long long>(bytes.size());
}

void AtomicFile::commit() {
  out_->sync();
  out_->close();
  out_.reset();
  fs_.rename(temporary_, target_);
  done_ = true;  // the temporary name is gone now, whatever follows
  installed_ = true;
  fs_.sync_directory(target_);
}

void AtomicFile::discard() {
  out_.reset();
  fs_.remove(temporary_);
  done_ = true;  // after the removal: if it failed, the destructor tries once more
}

}  // namespace hl
