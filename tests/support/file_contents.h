// SPDX-License-Identifier: GPL-3.0-or-later
// The whole of a file as a file system gives it, for tests that look at
// what a program left through the same file system it ran on.
#pragma once

#include <cstddef>
#include <string>

#include "common/file_system.h"

namespace hl::test {

inline std::string read_all(FileSystem& fs, const std::string& path) {
  return fs.read_at(path, 0, static_cast<std::size_t>(fs.size(path)));
}

}  // namespace hl::test
