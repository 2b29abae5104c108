// A temporary file written next to the file it will replace: removed again
// when the run fails before it took the other file's place.
#pragma once

#include <exception>
#include <string>

#include "common/file_system.h"

namespace hl {

class TemporaryFileGuard {
 public:
  TemporaryFileGuard(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
  ~TemporaryFileGuard() {
    if (armed_ && std::uncaught_exceptions() > pending_) {
      try {
        fs_.remove(path_);
      } catch (...) {
        // The failure already on its way to the error trap is the one to report.
      }
    }
  }
  // The file has taken its place (or was removed on purpose).
  void release() { armed_ = false; }

 private:
  FileSystem& fs_;
  std::string path_;
  int pending_ = std::uncaught_exceptions();
  bool armed_ = true;
};

}  // namespace hl
