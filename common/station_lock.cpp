// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/station_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>

#include "common/errors.h"
#include "common/file_system.h"

namespace hl {

namespace {

constexpr std::chrono::milliseconds kPollInterval{100};

// Opens (creating when needed) the lock file; -1 when there is no folder we
// may create it in, see take(). A link whose target is missing is refused:
// creating the target would put the lock wherever the link points.
int open_lock_file(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) return fd;
    int err = errno;
    if (err == EINTR) continue;
    if (err == ENOENT) {
      // O_EXCL creates no file through a link: a name already there fails.
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) return fd;
      err = errno;
      if (err == EINTR) continue;
      if (err == EEXIST) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
          raise_error(kPathFileAccessError, path + ": a symbolic link to a missing file", path, path);
        continue;  // another job made the file meanwhile
      }
    }
    // An existing lock file that we may only read still carries the lock.
    if (err == EACCES || err == EROFS || err == EPERM) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) return fd;
    }
    if (err == ENOENT || err == ENOTDIR || err == EACCES || err == EROFS || err == EPERM) return -1;
    raise_error(error_number_for_errno(err), path + ": " + std::strerror(err), path, path);
  }
}

// Opens the folder itself, whose lock no removal or replacement of the lock
// file can take away; -1 when the folder is missing or closed to us.
int open_lock_folder(const std::string& folder) {
  for (;;) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Tries the lock once: true when taken, false when another job holds it.
// A file system that has no lock for a folder (some network ones) leaves
// the lock to the file alone.
bool try_lock(int fd, bool folder, const std::string& path) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK) return false;
    if (folder) return true;
    raise_error(error_number_for_errno(err), path + ": " + std::strerror(err), path, path);
  }
}

}  // namespace

FlockStationLock::FlockStationLock(std::string program, std::chrono::seconds wait, std::ostream& complaints)
    : program_(std::move(program)), wait_(wait), complaints_(complaints) {}

FlockStationLock::~FlockStationLock() { release(); }

void FlockStationLock::release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
  if (folder_fd_ >= 0) {
    ::flock(folder_fd_, LOCK_UN);
    ::close(folder_fd_);
    folder_fd_ = -1;
  }
}

std::string FlockStationLock::lock_path_for(const std::string& lookup_file) {
  std::string file = PosixFileSystem::real_target(lookup_file);
  // Every spelling of the file's folder (through a linked folder, say)
  // meets the same lock.
  char real[PATH_MAX];
  if (::realpath(file.c_str(), real)) file = real;
  auto [dir, name] = split_directory(file);
  return dir + kStationLockFile;
}

void FlockStationLock::take(const std::string& lookup_file) {
  if (fd_ >= 0 || folder_fd_ >= 0) return;
  std::string path = lock_path_for(lookup_file);
  // Every job locks the folder first, then the lock file: the folder's lock
  // survives the lock file being removed or replaced, the file's is the one
  // an earlier version of the programs meets. The lock file is opened (made
  // when missing) only once the folder's lock is held, so a job that waits
  // in vain has made nothing.
  int folder_fd = open_lock_folder(split_directory(path).first);
  // A folder that is missing holds no lookup file this job could replace:
  // there is nobody to meet, and the run's own step reports the missing
  // file as before. One we may not read leaves the lock to the file alone.
  if (folder_fd < 0 && errno != EACCES) return;
  bool folder_held = folder_fd < 0;
  int fd = -1;
  auto close_both = [&] {
    if (folder_fd >= 0) ::close(folder_fd);
    if (fd >= 0) ::close(fd);
  };
  const auto give_up = std::chrono::steady_clock::now() + wait_;
  for (;;) {
    try {
      if (!folder_held) folder_held = try_lock(folder_fd, true, path);
      if (folder_held && fd < 0) {
        fd = open_lock_file(path);
        // No lock file can be made here (a folder closed to us): the
        // folder's lock, if any, is all there is to meet at.
        if (fd < 0) break;
      }
      if (folder_held && try_lock(fd, false, path)) break;
    } catch (...) {
      close_both();
      throw;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      close_both();
      complaints_ << program_ << ": " << path << ": another job holds the station lock; gave up after " << wait_.count()
                  << " s" << std::endl;
      throw RunEnds{kStationLockBusyStatus};
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  folder_fd_ = folder_fd;
  fd_ = fd;
}

std::chrono::seconds station_lock_wait(const Environment& getenv) {
  // Far beyond any real job, and safe to add to a clock reading.
  constexpr std::chrono::seconds kLongestWait{1000000};
  return seconds_from_environment(getenv, kLockWaitVariable, kLongestWait).value_or(kDefaultLockWait);
}

}  // namespace hl
