// SPDX-License-Identifier: GPL-3.0-or-later
// The files of one licence download, as published (a zip archive, read with
// libarchive without unpacking it) or unpacked (a folder, or the one file).
#pragma once

#include <memory>
#include <string>

#include "callbook/record_file.h"

namespace hl {

// The most one member of an archive may unpack to: several times the
// largest licence file published (a few hundred megabytes). An archive
// member that unpacks to more is no licence file.
inline constexpr long long kLargestMember = 2LL << 30;

class LicenceFiles {
 public:
  // path is a zip archive, a folder or a plain file. Raises CallbookError
  // when it does not exist.
  explicit LicenceFiles(std::string path, long long largest_member = kLargestMember);

  // The file called name (case ignored; in an archive also inside a folder
  // of it), or nullptr when there is none. A plain file is its own one file,
  // whatever name asks for. Raises CallbookError when the entry cannot be
  // read, or is a directory, or when a member unpacks (or says it does) to
  // more than largest_member bytes.
  std::unique_ptr<RecordFile> open(const std::string& name) const;

  bool is_archive() const { return archive_; }
  bool is_folder() const { return folder_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  long long largest_member_;
  bool archive_ = false, folder_ = false;
};

}  // namespace hl
