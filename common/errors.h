// SPDX-License-Identifier: GPL-3.0-or-later
// The error table and the one exception type for a numbered failure.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace hl {

// A numbered run-time failure. The program shell catches it around a run
// (run_with_error_trap) and hands it to the program's error trap; only a
// step that really handles a failure catches it before.
class NumberedError : public std::runtime_error {
 public:
  // file_name gives way to a FileLabel in force where the error is made.
  explicit NumberedError(int number, std::string detail = {}, std::string path = {}, std::string file_name = {});
  int number() const { return number_; }
  // What the platform said, for diagnostics only; never part of a report.
  const std::string& detail() const { return detail_; }
  // The file or folder the failing operation worked on, as found on this
  // machine; empty when the failure came from no file operation.
  const std::string& path() const { return path_; }
  // The file the report names, as the run gave it (the configured spelling):
  // the file of the failing operation (the target of a rename, the folder of
  // a listing), or the label in force; empty when neither.
  const std::string& file_name() const { return file_name_; }

 private:
  int number_;
  std::string detail_;
  std::string path_;
  std::string file_name_;
};

[[noreturn]] void raise_error(int number, std::string detail = {}, std::string path = {}, std::string file_name = {});

// For its scope, every NumberedError made on this thread names this file:
// for the few steps whose report names another file than the one the
// failing operation worked on, or a failure that comes from no file
// operation but from what was read in one. The innermost label wins.
class FileLabel {
 public:
  explicit FileLabel(std::string file_name);
  ~FileLabel();
  FileLabel(const FileLabel&) = delete;
  FileLabel& operator=(const FileLabel&) = delete;

  // The innermost label's file, or nullptr when none is in force.
  static const std::string* in_force();

 private:
  std::string file_name_;
  const FileLabel* outer_;
};

// The message for an error number; for 53 the file name is inserted. An
// unlisted number gives the empty text.
std::string error_message(int number, std::string_view file_name);

// Maps an errno value to the number whose message names that failure.
// missing_is_path: ENOENT names a missing directory (76) rather than a file (53).
int error_number_for_errno(int err, bool missing_is_path = false);

// Well-known numbers, named where the code raises them.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kInternalError = 51;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kRenameAcrossDisks = 74;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

}  // namespace hl
