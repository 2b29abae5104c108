// SPDX-License-Identifier: GPL-3.0-or-later
// The files of one licence download, as published (a zip archive, read with
// libarchive without unpacking it) or unpacked (a folder, or the one file).
#pragma once

#include <memory>
#include <string>

#include "callbook/record_file.h"

namespace hl {

class LicenceFiles {
 public:
  // path is a zip archive, a folder or a plain file. Raises CallbookError
  // when it does not exist.
  explicit LicenceFiles(std::string path);

  // The file called name (case ignored; in an archive also inside a folder
  // of it), or nullptr when there is none. A plain file is its own one file,
  // whatever name asks for. Raises CallbookError when the entry cannot be
  // read, or is a directory.
  std::unique_ptr<RecordFile> open(const std::string& name) const;

  bool is_archive() const { return archive_; }
  bool is_folder() const { return folder_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool archive_ = false, folder_ = false;
};

}  // namespace hl
