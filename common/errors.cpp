// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/errors.h"

#include <cerrno>

namespace hl {

namespace {
thread_local const FileLabel* innermost_label = nullptr;
}

FileLabel::FileLabel(std::string file_name) : file_name_(std::move(file_name)), outer_(innermost_label) {
  innermost_label = this;
}

FileLabel::~FileLabel() { innermost_label = outer_; }

const std::string* FileLabel::in_force() { return innermost_label ? &innermost_label->file_name_ : nullptr; }

NumberedError::NumberedError(int number, std::string detail, std::string path, std::string file_name)
    : std::runtime_error("error " + std::to_string(number) + (detail.empty() ? "" : ": " + detail)),
      number_(number),
      detail_(std::move(detail)),
      path_(std::move(path)),
      file_name_(FileLabel::in_force() ? std::string(*FileLabel::in_force()) : std::move(file_name)) {}

void raise_error(int number, std::string detail, std::string path, std::string file_name) {
  throw NumberedError(number, std::move(detail), std::move(path), std::move(file_name));
}

std::string error_message(int number, std::string_view file_name) {
  switch (number) {
    case 1:
      return "NEXT without FOR";
    case 2:
      return "Syntax error";
    case 3:
      return "RETURN without GOSUB";
    case 4:
      return "Out of DATA";
    case 5:
      return "Illegal function call";
    case 6:
      return "Overflow";
    case 7:
      return "Out of memory";
    case 8:
      return "Label not defined";
    case 9:
      return "Subscript out of range";
    case 10:
      return "Duplicate definition";
    case 11:
      return "Division by zero";
    case 12:
      return "Illegal in direct mode";
    case 13:
      return "Type mismatch";
    case 14:
      return "Out of string space";
    case 15:
      return "String formula too complex";
    case 16:
      return "Cannot continue";
    case 17:
      return "Function not defined";
    case 18:
      return "No RESUME";
    case 19:
      return "RESUME without error";
    case 24:
      return "Device timeout";
    case 25:
      return "Device fault";
    case 26:
      return "FOR without NEXT";
    case 27:
      return "Out of paper";
    case 29:
      return "WHILE without WEND";
    case 30:
      return "WEND without WHILE";
    case 33:
      return "Duplicate label";
    case 35:
      return "Subprogram NOT defined";
    case 37:
      return "Argument-count mismatch";
    case 38:
      return "Array NOT defined";
    case 40:
      return "Variable required";
    case 50:
      return "FIELD overflow";
    case 51:
      return "Internal error";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File NOT found   { " + std::string(file_name) + " }";
    case 54:
      return "Bad file mode";
    case 55:
      return "File already open";
    case 56:
      return "FIELD statement active";
    case 57:
      return "Device I/O error";
    case 58:
      return "File already exists";
    case 59:
      return "Bad record length";
    case 61:
      return "Disk full";
    case 62:
      return "Input past end of file";
    case 63:
      return "Bad record number";
    case 64:
      return "Bad file name";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 69:
      return "Communication-buffer overflow";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 72:
      return "Disk-media error";
    case 73:
      return "Feature unavailable";
    case 74:
      return "Rename across disks";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    case 80:
      return "Feature removed";
    case 81:
      return "Invalid name";
    case 82:
      return "Table not found";
    case 83:
      return "Index not found";
    case 84:
      return "Invalid column";
    case 85:
      return "No current record";
    case 86:
      return "Duplicate value for unique index";
    case 87:
      return "Invalid operation on null index";
    case 88:
      return "Database needs repair";
    default:
      return "";
  }
}

int error_number_for_errno(int err, bool missing_is_path) {
  switch (err) {
    case ENOENT:
      return missing_is_path ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EISDIR:
    case ELOOP:
      return kPathFileAccessError;
    case ENAMETOOLONG:
    case EINVAL:
      return kBadFileName;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EXDEV:
      return kRenameAcrossDisks;
    case EEXIST:
    case ENOTEMPTY:
      return kFileAlreadyExists;
    case ENOMEM:
      return kOutOfMemory;
    case EBUSY:
      return kPathFileAccessError;
    default:
      return kDeviceIoError;
  }
}

}  // namespace hl
